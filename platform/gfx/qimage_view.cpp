/*
 * Bridges Bitmap and QImage: the views wrap the bitmap's own memory, while fromQImage copies
 * pixels into it.
 */
#include "platform/gfx/qimage_view.h"

#include <cstring>

namespace plat::gfx {

QImage qimageView(Bitmap& bmp) {
    if (bmp.empty()) return QImage();
    return QImage(reinterpret_cast<uchar*>(bmp.bits()), bmp.width(), bmp.height(), bmp.strideBytes(),
                  QImage::Format_ARGB32);
}

QImage qimageView(const Bitmap& bmp) {
    if (bmp.empty()) return QImage();
    return QImage(reinterpret_cast<const uchar*>(bmp.bits()), bmp.width(), bmp.height(), bmp.strideBytes(),
                  QImage::Format_ARGB32);
}

void fromQImage(const QImage& img, Bitmap& dst) {
    if (img.isNull()) {
        dst.setSize(0, 0);
        return;
    }
    const QImage c = img.format() == QImage::Format_ARGB32 ? img : img.convertToFormat(QImage::Format_ARGB32);
    // An equal size skips the resize and leaves the bitmap's storage as it is.
    if (dst.width() != c.width() || dst.height() != c.height()) dst.setSize(c.width(), c.height());
    // Copies row by row because the two images may have different strides; each pixel takes four
    // bytes.
    for (int y = 0; y < c.height(); ++y)
        std::memcpy(dst.row(y), c.constScanLine(y), size_t(c.width()) * 4);
}

Bitmap fromQImage(const QImage& img) {
    Bitmap b;
    fromQImage(img, b);
    return b;
}

} // namespace plat::gfx
