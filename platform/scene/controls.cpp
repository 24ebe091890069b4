/*
 * Implements small form controls that keep their state, ask for a repaint when it changes and draw
 * themselves on the canvas they are given, and a popup that is shown by someone else. The controls
 * that are dragged pass each mouse event to Object first, then turn the pointer's place into a
 * value or size, and call back once the new state is stored. A popup keeps its content in a scene
 * of its own and leaves showing, hiding and placing to a presenter shared by the whole process, if
 * one is set. setListEntries() fills such a popup with text buttons.
 */
#include "platform/scene/controls.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/canvas.h"
#include "platform/scene/choice_controls.h"
#include "platform/scene/cursors.h"
#include "platform/scene/scene.h"
#include "platform/scene/shapes.h"

namespace plat::scene {

namespace {
const gfx::Color32 kTrack = 0xFFB4B4B4u;
const gfx::Color32 kAccent = 0xFF1072C5u;
const gfx::Color32 kFrame = 0xFF808080u;
} // namespace

// --- track bar -------------------------------------------------------------------------------

TrackBar::TrackBar(Object* parent) : Object(parent) {}

// A max below min is raised to min, so (5, 2) becomes the range 5..5 and the clamp in setValue()
// stays valid. If the old value falls outside the new range it moves to the nearer end and
// onChange fires.
void TrackBar::setRange(float min, float max)
{
    min_ = min;
    max_ = std::max(min, max);
    setValue(value_);
    repaint();
}

void TrackBar::setValue(float v)
{
    v = std::clamp(v, min_, max_);
    // Setting the same value again is silent, so an onChange handler may write the value back
    // without starting a loop.
    if (v == value_)
        return;
    value_ = v;
    repaint();
    if (onChange)
        onChange(*this);
}

void TrackBar::setOrientation(Orientation o)
{
    orient_ = o;
    repaint();
}

void TrackBar::setReversed(bool r)
{
    reversed_ = r;
    repaint();
}

// Turns a fraction of the range into a fraction of the way from the left or top. A plain vertical
// bar has its minimum at the bottom, so 0.25 becomes 0.75; a plain horizontal bar keeps 0.25, and
// reversing swaps the two cases.
float TrackBar::alongBar(float f) const
{
    // The same turn maps a place along the bar back to a fraction of the range.
    const bool fromStart = (orient_ == Orientation::Horizontal) != reversed_;
    return fromStart ? f : 1 - f;
}

// The thumb travels over the bar's length less its own, so it stays inside at both ends. For a
// range 0..10 and value 2.5 on a plain vertical bar, it stands at 0.75 of that travel. An empty
// range counts as fraction 0, which avoids a division by zero.
Rect TrackBar::thumbRect() const
{
    const float span = max_ - min_;
    const float a = alongBar(span > 0 ? (value_ - min_) / span : 0);
    if (orient_ == Orientation::Horizontal) {
        const float x = a * std::max(0.0f, width() - kThumb);
        return {x, 0, x + kThumb, height()};
    }
    const float y = a * std::max(0.0f, height() - kThumb);
    return {0, y, width(), y + kThumb};
}

// The inverse of thumbRect(): gives the value that puts the middle of the thumb under p. Points
// beyond the ends give the end values, so a drag may leave the bar.
float TrackBar::valueAt(Point p) const
{
    const bool horizontal = orient_ == Orientation::Horizontal;
    const float length = (horizontal ? width() : height()) - kThumb;
    if (length <= 0)
        return min_;   // no room to choose
    const float a = ((horizontal ? p.x : p.y) - kThumb / 2) / length;
    return min_ + alongBar(std::clamp(a, 0.0f, 1.0f)) * (max_ - min_);
}

void TrackBar::mouseDown(MouseButton b, ShiftState s, float x, float y)
{
    Object::mouseDown(b, s, x, y);
    if (b != MouseButton::Left)
        return;
    dragging_ = true;
    if (onThumbDown)
        onThumbDown(*this);
    // A press on the thumb leaves the value alone; a press beside it jumps there at once.
    // onThumbDown has run by then, so the owner knows of the drag before the first onChange.
    if (!rectContains(thumbRect(), {x, y}))
        setValue(valueAt({x, y}));
}

void TrackBar::mouseMove(ShiftState s, float x, float y)
{
    Object::mouseMove(s, x, y);
    if (dragging_)
        setValue(valueAt({x, y}));
}

void TrackBar::mouseUp(MouseButton b, ShiftState s, float x, float y)
{
    Object::mouseUp(b, s, x, y);
    // Only a left release that ends a drag reports onThumbUp, so it pairs with an earlier
    // onThumbDown.
    if (b != MouseButton::Left || !dragging_)
        return;
    dragging_ = false;
    if (onThumbUp)
        onThumbUp(*this);
}

void TrackBar::paint(gfx::Canvas& canvas)
{
    const float o = paintOpacity();
    canvas.setFillStyle(gfx::BrushStyle::Solid);
    canvas.setFillColor(kTrack);
    const Rect r = localRect();
    if (orient_ == Orientation::Horizontal)
        canvas.fillRect({r.left + kThumb / 2, r.bottom / 2 - 2, r.right - kThumb / 2, r.bottom / 2 + 2}, 2, 2,
                        gfx::CornersAll, o);
    else
        canvas.fillRect({r.right / 2 - 2, r.top + kThumb / 2, r.right / 2 + 2, r.bottom - kThumb / 2}, 2, 2,
                        gfx::CornersAll, o);
    canvas.setFillColor(kAccent);
    canvas.fillRect(thumbRect(), 3, 3, gfx::CornersAll, o);
}

// --- progress bar ----------------------------------------------------------------------------

ProgressBar::ProgressBar(Object* parent) : Object(parent) { setHitTest(false); }

void ProgressBar::setRange(float min, float max)
{
    min_ = min;
    max_ = std::max(min, max);
    value_ = std::clamp(value_, min_, max_);
    repaint();
}

void ProgressBar::setValue(float v)
{
    value_ = std::clamp(v, min_, max_);
    repaint();
}

void ProgressBar::setOrientation(Orientation o)
{
    orient_ = o;
    repaint();
}

void ProgressBar::paint(gfx::Canvas& canvas)
{
    const float o = paintOpacity();
    const Rect r = localRect();
    canvas.setFillStyle(gfx::BrushStyle::Solid);
    canvas.setFillColor(0xFFE6E6E6u);
    canvas.fillRect(r, o);
    const float span = max_ - min_;
    // An empty range shows an empty bar and avoids a division by zero.
    const float f = span > 0 ? (value_ - min_) / span : 0;
    canvas.setFillColor(kAccent);
    // A horizontal bar fills from the left, a vertical one from the bottom up: at height 100 and f
    // 0.3 the filled part starts at 70.
    if (orient_ == Orientation::Horizontal)
        canvas.fillRect({r.left, r.top, r.left + r.width() * f, r.bottom}, o);
    else
        canvas.fillRect({r.left, r.bottom - r.height() * f, r.right, r.bottom}, o);
    canvas.setStrokeStyle(gfx::BrushStyle::Solid);
    canvas.setStrokeColor(kFrame);
    canvas.setThickness(1);
    canvas.drawRect(inflateRect(r, -0.5f, -0.5f), o);
}

// --- check box -----------------------------------------------------------------------------------

void CheckBox::setChecked(bool c)
{
    if (c == checked_)
        return;
    checked_ = c;
    repaint();
    if (onChange)
        onChange(*this);
}

void CheckBox::setText(std::string t)
{
    text_ = std::move(t);
    repaint();
}

void CheckBox::click()
{
    // Toggled before Object::click(), so that what the click sets off reads the new state.
    setChecked(!checked_);
    Object::click();
}

void CheckBox::paint(gfx::Canvas& canvas)
{
    const float o = paintOpacity();
    const float s = std::min(14.0f, height());
    const Rect box{0.5f, (height() - s) / 2 + 0.5f, s - 0.5f, (height() + s) / 2 - 0.5f};
    canvas.setFillStyle(gfx::BrushStyle::Solid);
    canvas.setFillColor(gfx::kWhite);
    canvas.fillRect(box, o);
    canvas.setStrokeStyle(gfx::BrushStyle::Solid);
    canvas.setStrokeColor(kFrame);
    canvas.setThickness(1);
    canvas.drawRect(box, o);
    if (checked_) {
        canvas.setStrokeColor(kAccent);
        canvas.setThickness(2);
        // The two strokes of the tick share their lowest point. With s = 14 the box starts at 0.5,
        // so they meet at x = 0.5 + 5.6 = 6.1.
        canvas.drawLine({box.left + 3, rectCenter(box).y}, {box.left + s * 0.4f, box.bottom - 3}, o);
        canvas.drawLine({box.left + s * 0.4f, box.bottom - 3}, {box.right - 3, box.top + 3}, o);
    }
    if (!text_.empty()) {
        canvas.setFillColor(gfx::kBlack);
        canvas.fillText(Rect{s + 4, 0, width(), height()}, std::string_view(text_), false, gfx::TextAlign::Leading,
                        gfx::TextAlign::Center, o);
    }
}

// --- close button and size grip -------------------------------------------------------------

void CloseButton::paint(gfx::Canvas& canvas)
{
    const float o = paintOpacity();
    const Rect r = inflateRect(localRect(), -1, -1);
    canvas.setFillStyle(gfx::BrushStyle::Solid);
    canvas.setFillColor(isMouseOver() ? 0xFFE81123u : 0xFF5A5A5Au);
    canvas.fillEllipse(r, o);
    canvas.setStrokeStyle(gfx::BrushStyle::Solid);
    canvas.setStrokeColor(gfx::kWhite);
    // The cross grows with the button, 2 units thick at width 24, and stays at 1.5 for widths
    // below 18.
    canvas.setThickness(std::max(1.5f, width() / 12));
    canvas.setCap(gfx::LineCap::Round);
    const float k = r.width() * 0.3f, m = r.height() * 0.3f;
    canvas.drawLine({r.left + k, r.top + m}, {r.right - k, r.bottom - m}, o);
    canvas.drawLine({r.right - k, r.top + m}, {r.left + k, r.bottom - m}, o);
}

void SizeGrip::paint(gfx::Canvas& canvas)
{
    const float o = paintOpacity();
    // A picture, once set, replaces the drawn lines altogether.
    if (!bmp_.empty()) {
        drawPicture(canvas, bmp_, localRect(), WrapMode::Stretch, o, gfx::Sampling::Fast);
        return;
    }
    canvas.setStrokeStyle(gfx::BrushStyle::Solid);
    canvas.setStrokeColor(kFrame);
    canvas.setThickness(1);
    const float w = width(), h = height();
    for (int i = 1; i <= 3; ++i) {
        // Places the diagonals at a quarter, half and three quarters of the shorter side: 4, 8 and
        // 12 for a grip of 16 by 16.
        const float d = std::min(w, h) * i / 4;
        canvas.drawLine({w - d, h}, {w, h - d}, o);
    }
}

// --- splitter ----------------------------------------------------------------------------------

Splitter::Splitter(Object* parent) : Object(parent) { setCursor(cursor::SizeWE); }

// The object being resized is the nearest visible sibling before the splitter with the same
// alignment. It is looked up for each event and not stored, so no pointer is left over if that
// sibling is deleted during a drag.
Object* Splitter::target() const
{
    if (!parent() || align() == Align::None)
        return nullptr;
    const auto& sib = parent()->children();
    auto me = std::find(sib.begin(), sib.end(), this);
    for (auto it = me; it != sib.begin();) {
        --it;
        if ((*it)->align() == align() && (*it)->visible())
            return *it;
    }
    return nullptr;
}

void Splitter::mouseDown(MouseButton b, ShiftState s, float x, float y)
{
    Object::mouseDown(b, s, x, y);
    Object* t = target();
    if (b != MouseButton::Left || !t)
        return;
    dragging_ = true;
    // Kept in absolute coordinates because the splitter itself moves during the drag, which would
    // shift local ones under a still pointer.
    down_ = localToAbsolute({x, y});
    const bool horizontal = align() == Align::Left || align() == Align::Right;
    startSize_ = horizontal ? t->width() : t->height();
}

void Splitter::mouseMove(ShiftState s, float x, float y)
{
    Object::mouseMove(s, x, y);
    Object* t = target();
    if (!dragging_ || !t || !parent())
        return;
    const Point p = localToAbsolute({x, y});
    const bool horizontal = align() == Align::Left || align() == Align::Right;
    const float d = horizontal ? p.x - down_.x : p.y - down_.y;
    // An object aligned right or bottom grows when the pointer moves towards the start: from a
    // width of 200, a move of -30 on a right-aligned splitter gives 230.
    const float sign = (align() == Align::Left || align() == Align::Top) ? 1.0f : -1.0f;
    const float room = (horizontal ? parent()->width() : parent()->height()) - (horizontal ? width() : height());
    // The size is worked out from the one at the press, not from the last move, so clamping does
    // not build up an error. With a parent 400 wide, a splitter of 5 and a minimum of 50, the
    // upper limit is 395 - 50 = 345. The inner max keeps the limits in order in a small parent, as
    // std::clamp requires.
    const float size = std::clamp(startSize_ + sign * d, minSize_, std::max(minSize_, room - minSize_));
    if (horizontal)
        t->setWidth(size);
    else
        t->setHeight(size);
    // Lays out the parent again before onMoved, so the handler finds the new arrangement.
    parent()->realign();
    if (onMoved)
        onMoved(*this);
}

void Splitter::mouseUp(MouseButton b, ShiftState s, float x, float y)
{
    Object::mouseUp(b, s, x, y);
    if (b == MouseButton::Left)
        dragging_ = false;
}

void Splitter::paint(gfx::Canvas& canvas)
{
    canvas.setFillStyle(gfx::BrushStyle::Solid);
    canvas.setFillColor(0xFFD4D2D1u);
    canvas.fillRect(localRect(), paintOpacity());
}

// --- popup -------------------------------------------------------------------------------------

namespace {
// Not owned here. While it is null, popups still change their open state and call onClose, but
// nothing is shown.
PopupPresenter* g_presenter = nullptr;
} // namespace

void setPopupPresenter(PopupPresenter* p) { g_presenter = p; }
PopupPresenter* popupPresenter() { return g_presenter; }

Popup::Popup(Object* parent) : Object(parent), scene_(std::make_unique<Scene>())
{
    setVisible(false);   // drawn in its own window, never in its parent's
    setHitTest(false);
    // A click closes the popup only if the clicked object has an onClick handler, so clicks on
    // plain labels or the background leave it open.
    scene_->onPointerClick = [this](Object& o) {
        if (!staysOpen_ && closesOnItemClick_ && o.onClick)
            close();
    };
}

Popup::~Popup()
{
    // Also when closed from outside: its window may still be kept for it.
    if (g_presenter)
        g_presenter->hide(*this);
    open_ = false;
    scene_.reset();
}

Object& Popup::content()
{
    // Brings the scene to the popup's size first, so that content added now is laid out in the
    // right space.
    syncSize();
    return scene_->root();
}

void Popup::syncSize()
{
    if (scene_->width() != width() || scene_->height() != height())
        scene_->setSize(width(), height());
}

void Popup::setOpen(bool o)
{
    if (o == open_)
        return;
    // Changed before the presenter is called: if hide() reports back through closedFromOutside(),
    // that call finds the popup closed and returns, and onClose runs once.
    open_ = o;
    syncSize();
    if (g_presenter) {
        if (o)
            g_presenter->show(*this);
        else
            g_presenter->hide(*this);
    }
    if (!o && onClose)
        onClose(*this);
}

void Popup::resized()
{
    syncSize();
    reposition();
}

void Popup::reposition()
{
    if (open_ && g_presenter)
        g_presenter->place(*this);
}

// For a popup that was closed by something other than setOpen(). It updates the state and calls
// onClose, but does not ask the presenter to hide.
void Popup::closedFromOutside()
{
    if (!open_)
        return;
    open_ = false;
    if (onClose)
        onClose(*this);
}

// The top left corner the popup should take: its own position without a target, otherwise a place
// against the target's absolute rectangle. For BottomCenter, a target at 100 with width 80 and a
// popup 120 wide give 100 + (80 - 120) / 2 = 80.
Point Popup::placementPoint() const
{
    if (!target_)
        return position();
    const Rect t = target_->absoluteRect();
    const float w = width(), h = height();
    switch (placement_) {
    case Placement::Bottom:
        return {t.left, t.bottom};
    case Placement::BottomCenter:
        return {t.left + (t.width() - w) / 2, t.bottom};
    case Placement::Top:
        return {t.left, t.top - h};
    case Placement::TopCenter:
        return {t.left + (t.width() - w) / 2, t.top - h};
    }
    return {t.left, t.bottom};
}

// --- list popups -------------------------------------------------------------------------------

std::vector<TextButton*> setListEntries(Popup& p, const std::vector<std::string>& texts, float entryHeight)
{
    constexpr gfx::Color32 kPanel = gfx::kWhite, kHighlight = 0xFFCCE4F7u;
    Object& content = p.content();
    // Deletes the entries of an earlier call, so pointers returned by that call must no longer be
    // used.
    content.deleteChildren();
    p.popupScene().setFill(kPanel);
    p.popupScene().setFrame(kFrame);
    const Bounds m = content.margins();
    // Leaves at least one unit on each side so the entries do not cover the frame. Wider margins
    // are kept, and repeated calls do not add to them.
    content.setMargins({std::max(m.left, 1.0f), std::max(m.top, 1.0f), std::max(m.right, 1.0f), std::max(m.bottom, 1.0f)});
    std::vector<TextButton*> entries;
    for (const std::string& t : texts) {
        // Owned by the content object, not by the caller. An entry closes the popup on a click
        // only once the caller has given it an onClick handler.
        auto* e = new TextButton(&content);
        e->setText(t);
        e->setTextAlign(gfx::TextAlign::Leading);
        e->setFrame(false);
        // The same colour as the panel, so an entry stands out only under the pointer.
        e->setFill(kPanel);
        e->setHotFill(kHighlight);
        e->setCanFocus(false);
        e->setHeight(entryHeight);
        e->setAlign(Align::Top);
        entries.push_back(e);
    }
    return entries;
}

} // namespace plat::scene
