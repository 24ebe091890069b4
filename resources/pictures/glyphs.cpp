/*
 * Draws toolbar-style pictograms with QPainter, in fixed coordinates on a canvas 24 units wide and
 * high, centred on (12, 12). A plain function paints straight away with the colours in the Ink it
 * receives; a function that returns a Glyph packs its label or option into a lambda that paints
 * later. Shapes are layered, so a later fill covers an earlier one, and paper-coloured fills serve
 * as cut-outs. Common parts such as the pencil, floppy, page and focus brackets are placed inside
 * other pictures by moving and scaling the painter between save() and restore(). Pen and brush are
 * left as last set, so a picture sets its own before it draws.
 */
#include "resources/pictures/glyphs.h"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace pics {

// Shapes that several pictograms share.
void gPencil(QPainter& p, const Ink& k, double cx = 12, double cy = 12, double s = 1.0);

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
    // With a 2-unit pen the top edge covers y 5 to 7 and this line covers 6.5 to 8.5, so together
    // they read as one thick title bar.
    line(p, 6, 7.5, 18, 7.5);
}

// A chevron pointing up, turned clockwise by degrees (90 right, 180 down, 270 left).
void gChevron(QPainter& p, const Ink& k, int degrees) {
    pen(p, k.ink, 2.6);
    // The painter applies the last call first: a point moves to the origin, turns, then moves
    // back, which makes (12, 12) the pivot. With 90 degrees the tip (12, 9) becomes (0, -3), then
    // (3, 0), then (15, 12), so it points right. There is no save() here, so the turn stays on the
    // painter after the return.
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
    // The head is described around its own origin, so the 20 degree tilt pivots on (16, 6), near
    // the end of the arm. The restore() below must come before the lens and the page, whose
    // positions are canvas coordinates.
    p.translate(16, 6);
    p.rotate(20);
    p.drawRoundedRect(QRectF(-3, -2.5, 7, 5), 1.2, 1.2);
    p.restore();
    brush(p, k.accent);
    p.drawEllipse(QPointF(17.5, 9.6), 1.3, 1.3);
    pen(p, k.ink, 1.4);
    p.drawRect(QRectF(11, 15, 10, 6));
}

// The pencil is laid out flat along the x axis, nib at (-11, 0) and accent-coloured end at 10.8,
// then turned by -45 degrees so the nib points down and left. The nib lands about 7.8 * s left of
// and below (cx, cy): with 12, 12 and 1.0 that is roughly (4.2, 19.8). The default arguments live
// on the declaration above and may not be repeated here.
void gPencil(QPainter& p, const Ink& k, double cx, double cy, double s) {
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
    // The nib ends near (5.7, 18.3), just above the squiggle, so moving one means moving the
    // other.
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
    // The outlined cell is inset by half the 2-unit pen: a 5-unit square from 14 to 19 covers 13
    // to 20 once stroked, the same extent as a filled 7-unit cell.
    p.drawRoundedRect(QRectF(14, 14, 5, 5), 1, 1);
}

// The lambda keeps the pointer, not the characters, and converts them at each draw. The label must
// therefore outlive the Glyph, as a string literal does; a temporary buffer would not. The same
// holds for the other functions here that take a label.
Glyph gLabel(const char* label, double px) {
    return [label, px](QPainter& p, const Ink& k) {
        pen(p, k.ink, 1.6);
        p.drawRoundedRect(QRectF(1.5, 5, 21, 14), 3, 3);
        text(p, QRectF(2, 5, 20, 14), QString::fromUtf8(label), k.ink, px);
    };
}

Glyph gBareText(const char* label, double px) {
    return [label, px](QPainter& p, const Ink& k) {
        text(p, QRectF(0, 2, 24, 20), QString::fromUtf8(label), k.ink, px);
    };
}

void gBlind(QPainter& p, const Ink& k) {
    pen(p, k.ink, 2);
    line(p, 3, 4, 21, 4);
    pen(p, k.ink, 1.6);
    // Gives three slats, at 7.5, 10.7 and 13.9. The next value, 17.1, is past the limit, which
    // keeps the slats clear of the bottom bar at 18.5.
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
    // The three rectangles share the lower left corner (3, 19) and roughly halve in size: 18 by
    // 14, 10 by 8, then 5 by 4 filled.
    p.drawRect(QRectF(3, 5, 18, 14));
    p.drawRect(QRectF(3, 11, 10, 8));
    brush(p, k.ink);
    p.drawRect(QRectF(3, 15, 5, 4));
    pen(p, k.ink, 1.6);
    line(p, 12, 9, 18.5, 7.5);
    // Since y grows downwards, a negative angle points up. The line before it climbs at about -13
    // degrees, so shaft and head look aligned.
    arrowHead(p, QPointF(19.5, 7.2), -15, 3.2, k.ink);
}

// A clockwise turn: an open circle whose arrow points on along the circle.
void gRotate(QPainter& p, const Ink& k) {
    // Qt measures arc angles counterclockwise from three o'clock, so a negative sweep runs
    // clockwise. From 140 degrees the arc passes over the top and down the right side to -140,
    // leaving an 80 degree gap on the left for the arrow.
    const double r = 7.5, cx = 12, cy = 12.5, start = 140, sweep = -280;
    pen(p, k.ink, 2.2);
    QPainterPath a;
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    a.arcMoveTo(box, start);
    a.arcTo(box, start, sweep);
    p.drawPath(a);
    // The sine is subtracted in the end point because arc angles assume y going up while the
    // canvas has y going down. At -140 degrees the arc ends near (6.3, 17.3) and the direction is
    // about (-0.64, -0.77), up and left. The head is placed 3.5 units further on, near (4, 14.6),
    // at an angle of about -130 degrees.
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
    // Paper over the ink body, then a smaller ink disc, leaves a lens ring 1.8 units wide. The
    // order matters, since each fill covers the one below.
    brush(p, k.paper);
    p.drawEllipse(QPointF(12, 13.5), 4.3, 4.3);
    brush(p, k.ink);
    p.drawEllipse(QPointF(12, 13.5), 2.5, 2.5);
    brush(p, k.paper);
    p.drawEllipse(QPointF(18.3, 9.8), 1, 1);
}

void dashedRect(QPainter& p, const QColor& c, const QRectF& r) {
    QPen q(c, 1.5, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths are multiples of the pen width: at 1.5 units, a dash is 3 units long and a gap
    // 2.25. The flat caps keep the dashes from growing into the gaps.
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
    // At 0.7 scale the nib comes down near (11.6, 20.4), inside the page and below the last text
    // line.
    gPencil(p, k, 17, 15, 0.7);
}

// Four open corners that leave the middle free for whatever the caller adds: a target, a label or
// a plus or minus sign.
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
        // The bar alone is a minus sign; near adds the upright that makes it a plus.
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
        // Set again on each pass, because the knob of the pass before switched the painter over to
        // a fill.
        pen(p, k.ink, 1.6);
        line(p, xs[i], 3, xs[i], 21);
        brush(p, k.ink);
        // Centred on the track at the knob height: the first one spans x 3.4 to 8.6 and y 6.2 to
        // 9.8, around (6, 8).
        p.drawRoundedRect(QRectF(xs[i] - 2.6, knobs[i] - 1.8, 5.2, 3.6), 1, 1);
    }
}

// A shape and its mirror image across a dashed axis.
void gFlip(QPainter& p, const Ink& k, bool horizontal) {
    QPen d(k.ink, 1.4, Qt::DashLine);
    d.setDashPattern({1.5, 1.5});
    p.setPen(d);
    // The filled shape is the original and the outlined one its reflection. Across the upright
    // axis x becomes 24 - x, so 10 and 3 turn into 14 and 21; in the other branch y is reflected
    // the same way. Change both triangles together to keep the symmetry.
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
        // lighter(160) multiplies the brightness by 1.6 and stops at white. The darkest bar goes
        // from 32 to 51, while the two lightest become plain white, so only the frame drawn
        // afterwards still marks their edge.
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
    // The arc starts at the top, exactly where moveTo left off, and a positive sweep runs
    // counterclockwise, so the left half is filled. Closing the subpath adds the straight edge
    // down the middle.
    half.arcTo(QRectF(3.5, 3.5, 17, 17), 90, 180);
    half.closeSubpath();
    p.drawPath(half);
}

// The screen area is centred on (12, 10.5); callers place their content around that point after
// this call, so it lies on top.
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
    // The turn adds up from tooth to tooth, and eight times 45 degrees closes the circle. Each
    // tooth reaches in to radius 5, under the disc of radius 7, so no seam shows between them.
    for (int i = 0; i < 8; ++i) {
        p.drawRoundedRect(QRectF(-2, -10, 4, 5), 0.8, 0.8);
        p.rotate(45);
    }
    // The disc and the hole use canvas coordinates, so the shifted origin has to be gone before
    // they are drawn.
    p.restore();
    p.drawEllipse(QPointF(12, 12), 7, 7);
    brush(p, k.paper);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void gSpotlight(QPainter& p, const Ink& k) {
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(2.5, 3.5, 19, 17), 2, 2);
    // A fixed yellow rather than an Ink colour, so the lit spot looks the same whatever ink is
    // passed in.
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
    // Scaling is about the top left corner, which shrinks the camera towards it and frees the
    // lower right for the pencil. The pencil follows restore() so that it is not shrunk a second
    // time.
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
    // The handle starts where the rim lies on the diagonal: 10 + 6.5 * 0.707 is about 14.6.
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
    // An ink lighter than 150 is taken as the disabled look, as in gGray, and the dots then use
    // the ink instead of their own colours.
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
    // The spacing allows for the stroke widths: the bands cover 5.4 to 6.6, 10.2 to 12.8 and 15.8
    // to 20.2, so the gaps stay similar, at 3.6 and 3 units.
    const double y[3] = {6, 11.5, 18};
    for (int i = 0; i < 3; ++i) {
        pen(p, k.ink, w[i]);
        line(p, 4, y[i], 20, y[i]);
    }
}

void eraserShape(QPainter& p, const Ink& k, double cx, double cy, double s) {
    p.save();
    p.translate(cx, cy);
    // The scale also applies to pen widths: the 1.6 outline becomes 1.76 at scale 1.1 and 1.2 at
    // 0.75.
    p.scale(s, s);
    p.rotate(-40);
    brush(p, k.ink);
    p.drawRoundedRect(QRectF(-8, -4, 7, 8), 1, 1);
    pen(p, k.ink, 1.6);
    brush(p, k.paper);
    // The pen is set once more after brush(), so that this half gets its outline and its paper
    // fill in one call. The two halves meet at x = -1.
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
    // The opaque fill is what lets one page hide what lies beneath it, as the front page does in
    // gCopy. This sets both pen and brush, so callers choose a pen again before drawing text
    // lines.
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
    // Each blade runs from one ring to the opposite top corner; the two cross at (12, 10.5).
    line(p, 9, 15, 17, 3);
    line(p, 15, 15, 7, 3);
}

void gFolder(QPainter& p, const Ink& k) {
    p.setPen(QPen(k.ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xFF, 0xCA, 0x58));
    // Has to follow the yellow brush, which it replaces when the ink is pale.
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
    // Drawn after the body so that the sheet covers its lower part, from y 14 down, and seems to
    // come out of it.
    page(p, k, QRectF(7, 14, 10, 7));
    pen(p, k.ink, 1.1);
    line(p, 9, 17, 15, 17);
    line(p, 9, 19, 13, 19);
}

void gUndoRedo(QPainter& p, const Ink& k, bool undo) {
    p.save();
    // The picture is drawn as undo. For redo, x becomes 24 - x, so the arrow point at 3 moves to
    // 21 and its direction flips from left to right with no second set of coordinates. gSkip
    // mirrors itself the same way.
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
    // The disk is designed on an 18 by 18 square and stretched to the rectangle, with width and
    // height scaled separately: gSave uses 1 and about 1.03, gSaveText about 0.78 for both. The
    // outline starts at y = 1, so the drawn top sits a little below the top of the rectangle.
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
    // Flat caps make the stroke end exactly at 3 and 13; round caps would add 2.25 units at each
    // end. The stroke's top edge is at 18.25, just under the lowest corner of the turned nib, near
    // (9.4, 18.1).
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
        // Widths start at n = 1: 1.2, then 2.8 for 2 and 4.4 for 3. An n below 1 would make the
        // width negative.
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
        // The links are centred on (8.5, 15.5) and (15.5, 8.5), about 9.9 units apart along the
        // diagonal. Each is 12 units long, so their ends overlap by about 2 units and look joined.
        p.translate(12 + d, 12 - d);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-6, -3, 12, 6), 3, 3);
        p.restore();
    }
}

void gArrow(QPainter& p, const Ink& k, bool right) {
    pen(p, k.ink, 2.2);
    if (right) {
        // The shaft stops at 15, well short of the arrow point at 20.5, so its end stays under the
        // head instead of blunting the point.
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
    // arcMoveTo starts a new subpath, so no line joins the two sound waves. Both open to the
    // right, the inner one reaching x = 17 and the outer one x = 22.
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
    // At 0.56 the speaker's 24 units take up about 13.4, so starting from 10.5 it ends just inside
    // the canvas edge.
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
            // Saving and restoring on each pass makes 90 * i an angle from the upright position;
            // without it the turns would add up. The mark drawn above the centre lands at twelve,
            // three, six and nine o'clock.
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
    // Moves the globe's centre from (12, 12) to (12, 14) and shrinks it about that point. Its
    // radius of 9 becomes 4.05, so it spans y 9.95 to 18.05, between the title line at 8 and the
    // frame's bottom at 20.
    p.translate(12, 14);
    p.scale(0.45, 0.45);
    p.translate(-12, -12);
    gGlobe(p, k);
    p.restore();
}

} // namespace pics
