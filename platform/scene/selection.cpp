/*
 * Turns left-button drags into a new position, size or angle for the frame, and paints its
 * outline, knob and grip. The press stores the local press point, the shape ratio and the zone
 * hit; moves act on that zone and report through onChange until the release. Local coordinates
 * travel and turn with the frame, so moving and turning measure each step against the same stored
 * press point.
 */
#include "platform/scene/selection.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/canvas.h"

namespace plat::scene {

namespace {
constexpr double kPi = 3.14159265358979323846;
const gfx::Color32 kFrameColor = 0xFF1072C5u;
} // namespace

SelectionFrame::SelectionFrame(Object* parent) : Object(parent) {}

void SelectionFrame::setHideSelection(bool h)
{
    hide_ = h;
    repaint();
}

void SelectionFrame::setGripSize(float g)
{
    grip_ = std::max(1.0f, g);
    repaint();
}

// The frame turns about its centre, so the centre is worked out from where the corner must land.
// At 90 degrees the corner of a 100 x 50 frame lies at (25, -50) from the centre; for a corner at
// (200, 100) the centre is (175, 150) and the bounds start at (125, 125).
void SelectionFrame::setLocalBounds(const Rect& r)
{
    const float w = std::max(0.0f, r.width()), h = std::max(0.0f, r.height());
    const Point target = localToParent({r.left, r.top});
    // Where the top-left corner of a w x h frame with this angle lands relative to its centre.
    const double a = rotateAngle() * kPi / 180;
    const double ca = std::cos(a), sa = std::sin(a);
    const double ox = -w / 2.0 * ca + h / 2.0 * sa, oy = -w / 2.0 * sa - h / 2.0 * ca;
    const double cx = target.x - ox, cy = target.y - oy;
    setBounds(float(cx - w / 2.0), float(cy - h / 2.0), w, h);
}

// The knob is tested first and wins any overlap. With grip 8 and width 100 it takes x 42 to 58 and
// y -38 to -22. Points outside the frame also give Move.
SelectionFrame::Drag SelectionFrame::zoneAt(Point p) const
{
    const float g = grip_;
    const Rect knob{width() / 2 - g, -kKnobDistance - g, width() / 2 + g, -kKnobDistance + g};
    if (rectContains(knob, p))
        return Drag::Rotate;
    const Rect grip{width() - g, height() - g, width() + g, height() + g};
    if (rectContains(grip, p))
        return Drag::Resize;
    return Drag::Move;
}

bool SelectionFrame::pointInObject(float x, float y) const
{
    if (Object::pointInObject(x, y))
        return true;
    const Point l = parentToLocal({x, y});
    return zoneAt(l) != Drag::Move;   // knob and grip stand out of the frame
}

Rect SelectionFrame::absoluteRect() const
{
    const gfx::Matrix m = absoluteMatrix();
    const float g = grip_ + 2;   // the outlines' width
    const Rect knob{width() / 2 - g, -kKnobDistance - g, width() / 2 + g, height() + g};
    // A frame narrower than the knob needs the min and max: width 10 and grip 8 give a left edge
    // of -5.
    const Rect all{std::min(-1.0f, knob.left), knob.top, std::max(width() + g, knob.right), knob.bottom};
    return polygonBounds({m.map({all.left, all.top}), m.map({all.right, all.top}), m.map({all.right, all.bottom}),
                          m.map({all.left, all.bottom})});
}

void SelectionFrame::mouseDown(MouseButton b, ShiftState s, float x, float y)
{
    Object::mouseDown(b, s, x, y);
    if (b != MouseButton::Left)
        return;
    down_ = {x, y};
    // Taken once at the press, so that the rounding of the resize steps does not build up in the
    // shape.
    ratio_ = height() > 0 ? width() / height() : 1;
    drag_ = zoneAt(down_);
}

void SelectionFrame::mouseMove(ShiftState s, float x, float y)
{
    Object::mouseMove(s, x, y);
    switch (drag_) {
    case Drag::None:
        return;
    case Drag::Move: {
        const Point d = localToParentVector({x - down_.x, y - down_.y});
        Point p{position().x + d.x, position().y + d.y};
        if (parentBounds_ && parent()) {
            // The upper limit stays at 0 for a frame larger than its parent, as std::clamp needs
            // low <= high.
            p.x = std::clamp(p.x, 0.0f, std::max(0.0f, parent()->width() - width()));
            p.y = std::clamp(p.y, 0.0f, std::max(0.0f, parent()->height() - height()));
        }
        setPosition(p);
        break;
    }
    case Drag::Resize: {
        float w = std::max(x, minSize_), h;
        if (proportional_ && ratio_ > 0) {
            // With ratio 2 and minimum 15, x = 20 would give height 10, so the width becomes 30
            // and the height 15.
            if (minSize_ > w / ratio_)
                w = std::nearbyint(minSize_ * ratio_);
            h = std::nearbyint(w / ratio_);
        } else {
            h = std::max(y, minSize_);
        }
        setLocalBounds({0, 0, w, h});
        break;
    }
    case Drag::Rotate: {
        const Point c{width() / 2, height() / 2};
        const double ax = down_.x - c.x, ay = down_.y - c.y, bx = x - c.x, by = y - c.y;
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        if (la == 0 || lb == 0)
            return;
        // Rounding can push the cosine just past 1 or -1, where acos gives NaN.
        const double cosv = std::min(1.0, (ax * bx + ay * by) / (la * lb));
        const float deg = float(std::acos(std::max(-1.0, cosv)) * 180 / kPi);
        // Going from above the centre to its right gives a negative cross product and so a
        // positive, clockwise turn.
        setRotateAngle(rotateAngle() + (bx * ay - by * ax >= 0 ? -deg : deg));
        break;
    }
    }
    if (onChange)
        onChange(*this);
}

void SelectionFrame::mouseUp(MouseButton b, ShiftState s, float x, float y)
{
    Object::mouseUp(b, s, x, y);
    if (b == MouseButton::Left)
        drag_ = Drag::None;
}

void SelectionFrame::paint(gfx::Canvas& canvas)
{
    if (hide_)
        return;
    const float o = paintOpacity();
    canvas.saveState();
    canvas.setStrokeStyle(gfx::BrushStyle::Solid);
    canvas.setStrokeColor(kFrameColor);
    canvas.setThickness(1);
    canvas.setDash(gfx::DashStyle::Dash);
    canvas.drawRect(inflateRect(localRect(), -0.5f, -0.5f), o);
    canvas.drawLine({width() / 2, 0}, {width() / 2, -kKnobDistance + grip_}, o);
    canvas.setDash(gfx::DashStyle::Solid);
    canvas.setFillStyle(gfx::BrushStyle::Solid);
    canvas.setFillColor(gfx::kWhite);
    const Rect knob{width() / 2 - grip_, -kKnobDistance - grip_, width() / 2 + grip_, -kKnobDistance + grip_};
    canvas.fillEllipse(knob, o);
    canvas.drawEllipse(knob, o);
    // Half the side of the square that zoneAt accepts, so the grip is easier to hit than it looks.
    const Rect g{width() - grip_ / 2, height() - grip_ / 2, width() + grip_ / 2, height() + grip_ / 2};
    canvas.fillRect(g, o);
    canvas.drawRect(g, o);
    canvas.restoreState();
}

} // namespace plat::scene
