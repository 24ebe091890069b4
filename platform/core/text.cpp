#include "platform/core/text.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace plat::core {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t sequenceLength(std::string_view s, size_t i)
{
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    size_t n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size() * 3 / 2);
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = sequenceLength(s, i);
        if (n == 0) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = static_cast<unsigned char>(s[i]);
        if (n > 1) {
            cp &= (0x7F >> n);
            for (size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += n;
    }
    return out;
}

size_t utf8Length(std::string_view s)
{
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++count) {
        size_t n = sequenceLength(s, i);
        i += n ? n : 1;
    }
    return count;
}

std::string utf8Left(std::string_view s, size_t maxChars)
{
    size_t i = 0;
    for (size_t count = 0; i < s.size() && count < maxChars; ++count) {
        size_t n = sequenceLength(s, i);
        i += n ? n : 1;
    }
    return std::string(s.substr(0, i));
}

DecodedText decodeText(std::string_view bytes)
{
    DecodedText r;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        r.encoding = TextEncoding::Utf16LeBom;
        std::u16string u;
        u.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            u += char16_t(uint8_t(bytes[i]) | (uint16_t(uint8_t(bytes[i + 1])) << 8));
        r.text = utf16ToUtf8(u);
        return r;
    }
    if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB && uint8_t(bytes[2]) == 0xBF) {
        r.encoding = TextEncoding::Utf8Bom;
        r.text.assign(bytes.substr(3));
        return r;
    }
    r.text.assign(bytes);
    return r;
}

std::string encodeText(std::string_view utf8, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return std::string(utf8);
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + std::string(utf8);
    case TextEncoding::Utf16LeBom: {
        std::u16string u = utf8ToUtf16(utf8);
        std::string out = "\xFF\xFE";
        out.reserve(2 + u.size() * 2);
        for (char16_t c : u) {
            out += char(c & 0xFF);
            out += char(c >> 8);
        }
        return out;
    }
    }
    return std::string(utf8);
}

bool readTextFile(const std::string& path, DecodedText& out)
{
    out = DecodedText{};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    out = decodeText(bytes);
    return true;
}

} // namespace plat::core
