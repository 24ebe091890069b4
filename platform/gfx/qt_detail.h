#pragma once
// Internal to plat_gfx: conversions between the drawing layer's types and Qt's.
#include "platform/gfx/canvas.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

namespace plat::gfx::detail {

inline QColor toQColor(Color32 c, float opacity = 1) {
    int a = alphaOf(c);
    if (opacity < 1) a = int(a * (opacity < 0 ? 0.f : opacity) + 0.5f);
    return QColor(redOf(c), greenOf(c), blueOf(c), a);
}
inline QRectF toQRect(const RectF& r) { return QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline QTransform toQTransform(const Matrix& m) { return QTransform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy); }
inline QString toQString(std::u16string_view t) {
    return QString(reinterpret_cast<const QChar*>(t.data()), qsizetype(t.size()));
}
QFont toQFont(const Font& f);
QPainterPath toQPath(const Path& p);
Path fromQPath(const QPainterPath& p);
// Text layout flags for QPainter::drawText and friends.
int textFlags(bool wordWrap, TextAlign h, TextAlign v);

} // namespace plat::gfx::detail
