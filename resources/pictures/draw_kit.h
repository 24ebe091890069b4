#pragma once
// The drawing kit of the picture generator: the looks of a button, the inks of a look, and the
// stroke, fill and text helpers on the 24-unit grid that every pictogram and picture uses.
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <functional>
#include <initializer_list>

namespace pics {

enum class Look { Normal, Down, Hot, Disabled, Plain };

struct Ink {
    QColor ink;      // the pictogram
    QColor accent;   // record red and other signal colours
    QColor paper;    // light parts drawn inside a pictogram
};

Ink inkFor(Look look);

using Glyph = std::function<void(QPainter&, const Ink&)>;

void pen(QPainter& p, const QColor& c, double w = 2.0);
void brush(QPainter& p, const QColor& c);
void line(QPainter& p, double x1, double y1, double x2, double y2);
void poly(QPainter& p, std::initializer_list<QPointF> pts, bool closed = true);
void arrowHead(QPainter& p, QPointF tip, double angleDeg, double size, const QColor& c);
QFont badgeFont(double px, bool bold = true);
// Text centred in r (or from its left edge), shrunk until it fits.
void text(QPainter& p, const QRectF& r, const QString& s, const QColor& c, double px, bool bold = true,
          bool left = false);

} // namespace pics
