#pragma once
// Rubber-band outlines drawn by inverting pixels: every pixel under the outline gets all 32 bits
// inverted (a black pen in not-xor mode), so drawing the same outline a second time restores the
// bitmap exactly. No antialiasing, and each pixel is inverted once per call even where the
// outline crosses itself.
#include "platform/gfx/bitmap.h"

namespace plat::gfx {

enum class OutlineShape { Rectangle, Ellipse, Line };

// The shape spanned by the points from and to (opposite corners; the ends of a line).
void invertOutline(Bitmap& bmp, OutlineShape shape, PointF from, PointF to, float width = 2,
                   bool dotted = false);

} // namespace plat::gfx
