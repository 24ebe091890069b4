#pragma once
// Picture store: one data file holding named pictures (the button pictures of the program).
// It holds no code; opening it reads it into memory, closing frees it.
//
// File layout, all integers little-endian:
//   magic    8 bytes  "LUMIPICS"
//   version  u32      1
//   count    u32      number of entries
//   count entries:  name length u16 (1..255), name (ASCII, stored in capital letters),
//                   offset u32 (from the start of the file), size u32
//   the picture files (PNG) the entries point at
// Names are matched without regard to ASCII case. A file whose header or index does not fit
// these rules (or points outside the file) is refused as a whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::gfx {

// The key a name is stored and looked up under (ASCII capitals).
std::string pictureStoreKey(std::string_view name);

class PictureStore {
public:
    PictureStore() = default;
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // False (and closed) when the file is missing, unreadable or malformed.
    bool open(const std::string& path);
    // Same from bytes in memory (copied).
    bool openBytes(const void* data, size_t size);
    void close();
    bool isOpen() const { return open_; }

    // The bytes of the named picture; false when the store is closed or lacks the name.
    bool find(std::string_view name, const uint8_t*& data, size_t& size) const;
    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;   // stored (capital) names, sorted

private:
    struct Entry {
        std::string key;
        uint32_t offset;
        uint32_t size;
    };
    bool parse();
    bool open_ = false;
    std::vector<uint8_t> bytes_;
    std::vector<Entry> entries_;   // sorted by key
};

// Builds a store file.
class PictureStoreWriter {
public:
    // False when the name is empty, longer than 255 bytes, not ASCII, or already added (in any case).
    bool add(std::string_view name, std::vector<uint8_t> picture);
    std::vector<uint8_t> bytes() const;
    // Written through the shared file writer (a temporary file renamed into place, so readers
    // never see half a store; a file the process may not write is refused).
    bool save(const std::string& path) const;
    size_t size() const { return items_.size(); }

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> items_;
};

} // namespace plat::gfx
