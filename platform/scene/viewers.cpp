/*
 * Draws one scaled picture or a scrolled column of thumbnails, and turns wheel and mouse input
 * into zoom, scroll and selection. In the list, item i starts at i * itemHeight_ - scroll_ in
 * local units; hit testing and painting both rely on that layout, so a change to one must be made
 * in the other. Both wheel handlers let Object see the event first and act only if it is still
 * unhandled.
 */
#include "platform/scene/viewers.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/canvas.h"
#include "platform/gfx/codec.h"
#include "platform/scene/shapes.h"

namespace plat::scene {

// --- image viewer ------------------------------------------------------------------------------

ImageViewer::ImageViewer(Object* parent) : Object(parent) {}

void ImageViewer::setBitmapScale(float s)
{
    // NaN would pass through the clamp unchanged and spoil the picture's rectangle, so a value
    // that is not finite leaves the old scale.
    if (!std::isfinite(s))
        return;
    scale_ = std::clamp(s, 0.01f, 100.0f);
    repaint();
}

void ImageViewer::setBackground(gfx::Color32 c)
{
    background_ = c;
    repaint();
}

Rect ImageViewer::pictureRect() const
{
    const float w = float(bmp_.width()) * scale_, h = float(bmp_.height()) * scale_;
    // Negative when the picture is larger than the box: 200 units wide in a box of 100 gives x =
    // -50, so both sides overhang equally.
    const float x = (width() - w) / 2, y = (height() - h) / 2;
    return {x, y, x + w, y + h};
}

void ImageViewer::mouseWheel(ShiftState s, int delta, bool& handled)
{
    Object::mouseWheel(s, delta, handled);
    if (handled || delta == 0)
        return;
    // Only the sign of delta counts. The two factors are reciprocal, so a step up and a step down
    // cancel out, except at the scale's limits.
    setBitmapScale(scale_ * (delta > 0 ? 1.1f : 1 / 1.1f));
    handled = true;
}

void ImageViewer::paint(gfx::Canvas& canvas)
{
    const float o = paintOpacity();
    if (gfx::alphaOf(background_)) {
        canvas.setFillStyle(gfx::BrushStyle::Solid);
        canvas.setFillColor(background_);
        canvas.fillRect(localRect(), o);
    }
    if (bmp_.empty())
        return;
    canvas.saveState();
    // A zoomed picture can reach beyond the box.
    canvas.intersectClip(localRect());
    drawPicture(canvas, bmp_, pictureRect(), WrapMode::Stretch, o, gfx::Sampling::Smooth);
    canvas.restoreState();
}

// --- image list box ----------------------------------------------------------------------------

ImageListBox::ImageListBox(Object* parent) : Object(parent) { setClipChildren(true); }

void ImageListBox::setItemHeight(float h)
{
    // At least 1, because itemAt and paint divide by the height.
    itemHeight_ = std::max(1.0f, h);
    clampScroll();
    repaint();
}

void ImageListBox::addFile(const std::string& path)
{
    Item it;
    it.tagString = path;
    // The 8 leaves the 4-unit margin that paint keeps on each side. The thumbnail is read for the
    // present size; a later setItemHeight does not read it again.
    const int w = std::max(1, int(width()) - 8), h = std::max(1, int(itemHeight_) - 8);
    if (!gfx::readThumbnail(path, w, h, it.picture))
        it.picture.setSize(0, 0);
    addItem(std::move(it));
}

void ImageListBox::addItem(Item item)
{
    items_.push_back(std::move(item));
    repaint();
}

void ImageListBox::setSelectedIndex(int i)
{
    if (i < -1 || i >= int(items_.size()))
        i = -1;
    selected_ = i;
    if (i >= 0) {   // brought into view
        // Scrolls no further than needed. With items of 100 in a box of 250, index 4 ends at 500,
        // so an offset of 0 becomes 250.
        const float top = float(i) * itemHeight_;
        if (top < scroll_)
            scroll_ = top;
        else if (top + itemHeight_ > scroll_ + height())
            scroll_ = top + itemHeight_ - height();
        clampScroll();
    }
    repaint();
}

void ImageListBox::clampScroll()
{
    // Zero when the items fit in the box, which pins the list to its top.
    const float most = std::max(0.0f, float(items_.size()) * itemHeight_ - height());
    scroll_ = std::clamp(scroll_, 0.0f, most);
}

int ImageListBox::itemAt(Point p) const
{
    if (p.x < 0 || p.x > width() || p.y < 0 || p.y > height())
        return -1;
    // With items of 100 and an offset of 50, y = 60 gives 110 / 100, item 1.
    const int i = int(std::floor((p.y + scroll_) / itemHeight_));
    return i >= 0 && i < int(items_.size()) ? i : -1;
}

void ImageListBox::mouseDown(MouseButton b, ShiftState s, float x, float y)
{
    if (b == MouseButton::Left) {
        const int i = itemAt({x, y});
        if (i >= 0)
            setSelectedIndex(i);
    }
    Object::mouseDown(b, s, x, y);
}

void ImageListBox::mouseWheel(ShiftState s, int delta, bool& handled)
{
    Object::mouseWheel(s, delta, handled);
    if (handled || delta == 0)
        return;
    // A delta of 120 moves half an item, and a positive one moves towards the top.
    scroll_ -= float(delta) / 120 * itemHeight_ / 2;
    clampScroll();
    repaint();
    handled = true;
}

void ImageListBox::paint(gfx::Canvas& canvas)
{
    const float o = paintOpacity();
    canvas.saveState();
    canvas.intersectClip(localRect());
    canvas.setFillStyle(gfx::BrushStyle::Solid);
    // Starts at the item cut by the top edge and stops below the bottom edge, so hidden items cost
    // nothing.
    const int first = std::max(0, int(std::floor(scroll_ / itemHeight_)));
    for (int i = first; i < int(items_.size()); ++i) {
        const float top = float(i) * itemHeight_ - scroll_;
        if (top > height())
            break;
        const Rect r{0, top, width(), top + itemHeight_};
        if (i == selected_) {
            canvas.setFillColor(0xFF99C9EFu);
            canvas.fillRect(r, o);
        }
        drawPicture(canvas, items_[size_t(i)].picture, inflateRect(r, -4, -4), WrapMode::Fit, o, gfx::Sampling::Smooth);
    }
    canvas.restoreState();
}

} // namespace plat::scene
