/*
 * Keeps the drawing state with its save stack, measures text, turns text into outlines and
 * converts between the module's types and Qt's. A state change is made in st_ first and then
 * reported through note(), so an implementation that logs sees the new state when stateChanged()
 * runs. The UTF-8 overloads convert their text and hand it to the UTF-16 ones. The functions in
 * detail supply the texts for those reports as well as the Qt fonts, paths and alignment flags.
 */
#include "platform/gfx/canvas.h"

#include "platform/gfx/canvas_format.h"
#include "platform/gfx/qt_detail.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>
#include <cstdio>

namespace plat::gfx {

using detail::num;

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

void Canvas::saveState() {
    stack_.push_back(st_);
    note("saveState");
}

void Canvas::restoreState() {
    // A restore without a matching save changes nothing and is not logged either.
    if (stack_.empty()) return;
    st_ = std::move(stack_.back());
    stack_.pop_back();
    note("restoreState");
}

void Canvas::resetState() {
    st_ = CanvasState{};
    stack_.clear();
    note("resetState");
}

void Canvas::setStrokeColor(Color32 c) {
    st_.strokeColor = c;
    // note() checks logState_ too; testing it here avoids building the text when nobody logs.
    // Setters with fixed texts call note() directly.
    if (logState_) note("setStrokeColor " + colorText(c));
}

void Canvas::setStrokeStyle(BrushStyle s) {
    st_.strokeStyle = s;
    note(s == BrushStyle::None ? "setStrokeStyle none" : "setStrokeStyle solid");
}

void Canvas::setThickness(float t) {
    st_.thickness = t;
    if (logState_) note("setThickness " + num(t));
}

void Canvas::setCap(LineCap c) {
    st_.cap = c;
    if (logState_) note(std::string("setCap ") + detail::capName(c));
}

void Canvas::setJoin(LineJoin j) {
    st_.join = j;
    if (logState_) note(std::string("setJoin ") + detail::joinName(j));
}

void Canvas::setDash(DashStyle d) {
    st_.dash = d;
    if (logState_) note(std::string("setDash ") + detail::dashName(d));
}

void Canvas::setFillColor(Color32 c) {
    st_.fillColor = c;
    if (logState_) note("setFillColor " + colorText(c));
}

void Canvas::setFillStyle(BrushStyle s) {
    st_.fillStyle = s;
    note(s == BrushStyle::None ? "setFillStyle none" : "setFillStyle solid");
}

void Canvas::setFont(const Font& f) {
    st_.font = f;
    if (logState_) note("setFont " + detail::fontText(f));
}

void Canvas::setMatrix(const Matrix& m) {
    st_.matrix = m;
    if (logState_) note("setMatrix " + detail::matrixText(m));
}

void Canvas::translate(double dx, double dy) {
    // The new step goes in front of the current matrix. With a scale of 2 in force, translate(10,
    // 0) moves drawing by 20 device pixels. scale() and rotate() compose the same way.
    st_.matrix = Matrix::translation(dx, dy).then(st_.matrix);
    if (logState_) note("translate " + num(dx) + "," + num(dy));
}

void Canvas::scale(double sx, double sy) {
    st_.matrix = Matrix::scaling(sx, sy).then(st_.matrix);
    if (logState_) note("scale " + num(sx) + "," + num(sy));
}

void Canvas::rotate(double degrees) {
    st_.matrix = Matrix::rotation(degrees).then(st_.matrix);
    if (logState_) note("rotate " + num(degrees));
}

void Canvas::intersectClip(const RectF& r) {
    // The matrix is stored with the rectangle so that later matrix changes do not move a clip
    // already set. Clips add up until they are reset or another state is restored.
    st_.clips.push_back({r.normalized(), st_.matrix});
    if (logState_) note("clip " + detail::rect(r.normalized()));
}

void Canvas::resetClip() {
    st_.clips.clear();
    note("resetClip");
}

void Canvas::fillText(const RectF& r, std::string_view utf8, bool wordWrap, TextAlign h, TextAlign v,
                      float opacity) {
    // Ends in the virtual UTF-16 overload, so an implementation has only that one to override.
    fillText(r, toUtf16(utf8), wordWrap, h, v, opacity);
}

float Canvas::textWidth(std::u16string_view text) const {
    QFontMetricsF fm(detail::toQFont(st_.font));
    return float(fm.horizontalAdvance(detail::toQString(text)));
}

float Canvas::textHeight(std::u16string_view text) const {
    QFontMetricsF fm(detail::toQFont(st_.font));
    const QString s = detail::toQString(text);
    // Counts line breaks, not wrapped lines: "a\nb" gives 2, and empty text still has the height
    // of one line.
    const int lines = int(s.count(QChar('\n'))) + 1;
    return float(fm.height() * lines);
}

float Canvas::textWidth(std::string_view utf8) const { return textWidth(toUtf16(utf8)); }
float Canvas::textHeight(std::string_view utf8) const { return textHeight(toUtf16(utf8)); }

// boundingRect() finds where the text block sits in r, QTextLayout splits it into lines, and
// addText() then adds the glyph outlines of each line at its baseline.
Path textToPath(const Font& font, const RectF& r, std::u16string_view text, bool wordWrap, TextAlign h,
                TextAlign v) {
    if (text.empty()) return {};
    const QFont qf = detail::toQFont(font);
    const QString s = detail::toQString(text);
    QFontMetricsF fm(qf);
    const QRectF box = detail::toQRect(r.normalized());
    // The vertical alignment is settled here by the flags; the loop below only stacks lines
    // downwards from the top of br.
    const QRectF br = fm.boundingRect(box, detail::textFlags(wordWrap, h, v), s);
    QPainterPath path;
    // Lay the text out line by line as the painter would, then take the glyph outlines.
    QTextLayout layout(s, qf);
    QTextOption opt;
    opt.setWrapMode(wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // Without wrapping the width is made so large that it does not limit the line.
        line.setLineWidth(wordWrap ? box.width() : 1e6);
        double x = 0;
        // Lines are placed within br, not within r. For a br 100 wide and a line of 60, x is 20
        // when centred and 40 when trailing.
        if (h == TextAlign::Center) x = (br.width() - line.naturalTextWidth()) / 2;
        else if (h == TextAlign::Trailing) x = br.width() - line.naturalTextWidth();
        line.setPosition(QPointF(x, y));
        y += line.height();
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const QString part = s.mid(line.textStart(), line.textLength());
        // addText() expects the baseline, hence the ascent on top of the line's upper edge. A line
        // of nothing but white space adds no outline.
        path.addText(br.left() + line.position().x(), br.top() + line.position().y() + line.ascent(), qf,
                     part.trimmed().isEmpty() ? QString() : part);
    }
    return detail::fromQPath(path);
}

std::u16string toUtf16(std::string_view utf8) {
    const QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

std::string toUtf8(std::u16string_view utf16) {
    return detail::toQString(utf16).toUtf8().toStdString();
}

namespace detail {

QFont toQFont(const Font& f) {
    QFont q(QString::fromStdString(f.family));
    // Qt takes whole pixel sizes above zero: 12.5 becomes 13, and 0.3 rounds to 0 and is raised to
    // 1.
    q.setPixelSize(std::max(1, int(std::lround(f.size))));
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setStrikeOut(f.strikeOut);
    // Hinting would fit glyphs to the pixel grid and change their shapes with the size; without it
    // they scale evenly.
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}

// A curve is a run of three Curve points: two control points and then the end point.
QPainterPath toQPath(const Path& p) {
    QPainterPath q;
    for (size_t i = 0; i < p.size(); ++i) {
        const PathPoint& e = p[i];
        switch (e.kind) {
        case PathKind::Move: q.moveTo(e.point.x, e.point.y); break;
        case PathKind::Line: q.lineTo(e.point.x, e.point.y); break;
        case PathKind::Curve:
            if (i + 2 < p.size() && p[i + 1].kind == PathKind::Curve && p[i + 2].kind == PathKind::Curve) {
                q.cubicTo(e.point.x, e.point.y, p[i + 1].point.x, p[i + 1].point.y, p[i + 2].point.x,
                          p[i + 2].point.y);
                // Together with the loop's own step this passes all three points of the curve.
                i += 2;
            } else {
                q.lineTo(e.point.x, e.point.y);   // an incomplete curve ends in a straight line
            }
            break;
        case PathKind::Close: q.closeSubpath(); break;
        }
    }
    return q;
}

// Qt holds a curve as one curve element followed by two data elements. All three become Curve
// points, which is the run toQPath() expects. Qt has no element for closing, so a closed subpath
// comes back as a line to its start, never as Close.
Path fromQPath(const QPainterPath& q) {
    Path p;
    p.reserve(size_t(q.elementCount()));
    for (int i = 0; i < q.elementCount(); ++i) {
        const QPainterPath::Element e = q.elementAt(i);
        const PointF pt{float(e.x), float(e.y)};
        switch (e.type) {
        case QPainterPath::MoveToElement:
            p.push_back({PathKind::Move, pt});
            break;
        case QPainterPath::LineToElement: p.push_back({PathKind::Line, pt}); break;
        case QPainterPath::CurveToElement:
        case QPainterPath::CurveToDataElement: p.push_back({PathKind::Curve, pt}); break;
        }
    }
    return p;
}

int textFlags(bool wordWrap, TextAlign h, TextAlign v) {
    int f = 0;
    // Any value other than Leading or Center ends up as right here and as bottom in the next line.
    f |= h == TextAlign::Leading ? Qt::AlignLeft : h == TextAlign::Center ? Qt::AlignHCenter : Qt::AlignRight;
    f |= v == TextAlign::Leading ? Qt::AlignTop : v == TextAlign::Center ? Qt::AlignVCenter : Qt::AlignBottom;
    if (wordWrap) f |= Qt::TextWordWrap;
    return f;
}

// Prints four decimals and trims: 12.5 goes from "12.5000" to "12.5". For 100 the trimming stops
// at the point, so the zeros before it survive.
std::string num(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // A whole number such as 3 has become "3." by now.
    if (!s.empty() && s.back() == '.') s.pop_back();
    // Tiny negative values round to "-0.0000", which the trimming leaves as "-0".
    if (s == "-0") s = "0";
    return s;
}

std::string pt(PointF p) { return num(p.x) + "," + num(p.y); }

std::string rect(const RectF& r) {
    return num(r.left) + "," + num(r.top) + "," + num(r.right) + "," + num(r.bottom);
}

std::string matrixText(const Matrix& m) {
    return "[" + num(m.m11) + "," + num(m.m12) + "," + num(m.m21) + "," + num(m.m22) + "," + num(m.dx) + "," +
           num(m.dy) + "]";
}

const char* capName(LineCap c) {
    switch (c) {
    case LineCap::Flat: return "flat";
    case LineCap::Square: return "square";
    case LineCap::Round: return "round";
    }
    // Reached only by a value outside the enumeration; the other name functions end the same way.
    return "?";
}

const char* joinName(LineJoin j) {
    switch (j) {
    case LineJoin::Miter: return "miter";
    case LineJoin::Bevel: return "bevel";
    case LineJoin::Round: return "round";
    }
    return "?";
}

const char* dashName(DashStyle d) {
    switch (d) {
    case DashStyle::Solid: return "solid";
    case DashStyle::Dash: return "dash";
    case DashStyle::Dot: return "dot";
    case DashStyle::DashDot: return "dashdot";
    case DashStyle::DashDotDot: return "dashdotdot";
    }
    return "?";
}

const char* alignName(TextAlign a) {
    switch (a) {
    case TextAlign::Leading: return "leading";
    case TextAlign::Center: return "center";
    case TextAlign::Trailing: return "trailing";
    }
    return "?";
}

// Only the styles that are set appear: a bold, underlined NanumGothic of 12 pixels gives
// "NanumGothic,12,b,u".
std::string fontText(const Font& f) {
    std::string s = f.family + "," + num(f.size);
    if (f.bold) s += ",b";
    if (f.italic) s += ",i";
    if (f.underline) s += ",u";
    if (f.strikeOut) s += ",s";
    return s;
}

} // namespace detail
} // namespace plat::gfx
