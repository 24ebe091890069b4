/*
 * Keeps an INI file in memory as its list of lines, so that comments, blank lines and order
 * outlive an edit. The constructor loads the lines and notes the encoding, line ending and final
 * newline; reading and writing values both go through find, which scans the lines anew on each
 * call. Writes change only memory until updateFile puts the joined text on disk. A file that
 * exists but cannot be loaded leaves no lines, so reads give their defaults and updateFile throws.
 */
#include "platform/core/ini.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/core/file_write.h"
#include "platform/core/strings.h"

namespace plat::core {

namespace {

// "[name]" (or "[name" without its bracket) gives name.
bool sectionName(std::string_view line, std::string& name)
{
    std::string t = trimLeft(line);
    if (t.empty() || t[0] != '[')
        return false;
    size_t close = t.find(']');
    // For "[ab] x" close is 3, so two characters from position 1 are taken and the text after the
    // bracket is ignored.
    name = trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// Splits at the first "=", so "a=b=c" gives key a and value b=c. Only ";" marks a comment here:
// "#a=1" is a key named "#a". Either output may be null.
bool keyValue(std::string_view line, std::string* key, std::string* value)
{
    std::string t = trimLeft(line);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    std::string k = trim(std::string_view(t).substr(0, eq));
    if (k.empty())
        return false;
    if (key)
        *key = std::move(k);
    if (value)
        *value = trim(std::string_view(t).substr(eq + 1));
    return true;
}

// A line break left in a value would split it over lines that load as keys or sections of their
// own. CR and LF each become a space, so a CRLF gives two.
std::string oneLine(std::string_view v)
{
    std::string r(v);
    for (char& c : r)
        if (c == '\r' || c == '\n')
            c = ' ';
    return r;
}

} // namespace

IniWriteError::IniWriteError(const std::string& file, int error)
    : std::runtime_error(format("Unable to write to %s", file.c_str())), path(file), errorValue(error)
{
}

std::string IniWriteError::reason() const
{
    return failureReason(errorValue);
}

std::string IniWriteError::told() const
{
    const std::string why = reason();
    return why.empty() ? std::string(what()) : std::string(what()) + "\n" + why;
}

IniFile::IniFile(std::string fileName) : path(std::move(fileName))
{
    std::error_code ec;
    // No error: the object starts without lines, and updateFile can create the file.
    if (!std::filesystem::exists(path, ec))
        return;
    DecodedText d;
    if (!std::filesystem::is_regular_file(path, ec) || !readTextFile(path, d)) {
        unreadable = true;
        return;
    }
    fileFound = true;
    encoding = d.encoding;
    const std::string& s = d.text;
    finalNewline = s.empty() || s.back() == '\n';
    size_t start = 0;
    // "a\nb\n" gives two lines and ends with start at 4: the last newline adds no empty third
    // line, finalNewline remembers it instead.
    while (start < s.size()) {
        size_t nl = s.find('\n', start);
        size_t end = nl == std::string::npos ? s.size() : nl;
        std::string line = s.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            // One such line is enough for text() to end all lines with CRLF.
            crlf = true;
        }
        lines.push_back(std::move(line));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
}

// The first section of that name and the first matching key in it win; a later section of the same
// name is not searched. The scan goes on past a found key because endLine, one past the section's
// last line, is still needed. An empty key asks for the section alone.
IniFile::Found IniFile::find(std::string_view section, std::string_view key) const
{
    Found f;
    std::string name;
    size_t i = 0;
    for (; i < lines.size(); ++i)
        if (sectionName(lines[i], name) && sameText(name, section))
            break;
    if (i == lines.size())
        return f;
    f.section = true;
    f.sectionLine = i;
    f.endLine = lines.size();
    for (size_t j = i + 1; j < lines.size(); ++j) {
        if (sectionName(lines[j], name)) {
            f.endLine = j;
            break;
        }
        std::string k;
        if (!f.key && !key.empty() && keyValue(lines[j], &k, nullptr) && sameText(k, key)) {
            f.key = true;
            f.keyLine = j;
        }
    }
    return f;
}

bool IniFile::sectionExists(std::string_view section) const { return find(section, {}).section; }

bool IniFile::valueExists(std::string_view section, std::string_view key) const
{
    return find(section, key).key;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const
{
    Found f = find(section, key);
    if (!f.key)
        return utf8Left(def, kIniMaxValueChars);
    std::string v;
    keyValue(lines[f.keyLine], nullptr, &v);
    // Quotes go after the trimming, so spaces inside them survive. The size check keeps a lone
    // quote as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return utf8Left(v, kIniMaxValueChars);
}

int32_t IniFile::readInteger(std::string_view section, std::string_view key, int32_t def) const
{
    Found f = find(section, key);
    if (!f.key)
        return def;
    // Going through readString means a quoted number is unquoted before it is converted.
    return strToIntDef(readString(section, key, ""), def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string v = oneLine(value);
    Found f = find(section, key);
    if (f.key) {
        // The key keeps the file's spelling, but the line is built anew: "  Key = 1" becomes
        // "Key=2".
        std::string k;
        keyValue(lines[f.keyLine], &k, nullptr);
        lines[f.keyLine] = k + "=" + v;
        return;
    }
    std::string line = std::string(key) + "=" + v;
    if (!f.section) {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(std::move(line));
        return;
    }
    // After the last non-blank line of the section, so blank separators stay before the next one.
    size_t at = f.endLine;
    // With the header at 3, a key at 4, a blank at 5 and the next header at 6, at goes from 6 to 5
    // and the new line lands before the blank. It stops right below the header when the section is
    // empty.
    while (at > f.sectionLine + 1 && trim(lines[at - 1]).empty())
        --at;
    lines.insert(lines.begin() + std::ptrdiff_t(at), std::move(line));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

std::string IniFile::text() const
{
    std::string out;
    const char* eol = crlf ? "\r\n" : "\n";
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || finalNewline)
            out += eol;
    }
    return out;
}

void IniFile::updateFile()
{
    if (unreadable)
        throw IniWriteError(path, EINVAL);   // no text file: never replaced by one
    // A failed write leaves the lines in memory as they were, so the caller may try again.
    if (const int e = writeFileContent(path, encodeText(text(), encoding)))
        throw IniWriteError(path, e);
    fileFound = true;
    finalNewline = true;
}

// Loads and parses the file on each call; for several values, one IniFile does that once.
std::string readProfileString(const std::string& file, std::string_view section, std::string_view key,
                              std::string_view def)
{
    return IniFile(file).readString(section, key, def);
}

} // namespace plat::core
