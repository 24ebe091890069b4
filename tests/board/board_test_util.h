#pragma once
// Helpers of the board tests: hand-built little-endian byte strings.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace board_test {

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& raw(const void* p, size_t n)
    {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    Bytes& u8(uint8_t v) { return raw(&v, 1); }
    Bytes& i32(int32_t v) { return raw(&v, 4); }
    Bytes& i64(int64_t v) { return raw(&v, 8); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& pt(float x, float y) { return f32(x).f32(y); }
    Bytes& utf16(const std::u16string& s)
    {
        i32(int32_t(s.size()));
        for (char16_t c : s)
            raw(&c, 2);
        return *this;
    }
    Bytes& bytes(const std::vector<uint8_t>& v) { return raw(v.data(), v.size()); }
};

// A PNG file that claims a picture of w x h pixels: its header chunk and a first, empty data
// chunk, each with a right check sum: enough for a reader to tell the size, nothing to decode.
inline std::vector<uint8_t> pngHeader(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(uint8_t(v >> shift));
    };
    auto chunk = [&](const char* name, const std::vector<uint8_t>& data) {
        be32(uint32_t(data.size()));
        std::vector<uint8_t> body(name, name + 4);
        body.insert(body.end(), data.begin(), data.end());
        uint32_t crc = 0xFFFFFFFFu;
        for (uint8_t byte : body) {
            crc ^= byte;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        png.insert(png.end(), body.begin(), body.end());
        be32(crc ^ 0xFFFFFFFFu);
    };
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(uint8_t(v >> shift));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});   // 8 bits, RGBA, no interlace
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    return png;
}

} // namespace board_test
