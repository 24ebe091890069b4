#pragma once
// Qt bridge: a Bitmap seen as a QImage without copying, and QImages turned into Bitmaps.
#include "platform/gfx/bitmap.h"

#include <QImage>

namespace plat::gfx {

// ARGB32 image over the bitmap's own pixels; valid until the bitmap is resized or destroyed.
// A null image for an empty bitmap.
QImage qimageView(Bitmap& bmp);
QImage qimageView(const Bitmap& bmp);   // read-only view (writing to it detaches a copy)

// Converts any image into the bitmap (straight alpha). A null image empties the bitmap.
void fromQImage(const QImage& img, Bitmap& dst);
Bitmap fromQImage(const QImage& img);

} // namespace plat::gfx
