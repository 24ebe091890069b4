/*
 * Chooses one of three bitmaps from the object's pressed and hover flags at each paint, so no
 * state of its own has to be kept in step. The bitmaps' change callbacks ask for a repaint.
 */
#include "platform/scene/picture_button.h"

#include "platform/gfx/canvas.h"
#include "platform/scene/shapes.h"

namespace plat::scene {

PictureButton::PictureButton(Object* parent) : Object(parent)
{
    for (gfx::Bitmap* b : {&normal_, &down_, &hot_})
        b->onChanged = [this] { repaint(); };
}

PictureButton::~PictureButton() = default;

PictureButton::State PictureButton::shownState() const
{
    // A press with the pointer moved off the button shows Normal, since neither test holds until
    // the pointer returns.
    if (isPressed() && isMouseOver())
        return State::Down;
    if (isMouseOver() && !isPressed())
        return State::Hot;
    return State::Normal;
}

const gfx::Bitmap& PictureButton::shownBitmap() const
{
    switch (shownState()) {
    case State::Down:
        return down_.empty() ? normal_ : down_;
    case State::Hot:
        return hot_.empty() ? normal_ : hot_;
    case State::Normal:
        break;
    }
    return normal_;
}

void PictureButton::paint(gfx::Canvas& canvas)
{
    const gfx::Bitmap& b = shownBitmap();
    // At its own size, centred; shrunk to fit (keeping its shape) when larger than the button.
    const bool fits = b.width() <= width() && b.height() <= height();
    // A 40 x 20 picture on a 32 x 32 button is too wide, so it is fitted.
    drawPicture(canvas, b, localRect(), fits ? WrapMode::Center : WrapMode::Fit, paintOpacity(), gfx::Sampling::Fast);
}

} // namespace plat::scene
