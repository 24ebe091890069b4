/*
 * Implements the radio button and the text button: setters store a value and ask for a repaint,
 * and paint() draws from what is stored. A radio button finds the rest of its group by walking the
 * object tree when it is ticked, so no list of members has to be kept up to date. The text button
 * holds no pressed state; its look follows the pointer and the enabled state.
 */
#include "platform/scene/choice_controls.h"

#include <algorithm>

#include "platform/gfx/recording_canvas.h"

namespace plat::scene {

namespace {
const gfx::Color32 kAccent = 0xFF1072C5u;
const gfx::Color32 kFrame = 0xFF808080u;

Object* topmost(Object* o)
{
    while (o->parent())
        o = o->parent();
    return o;
}

// Mixes c halfway towards white.
gfx::Color32 lighter(gfx::Color32 c)
{
    // Averages one channel with 255, rounding down: 0x80 becomes (128 + 255) / 2 = 191, or 0xBF.
    // Alpha is carried over unchanged, and white stays white.
    const auto mix = [&](int shift) { return ((((c >> shift) & 0xFFu) + 0xFFu) / 2) << shift; };
    return (c & 0xFF000000u) | mix(16) | mix(8) | mix(0);
}
} // namespace

// --- radio button ------------------------------------------------------------------------------

bool RadioButton::sameGroup(const RadioButton& other) const
{
    if (&other == this || other.group_ != group_)
        return false;
    // A named group reaches across parents, while buttons without a name are grouped only with
    // siblings.
    return group_.empty() ? other.parent() == parent() : true;
}

void RadioButton::setChecked(bool c)
{
    if (c == checked_)
        return;
    // Set before the others are unticked, so their onChange handlers already see this button
    // ticked. The handlers of the others run before this button's own.
    checked_ = c;
    repaint();
    if (c) {
        // The others are collected first and unticked after the walk, so that an onChange handler
        // that alters the tree does not do so in the middle of forEach().
        std::vector<RadioButton*> others;
        topmost(this)->forEach([&](Object& o) {
            if (auto* r = dynamic_cast<RadioButton*>(&o); r && sameGroup(*r) && r->checked_)
                others.push_back(r);
        });
        for (RadioButton* r : others)
            r->setChecked(false);
    }
    if (onChange)
        onChange(*this);
}

void RadioButton::setText(std::string t)
{
    text_ = std::move(t);
    repaint();
}

void RadioButton::click()
{
    // Ticked first, so that whatever Object::click() sets off sees the new state.
    setChecked(true);
    Object::click();
}

void RadioButton::paint(gfx::Canvas& canvas)
{
    const float o = paintOpacity();
    const float s = std::min(14.0f, height());
    // The half-unit inset keeps the one-unit outline inside the bounds. At height 20, s is 14 and
    // the mark runs from 3.5 to 16.5 vertically.
    const Rect mark{0.5f, (height() - s) / 2 + 0.5f, s - 0.5f, (height() + s) / 2 - 0.5f};
    canvas.setFillStyle(gfx::BrushStyle::Solid);
    canvas.setFillColor(gfx::kWhite);
    canvas.fillEllipse(mark, o);
    canvas.setStrokeStyle(gfx::BrushStyle::Solid);
    canvas.setStrokeColor(kFrame);
    canvas.setThickness(1);
    canvas.drawEllipse(mark, o);
    if (checked_) {
        canvas.setFillColor(kAccent);
        canvas.fillEllipse(inflateRect(mark, -3.5f, -3.5f), o);
    }
    if (!text_.empty()) {
        canvas.setFillColor(gfx::kBlack);
        canvas.fillText(Rect{s + 4, 0, width(), height()}, std::string_view(text_), false, gfx::TextAlign::Leading,
                        gfx::TextAlign::Center, o);
    }
}

// --- text button -------------------------------------------------------------------------------

TextButton::TextButton(Object* parent) : Object(parent)
{
    setHitTest(true);
}

void TextButton::setText(std::string t)
{
    text_ = std::move(t);
    repaint();
}

void TextButton::setFont(const gfx::Font& f)
{
    font_ = f;
    repaint();
}

void TextButton::setFill(gfx::Color32 c)
{
    fill_ = c;
    repaint();
}

void TextButton::setHotFill(gfx::Color32 c)
{
    hotFill_ = c;
    repaint();
}

void TextButton::setFrame(bool f)
{
    frame_ = f;
    repaint();
}

void TextButton::setTextAlign(gfx::TextAlign a)
{
    align_ = a;
    repaint();
}

float TextButton::textWidth() const
{
    // The canvas has no area and serves only to measure, so the width is available before the
    // button is ever painted.
    gfx::RecordingCanvas measure(0, 0, false);
    measure.setFont(font_);
    return measure.textWidth(std::string_view(text_));
}

void TextButton::paint(gfx::Canvas& canvas)
{
    const float o = paintOpacity() * (isEnabledInTree() ? 1.0f : 0.5f);
    const Rect r = inflateRect(localRect(), -0.5f, -0.5f);
    canvas.setFillStyle(gfx::BrushStyle::Solid);
    // A hot fill of 0 counts as not set, so fully transparent black cannot be chosen as one.
    canvas.setFillColor(isMouseOver() && isEnabledInTree() ? (hotFill_ ? hotFill_ : lighter(fill_)) : fill_);
    canvas.fillRect(r, o);
    if (frame_) {
        canvas.setStrokeStyle(gfx::BrushStyle::Solid);
        canvas.setStrokeColor(kFrame);
        canvas.setThickness(1);
        canvas.drawRect(r, o);
    }
    if (!text_.empty()) {
        canvas.setFont(font_);
        canvas.setFillColor(color_);
        canvas.fillText(Rect{4, 0, width() - 4, height()}, std::string_view(text_), false, align_,
                        gfx::TextAlign::Center, o);
    }
}

} // namespace plat::scene
