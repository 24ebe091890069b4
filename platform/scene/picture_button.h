#pragma once
// A button drawn from three pictures: normal, pressed (while the pointer holds it down over the
// button) and hot (while the pointer is over it). A missing pressed or hot picture falls back to
// the normal one. Windows load the pictures by name and keep the name in the tag string.
#include "platform/gfx/bitmap.h"
#include "platform/scene/object.h"

namespace plat::scene {

class PictureButton : public Object {
public:
    enum class State { Normal, Down, Hot };

    explicit PictureButton(Object* parent = nullptr);
    ~PictureButton() override;
    bool showsPointerState() const override { return true; }

    gfx::Bitmap& bitmap() { return normal_; }
    gfx::Bitmap& bitmapDown() { return down_; }
    gfx::Bitmap& bitmapHot() { return hot_; }
    const gfx::Bitmap& bitmap() const { return normal_; }
    const gfx::Bitmap& bitmapDown() const { return down_; }
    const gfx::Bitmap& bitmapHot() const { return hot_; }

    // The state whose picture is shown now.
    State shownState() const;
    // The picture painted now (after the fall-backs).
    const gfx::Bitmap& shownBitmap() const;
    // Repaint after the pictures were changed from outside (assigning to bitmap() does not
    // repaint by itself).
    void picturesChanged() { repaint(); }

    void paint(gfx::Canvas& canvas) override;

private:
    gfx::Bitmap normal_, down_, hot_;
};

} // namespace plat::scene
