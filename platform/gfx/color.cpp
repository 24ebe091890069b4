/*
 * Turns colours between Color32, the class library's values and hex text, using bit shifts and one
 * fixed table. A system index may come directly or packed in a class value, and one outside the
 * table gives black on either route. Text is read through hexDigit one character at a time, and a
 * single bad character refuses the whole string.
 */
#include "platform/gfx/color.h"

#include <array>
#include <cstdio>

namespace plat::gfx {

namespace {

// The class library's "none" and "default" colour values.
constexpr uint32_t kClassNone = 0x1FFFFFFFu;
constexpr uint32_t kClassDefault = 0x20000000u;

// Fixed system colours (RGB), indexed by the system colour index.
constexpr std::array<uint32_t, 31> kSystemColors = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

Color32 systemColor(int index) {
    if (index < 0 || index >= int(kSystemColors.size())) return kBlack;
    return opaque(kSystemColors[size_t(index)]);
}

Color32 fromClassColor(ClassColor c) {
    const uint32_t u = uint32_t(c);
    // Both special values must be tested before the byte unpacking below, which would read
    // 0x1FFFFFFF as opaque white and 0x20000000 as opaque black.
    if (u == kClassNone) return kTransparent;
    if (u == kClassDefault) return systemColor(5);
    if ((u & 0xFF000000u) == 0xFF000000u) {
        const uint32_t index = u & 0x00FFFFFFu;
        return index < kSystemColors.size() ? systemColor(int(index)) : kBlack;
    }
    return argb(0xFF, uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16));
}

ClassColor toClassColor(Color32 c) {
    return ClassColor(uint32_t(redOf(c)) | (uint32_t(greenOf(c)) << 8) | (uint32_t(blueOf(c)) << 16));
}

std::optional<Color32> parseColorText(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
        t.remove_suffix(1);
    if (t.size() < 2 || (t.front() != '#' && t.front() != '$')) return std::nullopt;
    t.remove_prefix(1);
    // Eight hex digits fill the 32 bits of v, so a ninth would shift the first one out. With
    // "#1F", v is 1 and then (1 << 4) | 15 = 31.
    if (t.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char ch : t) {
        const int d = hexDigit(ch);
        if (d < 0) return std::nullopt;
        v = (v << 4) | uint32_t(d);
    }
    return v;
}

std::string colorText(Color32 c) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "#%08X", unsigned(c));
    return buf;
}

} // namespace plat::gfx
