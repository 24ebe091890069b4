// JPEG pictures through libjpeg directly: the toolkit's JPEG reader only logs the decoder's warnings
// and hands back a picture whose missing part is grey, so a file cut short opened as if whole.
#include "platform/gfx/codec.h"
#include "platform/gfx/codec_detail.h"
#include "platform/gfx/jpeg_guard.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace plat::gfx::detail {

namespace {

// The decoder and what it writes into.
struct Decode : GuardedJpeg {
    Bitmap picture;
    std::vector<uint8_t> cmyk;
};

bool run(Decode& d, const uint8_t* data, size_t size, int maxWidth, int maxHeight, size_t maxBytes)
{
    jpeg_decompress_struct& info = d.info;
    if (setjmp(d.guard.jump))
        return false;
    d.start(data, size);
    info.mem->max_memory_to_use = long(std::min<size_t>(maxBytes * 2, size_t(LONG_MAX)));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // The largest reduction the decoder makes (1/8, 1/4, 1/2) that keeps the picture at least as
    // large as the box.
    if (maxWidth > 0 && maxHeight > 0) {
        for (unsigned denom = 8; denom > 1; denom /= 2) {
            const uint64_t w = (uint64_t(info.image_width) + denom - 1) / denom;
            const uint64_t h = (uint64_t(info.image_height) + denom - 1) / denom;
            int tw = 0, th = 0;
            fitSize(int(info.image_width), int(info.image_height), maxWidth, maxHeight, tw, th);
            if (w >= uint64_t(tw) && h >= uint64_t(th)) {
                info.scale_num = 1;
                info.scale_denom = denom;
                break;
            }
        }
    }
    jpeg_calc_output_dimensions(&info);
    const uint64_t pixels = uint64_t(info.output_width) * info.output_height;
    if (pixels == 0 || info.output_width > 0x7FFFFFFFu || info.output_height > 0x7FFFFFFFu || pixels * 4 > maxBytes)
        return false;
    jpeg_start_decompress(&info);   // a progressive picture's scans are all read here
    const int w = int(info.output_width), h = int(info.output_height);
    d.picture.setSize(w, h);
    if (cmyk)
        d.cmyk.resize(size_t(w) * 4);
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW row = cmyk ? d.cmyk.data() : reinterpret_cast<JSAMPROW>(d.picture.row(y));
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
        if (cmyk) {
            // Stored inverted, as the programs that write CMYK JPEG pictures do.
            uint32_t* out = d.picture.row(y);
            const uint8_t* in = d.cmyk.data();
            for (int x = 0; x < w; ++x, in += 4) {
                const uint32_t k = in[3];
                out[x] = 0xFF000000u | ((k * in[0] / 255) << 16) | ((k * in[1] / 255) << 8) | (k * in[2] / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);   // reads up to the end of the picture: a missing end is reported
    return true;
}

} // namespace

bool decodeJpeg(const uint8_t* data, size_t size, int maxWidth, int maxHeight, size_t maxBytes, Bitmap& out)
{
    if (!data || size < 4)
        return false;
    auto d = std::make_unique<Decode>();
    if (!run(*d, data, size, maxWidth, maxHeight, maxBytes))
        return false;
    out.swap(d->picture);
    return true;
}

} // namespace plat::gfx::detail
