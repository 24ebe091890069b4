/*
 * Gives each button look its colours and wraps the painter calls for strokes, fills, polygons and
 * fitted text. pen leaves the painter in outline-only mode and brush in fill-only mode; line and
 * poly draw in the mode set last, so a mode must be set before them. arrowHead and text switch to
 * fill themselves and leave it so.
 */
#include "resources/pictures/draw_kit.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace pics {

Ink inkFor(Look look) {
    switch (look) {
    case Look::Down: return {QColor(0x1B, 0x25, 0x33), QColor(0xC6, 0x28, 0x28), QColor(0xF4, 0xF6, 0xF9)};
    case Look::Hot: return {QColor(0x1D, 0x4E, 0xD8), QColor(0xE5, 0x39, 0x35), QColor(0xFF, 0xFF, 0xFF)};
    case Look::Disabled: return {QColor(0xB0, 0xB5, 0xBC), QColor(0xD9, 0xA8, 0xA6), QColor(0xF6, 0xF6, 0xF6)};
    case Look::Normal:
    case Look::Plain: break;
    }
    return {QColor(0x2E, 0x38, 0x47), QColor(0xE5, 0x39, 0x35), QColor(0xFF, 0xFF, 0xFF)};
}

// --- drawing helpers on the 24-unit grid ----------------------------------------------------------

void pen(QPainter& p, const QColor& c, double w) {
    QPen q(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(q);
    p.setBrush(Qt::NoBrush);
}

void brush(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
}

void line(QPainter& p, double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }

void poly(QPainter& p, std::initializer_list<QPointF> pts, bool closed) {
    QPolygonF q(pts);
    if (closed)
        p.drawPolygon(q);
    else
        p.drawPolyline(q);
}

void arrowHead(QPainter& p, QPointF tip, double angleDeg, double size, const QColor& c) {
    const double a = angleDeg * M_PI / 180.0;
    // With y growing downwards, 0 degrees points right and 90 down. Tip (12, 12), angle 0 and size
    // 5 give back (7, 12) and base corners (7, 15) and (7, 9).
    const QPointF back(tip.x() - size * std::cos(a), tip.y() - size * std::sin(a));
    const QPointF side(-std::sin(a) * size * 0.6, std::cos(a) * size * 0.6);
    brush(p, c);
    poly(p, {tip, back + side, back - side});
}

QFont badgeFont(double px, bool bold) {
    QFont f(QStringLiteral("NanumSquare"));
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void text(QPainter& p, const QRectF& r, const QString& s, const QColor& c, double px, bool bold, bool left) {
    QFont f = badgeFont(px, bold);
    // Steps down by half a pixel until the text fits. The search ends at 4, so a long text in a
    // narrow box can still stick out.
    while (px > 4) {
        f = badgeFont(px, bold);
        QFontMetricsF fm(f);
        if (fm.horizontalAdvance(s) <= r.width() && fm.height() <= r.height() + 2) break;
        px -= 0.5;
    }
    // Painted as a path, so the glyphs scale with the painter like every other stroke.
    QFontMetricsF fm(f);
    QPainterPath path;
    const double w = fm.horizontalAdvance(s);
    // addText takes the baseline, not the top: ascent 10 and descent 2 put it 4 below the centre.
    path.addText(left ? r.left() : r.center().x() - w / 2, r.center().y() + (fm.ascent() - fm.descent()) / 2, f, s);
    brush(p, c);
    p.drawPath(path);
}

} // namespace pics
