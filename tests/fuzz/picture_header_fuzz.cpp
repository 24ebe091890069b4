// The recognition library's picture header reader over any bytes: the size and scan checks that
// run before every decode, and the checks that the picture's data is whole.
#include "platform/gfx/picture_data.h"
#include "recognition/picture_header.h"

#include <cstdint>
#include <string_view>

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
        (void)plat::gfx::jpegDataWhole(data, size);
    }
    return 0;
}
