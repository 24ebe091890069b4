#include "platform/gfx/outline.h"

#include <QImage>
#include <QPainter>
#include <QPen>

namespace plat::gfx {

void invertOutline(Bitmap& bmp, OutlineShape shape, PointF from, PointF to, float width, bool dotted) {
    if (bmp.empty()) return;
    // Which pixels the outline covers, as a one-byte mask of the bitmap's size.
    QImage mask(bmp.width(), bmp.height(), QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(Qt::white, width > 0 ? width : 1, dotted ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF r = QRectF(QPointF(from.x, from.y), QPointF(to.x, to.y)).normalized();
        switch (shape) {
        case OutlineShape::Rectangle: p.drawRect(r); break;
        case OutlineShape::Ellipse: p.drawEllipse(r); break;
        case OutlineShape::Line: p.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y)); break;
        }
    }
    for (int y = 0; y < bmp.height(); ++y) {
        const uchar* m = mask.constScanLine(y);
        uint32_t* row = bmp.row(y);
        for (int x = 0; x < bmp.width(); ++x)
            if (m[x]) row[x] = ~row[x];
    }
}

} // namespace plat::gfx
