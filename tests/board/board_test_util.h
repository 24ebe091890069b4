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

} // namespace board_test
