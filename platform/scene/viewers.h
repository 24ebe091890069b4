#pragma once
// Picture views: the image viewer (one picture at a chosen scale, centred, the wheel zooming) and
// the image list box (a column of picture thumbnails, one item per file, selectable, scrolled by
// the wheel).
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/scene/object.h"

namespace plat::scene {

class ImageViewer : public Object {
public:
    explicit ImageViewer(Object* parent = nullptr);
    gfx::Bitmap& bitmap() { return bmp_; }
    // Call after changing the bitmap from outside.
    void bitmapChanged() { repaint(); }
    // 1: one picture pixel per unit. Kept within 0.01 .. 100.
    float bitmapScale() const { return scale_; }
    void setBitmapScale(float s);
    gfx::Color32 background() const { return background_; }
    void setBackground(gfx::Color32 c);
    // Where the picture lies (local).
    Rect pictureRect() const;

    void mouseWheel(ShiftState s, int delta, bool& handled) override;
    void paint(gfx::Canvas& canvas) override;

private:
    gfx::Bitmap bmp_;
    float scale_ = 1;
    gfx::Color32 background_ = gfx::kTransparent;
};

class ImageListBox : public Object {
public:
    struct Item {
        gfx::Bitmap picture;
        std::string tagString;
    };

    explicit ImageListBox(Object* parent = nullptr);
    void setItemHeight(float h);
    // Adds an item for the picture file, its thumbnail fitted to the item; a file that cannot be
    // read gives an item without a picture. The file name goes to the item's tag string.
    void addFile(const std::string& path);
    void addItem(Item item);
    size_t count() const { return items_.size(); }
    const Item& item(size_t i) const { return items_[i]; }
    // -1: none.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int i);
    const Item* selected() const { return selected_ >= 0 ? &items_[size_t(selected_)] : nullptr; }
    float scrollOffset() const { return scroll_; }
    // The item under the local point, or -1.
    int itemAt(Point p) const;

    void mouseDown(MouseButton b, ShiftState s, float x, float y) override;
    void mouseWheel(ShiftState s, int delta, bool& handled) override;
    void paint(gfx::Canvas& canvas) override;

private:
    void clampScroll();
    std::vector<Item> items_;
    float itemHeight_ = 100;
    int selected_ = -1;
    float scroll_ = 0;
};

} // namespace plat::scene
