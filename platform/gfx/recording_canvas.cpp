/*
 * Turns drawing calls into lines of text kept in log_. Each shape call formats its arguments and
 * the stroke or fill part of the current state, then goes through add(), which appends the matrix
 * and clips. clear() and the state calls are stored without that last step. The helpers fix the
 * order of the fields, so equal calls under equal state give equal lines.
 */
#include "platform/gfx/recording_canvas.h"

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas_format.h"

namespace plat::gfx {

using namespace detail;

namespace {

// The leading space lets callers append the result directly. With no stroke style the colour,
// width, cap, join and dash are left out, so changes to them do not show in the line.
std::string strokeText(const CanvasState& st) {
    if (st.strokeStyle == BrushStyle::None) return " stroke=none";
    return " stroke=" + colorText(st.strokeColor) + " w=" + num(st.thickness) + " cap=" + capName(st.cap) +
           " join=" + joinName(st.join) + " dash=" + dashName(st.dash);
}

std::string fillStateText(const CanvasState& st) {
    if (st.fillStyle == BrushStyle::None) return " fill=none";
    return " fill=" + colorText(st.fillColor);
}

// Gives an empty string for an identity matrix without clips. Each clip carries its own matrix,
// written after "@" when it is not the identity, since it can differ from the current one.
std::string placeText(const CanvasState& st) {
    std::string s;
    if (!st.matrix.isIdentity()) s += " m=" + matrixText(st.matrix);
    for (const ClipRect& c : st.clips) {
        s += " clip=" + rect(c.rect);
        if (!c.matrix.isIdentity()) s += "@" + matrixText(c.matrix);
    }
    return s;
}

// A move to 0,0, a line to 10,0 and a close give "M0,0 L10,0 Z". Each curve point gets its own
// "C", so one curve segment may show as several.
std::string pathText(const Path& path) {
    std::string s;
    for (const PathPoint& e : path) {
        if (!s.empty()) s += ' ';
        switch (e.kind) {
        case PathKind::Move: s += "M" + pt(e.point); break;
        case PathKind::Line: s += "L" + pt(e.point); break;
        case PathKind::Curve: s += "C" + pt(e.point); break;
        case PathKind::Close: s += "Z"; break;
        }
    }
    return s;
}

std::string pointsText(const Polygon& pts) {
    std::string s;
    for (const PointF& p : pts) {
        if (!s.empty()) s += ' ';
        s += pt(p);
    }
    return s;
}

} // namespace

RecordingCanvas::RecordingCanvas(int width, int height, bool logStateCalls) : w_(width), h_(height) {
    setStateLogging(logStateCalls);
}

RecordingCanvas::~RecordingCanvas() = default;

// Puts the newline between lines and none at the end; an empty log gives an empty string.
std::string RecordingCanvas::text() const {
    std::string s;
    for (const std::string& l : log_) {
        if (!s.empty()) s += '\n';
        s += l;
    }
    return s;
}

void RecordingCanvas::stateChanged(std::string_view call) { log_.emplace_back(call); }

// The state is turned into text at the time of the call, so later changes to it do not alter lines
// already logged.
void RecordingCanvas::add(std::string line) { log_.push_back(std::move(line) + placeText(state())); }

void RecordingCanvas::clear(Color32 c) { log_.push_back("clear " + colorText(c)); }

void RecordingCanvas::drawLine(PointF a, PointF b, float o) {
    add("drawLine " + pt(a) + " " + pt(b) + " o=" + num(o) + strokeText(state()));
}

// The bounds are logged as the caller passed them, not worked out from the path.
void RecordingCanvas::drawPath(const Path& path, const RectF& bounds, float o) {
    add("drawPath [" + pathText(path) + "] " + rect(bounds) + " o=" + num(o) + strokeText(state()));
}

void RecordingCanvas::fillPath(const Path& path, const RectF& bounds, float o) {
    add("fillPath [" + pathText(path) + "] " + rect(bounds) + " o=" + num(o) + fillStateText(state()));
}

void RecordingCanvas::drawPolygon(const Polygon& points, float o) {
    add("drawPolygon [" + pointsText(points) + "] o=" + num(o) + strokeText(state()));
}

void RecordingCanvas::fillPolygon(const Polygon& points, float o) {
    add("fillPolygon [" + pointsText(points) + "] o=" + num(o) + fillStateText(state()));
}

void RecordingCanvas::drawRect(const RectF& r, float rx, float ry, unsigned corners, float o) {
    add("drawRect " + rect(r) + " rx=" + num(rx) + " ry=" + num(ry) + " corners=" + std::to_string(corners) +
        " o=" + num(o) + strokeText(state()));
}

void RecordingCanvas::fillRect(const RectF& r, float rx, float ry, unsigned corners, float o) {
    add("fillRect " + rect(r) + " rx=" + num(rx) + " ry=" + num(ry) + " corners=" + std::to_string(corners) +
        " o=" + num(o) + fillStateText(state()));
}

void RecordingCanvas::drawEllipse(const RectF& r, float o) {
    add("drawEllipse " + rect(r) + " o=" + num(o) + strokeText(state()));
}

void RecordingCanvas::fillEllipse(const RectF& r, float o) {
    add("fillEllipse " + rect(r) + " o=" + num(o) + fillStateText(state()));
}

// Logs the bitmap's size but not its pixels, so different bitmaps of one size give the same line.
// Stroke and fill are left out as well.
void RecordingCanvas::drawBitmap(const Bitmap& bmp, const RectF& src, const RectF& dst, float o, Sampling s) {
    add("drawBitmap " + std::to_string(bmp.width()) + "x" + std::to_string(bmp.height()) + " src=" + rect(src) +
        " dst=" + rect(dst) + " o=" + num(o) + (s == Sampling::Smooth ? " smooth" : " fast"));
}

// Text shows the fill state as its colour and is the one call that logs the font. " wrap" appears
// only when wrapping is on.
void RecordingCanvas::fillText(const RectF& r, std::u16string_view text, bool wordWrap, TextAlign h, TextAlign v,
                               float o) {
    add("fillText " + rect(r) + " \"" + toUtf8(text) + "\"" + (wordWrap ? " wrap" : "") + " h=" + alignName(h) +
        " v=" + alignName(v) + " o=" + num(o) + fillStateText(state()) + " font=" + fontText(state().font));
}

} // namespace plat::gfx
