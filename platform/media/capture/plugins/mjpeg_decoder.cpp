// Filter module: Motion-JPEG frames to packed, bottom-up BGR24 (TurboJPEG).
#include <turbojpeg.h>

#include <cstring>
#include <new>

#include "platform/media/capture/filter_plugin.h"
#include "platform/media/capture/mjpeg_frame.h"

struct LumiFilterInstance {
    tjhandle tj = nullptr;
    int width = 0, height = 0;
};

namespace {

constexpr uint32_t kMJPG = 'M' | 'J' << 8 | 'P' << 16 | uint32_t('G') << 24;

LumiFilterInstance* create() {
    auto* f = new (std::nothrow) LumiFilterInstance;
    if (!f) return nullptr;
    f->tj = tjInitDecompress();
    if (!f->tj) {
        delete f;
        return nullptr;
    }
    return f;
}

void destroy(LumiFilterInstance* f) {
    if (!f) return;
    tjDestroy(f->tj);
    delete f;
}

int acceptInput(LumiFilterInstance* f, const LumiVideoFormat* in, LumiVideoFormat* out) {
    if (in->fourcc != kMJPG || in->width <= 0 || in->height == 0) return -1;
    f->width = in->width;
    f->height = in->height < 0 ? -in->height : in->height;
    *out = LumiVideoFormat{};
    out->fourcc = 0;
    out->width = f->width;
    out->height = f->height;
    out->bitCount = 24;
    out->sizeImage = uint32_t(f->width) * uint32_t(f->height) * 3u;
    out->frameInterval = in->frameInterval;
    return 0;
}

int process(LumiFilterInstance* f, const uint8_t* in, size_t inLen, uint8_t* out, size_t cap,
            size_t* outLen) {
    int w = 0, h = 0, sub = 0, cs = 0;
    if (inLen == 0 || tjDecompressHeader3(f->tj, in, (unsigned long)inLen, &w, &h, &sub, &cs) != 0)
        return -1;
    // A frame of another size than the one negotiated is dropped.
    if (w != f->width || h != f->height) return -1;
    const size_t need = size_t(w) * size_t(h) * 3;
    if (cap < need) return -1;
    // A frame whose data ended early is grey below the cut and is dropped.
    using plat::capture::MjpegDecoded;
    auto decode = [&](const uint8_t* data, size_t len) {
        if (tjDecompress2(f->tj, data, (unsigned long)len, out, w, w * 3, h, TJPF_BGR, TJFLAG_BOTTOMUP | TJFLAG_FASTDCT) == 0)
            return MjpegDecoded::Whole;
        return tjGetErrorCode(f->tj) == TJERR_FATAL ? MjpegDecoded::Failed : MjpegDecoded::Warned;
    };
    if (!plat::capture::decodeMjpegFrame(in, inLen, decode)) return -1;
    *outLen = need;
    return 0;
}

// Frames are independent JPEG pictures: a 3840 x 2160 frame takes most of a frame period on one
// core, so the host decodes several side by side, one TurboJPEG handle each.
const LumiFilterFactory kFactory = {LUMI_FILTER_API_VERSION, create, destroy, acceptInput,
                                    process, nullptr, 4, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) int lumi_filter_factory(
    const char* classId, const LumiFilterFactory** factory) {
    if (!classId || !factory || std::strcmp(classId, "lumi.mjpeg-decoder") != 0) return -1;
    *factory = &kFactory;
    return 0;
}
