/*
 * Builds the identifiers and video formats that pins compare when they connect. Most subtypes are
 * derived from a four-character code, while the RGB ones have fixed identifiers; videoType()
 * combines one of them with the dimensions and works out the frame size.
 */
#include "platform/media/capture/media_type.h"

#include <cstdlib>

namespace plat::capture {

// Only the first field varies: YUY2 gives 0x32595559, its first letter in the lowest byte.
Guid fourccGuid(uint32_t fourcc) {
    return Guid{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

namespace major {
Guid video() { return fourccGuid(makeFourcc('v', 'i', 'd', 's')); }
Guid audio() { return fourccGuid(makeFourcc('a', 'u', 'd', 's')); }
Guid interleaved() { return fourccGuid(makeFourcc('i', 'a', 'v', 's')); }
}  // namespace major

namespace {
Guid rgbGuid(uint32_t d1) {
    return Guid{d1, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
}
}  // namespace

namespace subtype {
Guid YVU9() { return fourccGuid(makeFourcc('Y', 'V', 'U', '9')); }
Guid Y411() { return fourccGuid(makeFourcc('Y', '4', '1', '1')); }
Guid Y41P() { return fourccGuid(makeFourcc('Y', '4', '1', 'P')); }
Guid YUY2() { return fourccGuid(makeFourcc('Y', 'U', 'Y', '2')); }
Guid YVYU() { return fourccGuid(makeFourcc('Y', 'V', 'Y', 'U')); }
Guid UYVY() { return fourccGuid(makeFourcc('U', 'Y', 'V', 'Y')); }
Guid Y211() { return fourccGuid(makeFourcc('Y', '2', '1', '1')); }
Guid RGB24() { return rgbGuid(0xE436EB7D); }
Guid RGB32() { return rgbGuid(0xE436EB7E); }
Guid RGB565() { return rgbGuid(0xE436EB7B); }
Guid RGB555() { return rgbGuid(0xE436EB7C); }
Guid ARGB32() { return Guid{0x773C9AC0, 0x3274, 0x11D0, {0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01}}; }
Guid MJPG() { return fourccGuid(makeFourcc('M', 'J', 'P', 'G')); }
}  // namespace subtype

MediaType videoType(const Guid& sub, int width, int height, int bitCount, int64_t interval) {
    MediaType t;
    t.majorType = major::video();
    t.subType = sub;
    t.formatType = FormatType::VideoInfo;
    t.bmi.width = width;
    t.bmi.height = height;
    t.bmi.bitCount = uint16_t(bitCount);
    t.bmi.compression = (sub == subtype::RGB24() || sub == subtype::RGB32()) ? 0 : sub.d1;
    // Needs width, height and bitCount set above, since packedFrameBytes() reads them from t: 640
    // x 480 at 24 bits gives 921600.
    t.bmi.sizeImage = uint32_t(packedFrameBytes(t));
    t.avgTimePerFrame = interval;
    return t;
}

MediaType rgb24Type(int width, int height, int64_t interval) {
    return videoType(subtype::RGB24(), width, height, 24, interval);
}

// Either sign of height gives the same size. Rows have no padding: 3 x 1 at 24 bits is 9 bytes,
// not 12. Dividing last keeps 12-bit layouts right: 4 x 2 gives 12 bytes.
size_t packedFrameBytes(const MediaType& t) {
    return size_t(std::abs(t.bmi.width)) * size_t(std::abs(t.bmi.height)) * t.bmi.bitCount / 8;
}

}  // namespace plat::capture
