#pragma once
// Media types of the capture graph: major type, subtype (a four-character code in the usual
// identifier pattern), format block (a bitmap header), frame interval in 100-ns units.
#include <cstdint>
#include <string>

namespace plat::capture {

struct Guid {
    uint32_t d1 = 0;
    uint16_t d2 = 0, d3 = 0;
    uint8_t d4[8] = {};
    bool operator==(const Guid&) const = default;
    bool isNull() const { return *this == Guid{}; }
};

// {XXXXXXXX-0000-0010-8000-00AA00389B71}: the four-character-code pattern.
Guid fourccGuid(uint32_t fourcc);
constexpr uint32_t makeFourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

namespace major {
Guid video();
Guid audio();
Guid interleaved();
}  // namespace major

namespace subtype {
Guid YVU9(); Guid Y411(); Guid Y41P(); Guid YUY2(); Guid YVYU(); Guid UYVY(); Guid Y211();
Guid RGB24(); Guid RGB32(); Guid RGB565(); Guid RGB555(); Guid ARGB32(); Guid MJPG();
}  // namespace subtype

enum class FormatType : uint8_t { None, VideoInfo, VideoInfo2 };

// Bitmap header of a video format. A positive height means bottom-up rows for RGB layouts.
struct BitmapHeader {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;   // four-character code, 0 for RGB
    uint32_t sizeImage = 0;
    uint32_t clrUsed = 0;
    bool operator==(const BitmapHeader&) const = default;
};

struct MediaType {
    Guid majorType;
    Guid subType;
    FormatType formatType = FormatType::None;
    BitmapHeader bmi;
    int64_t avgTimePerFrame = 0;   // 100 ns
    bool operator==(const MediaType&) const = default;
};

// Frame interval bounds of one capability.
struct StreamCaps {
    int64_t minFrameInterval = 0;
    int64_t maxFrameInterval = 0;
};

// A bottom-up, packed BGR24 video type of the given size.
MediaType rgb24Type(int width, int height, int64_t interval = 0);
MediaType videoType(const Guid& sub, int width, int height, int bitCount, int64_t interval);
size_t packedFrameBytes(const MediaType& t);   // |w| * |h| * bitCount / 8

}  // namespace plat::capture
