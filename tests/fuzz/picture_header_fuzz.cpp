// The recognition library's picture header reader over any bytes: the size and scan checks that
// run before every decode, the checks that the picture's data is whole, and the JPEG decoder.
#include "platform/gfx/picture_data.h"
#include "recognition/picture_header.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<cv::Size> s = mirak::PeekPictureSize(bytes);
    if (s && (s->width <= 0 || s->height <= 0))
        __builtin_trap();   // a size that is told is a picture's size
    const int64_t scans = mirak::JpegScanCount(bytes);
    if (scans < 0 || scans > int64_t(size / 4))
        __builtin_trap();   // each scan counted stands on a marker and its length in the input
    // A picture whose size the header does not tell, or one too large, is never decoded: the
    // whole-data checks run on the rest.
    if (s && int64_t(s->width) * s->height <= (int64_t(1) << 24)) {
        (void)plat::gfx::pictureDataWhole(data, size);
        std::vector<uint8_t> pixels;
        const plat::gfx::JpegRows rows = [&pixels](int w, int h, size_t& stride) {
            if (w <= 0 || h <= 0 || int64_t(w) * h > plat::gfx::kMaxPicturePixels)
                __builtin_trap();   // the decoder asks room only for a picture within the limits
            stride = size_t(w) * 3;
            pixels.assign(stride * size_t(h), 0);
            return pixels.data();
        };
        (void)plat::gfx::decodeJpeg(data, size, plat::gfx::JpegPixels::Bgr, 64, 48, rows);
    }
    return 0;
}
