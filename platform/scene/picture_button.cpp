#include "platform/scene/picture_button.h"

#include <algorithm>

#include "platform/gfx/canvas.h"

namespace plat::scene {

PictureButton::PictureButton(Object* parent) : Object(parent)
{
    for (gfx::Bitmap* b : {&normal_, &down_, &hot_})
        b->onChanged = [this] { repaint(); };
}

PictureButton::~PictureButton() = default;

PictureButton::State PictureButton::shownState() const
{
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
    if (b.empty() || width() <= 0 || height() <= 0)
        return;
    // At its own size, centred; shrunk to fit (keeping its shape) when larger than the button.
    const float k = std::min({1.0f, width() / b.width(), height() / b.height()});
    const float w = b.width() * k, h = b.height() * k;
    const float x = (width() - w) / 2, y = (height() - h) / 2;
    canvas.drawBitmap(b, {0, 0, float(b.width()), float(b.height())}, {x, y, x + w, y + h}, paintOpacity(),
                      gfx::Sampling::Fast);
}

} // namespace plat::scene
