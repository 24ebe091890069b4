#pragma once
// Block transfers between bitmaps: copy, blend or combine pixels by a callback, with nearest
// resampling when the source and destination rectangles differ in size.
//
// Nearest resampling samples at pixel centres: destination pixel i of n (counted from the
// destination rectangle's left) takes source pixel floor((i + 0.5) * m / n) of the m source
// pixels. Enlarging by a whole factor and reducing by it again gives back the original exactly.
#include "platform/gfx/bitmap.h"

#include <functional>

namespace plat::gfx {

// Combines one source pixel into one destination pixel; master is the master alpha.
using PixelCombiner = std::function<void(Color32 src, Color32& dst, uint8_t master)>;

struct Combine {
    DrawMode mode = DrawMode::Opaque;
    uint8_t masterAlpha = 255;
    PixelCombiner callback;   // when set, used instead of mode

    // The source bitmap's own draw mode and master alpha.
    static Combine of(const Bitmap& src) { return {src.drawMode(), src.masterAlpha(), {}}; }
};

// Source-over of a straight-alpha pixel whose alpha is first multiplied by master/255.
// Result alpha: a + d.a * (1 - a); colours weighted accordingly (straight alpha kept).
Color32 blendPixel(Color32 src, Color32 dst, uint8_t master = 255);

// Copies srcRect of src to (dstX, dstY) of dst, clipped to both bitmaps and to dstClip (when
// dstClip is empty, the whole destination). Source and destination may be the same bitmap.
void blockTransfer(Bitmap& dst, int dstX, int dstY, const Bitmap& src, const IntRect& srcRect,
                   const Combine& combine, const IntRect& dstClip = {});

// srcRect of src resampled (nearest, centre sampling) onto dstRect of dst, clipped as above.
void stretchTransfer(Bitmap& dst, const IntRect& dstRect, const Bitmap& src, const IntRect& srcRect,
                     const Combine& combine, const IntRect& dstClip = {});

// A whole-bitmap nearest resample into a new size (empty when the size is not positive).
Bitmap resampled(const Bitmap& src, int width, int height);

// The bitmap turned by degrees (clockwise on screen) about its centre, in a new bitmap that
// grows to the turned bounds; the corners outside the picture are transparent. Quarter turns
// move pixels exactly; other angles sample the nearest source pixel (or smoothly).
Bitmap rotated(const Bitmap& src, double degrees, bool smooth = false);

} // namespace plat::gfx
