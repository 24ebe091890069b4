#include "platform/gfx/outline.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace plat::gfx {

void invertOutline(Bitmap& bmp, OutlineShape shape, PointF from, PointF to, float width, bool dotted) {
    if (bmp.empty()) return;
    const float penWidth = width > 0 ? width : 1;
    // Which pixels the outline covers, as a one-byte mask of the part of the bitmap that it can
    // reach: the shape's box grown by three pen widths (a mitred corner, even of a box folded
    // flat, reaches at most twice the pen's width past it). A rubber band is drawn twice per
    // pointer move, over a picture that may be as large as the desktop: the mask and the loop
    // below keep to the band's size.
    IntRect box = bmp.bounds();
    const double grow = 3.0 * penWidth + 2;
    const double x0 = std::min(from.x, to.x) - grow, y0 = std::min(from.y, to.y) - grow;
    const double x1 = std::max(from.x, to.x) + grow, y1 = std::max(from.y, to.y) + grow;
    if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)) {
        auto inside = [](double v, int size) { return int(std::clamp(v, 0.0, double(size))); };
        box = {inside(std::floor(x0), bmp.width()), inside(std::floor(y0), bmp.height()),
               inside(std::ceil(x1) + 1, bmp.width()), inside(std::ceil(y1) + 1, bmp.height())};
    }
    if (box.empty()) return;
    QImage mask(box.width(), box.height(), QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(-box.left, -box.top);
        QPen pen(Qt::white, penWidth, dotted ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF r = QRectF(QPointF(from.x, from.y), QPointF(to.x, to.y)).normalized();
        switch (shape) {
        case OutlineShape::Rectangle: p.drawRect(r); break;
        case OutlineShape::Ellipse: p.drawEllipse(r); break;
        case OutlineShape::Line: p.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y)); break;
        }
    }
    for (int y = box.top; y < box.bottom; ++y) {
        const uchar* m = mask.constScanLine(y - box.top);
        uint32_t* row = bmp.row(y) + box.left;
        for (int x = 0; x < box.width(); ++x)
            if (m[x]) row[x] = ~row[x];
    }
}

} // namespace plat::gfx
