/*
 * Plain string work on bytes: trimming, ASCII case, number parsing, formatting and path splitting.
 * The functions take views and return fresh strings or values, so no state is shared and arguments
 * stay untouched. Comparison without case goes through sameText, which also drives the token
 * matching in formatDateTime; printf-style output goes through format.
 */
#include "platform/core/strings.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace plat::core {

namespace {
// Without the cast, bytes from 0x80 up would be negative where char is signed and would be trimmed
// as blanks, cutting UTF-8 sequences.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
} // namespace

std::string trimLeft(std::string_view s)
{
    size_t b = 0;
    while (b < s.size() && isBlank(s[b]))
        ++b;
    return std::string(s.substr(b));
}

std::string trimRight(std::string_view s)
{
    size_t e = s.size();
    while (e > 0 && isBlank(s[e - 1]))
        --e;
    return std::string(s.substr(0, e));
}

std::string trim(std::string_view s) { return trimLeft(trimRight(s)); }

std::string upperCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = upper(c);
    return r;
}

std::string lowerCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = lower(c);
    return r;
}

bool sameText(std::string_view a, std::string_view b)
{
    // ASCII case folding keeps the length, so different sizes settle it.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

bool startsWithText(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && sameText(s.substr(0, prefix.size()), prefix);
}

std::optional<int32_t> parseInt(std::string_view s)
{
    // A bare "0x" is too short for this branch and fails below at the "x"; so does "-0x10", since
    // a sign is not expected before the prefix.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        std::string_view h = s.substr(2);
        // Eight digits fill 32 bits; longer input is refused even when the extra digits are
        // leading zeros.
        if (h.size() > 8)
            return std::nullopt;
        uint32_t v = 0;
        for (char c : h) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return std::nullopt;
            v = (v << 4) | uint32_t(d);
        }
        return static_cast<int32_t>(v);
    }
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // Refuses "" as well as a lone "+" or "-".
    if (i == s.size())
        return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
        // One above INT32_MAX is let through because "-2147483648" reaches it before the sign is
        // applied. Stopping here also keeps v from overflowing on long input.
        if (v > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    // Catches 2147483648 without a minus sign.
    if (v > INT32_MAX || v < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

int32_t strToIntDef(std::string_view s, int32_t def) { return parseInt(s).value_or(def); }


std::string replaceAll(std::string_view s, std::string_view from, std::string_view to)
{
    // An empty pattern matches everywhere without moving start on, so the loop below would not
    // end.
    if (from.empty())
        return std::string(s);
    std::string r;
    size_t start = 0;
    // The search goes on in s behind the match, so inserted text is not searched again: "aaa" with
    // "aa" replaced by "a" gives "aa".
    for (size_t p; (p = s.find(from, start)) != std::string_view::npos; start = p + from.size()) {
        r.append(s.substr(start, p - start));
        r.append(to);
    }
    r.append(s.substr(start));
    return r;
}

std::string format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf uses up the list it is given, so the measuring pass takes a copy and ap stays
    // fresh for the writing pass.
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string r;
    if (n > 0) {
        // One byte more for the closing zero that vsnprintf writes, cut off again afterwards. An
        // error or an empty result (n <= 0) gives "".
        r.resize(size_t(n) + 1);
        std::vsnprintf(r.data(), r.size(), fmt, ap);
        r.resize(size_t(n));
    }
    va_end(ap);
    return r;
}

std::string formatDateTime(std::string_view p, const LocalTime& t)
{
    std::string r;
    auto two = [&](int v) { r += char('0' + (v / 10) % 10); r += char('0' + v % 10); };
    size_t i = 0;
    auto at = [&](std::string_view token) { return sameText(p.substr(i, token.size()), token); };
    while (i < p.size()) {
        // "yyyy" must be tried before "yy", or it would print the two-digit year twice. Months are
        // "mm" and minutes "nn": 5 March 2024, 07:08:09 with "yymmdd_hhnnss" gives
        // "240305_070809".
        if (at("yyyy")) { r += format("%04d", t.year); i += 4; }
        else if (at("yy")) { two(t.year % 100); i += 2; }
        else if (at("mm")) { two(t.month); i += 2; }
        else if (at("dd")) { two(t.day); i += 2; }
        else if (at("hh")) { two(t.hour); i += 2; }
        else if (at("nn")) { two(t.minute); i += 2; }
        else if (at("ss")) { two(t.second); i += 2; }
        else if (at("zzz")) { r += format("%03d", t.msec); i += 3; }
        else r += p[i++];
    }
    return r;
}

std::string includeTrailingSlash(std::string_view path)
{
    std::string r(path);
    // An empty path becomes "/", the root folder.
    if (r.empty() || r.back() != '/')
        r += '/';
    return r;
}

std::string excludeTrailingSlash(std::string_view path)
{
    std::string r(path);
    // The last character is kept so that root survives: "a//" gives "a", "//" gives "/".
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

std::string extractFilePath(std::string_view path)
{
    size_t p = path.rfind('/');
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string extractFileName(std::string_view path)
{
    size_t p = path.rfind('/');
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

} // namespace plat::core
