/*
 * Moves pixels between bitmaps by plain copy, alpha blending or a callback. stretchTransfer passes
 * rectangles of equal size to blockTransfer and otherwise maps each destination pixel back to a
 * source pixel; resampled() is such a stretch over whole bitmaps. Both transfers clip before they
 * touch pixels. rotated() places pixels itself for quarter turns and leaves other angles to
 * QPainter.
 */
#include "platform/gfx/transfer.h"

#include "platform/gfx/qimage_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plat::gfx {

namespace {

inline uint32_t div255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }   // round(v / 255) for v <= 255*255

// A callback takes precedence over the mode and writes the destination itself through the
// reference. Opaque copies the source with its alpha, and the master alpha then has no effect.
void combinePixel(Color32 s, Color32& d, const Combine& c) {
    if (c.callback) {
        c.callback(s, d, c.masterAlpha);
        return;
    }
    d = c.mode == DrawMode::Opaque ? s : blendPixel(s, d, c.masterAlpha);
}

// An empty clip means no limit, so it must not be intersected. Cutting any other clip to the
// bitmap keeps the row accesses of the callers inside it.
IntRect clipOf(const Bitmap& dst, const IntRect& clip) {
    return clip.empty() ? dst.bounds() : clip.intersected(dst.bounds());
}

// Source column (or row) for destination offset i of n, over m source pixels.
inline int centreSample(int i, int n, int m) {
    // Both sides of (i + 0.5) * m / n are doubled to stay in integers, and 64 bits keep the
    // product from overflowing. Stretching 2 pixels to 4 gives 2/8, 6/8, 10/8 and 14/8, so sources
    // 0, 0, 1, 1.
    return int((int64_t(2 * i + 1) * m) / (int64_t(2) * n));
}

} // namespace

Color32 blendPixel(Color32 src, Color32 dst, uint8_t master) {
    const uint32_t a = div255(uint32_t(alphaOf(src)) * master);
    if (a == 0) return dst;
    if (a == 255) return src | 0xFF000000u;
    const uint32_t da = alphaOf(dst);
    // An opaque destination stays opaque. The weights a and 255 - a add up to 255, which keeps the
    // sum within the range of div255.
    if (da == 255) {
        auto mix = [a](uint32_t s, uint32_t d) { return div255(s * a + d * (255 - a)); };
        return argb(255, uint8_t(mix(redOf(src), redOf(dst))), uint8_t(mix(greenOf(src), greenOf(dst))),
                    uint8_t(mix(blueOf(src), blueOf(dst))));
    }
    // General source-over in straight alpha.
    const uint32_t dw = div255(da * (255 - a));   // weight of the destination colour
    const uint32_t oa = a + dw;
    // oa is above zero here because a is. With a = 128 and da = 128, dw is 63 and oa 191; a source
    // channel of 255 over 0 then gives (32640 + 95) / 191 = 171.
    auto mix = [a, dw, oa](uint32_t s, uint32_t d) { return (s * a + d * dw + oa / 2) / oa; };
    return argb(uint8_t(oa), uint8_t(mix(redOf(src), redOf(dst))), uint8_t(mix(greenOf(src), greenOf(dst))),
                uint8_t(mix(blueOf(src), blueOf(dst))));
}

void blockTransfer(Bitmap& dst, int dstX, int dstY, const Bitmap& src, const IntRect& srcRect0,
                   const Combine& combine, const IntRect& dstClip) {
    IntRect sr = srcRect0.intersected(src.bounds());
    if (sr.empty()) return;
    // Keep the destination position of the clipped source in step.
    dstX += sr.left - srcRect0.left;
    dstY += sr.top - srcRect0.top;
    const IntRect clip = clipOf(dst, dstClip);
    const IntRect dr = IntRect{dstX, dstY, dstX + sr.width(), dstY + sr.height()}.intersected(clip);
    if (dr.empty()) return;
    // Turns a destination coordinate into a source one. A source rectangle starting at -3 and
    // placed at 10 is clipped to start at 0 and 13, so ox is -13 and destination 13 reads source
    // 0.
    const int ox = sr.left - dstX, oy = sr.top - dstY;
    // Overlapping copies inside one bitmap go through a copy of the source rows.
    Bitmap copy;
    const Bitmap* from = &src;
    if (&src == &dst) {
        copy = src;
        from = &copy;
    }
    for (int y = dr.top; y < dr.bottom; ++y) {
        const uint32_t* s = from->row(y + oy) + ox;
        uint32_t* d = dst.row(y);
        if (!combine.callback && combine.mode == DrawMode::Opaque) {
            std::copy(s + dr.left, s + dr.right, d + dr.left);
            continue;
        }
        for (int x = dr.left; x < dr.right; ++x) combinePixel(s[x], d[x], combine);
    }
}

void stretchTransfer(Bitmap& dst, const IntRect& dstRect, const Bitmap& src, const IntRect& srcRect,
                     const Combine& combine, const IntRect& dstClip) {
    if (dstRect.empty() || srcRect.empty() || src.empty()) return;
    if (dstRect.width() == srcRect.width() && dstRect.height() == srcRect.height()) {
        blockTransfer(dst, dstRect.left, dstRect.top, src, srcRect, combine, dstClip);
        return;
    }
    // Only the loop range is clipped. The scale below still uses the full dstRect, so clipping
    // does not shift which source pixels are taken.
    const IntRect dr = dstRect.intersected(clipOf(dst, dstClip));
    if (dr.empty()) return;
    Bitmap copy;
    const Bitmap* from = &src;
    if (&src == &dst) {
        copy = src;
        from = &copy;
    }
    const int n = dstRect.width(), m = srcRect.width();
    // The source columns are the same for each row, so they are worked out once.
    std::vector<int> cols(size_t(dr.width()));
    for (int x = dr.left; x < dr.right; ++x)
        cols[size_t(x - dr.left)] = srcRect.left + centreSample(x - dstRect.left, n, m);
    for (int y = dr.top; y < dr.bottom; ++y) {
        const int sy = srcRect.top + centreSample(y - dstRect.top, dstRect.height(), srcRect.height());
        // srcRect is not clipped to the source here; samples that fall outside are skipped and
        // leave the destination pixel as it was.
        if (sy < 0 || sy >= from->height()) continue;
        const uint32_t* s = from->row(sy);
        uint32_t* d = dst.row(y);
        for (int x = dr.left; x < dr.right; ++x) {
            const int sx = cols[size_t(x - dr.left)];
            if (sx < 0 || sx >= from->width()) continue;
            combinePixel(s[sx], d[x], combine);
        }
    }
}

Bitmap resampled(const Bitmap& src, int width, int height) {
    Bitmap out(width, height);
    if (!out.empty()) stretchTransfer(out, out.bounds(), src, src.bounds(), Combine{});
    return out;
}

Bitmap rotated(const Bitmap& src, double degrees, bool smooth) {
    if (src.empty() || !std::isfinite(degrees)) return src;
    // fmod keeps the sign, so -90 stays -90 and the next line makes it 270.
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0) turn += 360.0;
    const int w = src.width(), h = src.height();
    if (turn == 0) return src;
    if (turn == 90 || turn == 180 || turn == 270) {
        const int q = int(turn / 90);
        Bitmap out(q == 2 ? w : h, q == 2 ? h : w);
        for (int y = 0; y < h; ++y) {
            const uint32_t* s = src.row(y);
            for (int x = 0; x < w; ++x) {
                switch (q) {
                // With w = 3 and h = 2 the result is 2 wide and 3 high, and source (0, 0) lands in
                // row 0, column 1, the top right corner.
                case 1: out.row(x)[h - 1 - y] = s[x]; break;
                case 2: out.row(h - 1 - y)[w - 1 - x] = s[x]; break;
                default: out.row(w - 1 - x)[y] = s[x]; break;
                }
            }
        }
        out.setDrawMode(src.drawMode());
        out.setMasterAlpha(src.masterAlpha());
        return out;
    }
    const double a = turn * 3.14159265358979323846 / 180.0;
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    // The small subtraction keeps rounding noise, such as 10.0000000001, from adding a row or
    // column.
    const int nw = std::max(1, int(std::ceil(w * c + h * s - 1e-6)));
    const int nh = std::max(1, int(std::ceil(w * s + h * c - 1e-6)));
    Bitmap out(nw, nh);
    {
        QImage dst = qimageView(out);
        QPainter p(&dst);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.setRenderHint(QPainter::Antialiasing, smooth);
        // The last transform applies first: the picture's centre moves to the origin, is turned
        // there, then moves to the centre of the output.
        p.translate(nw / 2.0, nh / 2.0);
        p.rotate(turn);
        p.translate(-w / 2.0, -h / 2.0);
        p.drawImage(QPointF(0, 0), qimageView(src));
    }
    out.setDrawMode(src.drawMode());
    out.setMasterAlpha(src.masterAlpha());
    return out;
}

} // namespace plat::gfx
