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
#include "resources/pictures/draw_kit.h"
#include "resources/pictures/glyphs.h"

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

using namespace pics;

// --- pictures -------------------------------------------------------------------------------------

// A button: one pictogram in the three states (and the disabled look when asked).
struct Button {
    // Name without the state suffix; main appends "_N", "_D", "_O" and, for the bases in
    // kDisabledButtons, "_DI".
    const char* base;
    Glyph glyph;
    // Entries of buttons() that give no size get this 42 x 42.
    int w = 42;
    int h = 42;
};

// A picture loaded by its full name.
struct Plain {
    // Stored exactly as written. RES_CCTV_REC can therefore stand in both lists: the button is
    // stored under suffixed names, the plain picture under the bare one.
    const char* name;
    // Receives a painter in whole-picture pixels with the origin at the top left; a function that
    // wants the 24-unit grid calls placeGrid itself.
    std::function<void(QPainter&, int w, int h)> draw;
    int w;
    int h;
};

void tile(QPainter& p, const QRectF& r, Look look) {
    // The corner radius follows the shorter side, so low buttons keep a straight edge: 42 x 42
    // gives 6.72 pixels, 40 x 17 gives 2.72.
    const double rad = std::min(r.width(), r.height()) * 0.16;
    // A stroke is centred on its outline. Moving the outline in by half a pixel makes the 1-pixel
    // border of a 42-pixel tile cover 0..1 and 41..42 exactly, neither blurred over two pixels nor
    // cut off at the picture's edge.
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
        // The pressed look's inner shadow is translucent black along the top and left edges. Both
        // lines stop one corner radius short of the ends, so they do not run across the rounded
        // corners.
        p.setPen(QPen(QColor(0, 0, 0, 60), 1.5));
        p.drawLine(QPointF(t.left() + rad, t.top() + 1.5), QPointF(t.right() - rad, t.top() + 1.5));
        p.drawLine(QPointF(t.left() + 1.5, t.top() + rad), QPointF(t.left() + 1.5, t.bottom() - rad));
        break;
    case Look::Hot:
        p.setPen(QPen(QColor(0x3B, 0x82, 0xF6), 1.5));
        p.setBrush(QColor(0xE3, 0xEE, 0xFD));
        // This border is 1.5 wide, so the outline moves in by another 0.25: it lies at 0.75 and
        // the stroke covers 0..1.5, still inside the picture.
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
    // A new QImage holds undefined pixels. Without the fill, whatever the drawing leaves
    // uncovered, such as the area outside the rounded corners, would show garbage.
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
    // The grid is a square on the shorter side, so glyphs keep their proportions. For 42 x 42 and
    // a share of 0.62 the side is 26.04, the margin 7.98 and the scale 1.085, which makes a 2-unit
    // stroke about 2.2 pixels wide.
    const double side = std::min(w, h) * share;
    // The margin is in pixels, so the move must come before the scaling; the other way round it
    // would be multiplied by the scale.
    p.translate((w - side) / 2, (h - side) / 2);
    p.scale(side / 24, side / 24);
}

// Paints in a fixed order: tile in pixel coordinates, shift for the pressed look, grid transform,
// then the glyph in the inks of the look. The transforms add up on the painter, so the tile has to
// be finished before the first of them.
QImage drawButton(const Button& b, Look look) {
    QImage img = newImage(b.w, b.h);
    QPainter p;
    begin(p, img);
    tile(p, QRectF(0, 0, b.w, b.h), look);
    // Applied after the tile and before the scaling, so just the pictogram moves, and by one real
    // pixel whatever the button's size.
    if (look == Look::Down) p.translate(1, 1);
    // Wide, low buttons (the CCTV size switches) carry text across their whole width.
    if (b.w > b.h * 2) {
        // Puts grid x = 12 at the middle and lets grid y 0..24 fill the height, with x stretched
        // by a third against y. For 40 x 17 the move is 20 - 11.33 = 8.67 and the scales are 0.944
        // and 0.708: x = 12 lands on 20 and y = 24 on 17.
        p.translate(b.w / 2.0 - 12.0 * b.h / 18, 0);
        p.scale(b.h / 18.0, b.h / 24.0);
    } else {
        // Small buttons give the pictogram a larger share so that it stays readable: at 20 x 20 it
        // gets 16 pixels, where 0.62 would leave 12.4.
        placeGrid(p, b.w, b.h, b.w >= 30 ? 0.62 : 0.8);
    }
    b.glyph(p, inkFor(look));
    // Painting is ended explicitly so that the painter has let go of the image before it is handed
    // to the caller.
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
    // Glyph and share are captured by value because the returned function is kept in the list of
    // plains() and runs long after this call has returned.
    return [g, share](QPainter& p, int w, int h) {
        placeGrid(p, w, h, share);
        g(p, inkFor(Look::Plain));
    };
}

// A round handle of the overlays: white disc with a dark ring, pictogram inside.
std::function<void(QPainter&, int, int)> handle(Glyph g) {
    return [g](QPainter& p, int w, int h) {
        // One pixel is held back for the ring: at 32 x 32 the radius is 15 and the 1.5-wide stroke
        // reaches 15.75, just inside the edge at 16.
        const double r = std::min(w, h) / 2.0 - 1;
        p.setPen(QPen(QColor(0x2E, 0x38, 0x47), 1.5));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF, 235));
        p.drawEllipse(QPointF(w / 2.0, h / 2.0), r, r);
        // Must follow the disc, which is drawn in pixels; from here on the painter works in grid
        // units.
        placeGrid(p, w, h, 0.6);
        g(p, inkFor(Look::Plain));
    };
}

// Badge of the current preview size: dark rounded plate with white text.
std::function<void(QPainter&, int, int)> sizeBadge(const char* label) {
    // Captures the pointer, not the characters, so the label must outlive the returned function.
    // The string literals passed in plains() do; the buffer of a temporary string would not.
    return [label](QPainter& p, int w, int h) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x38, 0x47));
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
        // h * 0.62 is just the starting size, about 13.6 for a height of 22. text() reduces it for
        // labels too wide for the plate less 3 pixels on either side, so BOOK may come out smaller
        // than HD.
        text(p, QRectF(3, 1, w - 6, h - 2), QString::fromUtf8(label), Qt::white, h * 0.62);
    };
}

// Title picture: the product mark (a small camera head in a rounded square) and a word.
std::function<void(QPainter&, int, int)> title(const char* word) {
    // The mark is a square as high as the picture and the word takes the rest: at 86 x 17 the mark
    // fills the first 17 pixels and the word starts at 20 with 66 pixels left. As in sizeBadge,
    // the pointer is captured and must stay valid.
    return [word](QPainter& p, int w, int h) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1D, 0x4E, 0xD8));
        p.drawRoundedRect(QRectF(0.5, 0.5, h - 1, h - 1), 3, 3);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(h / 2.0, h / 2.0), h * 0.22, h * 0.22);
        // Left-aligned, so that words of different length all start right beside the mark instead
        // of floating in the remaining width.
        text(p, QRectF(h + 3, 0, w - h - 3, h), QString::fromUtf8(word), QColor(0x2E, 0x38, 0x47), h * 0.8, true,
             true);
    };
}

// --- cursors (32 x 32; the hot spot is where the tool touches) -----------------------------------

void outlined(QPainter& p, const QPainterPath& path, const QColor& fill) {
    // The path is stroked twice. The white stroke of 2.2 goes first and the black one of 1 over
    // it, which leaves a white rim of 0.6 outside the black line; the cursor so stands out on dark
    // and on light content.
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

// A writing tool whose tip is at (10, 7), lying towards the lower right.
QPainterPath toolBody(double halfWidth, double length, double tipLength, bool chisel) {
    // Built lying along the x axis with the tip at the origin, and only then turned and moved, so
    // the measures stay plain lengths and widths. A chisel tip is a flat edge 0.8 * halfWidth
    // wide, centred on the origin; otherwise the tip is a point.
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
    // For a chisel this closing line is the writing edge itself, from (0, 0.4 * halfWidth) back to
    // the start at (0, -0.4 * halfWidth).
    b.closeSubpath();
    // QTransform applies the call written last first: the body is turned about its tip, then the
    // tip is moved to (10, 7). In the other order the tip would swing away from the hot spot. A
    // length of 22 ends near (24.1, 23.9), inside the 32 x 32 picture.
    return QTransform().translate(10, 7).rotate(50).map(b);
}

// The cursor functions leave the width and height unnamed because their coordinates are fixed for
// 32 x 32; another size in plains() would not scale them.
void cursorPen(QPainter& p, int, int) { outlined(p, toolBody(2.6, 22, 6, false), QColor(0x2E, 0x38, 0x47)); }
void cursorBrush(QPainter& p, int, int) {
    QPainterPath tip;
    tip.addEllipse(QPointF(10, 7), 2.5, 2.5);
    outlined(p, toolBody(3.4, 22, 8, false), QColor(0x8D, 0x5A, 0x3B));
    // Painted after the body so that the dark bristle dot covers its point; the dot is centred on
    // the same (10, 7).
    outlined(p, tip, QColor(0x2E, 0x38, 0x47));
}
void cursorMarker(QPainter& p, int, int) { outlined(p, toolBody(4, 22, 6, true), QColor(0xF2, 0xC9, 0x1C)); }
void cursorEraser(QPainter& p, int, int) {
    // The erasing edge's corner is the hot spot (10, 22).
    QPainterPath b;
    // Spans x 10..26 and y 10..22, which puts the lower left corner on the hot spot.
    b.addRoundedRect(QRectF(10, 10, 16, 12), 2, 2);
    outlined(p, b, QColor(0xF4, 0x8F, 0xB1));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(17, 10), QPointF(17, 22));
    // The rounding cuts the corner off, so this small block fills it again and shows exactly where
    // erasing starts.
    p.fillRect(QRectF(9, 21, 3, 2), Qt::black);
}
void cursorShape(QPainter& p, int, int) {
    // A cross hair at (5, 4) with a small shape beside it.
    p.setPen(QPen(Qt::white, 3));
    // Both white lines come before both black ones. Finishing one line at a time would let the
    // white of the second cut through the black of the first at the crossing.
    p.drawLine(QPointF(5, 0), QPointF(5, 9));
    p.drawLine(QPointF(0, 4), QPointF(10, 4));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(5, 0), QPointF(5, 9));
    p.drawLine(QPointF(0, 4), QPointF(10, 4));
    QPainterPath s;
    // The rectangle and the ellipse overlap in one unfilled path, so the whole white rim lies
    // beneath both black outlines.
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
        // Each pass turns the same upward arrow by another 90 degrees about c. For i = 1 the point
        // (0, -9) turns to (9, 0) and lands on (31, 22), so the mark spans 13..31 in both
        // directions.
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(90 * i);
        QPolygonF head({{0, -9}, {-3.5, -5}, {-1.2, -5}, {-1.2, 0}, {1.2, 0}, {1.2, -5}, {3.5, -5}});
        m.addPolygon(t.map(head));
        m.closeSubpath();
    }
    // The shafts overlap around the centre. Under the default odd-even rule an area covered twice
    // counts as outside and would leave holes there; the winding rule keeps it filled.
    // simplified() then merges the four arrows into one outline, so no strokes run across the
    // middle.
    m.setFillRule(Qt::WindingFill);
    outlined(p, m.simplified(), Qt::black);
}

// The selection frame's play and stop buttons: 64 x 64, dark translucent disc.
std::function<void(QPainter&, int, int)> selectionButton(bool play) {
    return [play](QPainter& p, int w, int h) {
        p.setPen(QPen(QColor(255, 255, 255, 230), 3));
        p.setBrush(QColor(0, 0, 0, 150));
        // At 64 x 64 the radius is 29 and the 3-wide ring reaches 30.5, so it is not cut off at
        // the edge.
        p.drawEllipse(QPointF(w / 2.0, h / 2.0), w / 2.0 - 3, h / 2.0 - 3);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The triangle is set right of the middle on purpose: its corners at 0.4, 0.4 and 0.72 of
        // the width average 0.507, so its weight sits in the centre of the disc. The square is
        // symmetric and runs from 0.34 to 0.66. Both use the white fill set above.
        if (play)
            poly(p, {{w * 0.4, h * 0.3}, {w * 0.72, h * 0.5}, {w * 0.4, h * 0.7}});
        else
            p.drawRoundedRect(QRectF(w * 0.34, h * 0.34, w * 0.32, h * 0.32), 3, 3);
    };
}

// --- the lists -------------------------------------------------------------------------------------

std::vector<Button> buttons() {
    // Turns a plain glyph function into a Glyph. Glyph functions that take a further argument are
    // bound by a lambda in the table instead, and calls such as gLabel("HD") already yield
    // something a Glyph can hold.
    auto G = [](void (*f)(QPainter&, const Ink&)) { return Glyph(f); };
    // Pictograms that several windows share are made once here, so a change to one shows on all
    // its buttons.
    const Glyph cross = G(gCross), rotate = G(gRotate), folder = G(gFolder), play = G(gPlay), pause = G(gPause),
                stop = G(gStop), record = G(gRecord), camera = G(gCamera), close = G(gCloseCircle);
    // Each entry becomes three stored pictures, one per state. The two numbers at the end of an
    // entry are width and height; a width more than twice the height, as 40 x 17, selects the
    // stretched text layout in drawButton.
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

// These are drawn once, without tile or states, and the size given here is also what the draw
// function receives. The cursor entries have to stay at 32 x 32.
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
             // The inset of 0.75 is half the pen width, so the border's outer edge meets the
             // picture's edge.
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
             // No pen is set, so the radius is the full extent: at 16 x 16 it is 6.5 and the dot
             // covers 1.5..14.5.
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

// Encodes in memory through a QBuffer over bytes. On failure it returns false and leaves out as it
// was; on success the earlier content of out is replaced.
bool pngBytes(const QImage& img, std::vector<uint8_t>& out) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Straight alpha in the file, as every PNG.
    if (!img.convertToFormat(QImage::Format_ARGB32).save(&buf, "PNG")) return false;
    // Copies the data out, since bytes ends with this function.
    out.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace

// Renders each button in its states and then the plain pictures, hands each to the store as PNG
// data, and saves the store last. Exit codes: 0 done, 1 a picture or the store failed, 2 the
// output file argument is missing.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE [PREVIEW_FOLDER]\n", argv[0]);
        return 2;
    }
    // Must exist before the first picture is drawn: Qt's fonts and font metrics, which text()
    // uses, need a running QGuiApplication.
    QGuiApplication app(argc, argv);
    const QString preview = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!preview.isEmpty()) QDir().mkpath(preview);

    plat::gfx::PictureStoreWriter store;
    auto put = [&](const std::string& name, const QImage& img) {
        std::vector<uint8_t> bytes;
        // The order matters: add runs only after the encoding succeeded, and it is given the bytes
        // by move, so they are not to be used afterwards.
        if (!pngBytes(img, bytes) || !store.add(name, std::move(bytes))) {
            std::fprintf(stderr, "cannot add picture %s\n", name.c_str());
            return false;
        }
        // Reached only for a picture the store accepted. The preview is a by-product: its outcome
        // does not enter the return value.
        if (!preview.isEmpty()) img.save(preview + "/" + QString::fromStdString(name) + ".png");
        return true;
    };

    bool ok = true;
    const std::vector<Button> list = buttons();
    for (const Button& b : list) {
        // &= evaluates put even when ok is already false, unlike &&, so one run names every
        // picture that fails instead of stopping at the first.
        ok &= put(std::string(b.base) + "_N", drawButton(b, Look::Normal));
        ok &= put(std::string(b.base) + "_D", drawButton(b, Look::Down));
        ok &= put(std::string(b.base) + "_O", drawButton(b, Look::Hot));
    }
    // Adds a fourth picture to the listed buttons, here RES_MENU_PREVIEW_EDITOR_DI. Names are
    // compared as text and must equal a base in buttons() exactly; one that matches none adds no
    // picture and gives no message.
    for (const char* base : kDisabledButtons)
        for (const Button& b : list)
            if (std::string(b.base) == base) ok &= put(std::string(base) + "_DI", drawButton(b, Look::Disabled));
    for (const Plain& pl : plains()) ok &= put(pl.name, drawPlain(pl));

    // The store is saved only when all pictures went in; after a single failure save is not
    // called, so no incomplete store is written. The message below appears in both cases.
    if (!ok || !store.save(argv[1])) {
        std::fprintf(stderr, "cannot write the picture store %s\n", argv[1]);
        return 1;
    }
    return 0;
}
