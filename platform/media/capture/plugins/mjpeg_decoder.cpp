// Filter module: Motion-JPEG frames to packed, bottom-up BGR24 (libjpeg-turbo). A frame is
// decoded whole, or, for where it is shown, only as far as it can be seen: scaled down in the DCT
// to the smallest scale (1/2, 1/4, 1/8) that still covers the shown size, and only the band of rows and the
// columns that can be seen. The part seen at full scale is the same, pixel for pixel, as in the
// whole frame.
#include <turbojpeg.h>
// jpeglib.h needs FILE and size_t before it.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "platform/media/capture/filter_plugin.h"
#include "platform/media/capture/mjpeg_frame.h"

namespace {

struct ErrorExit {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void errorExit(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorExit*>(c->err)->jump, 1); }
void noMessage(j_common_ptr) {}

}  // namespace

struct LumiFilterInstance {
    tjhandle tj = nullptr;
    int width = 0, height = 0;
    jpeg_decompress_struct cinfo{};
    ErrorExit err{};
    bool cinfoMade = false;
    std::vector<uint8_t> closed;   // a frame given its end marker
    std::vector<JSAMPROW> rows;    // where each row of a part goes (room kept from frame to frame)
};

namespace {

constexpr uint32_t kMJPG = 'M' | 'J' << 8 | 'P' << 16 | uint32_t('G') << 24;
// Columns and rows decoded beyond the part seen, on each side (at the decoded scale): the
// smoothing of the colour planes at a cut edge then stays outside what is seen, and a picture
// panned by a little is still covered by the frame decoded before the pan.
constexpr int kMargin = 32;

LumiFilterInstance* create() {
    auto* f = new (std::nothrow) LumiFilterInstance;
    if (!f) return nullptr;
    f->tj = tjInitDecompress();
    if (!f->tj) {
        delete f;
        return nullptr;
    }
    f->cinfo.err = jpeg_std_error(&f->err.mgr);
    f->err.mgr.error_exit = errorExit;
    f->err.mgr.output_message = noMessage;
    if (setjmp(f->err.jump) == 0) {
        jpeg_create_decompress(&f->cinfo);
        f->cinfoMade = true;
    }
    return f;
}

void destroy(LumiFilterInstance* f) {
    if (!f) return;
    if (f->cinfoMade) jpeg_destroy_decompress(&f->cinfo);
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

using plat::capture::MjpegDecoded;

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
    auto decode = [&](const uint8_t* data, size_t len) {
        if (tjDecompress2(f->tj, data, (unsigned long)len, out, w, w * 3, h, TJPF_BGR, TJFLAG_BOTTOMUP | TJFLAG_FASTDCT) == 0)
            return MjpegDecoded::Whole;
        return tjGetErrorCode(f->tj) == TJERR_FATAL ? MjpegDecoded::Failed : MjpegDecoded::Warned;
    };
    if (!plat::capture::decodeMjpegFrame(in, inLen, decode, f->closed)) return -1;
    *outLen = need;
    return 0;
}

// The decoded part: scale m/8, columns [x0, x1) and rows [y0, y1) of the scaled frame.
struct Part {
    int m = 8, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

int ceilDiv(long long a, long long b) { return int((a + b - 1) / b); }

// The part of the scaled frame (sw x sh) that covers the seen part of a frame shown at sa.
Part partFor(const LumiShownArea& sa, int w, int h) {
    Part p;
    // The smallest scale m/8 at which the frame is at least as large as shown, among the scales
    // whose inverse DCT the library does in vector code (a half, a quarter, an eighth): the others
    // cost more than the whole frame.
    while (p.m > 1 && ceilDiv(int64_t(w) * (p.m / 2), 8) >= sa.shown_width &&
           ceilDiv(int64_t(h) * (p.m / 2), 8) >= sa.shown_height)
        p.m /= 2;
    const int sw = ceilDiv(int64_t(w) * p.m, 8), sh = ceilDiv(int64_t(h) * p.m, 8);
    p.x0 = std::max(0, int(int64_t(sa.left) * sw / sa.shown_width) - kMargin);
    p.x1 = std::min(sw, ceilDiv(int64_t(sa.left + sa.width) * sw, sa.shown_width) + kMargin);
    p.y0 = std::max(0, int(int64_t(sa.top) * sh / sa.shown_height) - kMargin);
    p.y1 = std::min(sh, ceilDiv(int64_t(sa.top + sa.height) * sh, sa.shown_height) + kMargin);
    return p;
}

// Decodes rows [y0, y1) and (at least) columns [x0, x1) of the frame at scale m/8 into out,
// bottom row first; got tells what out holds. No C++ object with a destructor lives here: the
// library leaves by a long jump on a fatal error.
MjpegDecoded decodePart(LumiFilterInstance* f, const uint8_t* data, size_t len, const Part& p, uint8_t* out,
                        size_t cap, size_t* outLen, LumiFrameView* got) {
    jpeg_decompress_struct& c = f->cinfo;
    if (setjmp(f->err.jump) != 0) {
        jpeg_abort_decompress(&c);
        return MjpegDecoded::Failed;
    }
    f->err.mgr.num_warnings = 0;
    jpeg_mem_src(&c, data, (unsigned long)len);
    jpeg_read_header(&c, TRUE);
    // As the whole frame is decoded (TurboJPEG's fast DCT, smooth colour planes, BGR).
    c.out_color_space = JCS_EXT_BGR;
    c.dct_method = JDCT_IFAST;
    c.do_fancy_upsampling = TRUE;
    c.scale_num = unsigned(p.m);
    c.scale_denom = 8;
    jpeg_start_decompress(&c);
    const JDIMENSION scaledWidth = c.output_width, scaledHeight = c.output_height;   // a crop narrows output_width
    JDIMENSION xoff = JDIMENSION(p.x0), cw = JDIMENSION(p.x1 - p.x0);
    if (xoff > 0 || int(cw) < int(c.output_width)) jpeg_crop_scanline(&c, &xoff, &cw);
    const int rows = p.y1 - p.y0;
    const size_t row = size_t(cw) * 3;
    if (row * size_t(rows) > cap || rows <= 0 || size_t(rows) > f->rows.size()) {
        jpeg_abort_decompress(&c);
        return MjpegDecoded::Failed;
    }
    if (p.y0 > 0) jpeg_skip_scanlines(&c, JDIMENSION(p.y0));
    // Bottom row first; the library is handed every row at once and fills as many as it can.
    JSAMPROW* at = f->rows.data();
    for (int r = 0; r < rows; ++r) at[r] = out + size_t(rows - 1 - r) * row;
    for (int r = 0; r < rows;) {
        const JDIMENSION n = jpeg_read_scanlines(&c, at + r, JDIMENSION(rows - r));
        if (n == 0) break;
        r += int(n);
    }
    // Rows below the part are never read: the frame's rest is not even entropy-decoded.
    const bool warned = f->err.mgr.num_warnings > 0 || int(c.output_scanline) < p.y1;
    jpeg_abort_decompress(&c);
    *outLen = row * size_t(rows);
    *got = LumiFrameView{int32_t(scaledWidth), int32_t(scaledHeight), int32_t(xoff), int32_t(p.y0),
                         int32_t(cw), int32_t(rows)};
    return warned ? MjpegDecoded::Warned : MjpegDecoded::Whole;
}

int processView(LumiFilterInstance* f, const uint8_t* in, size_t inLen, const LumiShownArea* shown, uint8_t* out,
                size_t cap, size_t* outLen, LumiFrameView* got) {
    if (!f->cinfoMade || !shown || shown->shown_width <= 0 || shown->shown_height <= 0 || shown->width <= 0 ||
        shown->height <= 0)
        return 1;
    const Part p = partFor(*shown, f->width, f->height);
    if (p.m == 8 && p.x0 == 0 && p.y0 == 0 && p.x1 == f->width && p.y1 == f->height) return 1;
    // The columns are widened to whole blocks of the colour planes (at most 2 x 8 pixels).
    const int sw = ceilDiv(int64_t(f->width) * p.m, 8);
    const size_t bound = size_t(std::min(p.x1 - p.x0 + 32, sw)) * 3 * size_t(p.y1 - p.y0);
    if (cap < bound) {
        *outLen = bound;
        return 2;
    }
    int w = 0, h = 0, sub = 0, cs = 0;
    if (inLen == 0 || tjDecompressHeader3(f->tj, in, (unsigned long)inLen, &w, &h, &sub, &cs) != 0) return -1;
    if (w != f->width || h != f->height) return -1;
    try {
        f->rows.resize(size_t(p.y1 - p.y0));
    } catch (...) {
        return -1;   // nothing crosses the module's C boundary
    }
    auto decode = [&](const uint8_t* data, size_t len) { return decodePart(f, data, len, p, out, cap, outLen, got); };
    return plat::capture::decodeMjpegFrame(in, inLen, decode, f->closed) ? 0 : -1;
}

// Frames are independent JPEG pictures: a 3840 x 2160 frame takes most of a frame period on one
// core, so the host decodes several side by side, one decoder each.
const LumiFilterFactory kFactory = {LUMI_FILTER_API_VERSION, create, destroy, acceptInput,
                                    process, nullptr, 4, nullptr, processView};

}  // namespace

extern "C" __attribute__((visibility("default"))) int lumi_filter_factory(
    const char* classId, const LumiFilterFactory** factory) {
    if (!classId || !factory || std::strcmp(classId, "lumi.mjpeg-decoder") != 0) return -1;
    *factory = &kFactory;
    return 0;
}
