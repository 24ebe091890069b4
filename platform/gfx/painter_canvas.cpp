/*
 * Draws lines, shapes, paths, bitmaps and text into a Bitmap through Qt's painter. Apart from
 * clear, a drawing method opens a short-lived Session, which views the bitmap's pixels as a QImage
 * and applies the clips and matrix of the canvas state. The method checks ok(), lets strokeMode or
 * fillMode choose pen and brush, and issues one Qt call; the painter ends when the Session leaves
 * scope. Bitmaps and text set up the painter themselves.
 */
#include "platform/gfx/painter_canvas.h"

#include "platform/gfx/bitmap.h"
#include "platform/gfx/qimage_view.h"
#include "platform/gfx/qt_detail.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace plat::gfx {

using namespace detail;

namespace {

// One QPainter per drawing call, set up from the canvas state. The bitmap may be resized between
// calls, so no painter is kept open.
class Session {
public:
    // A null view leaves the painter unopened, so ok() stays false and the caller draws nothing.
    Session(Bitmap& bmp, const CanvasState& st) : img_(qimageView(bmp)) {
        if (img_.isNull()) return;
        p_.begin(&img_);
        p_.setRenderHint(QPainter::Antialiasing, true);
        p_.setRenderHint(QPainter::TextAntialiasing, true);
        // Qt reads a clip rectangle through the transform in force when it is set, so each clip is
        // applied under its own matrix and narrows the ones before it. The drawing matrix must
        // come last, because setTransform replaces the previous one.
        for (const ClipRect& c : st.clips) {
            p_.setTransform(toQTransform(c.matrix));
            p_.setClipRect(toQRect(c.rect), Qt::IntersectClip);
        }
        p_.setTransform(toQTransform(st.matrix));
    }
    bool ok() const { return p_.isActive(); }
    QPainter& p() { return p_; }

    void strokeMode(const CanvasState& st, float opacity) {
        p_.setBrush(Qt::NoBrush);
        if (st.strokeStyle == BrushStyle::None) {
            p_.setPen(Qt::NoPen);
            return;
        }
        QPen pen(toQColor(st.strokeColor, opacity));
        // Negative thickness becomes 0, which Qt takes as a cosmetic pen: a line one pixel wide
        // whatever the matrix, not an invisible one.
        pen.setWidthF(std::max(0.f, st.thickness));
        pen.setCapStyle(st.cap == LineCap::Round    ? Qt::RoundCap
                        : st.cap == LineCap::Square ? Qt::SquareCap
                                                    : Qt::FlatCap);
        pen.setJoinStyle(st.join == LineJoin::Round   ? Qt::RoundJoin
                         : st.join == LineJoin::Bevel ? Qt::BevelJoin
                                                      : Qt::MiterJoin);
        switch (st.dash) {
        case DashStyle::Solid: pen.setStyle(Qt::SolidLine); break;
        case DashStyle::Dash: pen.setStyle(Qt::DashLine); break;
        case DashStyle::Dot: pen.setStyle(Qt::DotLine); break;
        case DashStyle::DashDot: pen.setStyle(Qt::DashDotLine); break;
        case DashStyle::DashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
        }
        p_.setPen(pen);
    }
    bool fillMode(const CanvasState& st, float opacity) {
        p_.setPen(Qt::NoPen);
        if (st.fillStyle == BrushStyle::None) return false;
        p_.setBrush(toQColor(st.fillColor, opacity));
        return true;
    }

private:
    QImage img_;
    // Declared after img_ so that it is destroyed first: a QPainter must end before the image it
    // paints on goes away.
    QPainter p_;
};

QPainterPath roundedRect(const RectF& r0, float rx, float ry, unsigned corners) {
    const RectF r = r0.normalized();
    QPainterPath q;
    // Each radius is held between 0 and half the side, so neighbouring corners can meet but not
    // overlap: on a 40 x 100 rectangle, rx 30 becomes 20 and ry 30 stays 30.
    rx = std::min(std::max(rx, 0.f), r.width() / 2);
    ry = std::min(std::max(ry, 0.f), r.height() / 2);
    if (rx <= 0 || ry <= 0 || (corners & CornersAll) == 0) {
        q.addRect(toQRect(r));
        return q;
    }
    const double kx = rx * 2, ky = ry * 2;
    if (corners & CornerTopLeft) {
        q.moveTo(r.left, r.top + ry);
        // arcTo takes the box of the full ellipse, twice the radii, and counts angles
        // counter-clockwise from three o'clock. Starting at 180 and sweeping -90 runs from the
        // left edge up to the top edge, so the outline goes clockwise, and each later arc starts
        // where its lineTo ended.
        q.arcTo(r.left, r.top, kx, ky, 180, -90);
    } else {
        q.moveTo(r.left, r.top);
    }
    if (corners & CornerTopRight) {
        q.lineTo(r.right - rx, r.top);
        q.arcTo(r.right - kx, r.top, kx, ky, 90, -90);
    } else {
        q.lineTo(r.right, r.top);
    }
    if (corners & CornerBottomRight) {
        q.lineTo(r.right, r.bottom - ry);
        q.arcTo(r.right - kx, r.bottom - ky, kx, ky, 0, -90);
    } else {
        q.lineTo(r.right, r.bottom);
    }
    if (corners & CornerBottomLeft) {
        q.lineTo(r.left + rx, r.bottom);
        q.arcTo(r.left, r.bottom - ky, kx, ky, 270, -90);
    } else {
        q.lineTo(r.left, r.bottom);
    }
    // Draws the left side back to the starting point, which is ry below the corner when the top
    // left is rounded.
    q.closeSubpath();
    return q;
}

QPolygonF toQPolygon(const Polygon& pts) {
    QPolygonF q;
    q.reserve(qsizetype(pts.size()));
    for (const PointF& p : pts) q << QPointF(p.x, p.y);
    return q;
}

} // namespace

PainterCanvas::PainterCanvas(Bitmap& target) : bmp_(&target) {}
PainterCanvas::~PainterCanvas() = default;

int PainterCanvas::width() const { return bmp_->width(); }
int PainterCanvas::height() const { return bmp_->height(); }

// Bypasses Session, so the clips and matrix of the state are not applied.
void PainterCanvas::clear(Color32 c) { bmp_->clear(c); }

void PainterCanvas::drawLine(PointF a, PointF b, float opacity) {
    Session s(*bmp_, state());
    if (!s.ok()) return;
    s.strokeMode(state(), opacity);
    s.p().drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
}

void PainterCanvas::drawPath(const Path& path, const RectF& bounds, float opacity) {
    Session s(*bmp_, state());
    if (!s.ok()) return;
    s.strokeMode(state(), opacity);
    s.p().drawPath(toQPath(fitPath(path, bounds)));
}

void PainterCanvas::fillPath(const Path& path, const RectF& bounds, float opacity) {
    Session s(*bmp_, state());
    if (!s.ok() || !s.fillMode(state(), opacity)) return;
    s.p().drawPath(toQPath(fitPath(path, bounds)));
}

void PainterCanvas::drawPolygon(const Polygon& points, float opacity) {
    Session s(*bmp_, state());
    if (!s.ok()) return;
    s.strokeMode(state(), opacity);
    s.p().drawPolygon(toQPolygon(points));
}

void PainterCanvas::fillPolygon(const Polygon& points, float opacity) {
    Session s(*bmp_, state());
    if (!s.ok() || !s.fillMode(state(), opacity)) return;
    // Qt's default odd-even rule applies: an area that the outline encloses twice stays unpainted.
    s.p().drawPolygon(toQPolygon(points));
}

void PainterCanvas::drawRect(const RectF& r, float rx, float ry, unsigned corners, float opacity) {
    Session s(*bmp_, state());
    if (!s.ok()) return;
    s.strokeMode(state(), opacity);
    s.p().drawPath(roundedRect(r, rx, ry, corners));
}

void PainterCanvas::fillRect(const RectF& r, float rx, float ry, unsigned corners, float opacity) {
    Session s(*bmp_, state());
    if (!s.ok() || !s.fillMode(state(), opacity)) return;
    s.p().drawPath(roundedRect(r, rx, ry, corners));
}

void PainterCanvas::drawEllipse(const RectF& r, float opacity) {
    Session s(*bmp_, state());
    if (!s.ok()) return;
    s.strokeMode(state(), opacity);
    s.p().drawEllipse(toQRect(r.normalized()));
}

void PainterCanvas::fillEllipse(const RectF& r, float opacity) {
    Session s(*bmp_, state());
    if (!s.ok() || !s.fillMode(state(), opacity)) return;
    s.p().drawEllipse(toQRect(r.normalized()));
}

void PainterCanvas::drawBitmap(const Bitmap& bmp, const RectF& src, const RectF& dst, float opacity,
                               Sampling sampling) {
    if (bmp.empty() || opacity <= 0) return;
    // Drawing a bitmap onto itself needs a copy of the source first.
    Bitmap copy;
    const Bitmap* from = &bmp;
    if (&bmp == bmp_) {
        copy = bmp;
        from = &copy;
    }
    Session s(*bmp_, state());
    if (!s.ok()) return;
    s.p().setRenderHint(QPainter::SmoothPixmapTransform, sampling == Sampling::Smooth);
    // No pen or brush colour carries the opacity here, so the painter applies it to the whole
    // image; zero and below have already returned.
    s.p().setOpacity(std::min(1.f, opacity));
    s.p().drawImage(toQRect(dst), qimageView(*from), toQRect(src));
}

void PainterCanvas::fillText(const RectF& r, std::u16string_view text, bool wordWrap, TextAlign h, TextAlign v,
                             float opacity) {
    if (text.empty() || state().fillStyle == BrushStyle::None) return;
    Session s(*bmp_, state());
    if (!s.ok()) return;
    s.p().setFont(toQFont(state().font));
    // Qt draws text with the pen, yet the colour comes from the fill. That is why the fill style
    // decides above whether text appears, and the stroke settings have no effect.
    s.p().setPen(toQColor(state().fillColor, opacity));
    s.p().drawText(toQRect(r.normalized()), textFlags(wordWrap, h, v), toQString(text));
}

} // namespace plat::gfx
