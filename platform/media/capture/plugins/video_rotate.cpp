// Filter module: turns packed, bottom-up BGR24 frames by 0, 90, 180 or 270 degrees clockwise,
// or mirrors them (4) or turns them upside down (5). 90 and 270 swap width and height.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/media/capture/filter_plugin.h"

struct LumiFilterInstance {
    std::atomic<uint32_t> rotation{0};
    uint32_t negotiated = 0;
    int width = 0, height = 0;
};

namespace {

bool swaps(uint32_t r) { return r == 1 || r == 3; }

LumiFilterInstance* create() { return new (std::nothrow) LumiFilterInstance; }
void destroy(LumiFilterInstance* f) { delete f; }

int acceptInput(LumiFilterInstance* f, const LumiVideoFormat* in, LumiVideoFormat* out) {
    if (in->fourcc != 0 || in->bitCount != 24 || in->width <= 0 || in->height <= 0) return -1;
    f->width = in->width;
    f->height = in->height;
    f->negotiated = f->rotation.load();
    *out = *in;
    if (swaps(f->negotiated)) {
        out->width = in->height;
        out->height = in->width;
    }
    out->sizeImage = uint32_t(in->width) * uint32_t(in->height) * 3u;
    return 0;
}

// Pixel (r, c) of the upright picture lives in buffer row H-1-r.
inline const uint8_t* px(const uint8_t* buf, int w, int h, int r, int c) {
    return buf + (size_t(h - 1 - r) * w + c) * 3;
}

// Every turn that keeps the frame's shape, where the frame lies: none leaves it as it is (the
// frame goes on uncopied), 180 reverses the pixel order, 4 mirrors each row, 5 swaps rows. The
// quarter turns need a second picture (process).
int processInPlace(LumiFilterInstance* f, uint8_t* buf, size_t len, size_t* outLen) {
    const int w = f->width, h = f->height;
    const size_t need = size_t(w) * h * 3;
    if (len < need) return -1;
    const uint32_t rot = f->rotation.load();
    if (swaps(rot) != swaps(f->negotiated) && w != h) return -1;
    const size_t row = size_t(w) * 3;
    auto swapPixels = [](uint8_t* a, uint8_t* b) {
        for (int k = 0; k < 3; ++k) {
            const uint8_t t = a[k];
            a[k] = b[k];
            b[k] = t;
        }
    };
    switch (rot) {
    case 0:
        break;
    case 2:
        for (size_t i = 0, j = size_t(w) * h - 1; i < j; ++i, --j) swapPixels(buf + i * 3, buf + j * 3);
        break;
    case 4:
        for (int r = 0; r < h; ++r) {
            uint8_t* d = buf + r * row;
            for (int a = 0, b = w - 1; a < b; ++a, --b) swapPixels(d + size_t(a) * 3, d + size_t(b) * 3);
        }
        break;
    case 5:
        for (int a = 0, b = h - 1; a < b; ++a, --b)
            std::swap_ranges(buf + size_t(a) * row, buf + size_t(a) * row + row, buf + size_t(b) * row);
        break;
    case 1:
    case 3:
        return 1;
    default:
        return -1;
    }
    *outLen = need;
    return 0;
}

int process(LumiFilterInstance* f, const uint8_t* in, size_t inLen, uint8_t* out, size_t cap,
            size_t* outLen) {
    const int w = f->width, h = f->height;
    const size_t need = size_t(w) * h * 3;
    if (inLen < need || cap < need) return -1;
    const uint32_t rot = f->rotation.load();
    if (rot != 1 && rot != 3) {
        // The turns that keep the shape: a copy turned where it lies.
        std::memcpy(out, in, need);
        return processInPlace(f, out, need, outLen) == 0 ? 0 : -1;
    }
    // A rotation changed after connection may not change the frame's shape.
    if (swaps(rot) != swaps(f->negotiated) && w != h) return -1;
    // Output picture is h wide and w high. Clockwise 90: out(r', c') = in(h-1-c', r').
    // Walked in tiles so that both pictures stay in the cache.
    const int ow = h, oh = w;
    constexpr int kTile = 32;
    for (int r0 = 0; r0 < oh; r0 += kTile)
        for (int c0 = 0; c0 < ow; c0 += kTile)
            for (int r2 = r0; r2 < r0 + kTile && r2 < oh; ++r2) {
                uint8_t* d = out + (size_t(oh - 1 - r2) * ow + c0) * 3;
                for (int c2 = c0; c2 < c0 + kTile && c2 < ow; ++c2, d += 3) {
                    const uint8_t* s = rot == 1 ? px(in, w, h, h - 1 - c2, r2) : px(in, w, h, c2, w - 1 - r2);
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
            }
    *outLen = need;
    return 0;
}


int setControl(LumiFilterInstance* f, uint32_t value) {
    if (value > 5) return -1;
    f->rotation = value;
    return 0;
}

const LumiFilterFactory kFactory = {LUMI_FILTER_API_VERSION, create, destroy, acceptInput,
                                    process, setControl, 0, processInPlace, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) int lumi_filter_factory(
    const char* classId, const LumiFilterFactory** factory) {
    if (!classId || !factory || std::strcmp(classId, "lumi.video-rotate") != 0) return -1;
    *factory = &kFactory;
    return 0;
}
