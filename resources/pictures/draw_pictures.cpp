// Draws every picture of the program and packs them into the picture store given on the command
// line. Usage: lumi_draw_pictures OUTPUT_FILE [PREVIEW_FOLDER]
// With a preview folder, each picture is also written there as NAME.png for a look by eye.
//
// Style: pictograms on a 24-unit grid, drawn with round 2-unit strokes in one ink colour, on a
// rounded tile. The three states of a button share the pictogram:
//   "_N" normal: light tile, grey border;
//   "_D" pressed: darker tile, inner shadow, pictogram moved one pixel down and right;
//   "_O" hot: pale blue tile with a blue border;
//   "_DI" disabled: flat pale tile, grey pictogram.
// Text badges use the NanumSquare font (Debian's fonts-nanum), so the output is the same on
// every build.
#include "platform/gfx/picture_store.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

enum class Look { Normal, Down, Hot, Disabled, Plain };

struct Ink {
    QColor ink;      // the pictogram
    QColor accent;   // record red and other signal colours
    QColor paper;    // light parts drawn inside a pictogram
};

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

using Glyph = std::function<void(QPainter&, const Ink&)>;

// --- drawing helpers on the 24-unit grid ----------------------------------------------------------

void pen(QPainter& p, const QColor& c, double w = 2.0) {
    QPen q(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(q);
    p.setBrush(Qt::NoBrush);
}

void brush(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
}

void line(QPainter& p, double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }

void poly(QPainter& p, std::initializer_list<QPointF> pts, bool closed = true) {
    QPolygonF q(pts);
    if (closed)
        p.drawPolygon(q);
    else
        p.drawPolyline(q);
}

void arrowHead(QPainter& p, QPointF tip, double angleDeg, double size, const QColor& c) {
    const double a = angleDeg * M_PI / 180.0;
    const QPointF back(tip.x() - size * std::cos(a), tip.y() - size * std::sin(a));
    const QPointF side(-std::sin(a) * size * 0.6, std::cos(a) * size * 0.6);
    brush(p, c);
    poly(p, {tip, back + side, back - side});
}

QFont badgeFont(double px, bool bold = true) {
    QFont f(QStringLiteral("NanumSquare"));
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Text centred in r (or from its left edge), shrunk until it fits.
void text(QPainter& p, const QRectF& r, const QString& s, const QColor& c, double px, bool bold = true,
          bool left = false) {
    QFont f = badgeFont(px, bold);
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
    path.addText(left ? r.left() : r.center().x() - w / 2, r.center().y() + (fm.ascent() - fm.descent()) / 2, f, s);
    brush(p, c);
    p.drawPath(path);
}

// --- pictograms -----------------------------------------------------------------------------------

void gCross(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2.6);
    line(p, 6, 6, 18, 18);
    line(p, 18, 6, 6, 18);
}

void gMinimize(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2.6);
    line(p, 6, 17, 18, 17);
}

void gMaximize(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2);
    p.drawRect(QRectF(6, 6, 12, 12));
    line(p, 6, 7.5, 18, 7.5);
}

// A chevron pointing up, turned clockwise by degrees (90 right, 180 down, 270 left).
void gChevron(QPainter& p, const Ink& k, int degrees) {
    pen(p, k.ink, 2.6);
    p.translate(12, 12);
    p.rotate(degrees);
    p.translate(-12, -12);
    poly(p, {{6, 15}, {12, 9}, {18, 15}}, false);
}

void gCloseCircle(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    pen(p, k.ink, 2.2);
    line(p, 8.5, 8.5, 15.5, 15.5);
    line(p, 15.5, 8.5, 8.5, 15.5);
}

// The document camera: base, jointed arm, camera head looking down on a page.
void gDocCamera(QPainter& p, const Ink& k) {
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(3, 19, 12, 2.5), 1, 1);
    pen(p, k.ink, 2);
    poly(p, {{6, 19}, {6, 9}, {14, 5}}, false);
    brush(p, k.ink);
    p.save();
    p.translate(16, 6);
    p.rotate(20);
    p.drawRoundedRect(QRectF(-3, -2.5, 7, 5), 1.2, 1.2);
    p.restore();
    brush(p, k.accent);
    p.drawEllipse(QPointF(17.5, 9.6), 1.3, 1.3);
    pen(p, k.ink, 1.4);
    p.drawRect(QRectF(11, 15, 10, 6));
}

void gPencil(QPainter& p, const Ink& k, double cx = 12, double cy = 12, double s = 1.0) {
    p.save();
    p.translate(cx, cy);
    p.scale(s, s);
    p.rotate(-45);
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(-5, -2.6, 13, 5.2), 1, 1);
    brush(p, k.paper);
    p.drawRect(QRectF(-4.2, -1.4, 1.4, 2.8));   // the ferrule line
    brush(p, k.ink);
    poly(p, {{-6, -2.6}, {-11, 0}, {-6, 2.6}});
    brush(p, k.accent);
    p.drawRoundedRect(QRectF(8.4, -2.6, 2.4, 5.2), 1, 1);
    p.restore();
}

void gPen(QPainter& p, const Ink& k) {
    gPencil(p, k, 13.5, 10.5);
    pen(p, k.ink, 1.6);
    QPainterPath squiggle;
    squiggle.moveTo(3, 21);
    squiggle.cubicTo(6, 18, 8, 23, 11, 20);
    p.drawPath(squiggle);
}

void gFilm(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2);
    p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
    brush(p, k.ink);
    poly(p, {{10, 8.5}, {16, 12}, {10, 15.5}});
}

void gGrid(QPainter& p, const Ink& k) {
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(4, 4, 7, 7), 1.5, 1.5);
    p.drawRoundedRect(QRectF(13, 4, 7, 7), 1.5, 1.5);
    p.drawRoundedRect(QRectF(4, 13, 7, 7), 1.5, 1.5);
    pen(p, k.ink, 2);
    p.drawRoundedRect(QRectF(14, 14, 5, 5), 1, 1);
}

Glyph gLabel(const char* label, double px = 11) {
    return [label, px](QPainter& p, const Ink& k) {
        pen(p, k.ink, 1.6);
        p.drawRoundedRect(QRectF(1.5, 5, 21, 14), 3, 3);
        text(p, QRectF(2, 5, 20, 14), QString::fromUtf8(label), k.ink, px);
    };
}

Glyph gBareText(const char* label, double px = 12) {
    return [label, px](QPainter& p, const Ink& k) {
        text(p, QRectF(0, 2, 24, 20), QString::fromUtf8(label), k.ink, px);
    };
}

void gBlind(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2);
    line(p, 3, 4, 21, 4);
    pen(p, k.ink, 1.6);
    for (double y = 7.5; y <= 17; y += 3.2) line(p, 5, y, 19, y);
    brush(p, k.ink);
    p.drawRect(QRectF(5, 18.5, 14, 2));
    pen(p, k.ink, 1.2);
    line(p, 20.5, 4, 20.5, 15);
    brush(p, k.ink);
    p.drawEllipse(QPointF(20.5, 16), 1.2, 1.2);
}

void gResolution(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.6);
    p.drawRect(QRectF(3, 5, 18, 14));
    p.drawRect(QRectF(3, 11, 10, 8));
    brush(p, k.ink);
    p.drawRect(QRectF(3, 15, 5, 4));
    pen(p, k.ink, 1.6);
    line(p, 12, 9, 18.5, 7.5);
    arrowHead(p, QPointF(19.5, 7.2), -15, 3.2, k.ink);
}

// A clockwise turn: an open circle whose arrow points on along the circle.
void gRotate(QPainter& p, const Ink& k) {
    const double r = 7.5, cx = 12, cy = 12.5, start = 140, sweep = -280;
    pen(p, k.ink, 2.2);
    QPainterPath a;
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    a.arcMoveTo(box, start);
    a.arcTo(box, start, sweep);
    p.drawPath(a);
    const double e = (start + sweep) * M_PI / 180.0;
    const QPointF end(cx + r * std::cos(e), cy - r * std::sin(e));
    const QPointF dir(std::sin(e), std::cos(e));   // on along the clockwise arc
    arrowHead(p, end + dir * 3.5, std::atan2(dir.y(), dir.x()) * 180.0 / M_PI, 6.5, k.ink);
}

Glyph gRotateLabel(const char* label) {
    return [label](QPainter& p, const Ink& k) {
        gRotate(p, k);
        text(p, QRectF(7, 8, 10, 8), QString::fromUtf8(label), k.ink, 6.5);
    };
}

void gCamera(QPainter& p, const Ink& k) {
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(2.5, 7, 19, 13), 2.5, 2.5);
    p.drawRoundedRect(QRectF(8, 4.5, 8, 4), 1, 1);
    brush(p, k.paper);
    p.drawEllipse(QPointF(12, 13.5), 4.3, 4.3);
    brush(p, k.ink);
    p.drawEllipse(QPointF(12, 13.5), 2.5, 2.5);
    brush(p, k.paper);
    p.drawEllipse(QPointF(18.3, 9.8), 1, 1);
}

void dashedRect(QPainter& p, const QColor& c, const QRectF& r) {
    QPen q(c, 1.5, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
    q.setDashPattern({2, 1.5});
    p.setPen(q);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void gCaptureRect(QPainter& p, const Ink& k) {
    dashedRect(p, k.ink, QRectF(3, 3, 18, 18));
    pen(p, k.ink, 2.2);
    poly(p, {{3, 7}, {3, 3}, {7, 3}}, false);
    poly(p, {{17, 21}, {21, 21}, {21, 17}}, false);
    pen(p, k.ink, 1.6);
    line(p, 12, 8.5, 12, 15.5);
    line(p, 8.5, 12, 15.5, 12);
}

void gCompare(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.8);
    p.drawRoundedRect(QRectF(2.5, 5, 8.5, 14), 1, 1);
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(13, 5, 8.5, 14), 1, 1);
    pen(p, k.ink, 1.2);
    line(p, 12, 3, 12, 21);
}

void gEditor(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.8);
    poly(p, {{4, 3}, {13, 3}, {17, 7}, {17, 21}, {4, 21}});
    pen(p, k.ink, 1.3);
    line(p, 7, 9, 12, 9);
    line(p, 7, 12, 13, 12);
    line(p, 7, 15, 10, 15);
    gPencil(p, k, 17, 15, 0.7);
}

void focusBrackets(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2);
    poly(p, {{3, 8}, {3, 3}, {8, 3}}, false);
    poly(p, {{16, 3}, {21, 3}, {21, 8}}, false);
    poly(p, {{21, 16}, {21, 21}, {16, 21}}, false);
    poly(p, {{8, 21}, {3, 21}, {3, 16}}, false);
}

void gFocus(QPainter& p, const Ink& k) {
    focusBrackets(p, k);
    pen(p, k.ink, 1.6);
    p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
    brush(p, k.ink);
    p.drawEllipse(QPointF(12, 12), 1.5, 1.5);
}

Glyph gFocusLabel(const char* label) {
    return [label](QPainter& p, const Ink& k) {
        focusBrackets(p, k);
        text(p, QRectF(5, 6, 14, 12), QString::fromUtf8(label), k.ink, 9);
    };
}

Glyph gFocusStep(bool near) {
    return [near](QPainter& p, const Ink& k) {
        focusBrackets(p, k);
        pen(p, k.ink, 2.2);
        line(p, 8, 12, 16, 12);
        if (near) line(p, 12, 8, 12, 16);
    };
}

void gRecord(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.6);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    brush(p, k.accent);
    p.drawEllipse(QPointF(12, 12), 6, 6);
}

void gStop(QPainter& p, const Ink& k) {
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
}

void gSliders(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.6);
    const double xs[3] = {6, 12, 18}, knobs[3] = {8, 15, 10};
    for (int i = 0; i < 3; ++i) {
        pen(p, k.ink, 1.6);
        line(p, xs[i], 3, xs[i], 21);
        brush(p, k.ink);
        p.drawRoundedRect(QRectF(xs[i] - 2.6, knobs[i] - 1.8, 5.2, 3.6), 1, 1);
    }
}

// A shape and its mirror image across a dashed axis.
void gFlip(QPainter& p, const Ink& k, bool horizontal) {
    QPen d(k.ink, 1.4, Qt::DashLine);
    d.setDashPattern({1.5, 1.5});
    p.setPen(d);
    if (horizontal) {
        line(p, 12, 2, 12, 22);
        brush(p, k.ink);
        poly(p, {{10, 5}, {10, 19}, {3, 19}});
        pen(p, k.ink, 1.6);
        poly(p, {{14, 5}, {14, 19}, {21, 19}});
    } else {
        line(p, 2, 12, 22, 12);
        brush(p, k.ink);
        poly(p, {{5, 10}, {19, 10}, {5, 3}});
        pen(p, k.ink, 1.6);
        poly(p, {{5, 14}, {19, 14}, {5, 21}});
    }
}

void gGray(QPainter& p, const Ink& k) {
    const QColor shades[4] = {QColor(0x20, 0x20, 0x20), QColor(0x70, 0x70, 0x70), QColor(0xB0, 0xB0, 0xB0),
                              QColor(0xF0, 0xF0, 0xF0)};
    for (int i = 0; i < 4; ++i) {
        QColor c = shades[i];
        if (k.ink.lightness() > 150) c = c.lighter(160);   // disabled: washed out
        brush(p, c);
        p.drawRect(QRectF(4 + i * 4, 4, 4, 16));
    }
    pen(p, k.ink, 1.4);
    p.drawRect(QRectF(4, 4, 16, 16));
}

void gInvert(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.8);
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    brush(p, k.ink);
    QPainterPath half;
    half.moveTo(12, 3.5);
    half.arcTo(QRectF(3.5, 3.5, 17, 17), 90, 180);
    half.closeSubpath();
    p.drawPath(half);
}

void monitorShape(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.8);
    p.drawRoundedRect(QRectF(2.5, 4, 19, 13), 1.5, 1.5);
    line(p, 12, 17, 12, 20);
    line(p, 8, 20.5, 16, 20.5);
}

void gMonitor(QPainter& p, const Ink& k) {
    monitorShape(p, k);
    brush(p, k.ink);
    p.drawRect(QRectF(5, 6.5, 14, 8));
}

void gPause(QPainter& p, const Ink& k) {
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
    p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
}

void gPlay(QPainter& p, const Ink& k) {
    brush(p, k.ink);
    QPainterPath t;
    t.moveTo(7.5, 4.5);
    t.lineTo(19.5, 12);
    t.lineTo(7.5, 19.5);
    t.closeSubpath();
    p.drawPath(t);
}

void gExpand(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2.2);
    poly(p, {{3, 9}, {3, 3}, {9, 3}}, false);
    poly(p, {{15, 3}, {21, 3}, {21, 9}}, false);
    poly(p, {{21, 15}, {21, 21}, {15, 21}}, false);
    poly(p, {{9, 21}, {3, 21}, {3, 15}}, false);
    pen(p, k.ink, 1.6);
    line(p, 4, 4, 9, 9);
    line(p, 20, 4, 15, 9);
    line(p, 20, 20, 15, 15);
    line(p, 4, 20, 9, 15);
}

void gGear(QPainter& p, const Ink& k) {
    brush(p, k.ink);
    p.save();
    p.translate(12, 12);
    for (int i = 0; i < 8; ++i) {
        p.drawRoundedRect(QRectF(-2, -10, 4, 5), 0.8, 0.8);
        p.rotate(45);
    }
    p.restore();
    p.drawEllipse(QPointF(12, 12), 7, 7);
    brush(p, k.paper);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void gSpotlight(QPainter& p, const Ink& k) {
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(2.5, 3.5, 19, 17), 2, 2);
    brush(p, QColor(0xFF, 0xE0, 0x82));
    p.drawEllipse(QPointF(13, 11), 5.5, 5.5);
}

void gScreenRecord(QPainter& p, const Ink& k) {
    monitorShape(p, k);
    brush(p, k.accent);
    p.drawEllipse(QPointF(12, 10.5), 3.8, 3.8);
}

void gSubView(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.8);
    p.drawRoundedRect(QRectF(2.5, 4, 19, 16), 1.5, 1.5);
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(11.5, 11.5, 8, 6.5), 1, 1);
}

void gTransDraw(QPainter& p, const Ink& k) {
    dashedRect(p, k.ink, QRectF(2.5, 4, 16, 14));
    gPencil(p, k, 15, 14, 0.8);
}

void gTransCamera(QPainter& p, const Ink& k) {
    p.save();
    p.scale(0.8, 0.8);
    gDocCamera(p, k);
    p.restore();
    gPencil(p, k, 16.5, 15, 0.65);
}

void gTransWindow(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.6);
    p.drawRect(QRectF(2.5, 4, 15, 12));
    brush(p, k.ink);
    p.drawRect(QRectF(2.5, 4, 15, 3));
    gPencil(p, k, 16.5, 15, 0.65);
}

// Video on the web: a player frame with a play mark over a globe's meridians.
void gVideoSite(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.8);
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 3, 3);
    pen(p, k.ink, 1);
    p.drawEllipse(QRectF(8, 6.5, 8, 11));
    line(p, 4, 12, 20, 12);
    brush(p, k.accent);
    poly(p, {{9.5, 7.5}, {17.5, 12}, {9.5, 16.5}});
}

void magnifier(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2);
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    pen(p, k.ink, 3.2);
    line(p, 15, 15, 20.5, 20.5);
}

void gZoom(QPainter& p, const Ink& k, bool in) {
    magnifier(p, k);
    pen(p, k.ink, 1.8);
    line(p, 7, 10, 13, 10);
    if (in) line(p, 10, 7, 10, 13);
}

void gPalette(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.8);
    QPainterPath body;
    body.moveTo(12, 3);
    body.cubicTo(6.5, 3, 3, 7, 3, 12);
    body.cubicTo(3, 17.5, 7, 21, 12, 21);
    body.cubicTo(14, 21, 14, 18.5, 13, 17.5);
    body.cubicTo(12, 16, 13.5, 14.5, 15, 14.5);
    body.lineTo(17.5, 14.5);
    body.cubicTo(19.5, 14.5, 21, 13, 21, 11);
    body.cubicTo(21, 6.5, 17, 3, 12, 3);
    p.drawPath(body);
    const bool grey = k.ink.lightness() > 150;
    const QColor dots[4] = {QColor(0xE5, 0x39, 0x35), QColor(0xFB, 0xC0, 0x2D), QColor(0x43, 0xA0, 0x47),
                            QColor(0x1E, 0x88, 0xE5)};
    const QPointF at[4] = {{8, 9}, {12.5, 7}, {16.5, 9.5}, {7.5, 14}};
    for (int i = 0; i < 4; ++i) {
        brush(p, grey ? k.ink : dots[i]);
        p.drawEllipse(at[i], 1.7, 1.7);
    }
}

void gThickness(QPainter& p, const Ink& k) {
    const double w[3] = {1.2, 2.6, 4.4};
    const double y[3] = {6, 11.5, 18};
    for (int i = 0; i < 3; ++i) {
        pen(p, k.ink, w[i]);
        line(p, 4, y[i], 20, y[i]);
    }
}

void eraserShape(QPainter& p, const Ink& k, double cx, double cy, double s) {
    p.save();
    p.translate(cx, cy);
    p.scale(s, s);
    p.rotate(-40);
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(-8, -4, 7, 8), 1, 1);
    pen(p, k.ink, 1.6);
    brush(p, k.paper);
    p.setPen(QPen(k.ink, 1.6));
    p.drawRoundedRect(QRectF(-1, -4, 9, 8), 1, 1);
    p.restore();
}

void gEraser(QPainter& p, const Ink& k) {
    eraserShape(p, k, 12, 11, 1.1);
    pen(p, k.ink, 1.6);
    line(p, 4, 21, 20, 21);
}

void page(QPainter& p, const Ink& k, const QRectF& r) {
    p.setPen(QPen(k.ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(k.paper);
    p.drawRoundedRect(r, 1, 1);
}

void gCopy(QPainter& p, const Ink& k) {
    page(p, k, QRectF(3.5, 3, 11, 14));
    page(p, k, QRectF(9.5, 7, 11, 14));
    pen(p, k.ink, 1.2);
    line(p, 12, 11, 18, 11);
    line(p, 12, 14, 18, 14);
    line(p, 12, 17, 16, 17);
}

void gCut(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.8);
    p.drawEllipse(QPointF(7, 17.5), 3, 3);
    p.drawEllipse(QPointF(17, 17.5), 3, 3);
    pen(p, k.ink, 2);
    line(p, 9, 15, 17, 3);
    line(p, 15, 15, 7, 3);
}

void gFolder(QPainter& p, const Ink& k) {
    p.setPen(QPen(k.ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xFF, 0xCA, 0x58));
    if (k.ink.lightness() > 150) p.setBrush(k.paper);
    QPainterPath f;
    f.moveTo(2.5, 6);
    f.lineTo(9, 6);
    f.lineTo(11, 8);
    f.lineTo(21.5, 8);
    f.lineTo(21.5, 19.5);
    f.lineTo(2.5, 19.5);
    f.closeSubpath();
    p.drawPath(f);
    line(p, 2.5, 11, 21.5, 11);
}

void gPrinter(QPainter& p, const Ink& k) {
    page(p, k, QRectF(7, 3, 10, 6));
    p.setPen(QPen(k.ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(k.ink);
    p.drawRoundedRect(QRectF(3, 9, 18, 8), 1.5, 1.5);
    page(p, k, QRectF(7, 14, 10, 7));
    pen(p, k.ink, 1.1);
    line(p, 9, 17, 15, 17);
    line(p, 9, 19, 13, 19);
}

void gUndoRedo(QPainter& p, const Ink& k, bool undo) {
    p.save();
    if (!undo) {
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    pen(p, k.ink, 2.2);
    QPainterPath a;
    a.moveTo(8, 8);
    a.lineTo(14, 8);
    a.cubicTo(18.5, 8, 20.5, 11, 20.5, 14);
    a.cubicTo(20.5, 17, 18.5, 20, 14, 20);
    a.lineTo(9, 20);
    p.drawPath(a);
    arrowHead(p, QPointF(3, 8), 180, 6, k.ink);
    p.restore();
}

void floppy(QPainter& p, const Ink& k, const QRectF& r) {
    p.save();
    p.translate(r.topLeft());
    p.scale(r.width() / 18, r.height() / 18);
    brush(p, k.ink);
    QPainterPath b;
    b.moveTo(0, 1);
    b.lineTo(14, 1);
    b.lineTo(18, 5);
    b.lineTo(18, 18);
    b.lineTo(0, 18);
    b.closeSubpath();
    p.drawPath(b);
    brush(p, k.paper);
    p.drawRect(QRectF(3.5, 10.5, 11, 7.5));
    p.drawRect(QRectF(4, 1, 8, 5));
    brush(p, k.ink);
    p.drawRect(QRectF(9, 2, 2, 3));
    p.restore();
}

void gSave(QPainter& p, const Ink& k) { floppy(p, k, QRectF(3, 2.5, 18, 18.5)); }

void gShapes(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.7);
    p.drawRect(QRectF(3, 11.5, 9, 9));
    p.drawEllipse(QPointF(16, 8), 5, 5);
    poly(p, {{16.5, 12.5}, {21.5, 21}, {11.5, 21}});
}

void gTextTool(QPainter& p, const Ink& k) {
    brush(p, k.ink);
    p.drawRect(QRectF(4, 3.5, 16, 3.2));
    p.drawRect(QRectF(10.4, 3.5, 3.2, 17));
    p.drawRect(QRectF(8, 18.5, 8, 2));
}

void gTrash(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.8);
    line(p, 4, 6, 20, 6);
    poly(p, {{9.5, 6}, {9.5, 3.5}, {14.5, 3.5}, {14.5, 6}}, false);
    poly(p, {{6, 6}, {7.5, 21}, {16.5, 21}, {18, 6}}, false);
    pen(p, k.ink, 1.3);
    line(p, 10, 9.5, 10, 18);
    line(p, 14, 9.5, 14, 18);
}

void gEraseRect(QPainter& p, const Ink& k) {
    dashedRect(p, k.ink, QRectF(2.5, 2.5, 15, 12));
    eraserShape(p, k, 15, 16, 0.75);
}

void gMarker(QPainter& p, const Ink& k) {
    QColor glow(0xFB, 0xE2, 0x4C, 200);
    if (k.ink.lightness() > 150) glow = k.paper;
    pen(p, glow, 4.5);
    p.setPen(QPen(glow, 4.5, Qt::SolidLine, Qt::FlatCap));
    line(p, 3, 20.5, 13, 20.5);
    p.save();
    p.translate(14, 10);
    p.rotate(-45);
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(-4, -4, 13, 8), 1.5, 1.5);
    poly(p, {{-4, -3}, {-9, -1}, {-9, 2.5}, {-4, 3}});
    p.restore();
}

void gEllipse(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2);
    p.drawEllipse(QRectF(3, 6, 18, 12));
}

void gLine(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2.2);
    line(p, 4, 20, 20, 4);
}

void gRectangle(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2);
    p.drawRect(QRectF(3.5, 5.5, 17, 13));
}

void gTriangle(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2);
    poly(p, {{12, 4}, {21, 20}, {3, 20}});
}

Glyph gBar(int n) {
    return [n](QPainter& p, const Ink& k) {
        pen(p, k.ink, 1.2 + 1.6 * (n - 1));
        line(p, 5, 12, 19, 12);
    };
}

void gSkip(QPainter& p, const Ink& k, bool forward) {
    p.save();
    if (!forward) {
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    brush(p, k.ink);
    poly(p, {{3, 6}, {12, 12}, {3, 18}});
    poly(p, {{12, 6}, {21, 12}, {12, 18}});
    p.restore();
}

void gCctv(QPainter& p, const Ink& k) {
    p.save();
    p.translate(11, 9);
    p.rotate(20);
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(-8, -3.5, 15, 7), 1.5, 1.5);
    brush(p, k.accent);
    p.drawEllipse(QPointF(-5.5, 0), 1.2, 1.2);
    p.restore();
    pen(p, k.ink, 2);
    line(p, 15, 13, 15, 19);
    line(p, 12, 20, 21, 20);
}

void gLink(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2);
    for (double d : {-3.5, 3.5}) {
        p.save();
        p.translate(12 + d, 12 - d);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-6, -3, 12, 6), 3, 3);
        p.restore();
    }
}

void gArrow(QPainter& p, const Ink& k, bool right) {
    pen(p, k.ink, 2.2);
    if (right) {
        line(p, 4, 12, 15, 12);
        arrowHead(p, QPointF(20.5, 12), 0, 7, k.ink);
    } else {
        line(p, 9, 12, 20, 12);
        arrowHead(p, QPointF(3.5, 12), 180, 7, k.ink);
    }
}

void gGlobe(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.7);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawEllipse(QRectF(8, 3, 8, 18));
    line(p, 3, 12, 21, 12);
    pen(p, k.ink, 1.2);
    line(p, 4.5, 7.5, 19.5, 7.5);
    line(p, 4.5, 16.5, 19.5, 16.5);
}

void gSpeaker(QPainter& p, const Ink& k) {
    brush(p, k.ink);
    poly(p, {{3, 9}, {7, 9}, {12, 4.5}, {12, 19.5}, {7, 15}, {3, 15}});
    pen(p, k.ink, 1.7);
    QPainterPath w;
    w.arcMoveTo(QRectF(9, 8, 8, 8), 45);
    w.arcTo(QRectF(9, 8, 8, 8), 45, -90);
    w.arcMoveTo(QRectF(7, 4.5, 15, 15), 50);
    w.arcTo(QRectF(7, 4.5, 15, 15), 50, -100);
    p.drawPath(w);
}

void gSaveText(QPainter& p, const Ink& k) {
    floppy(p, k, QRectF(2, 2, 14, 14));
    text(p, QRectF(12, 11, 12, 13), QStringLiteral("T"), k.ink, 12);
}

void gSaveVoice(QPainter& p, const Ink& k) {
    floppy(p, k, QRectF(2, 2, 14, 14));
    p.save();
    p.translate(10.5, 10.5);
    p.scale(0.56, 0.56);
    gSpeaker(p, k);
    p.restore();
}

void gToText(QPainter& p, const Ink& k) {
    page(p, k, QRectF(3, 3, 11, 15));
    pen(p, k.ink, 1.2);
    line(p, 5.5, 7, 11.5, 7);
    line(p, 5.5, 10, 11.5, 10);
    line(p, 5.5, 13, 9.5, 13);
    text(p, QRectF(12, 10, 12, 13), QStringLiteral("T"), k.ink, 12);
}

Glyph gClock(const char* label) {
    return [label](QPainter& p, const Ink& k) {
        pen(p, k.ink, 1.8);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        brush(p, k.ink);
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(12, 12);
            p.rotate(90 * i);
            p.drawRect(QRectF(-0.6, -9, 1.2, 2));
            p.restore();
        }
        text(p, QRectF(5, 7, 14, 10), QString::fromUtf8(label), k.ink, 9);
    };
}

void gGo(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.6);
    p.drawRoundedRect(QRectF(2, 5, 20, 14), 3, 3);
    text(p, QRectF(2, 5, 13, 14), QStringLiteral("GO"), k.ink, 8);
    arrowHead(p, QPointF(20, 12), 0, 5, k.ink);
}

void gImageBrowser(QPainter& p, const Ink& k) {
    pen(p, k.ink, 1.6);
    p.drawRoundedRect(QRectF(2.5, 4, 19, 16), 1.5, 1.5);
    line(p, 2.5, 8, 21.5, 8);
    p.save();
    p.translate(12, 14);
    p.scale(0.45, 0.45);
    p.translate(-12, -12);
    gGlobe(p, k);
    p.restore();
}

// --- pictures -------------------------------------------------------------------------------------

// A button: one pictogram in the three states (and the disabled look when asked).
struct Button {
    const char* base;
    Glyph glyph;
    int w = 42;
    int h = 42;
};

// A picture loaded by its full name.
struct Plain {
    const char* name;
    std::function<void(QPainter&, int w, int h)> draw;
    int w;
    int h;
};

void tile(QPainter& p, const QRectF& r, Look look) {
    const double rad = std::min(r.width(), r.height()) * 0.16;
    const QRectF t = r.adjusted(0.5, 0.5, -0.5, -0.5);
    switch (look) {
    case Look::Normal:
        p.setPen(QPen(QColor(0xC3, 0xC9, 0xD2), 1));
        p.setBrush(QColor(0xF7, 0xF8, 0xFA));
        p.drawRoundedRect(t, rad, rad);
        break;
    case Look::Down:
        p.setPen(QPen(QColor(0x7E, 0x8B, 0x9E), 1));
        p.setBrush(QColor(0xC9, 0xD1, 0xDC));
        p.drawRoundedRect(t, rad, rad);
        p.setPen(QPen(QColor(0, 0, 0, 60), 1.5));
        p.drawLine(QPointF(t.left() + rad, t.top() + 1.5), QPointF(t.right() - rad, t.top() + 1.5));
        p.drawLine(QPointF(t.left() + 1.5, t.top() + rad), QPointF(t.left() + 1.5, t.bottom() - rad));
        break;
    case Look::Hot:
        p.setPen(QPen(QColor(0x3B, 0x82, 0xF6), 1.5));
        p.setBrush(QColor(0xE3, 0xEE, 0xFD));
        p.drawRoundedRect(t.adjusted(0.25, 0.25, -0.25, -0.25), rad, rad);
        break;
    case Look::Disabled:
        p.setPen(QPen(QColor(0xDD, 0xDF, 0xE2), 1));
        p.setBrush(QColor(0xF1, 0xF2, 0xF3));
        p.drawRoundedRect(t, rad, rad);
        break;
    case Look::Plain: break;
    }
}

QImage newImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void begin(QPainter& p, QImage& img) {
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

// The pictogram's 24-unit grid placed in the middle of a w x h picture.
void placeGrid(QPainter& p, int w, int h, double share) {
    const double side = std::min(w, h) * share;
    p.translate((w - side) / 2, (h - side) / 2);
    p.scale(side / 24, side / 24);
}

QImage drawButton(const Button& b, Look look) {
    QImage img = newImage(b.w, b.h);
    QPainter p;
    begin(p, img);
    tile(p, QRectF(0, 0, b.w, b.h), look);
    if (look == Look::Down) p.translate(1, 1);
    // Wide, low buttons (the CCTV size switches) carry text across their whole width.
    if (b.w > b.h * 2) {
        p.translate(b.w / 2.0 - 12.0 * b.h / 18, 0);
        p.scale(b.h / 18.0, b.h / 24.0);
    } else {
        placeGrid(p, b.w, b.h, b.w >= 30 ? 0.62 : 0.8);
    }
    b.glyph(p, inkFor(look));
    p.end();
    return img;
}

QImage drawPlain(const Plain& pl) {
    QImage img = newImage(pl.w, pl.h);
    QPainter p;
    begin(p, img);
    pl.draw(p, pl.w, pl.h);
    p.end();
    return img;
}

// A glyph drawn at a size without a tile.
std::function<void(QPainter&, int, int)> bare(Glyph g, double share = 0.9) {
    return [g, share](QPainter& p, int w, int h) {
        placeGrid(p, w, h, share);
        g(p, inkFor(Look::Plain));
    };
}

// A round handle of the overlays: white disc with a dark ring, pictogram inside.
std::function<void(QPainter&, int, int)> handle(Glyph g) {
    return [g](QPainter& p, int w, int h) {
        const double r = std::min(w, h) / 2.0 - 1;
        p.setPen(QPen(QColor(0x2E, 0x38, 0x47), 1.5));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF, 235));
        p.drawEllipse(QPointF(w / 2.0, h / 2.0), r, r);
        placeGrid(p, w, h, 0.6);
        g(p, inkFor(Look::Plain));
    };
}

// Badge of the current preview size: dark rounded plate with white text.
std::function<void(QPainter&, int, int)> sizeBadge(const char* label) {
    return [label](QPainter& p, int w, int h) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x38, 0x47));
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
        text(p, QRectF(3, 1, w - 6, h - 2), QString::fromUtf8(label), Qt::white, h * 0.62);
    };
}

// Title picture: the product mark (a small camera head in a rounded square) and a word.
std::function<void(QPainter&, int, int)> title(const char* word) {
    return [word](QPainter& p, int w, int h) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1D, 0x4E, 0xD8));
        p.drawRoundedRect(QRectF(0.5, 0.5, h - 1, h - 1), 3, 3);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(h / 2.0, h / 2.0), h * 0.22, h * 0.22);
        text(p, QRectF(h + 3, 0, w - h - 3, h), QString::fromUtf8(word), QColor(0x2E, 0x38, 0x47), h * 0.8, true,
             true);
    };
}

// --- cursors (32 x 32; the hot spot is where the tool touches) -----------------------------------

void outlined(QPainter& p, const QPainterPath& path, const QColor& fill) {
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

// A writing tool whose tip is at (10, 7), lying towards the lower right.
QPainterPath toolBody(double halfWidth, double length, double tipLength, bool chisel) {
    QPainterPath b;
    if (chisel) {
        b.moveTo(0, -halfWidth * 0.4);
        b.lineTo(tipLength, -halfWidth);
    } else {
        b.moveTo(0, 0);
        b.lineTo(tipLength, -halfWidth);
    }
    b.lineTo(length, -halfWidth);
    b.lineTo(length, halfWidth);
    b.lineTo(tipLength, halfWidth);
    if (chisel) b.lineTo(0, halfWidth * 0.4);
    b.closeSubpath();
    return QTransform().translate(10, 7).rotate(50).map(b);
}

void cursorPen(QPainter& p, int, int) { outlined(p, toolBody(2.6, 22, 6, false), QColor(0x2E, 0x38, 0x47)); }
void cursorBrush(QPainter& p, int, int) {
    QPainterPath tip;
    tip.addEllipse(QPointF(10, 7), 2.5, 2.5);
    outlined(p, toolBody(3.4, 22, 8, false), QColor(0x8D, 0x5A, 0x3B));
    outlined(p, tip, QColor(0x2E, 0x38, 0x47));
}
void cursorMarker(QPainter& p, int, int) { outlined(p, toolBody(4, 22, 6, true), QColor(0xF2, 0xC9, 0x1C)); }
void cursorEraser(QPainter& p, int, int) {
    // The erasing edge's corner is the hot spot (10, 22).
    QPainterPath b;
    b.addRoundedRect(QRectF(10, 10, 16, 12), 2, 2);
    outlined(p, b, QColor(0xF4, 0x8F, 0xB1));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(17, 10), QPointF(17, 22));
    p.fillRect(QRectF(9, 21, 3, 2), Qt::black);
}
void cursorShape(QPainter& p, int, int) {
    // A cross hair at (5, 4) with a small shape beside it.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(5, 0), QPointF(5, 9));
    p.drawLine(QPointF(0, 4), QPointF(10, 4));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(5, 0), QPointF(5, 9));
    p.drawLine(QPointF(0, 4), QPointF(10, 4));
    QPainterPath s;
    s.addRect(QRectF(12, 12, 10, 8));
    s.addEllipse(QRectF(18, 17, 10, 10));
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(s);
    p.setPen(QPen(Qt::black, 1.2));
    p.drawPath(s);
}
void cursorMove(QPainter& p, int, int) {
    // An arrow whose point is the hot spot (0, 0), with a four-way mark.
    QPainterPath a;
    a.moveTo(0.5, 0.5);
    a.lineTo(0.5, 16);
    a.lineTo(4.5, 12);
    a.lineTo(7.5, 18.5);
    a.lineTo(10, 17.5);
    a.lineTo(7, 11);
    a.lineTo(12.5, 11);
    a.closeSubpath();
    outlined(p, a, Qt::black);
    QPainterPath m;
    const QPointF c(22, 22);
    for (int i = 0; i < 4; ++i) {
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(90 * i);
        QPolygonF head({{0, -9}, {-3.5, -5}, {-1.2, -5}, {-1.2, 0}, {1.2, 0}, {1.2, -5}, {3.5, -5}});
        m.addPolygon(t.map(head));
        m.closeSubpath();
    }
    m.setFillRule(Qt::WindingFill);
    outlined(p, m.simplified(), Qt::black);
}

// The selection frame's play and stop buttons: 64 x 64, dark translucent disc.
std::function<void(QPainter&, int, int)> selectionButton(bool play) {
    return [play](QPainter& p, int w, int h) {
        p.setPen(QPen(QColor(255, 255, 255, 230), 3));
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(QPointF(w / 2.0, h / 2.0), w / 2.0 - 3, h / 2.0 - 3);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        if (play)
            poly(p, {{w * 0.4, h * 0.3}, {w * 0.72, h * 0.5}, {w * 0.4, h * 0.7}});
        else
            p.drawRoundedRect(QRectF(w * 0.34, h * 0.34, w * 0.32, h * 0.32), 3, 3);
    };
}

// --- the lists -------------------------------------------------------------------------------------

std::vector<Button> buttons() {
    auto G = [](void (*f)(QPainter&, const Ink&)) { return Glyph(f); };
    const Glyph cross = G(gCross), rotate = G(gRotate), folder = G(gFolder), play = G(gPlay), pause = G(gPause),
                stop = G(gStop), record = G(gRecord), camera = G(gCamera), close = G(gCloseCircle);
    return {
        // window frames and tool bars
        {"RES_SYSTEM_EXIT", cross, 20, 20},
        {"RES_SYSTEM_MIN", G(gMinimize), 20, 20},
        {"RES_SYSTEM_SIZE", G(gMaximize), 20, 20},
        {"RES_SYSTEM_TOOLBARUP", [](QPainter& p, const Ink& k) { gChevron(p, k, 0); }, 20, 20},
        {"RES_SYSTEM_TOOLBARDOWN", [](QPainter& p, const Ink& k) { gChevron(p, k, 180); }, 20, 20},
        // the ends of a toolbar that scrolls (a narrow window)
        {"RES_SYSTEM_TOOLBARLEFT", [](QPainter& p, const Ink& k) { gChevron(p, k, 270); }, 20, 42},
        {"RES_SYSTEM_TOOLBARRIGHT", [](QPainter& p, const Ink& k) { gChevron(p, k, 90); }, 20, 42},
        {"RES_EXIT", close},
        // mode buttons
        {"RES_MENU_PREVIEW", G(gDocCamera)},
        {"RES_MENU_DRAW", G(gPen)},
        {"RES_MENU_PLAYER", G(gFilm)},
        {"RES_MENU_FUNCTION", G(gGrid)},
        // camera toolbar and its popups
        {"RES_MENU_PREVIEW_AF", gFocusLabel("AF")},
        {"RES_MENU_PREVIEW_AI", gLabel("AI")},
        {"RES_MENU_PREVIEW_BLIND", G(gBlind)},
        {"RES_MENU_PREVIEW_CAMRES", G(gResolution)},
        {"RES_MENU_PREVIEW_CAMRES_BOOK", gLabel("BOOK", 8)},
        {"RES_MENU_PREVIEW_CAMRES_FHD", gLabel("FHD", 10)},
        {"RES_MENU_PREVIEW_CAMRES_HD", gLabel("HD")},
        {"RES_MENU_PREVIEW_CAMRES_ROTATE", gRotateLabel("180")},
        {"RES_MENU_PREVIEW_CAMRES_UHD", gLabel("UHD", 10)},
        {"RES_MENU_PREVIEW_CAMRES_5M", gLabel("5M")},
        {"RES_MENU_PREVIEW_CAPTURE", camera},
        {"RES_MENU_PREVIEW_CAPTURERECT", G(gCaptureRect)},
        {"RES_MENU_PREVIEW_COMPARE", G(gCompare)},
        {"RES_MENU_PREVIEW_EDITOR", G(gEditor)},
        {"RES_MENU_PREVIEW_FOCUS", G(gFocus)},
        {"RES_MENU_PREVIEW_FOCUS_AF", gFocusLabel("AF")},
        {"RES_MENU_PREVIEW_FOCUS_MF_DOWN", gFocusStep(false)},
        {"RES_MENU_PREVIEW_FOCUS_MF_UP", gFocusStep(true)},
        {"RES_MENU_PREVIEW_MAINREC", record},
        {"RES_MENU_PREVIEW_MAINSTOP", stop},
        {"RES_MENU_PREVIEW_MODE", G(gSliders)},
        {"RES_MENU_PREVIEW_MODE_FLIPHORZ", [](QPainter& p, const Ink& k) { gFlip(p, k, true); }},
        {"RES_MENU_PREVIEW_MODE_FLIPVERT", [](QPainter& p, const Ink& k) { gFlip(p, k, false); }},
        {"RES_MENU_PREVIEW_MODE_GRAYSCALE", G(gGray)},
        {"RES_MENU_PREVIEW_MODE_REVERSE", G(gInvert)},
        {"RES_MENU_PREVIEW_MODE_ROTATE", rotate},
        {"RES_MENU_PREVIEW_MONITOR", G(gMonitor)},
        {"RES_MENU_PREVIEW_PAUSE", pause},
        {"RES_MENU_PREVIEW_RESIZE", G(gExpand)},
        {"RES_MENU_PREVIEW_RESUME", play},
        {"RES_MENU_PREVIEW_SETTING", G(gGear)},
        {"RES_MENU_PREVIEW_SPOTLIGHT", G(gSpotlight)},
        {"RES_MENU_PREVIEW_SUBREC", G(gScreenRecord)},
        {"RES_MENU_PREVIEW_SUBVIEW", G(gSubView)},
        {"RES_MENU_PREVIEW_TRANSDRAW", G(gTransDraw)},
        {"RES_MENU_PREVIEW_TRANSDRAW_CAMERA", G(gTransCamera)},
        {"RES_MENU_PREVIEW_TRANSDRAW_WINDOW", G(gTransWindow)},
        {"RES_MENU_PREVIEW_UTUBE", G(gVideoSite)},
        {"RES_MENU_PREVIEW_ZOOMIN", [](QPainter& p, const Ink& k) { gZoom(p, k, true); }},
        {"RES_MENU_PREVIEW_ZOOMOUT", [](QPainter& p, const Ink& k) { gZoom(p, k, false); }},
        // drawing toolbar
        {"RES_MENU_DRAW_COLOR", G(gPalette)},
        {"RES_MENU_DRAW_ERASER", G(gEraser)},
        {"RES_MENU_DRAW_PENTOOL", G(gPen)},
        {"RES_MENU_DRAW_THICKNESS", G(gThickness)},
        {"RES_MENU_DRAW_COPY", G(gCopy)},
        {"RES_MENU_DRAW_CUT", G(gCut)},
        {"RES_MENU_DRAW_OPEN", folder},
        {"RES_MENU_DRAW_PRINT", G(gPrinter)},
        {"RES_MENU_DRAW_REDO", [](QPainter& p, const Ink& k) { gUndoRedo(p, k, false); }},
        {"RES_MENU_DRAW_SAVE", G(gSave)},
        {"RES_MENU_DRAW_SHAPE", G(gShapes)},
        {"RES_MENU_DRAW_TEXT", G(gTextTool)},
        {"RES_MENU_DRAW_UNDO", [](QPainter& p, const Ink& k) { gUndoRedo(p, k, true); }},
        // tool, width and shape popups
        {"RES_MENU_TRANSPARENT_DRAW_ERASER_ERASER", G(gEraser)},
        {"RES_MENU_TRANSPARENT_DRAW_ERASER_ERASERALL", G(gTrash)},
        {"RES_MENU_TRANSPARENT_DRAW_ERASER_ERASERRECT", G(gEraseRect)},
        {"RES_MENU_TRANSPARENT_DRAW_PENTOOLS_MARKER", G(gMarker)},
        {"RES_MENU_TRANSPARENT_DRAW_PENTOOLS_PEN", G(gPen)},
        {"RES_MENU_TRANSPARENT_DRAW_SHAPE_ELLIPSE", G(gEllipse)},
        {"RES_MENU_TRANSPARENT_DRAW_SHAPE_LINE", G(gLine)},
        {"RES_MENU_TRANSPARENT_DRAW_SHAPE_RECTANGLE", G(gRectangle)},
        {"RES_MENU_TRANSPARENT_DRAW_SHAPE_TRIANGLE", G(gTriangle)},
        {"RES_MENU_TRANSPARENT_DRAW_THICKNESS_1", gBar(1)},
        {"RES_MENU_TRANSPARENT_DRAW_THICKNESS_2", gBar(2)},
        {"RES_MENU_TRANSPARENT_DRAW_THICKNESS_3", gBar(3)},
        {"RES_MENU_TRANSPARENT_DRAW_THICKNESS_4", gBar(4)},
        {"RES_MENU_TRANSPARENT_DRAW_THICKNESS_5", gBar(5)},
        // player toolbar
        {"RES_MENU_PLAYER_CAPTURE", camera},
        {"RES_MENU_PLAYER_FORWARD", [](QPainter& p, const Ink& k) { gSkip(p, k, true); }},
        {"RES_MENU_PLAYER_FULLSCREEN", G(gExpand)},
        {"RES_MENU_PLAYER_OPEN", folder},
        {"RES_MENU_PLAYER_PAUSE", pause},
        {"RES_MENU_PLAYER_PLAY", play},
        {"RES_MENU_PLAYER_REWIND", [](QPainter& p, const Ink& k) { gSkip(p, k, false); }},
        {"RES_MENU_PLAYER_STOP", stop},
        // advanced menu
        {"RES_MENU_FUNCTION_CCTV", G(gCctv)},
        {"RES_MENU_FUNCTION_LINK", G(gLink)},
        // compare panel
        {"RES_COMPARE_IE_BACK", [](QPainter& p, const Ink& k) { gArrow(p, k, false); }},
        {"RES_COMPARE_IE_CLOSE", close},
        {"RES_COMPARE_IE_FORWARD", [](QPainter& p, const Ink& k) { gArrow(p, k, true); }},
        {"RES_COMPARE_IE_GO", G(gGo)},
        {"RES_COMPARE_IMAGE_CLOSE", close},
        {"RES_COMPARE_IMAGE_IE", G(gImageBrowser)},
        {"RES_COMPARE_IMAGE_OPEN", folder},
        {"RES_COMPARE_IMAGE_ROTATE", rotate},
        // text-to-speech panel
        {"RES_TTS_CLOSE", close},
        {"RES_TTS_FONT", gBareText("가A", 13)},
        {"RES_TTS_OPEN", folder},
        {"RES_TTS_PAUSE", pause},
        {"RES_TTS_PLAY", play},
        {"RES_TTS_SAVETEXT", G(gSaveText)},
        {"RES_TTS_SAVEVOICE", G(gSaveVoice)},
        {"RES_TTS_SCALE100", gBareText("100%", 10)},
        {"RES_TTS_STOP", stop},
        {"RES_TTS_TOTEXT", G(gToText)},
        // CCTV window
        {"RES_CCTV_10M", gClock("10")},
        {"RES_CCTV_30M", gClock("30")},
        {"RES_CCTV_60M", gClock("60")},
        {"RES_CCTV_HD", gBareText("HD", 14), 40, 17},
        {"RES_CCTV_OPEN", folder},
        {"RES_CCTV_REC", record},
        {"RES_CCTV_ROTATE", rotate},
        {"RES_CCTV_SD", gBareText("SD", 14), 40, 17},
        {"RES_CCTV_STOP", stop},
        // second-camera window
        {"RES_SUBCAMERA_CAPTURE", camera},
        {"RES_SUBCAMERA_PAUSE", pause},
        {"RES_SUBCAMERA_PLAY", play},
        {"RES_SUBCAMERA_RECORD", record},
        {"RES_SUBCAMERA_ROTATE", rotate},
        {"RES_SUBCAMERA_STOP", stop},
    };
}

// Buttons that also have a disabled look.
const char* const kDisabledButtons[] = {"RES_MENU_PREVIEW_EDITOR"};

std::vector<Plain> plains() {
    return {
        {"RES_TITLE_UHD_LOGO", title("Lumivue UHD"), 86, 17},
        {"RES_MENU_PREVIEW_CAMSIZE_HD", sizeBadge("HD"), 48, 22},
        {"RES_MENU_PREVIEW_CAMSIZE_FHD", sizeBadge("FHD"), 48, 22},
        {"RES_MENU_PREVIEW_CAMSIZE_UHD", sizeBadge("UHD"), 48, 22},
        {"RES_MENU_PREVIEW_CAMSIZE_BOOK", sizeBadge("BOOK"), 48, 22},
        {"RES_MENU_PREVIEW_CAMSIZE_5M", sizeBadge("5M"), 48, 22},
        {"RES_MENU_PLAYER_SPEAKER", bare(gSpeaker), 24, 24},
        {"RES_TTS_TITLE", title("TTS"), 86, 17},
        {"RES_SPOTLIGHT_RESIZE", handle(gExpand), 32, 32},
        {"RES_SPOTLIGHT_CLOSE", handle(gCross), 32, 32},
        // the spotlight's shape menu: a plate that holds its two 14-pixel shape icons side by side
        {"RES_SPOTLIGHT_BACKGROUND",
         [](QPainter& p, int w, int h) {
             p.setPen(QPen(QColor(0x2E, 0x38, 0x47), 1.5));
             p.setBrush(QColor(0xFF, 0xFF, 0xFF, 235));
             p.drawRoundedRect(QRectF(0.75, 0.75, w - 1.5, h - 1.5), 6, 6);
         },
         40, 35},
        {"RES_BLIND_COLOR", handle(gPalette), 32, 32},
        {"RES_CCTV_TITLE", title("CCTV"), 86, 17},
        {"RES_CCTV_REC",
         [](QPainter& p, int w, int h) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0xE5, 0x39, 0x35));
             p.drawEllipse(QPointF(w / 2.0, h / 2.0), w / 2.0 - 1.5, h / 2.0 - 1.5);
         },
         16, 16},
        {"RES_SUBCAMERA_TITLE", title("SUB CAMERA"), 85, 17},
        {"CURSOR_PEN", cursorPen, 32, 32},
        {"CURSOR_BRUSH", cursorBrush, 32, 32},
        {"CURSOR_MARKER", cursorMarker, 32, 32},
        {"CURSOR_ERASER", cursorEraser, 32, 32},
        {"CURSOR_SHAPE", cursorShape, 32, 32},
        {"CURSOR_MOVE", cursorMove, 32, 32},
        {"SELECTION_BUTTON_PLAY", selectionButton(true), 64, 64},
        {"SELECTION_BUTTON_STOP", selectionButton(false), 64, 64},
    };
}

bool pngBytes(const QImage& img, std::vector<uint8_t>& out) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Straight alpha in the file, as every PNG.
    if (!img.convertToFormat(QImage::Format_ARGB32).save(&buf, "PNG")) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE [PREVIEW_FOLDER]\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString preview = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!preview.isEmpty()) QDir().mkpath(preview);

    plat::gfx::PictureStoreWriter store;
    auto put = [&](const std::string& name, const QImage& img) {
        std::vector<uint8_t> bytes;
        if (!pngBytes(img, bytes) || !store.add(name, std::move(bytes))) {
            std::fprintf(stderr, "cannot add picture %s\n", name.c_str());
            return false;
        }
        if (!preview.isEmpty()) img.save(preview + "/" + QString::fromStdString(name) + ".png");
        return true;
    };

    bool ok = true;
    const std::vector<Button> list = buttons();
    for (const Button& b : list) {
        ok &= put(std::string(b.base) + "_N", drawButton(b, Look::Normal));
        ok &= put(std::string(b.base) + "_D", drawButton(b, Look::Down));
        ok &= put(std::string(b.base) + "_O", drawButton(b, Look::Hot));
    }
    for (const char* base : kDisabledButtons)
        for (const Button& b : list)
            if (std::string(b.base) == base) ok &= put(std::string(base) + "_DI", drawButton(b, Look::Disabled));
    for (const Plain& pl : plains()) ok &= put(pl.name, drawPlain(pl));

    if (!ok || !store.save(argv[1])) {
        std::fprintf(stderr, "cannot write the picture store %s\n", argv[1]);
        return 1;
    }
    return 0;
}
