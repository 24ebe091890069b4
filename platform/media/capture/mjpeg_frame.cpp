#include "platform/media/capture/mjpeg_frame.h"

#include <turbojpeg.h>

#include <memory>

#include "platform/gfx/bitmap.h"

namespace plat::capture {

bool decodeMjpegPicture(const uint8_t* data, size_t length, gfx::Bitmap& picture) {
    if (!data || length == 0) return false;
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    if (!tj) return false;
    int w = 0, h = 0, sub = 0, cs = 0;
    if (tjDecompressHeader3(tj.get(), data, (unsigned long)length, &w, &h, &sub, &cs) != 0 || w <= 0 || h <= 0 ||
        int64_t(w) * h > (int64_t(1) << 28))
        return false;
    gfx::Bitmap out(w, h);
    auto decode = [&](const uint8_t* d, size_t len) {
        if (tjDecompress2(tj.get(), d, (unsigned long)len, reinterpret_cast<unsigned char*>(out.bits()), w,
                          out.strideBytes(), h, TJPF_BGRA, 0) == 0)
            return MjpegDecoded::Whole;
        return tjGetErrorCode(tj.get()) == TJERR_FATAL ? MjpegDecoded::Failed : MjpegDecoded::Warned;
    };
    std::vector<uint8_t> closed;
    if (!decodeMjpegFrame(data, length, decode, closed)) return false;
    picture = std::move(out);
    return true;
}

}  // namespace plat::capture
