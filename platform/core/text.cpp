/*
 * Converts between UTF-8 and UTF-16 and detects how a file's bytes are encoded. decodeText looks
 * for a byte-order mark, then guesses from zero bytes, and otherwise takes the bytes as UTF-8; it
 * returns the text with the encoding found, which encodeText needs to write the same form back.
 * sequenceLength is the single judge of valid UTF-8, used by both utf8ToUtf16 and utf8Left.
 */
#include "platform/core/text.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/file_read.h"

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
    // The lead byte gives the length and the first bits of the code point. A continuation byte in
    // this place (0x80 to 0xBF) matches none of the patterns and is refused.
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is invalid, and the loop below may not read past
    // it.
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Smallest code point for each length, indexed by n. It refuses overlong forms: C0 80 decodes
    // to 0, which is below 0x80. Surrogates and values above 0x10FFFF are refused too.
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
        // A high surrogate counts only with a low one right behind it: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. The extra ++i skips the second half.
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
            // Moving on by a single byte lets decoding pick up again at the next valid sequence;
            // each bad byte gives its own U+FFFD.
            ++i;
            continue;
        }
        uint32_t cp = static_cast<unsigned char>(s[i]);
        if (n > 1) {
            // Strips the length bits from the lead byte: the mask is 0x1F for two bytes, 0x0F for
            // three and 0x07 for four.
            cp &= (0x7F >> n);
            for (size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
            // and lower ten bits 0x200 give D83D DE00.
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

std::string utf8Left(std::string_view s, size_t maxChars)
{
    size_t i = 0;
    for (size_t count = 0; i < s.size() && count < maxChars; ++count) {
        size_t n = sequenceLength(s, i);
        // An invalid byte counts as one character, so the loop always moves forward.
        i += n ? n : 1;
    }
    return std::string(s.substr(0, i));
}

namespace {

std::string utf16BytesToUtf8(std::string_view bytes, bool bigEndian)
{
    std::u16string u;
    u.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint16_t a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
        u += char16_t(bigEndian ? (a << 8) | b : a | (b << 8));
    }
    return utf16ToUtf8(u);
}

// UTF-16 without a byte-order mark: zero bytes, mostly on one side of the pairs. Text in UTF-8 has
// none; UTF-16 text with Latin letters (section and key names) has one in most pairs.
bool looksLikeUtf16(std::string_view bytes, bool& bigEndian)
{
    // At most the first 4096 bytes are sampled, which bounds the cost on large files.
    const size_t pairs = std::min<size_t>(bytes.size(), 4096) / 2;
    size_t zeroFirst = 0, zeroSecond = 0;
    for (size_t i = 0; i < pairs; ++i) {
        zeroFirst += bytes[2 * i] == '\0';
        zeroSecond += bytes[2 * i + 1] == '\0';
    }
    // More than a quarter of the pairs' number must be zero bytes: 8 pairs need at least 3. A few
    // stray zeros in a longer text are not enough.
    if (pairs == 0 || zeroFirst + zeroSecond < pairs / 4 + 1)
        return false;
    // A Latin letter has a zero high byte, so zeros in second place mean the low byte comes first.
    // One side must have three times the zeros of the other; a more even mix is not taken for
    // UTF-16.
    if (zeroSecond >= 3 * zeroFirst) {
        bigEndian = false;
        return true;
    }
    if (zeroFirst >= 3 * zeroSecond) {
        bigEndian = true;
        return true;
    }
    return false;
}

void appendUtf16(std::string& out, std::string_view utf8, bool bigEndian)
{
    const std::u16string u = utf8ToUtf16(utf8);
    out.reserve(out.size() + u.size() * 2);
    for (char16_t c : u) {
        const char lo = char(c & 0xFF), hi = char(c >> 8);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
}

} // namespace

DecodedText decodeText(std::string_view bytes)
{
    DecodedText r;
    auto starts = [&](const char* mark, size_t n) { return bytes.size() >= n && bytes.substr(0, n) == std::string_view(mark, n); };
    bool bigEndian = false;
    // Marks are tested before the guess because they are explicit. The mark is cut from the text
    // and survives in encoding alone.
    if (starts("\xFF\xFE", 2)) {
        r.encoding = TextEncoding::Utf16LeBom;
        r.text = utf16BytesToUtf8(bytes.substr(2), false);
    } else if (starts("\xFE\xFF", 2)) {
        r.encoding = TextEncoding::Utf16BeBom;
        r.text = utf16BytesToUtf8(bytes.substr(2), true);
    } else if (starts("\xEF\xBB\xBF", 3)) {
        r.encoding = TextEncoding::Utf8Bom;
        r.text.assign(bytes.substr(3));
    } else if (looksLikeUtf16(bytes, bigEndian)) {
        r.encoding = bigEndian ? TextEncoding::Utf16Be : TextEncoding::Utf16Le;
        r.text = utf16BytesToUtf8(bytes, bigEndian);
    } else {
        // The encoding keeps its default, Utf8, and the bytes are copied unchecked, so invalid
        // ones are preserved.
        r.text.assign(bytes);
    }
    return r;
}

std::string encodeText(std::string_view utf8, TextEncoding encoding)
{
    std::string out;
    switch (encoding) {
    case TextEncoding::Utf8:
        return std::string(utf8);
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + std::string(utf8);
    case TextEncoding::Utf16LeBom:
        out = "\xFF\xFE";
        // With the mark in place, the rest is the same as without one; appendUtf16 adds to out and
        // keeps what it holds.
        [[fallthrough]];
    case TextEncoding::Utf16Le:
        appendUtf16(out, utf8, false);
        return out;
    case TextEncoding::Utf16BeBom:
        out = "\xFE\xFF";
        [[fallthrough]];
    case TextEncoding::Utf16Be:
        appendUtf16(out, utf8, true);
        return out;
    }
    return std::string(utf8);
}

bool readTextFile(const std::string& path, DecodedText& out)
{
    // Reset first, so a failed read does not leave the caller with an earlier file's text or
    // encoding.
    out = DecodedText{};
    std::string bytes;
    if (readFileBytes(path, bytes) != FileRead::Ok)
        return false;
    out = decodeText(bytes);
    return true;
}


} // namespace plat::core
