/*
 * Packs named byte blocks into one file image and reads such an image back. Loading copies the
 * whole input into bytes_, checks the header and index, and leaves entries_ sorted by key, so a
 * lookup is a binary search that returns a pointer into that buffer. The writer collects items in
 * memory and produces the image only when asked. Both sides fold names with the same function, so
 * a name added in one case is found in another.
 */
#include "platform/gfx/picture_store.h"

#include "platform/core/file_write.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "platform/core/file_read.h"

namespace plat::gfx {

namespace {

constexpr char kMagic[8] = {'L', 'U', 'M', 'I', 'P', 'I', 'C', 'S'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 16;
constexpr size_t kMaxStoreBytes = size_t(1) << 31;   // offsets are 32-bit: no valid store is larger

// Shifts make the result independent of the host's byte order and of the alignment of p. The
// caller must already know that four bytes are there. The hex bytes 10 01 00 00 give 0x110, which
// is 272.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

} // namespace

// Changes only a to z and never the length, so "btn_ok" becomes "BTN_OK" while other bytes pass
// through. The locale plays no part.
std::string pictureStoreKey(std::string_view name) {
    std::string k(name);
    for (char& c : k)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return k;
}

bool PictureStore::open(const std::string& path) {
    close();
    // A folder, a pipe or an unreadable file is refused like a missing one, never thrown.
    std::string data;
    return core::readFileBytes(path, data, kMaxStoreBytes) == core::FileRead::Ok && openBytes(data.data(), data.size());
}

bool PictureStore::openBytes(const void* data, size_t size) {
    // The old contents go first, so data must not point into this store's own buffer. A null
    // pointer with size zero gets past the next test and then fails in parse() for want of a
    // header.
    close();
    if (!data && size) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.assign(p, p + size);
    if (!parse()) {
        // parse() may have filled part of entries_ before it failed; this drops the remains.
        close();
        return false;
    }
    open_ = true;
    return true;
}

// Pointers handed out by find() are invalid after this.
void PictureStore::close() {
    open_ = false;
    bytes_.clear();
    bytes_.shrink_to_fit();
    entries_.clear();
}

bool PictureStore::parse() {
    const size_t n = bytes_.size();
    if (n < kHeaderSize || std::memcmp(bytes_.data(), kMagic, 8) != 0) return false;
    if (get32(&bytes_[8]) != kVersion) return false;
    const uint32_t count = get32(&bytes_[12]);
    // Each index entry takes at least 11 bytes: a count beyond the file is damage.
    if (count > (n - kHeaderSize) / 11) return false;
    size_t pos = kHeaderSize;
    // The count test above bounds this reservation: a 38-byte file leaves 22 bytes after the
    // header, so at most 2 entries are accepted.
    entries_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // pos never passes n, so the unsigned subtraction cannot wrap.
        if (n - pos < 2) return false;
        const uint16_t len = get16(&bytes_[pos]);
        pos += 2;
        if (len == 0 || len > 255 || n - pos < size_t(len) + 8) return false;
        Entry e;
        e.key = pictureStoreKey(std::string_view(reinterpret_cast<const char*>(&bytes_[pos]), len));
        pos += len;
        e.offset = get32(&bytes_[pos]);
        e.size = get32(&bytes_[pos + 4]);
        pos += 8;
        // Subtracting avoids a sum that could overflow. In a 100-byte file, offset 90 with size 20
        // fails because 20 > 10.
        if (e.offset > n || e.size > n - e.offset) return false;
        entries_.push_back(std::move(e));
    }
    // find() needs this order for its binary search, and it puts equal keys side by side for the
    // check below.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // Two entries under one name would make the lookup ambiguous.
    for (size_t i = 1; i < entries_.size(); ++i)
        if (entries_[i].key == entries_[i - 1].key) return false;
    return true;
}

bool PictureStore::find(std::string_view name, const uint8_t*& data, size_t& size) const {
    if (!open_) return false;
    const std::string key = pictureStoreKey(name);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, const std::string& k) { return e.key < k; });
    // lower_bound gives the first key not below the wanted one, which may be a different name or
    // the end. On failure data and size keep their old values.
    if (it == entries_.end() || it->key != key) return false;
    data = bytes_.data() + it->offset;
    size = it->size;
    return true;
}

bool PictureStore::contains(std::string_view name) const {
    const uint8_t* d;
    size_t s;
    return find(name, d, s);
}

std::vector<std::string> PictureStore::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.key);
    return out;
}

// Accepts bytes 0x21 to 0x7E, so spaces are refused too. A refused call leaves items_ unchanged.
bool PictureStoreWriter::add(std::string_view name, std::vector<uint8_t> picture) {
    if (name.empty() || name.size() > 255) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return false;
    std::string key = pictureStoreKey(name);
    for (const auto& it : items_)
        if (it.first == key) return false;
    items_.emplace_back(std::move(key), std::move(picture));
    return true;
}

std::vector<uint8_t> PictureStoreWriter::bytes() const {
    std::vector<uint8_t> out(kMagic, kMagic + 8);
    put32(out, kVersion);
    put32(out, uint32_t(items_.size()));
    size_t indexSize = 0;
    for (const auto& it : items_) indexSize += 2 + it.first.size() + 8;
    // The data begins right after the index: keys "A" and "BC" take 11 + 12 bytes, so the first
    // offset is 16 + 23 = 39.
    size_t offset = kHeaderSize + indexSize;
    for (const auto& it : items_) {
        put16(out, uint16_t(it.first.size()));
        out.insert(out.end(), it.first.begin(), it.first.end());
        put32(out, uint32_t(offset));
        put32(out, uint32_t(it.second.size()));
        offset += it.second.size();
    }
    // Must keep the order of the index loop, since the offsets were summed in that order.
    for (const auto& it : items_) out.insert(out.end(), it.second.begin(), it.second.end());
    return out;
}

bool PictureStoreWriter::save(const std::string& path) const {
    const std::vector<uint8_t> data = bytes();
    return core::replaceFileContent(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

} // namespace plat::gfx
