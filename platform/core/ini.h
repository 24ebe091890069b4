#pragma once
// INI files with the rules of the classic profile functions:
// - section and key names match without regard to (ASCII) case; the first section of a name and
//   the first key of a name in it count, later duplicates are never seen;
// - blanks around names and values are removed; lines starting with ";" are comments;
// - one pair of enclosing quotes (" or ') is removed from a value; nothing else is interpreted;
// - a key present with an empty value reads as "", only a missing file, section or key gives the
//   default; strings are cut at 2047 characters;
// - integers are decimal, or hexadecimal after "0x"/"0X"; any other text gives the default;
//   Booleans are integers (non-zero is true) and are written "1" or "0".
// Writing changes the key in place (keeping its spelling in the file), appends a missing key at the
// end of its section and a missing section at the end of the file, and keeps every other line as
// it is. A save replaces the whole file at once (temporary file, then rename; in place where the
// folder takes no new file): it is either the old file or the new one, never a mix. A failed save
// throws IniWriteError, whose text is
// "Unable to write to <file>"; its reason() says why, for the user.
// Files are read as UTF-8 (with or without byte-order mark) or UTF-16 of either byte order (with
// or without mark), and written back whole in the encoding they were read in; new files are UTF-8.
// Anything but a regular file (a folder, a pipe) is never read and never replaced.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/text.h"

namespace plat::core {

constexpr size_t kIniMaxValueChars = 2047;

class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const std::string& file, int error = 0);
    const std::string& file() const { return path; }
    // Why (Korean), from the errno value of the failure; empty when not known.
    std::string reason() const;
    // The text and, on a line of its own, the reason.
    std::string told() const;
private:
    std::string path;
    int errorValue = 0;
};

// One INI file held in memory: read once when constructed, written by updateFile.
class IniFile {
public:
    explicit IniFile(std::string fileName);

    const std::string& fileName() const { return path; }
    bool loaded() const { return fileFound; }     // the file existed and was read

    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    int32_t readInteger(std::string_view section, std::string_view key, int32_t def) const;
    bool readBool(std::string_view section, std::string_view key, bool def) const;
    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;

    // Changes in memory only; updateFile puts them on disk. Line breaks in a value become blanks
    // (a value is one line).
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int32_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    // Replaces the file atomically with the current content; throws IniWriteError.
    void updateFile();

    std::string text() const;    // the content as it would be written (UTF-8)

private:
    struct Found {
        bool section = false;
        size_t sectionLine = 0;   // index of the section header
        size_t endLine = 0;       // one past the last line of the section
        bool key = false;
        size_t keyLine = 0;
    };
    Found find(std::string_view section, std::string_view key) const;

    std::string path;
    std::vector<std::string> lines;
    TextEncoding encoding = TextEncoding::Utf8;
    bool crlf = false;
    bool finalNewline = true;
    bool fileFound = false;
    bool unreadable = false;      // present but could not be read: never overwritten
};

// Profile functions: each call reads the file (and a write saves it at once).
std::string readProfileString(const std::string& file, std::string_view section, std::string_view key,
                              std::string_view def);

} // namespace plat::core
