#pragma once
// 32-bit bitmaps (B, G, R, A bytes per pixel, straight alpha, rows without padding). A Bitmap's
// memory has the layout of a Qt ARGB32 image on little-endian machines, so it can be shown without
// a copy (see qimage_view.h).
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::gfx {

class Canvas;

// How a bitmap combines into another in block transfers (see transfer.h).
enum class DrawMode { Opaque, Blend };

class Bitmap {
public:
    Bitmap();
    Bitmap(int width, int height, Color32 fill = kTransparent);
    // Copies and moves carry pixels, draw mode and master alpha. The canvas and onChanged belong
    // to the object: they are never copied or moved, so a canvas handed out stays valid and keeps
    // drawing on its own bitmap for the object's whole life. A moved-from bitmap is empty.
    Bitmap(const Bitmap& o);
    Bitmap& operator=(const Bitmap& o);
    Bitmap(Bitmap&& o) noexcept;
    Bitmap& operator=(Bitmap&& o) noexcept;
    ~Bitmap();

    // New size with every pixel transparent; 0 x 0 (or any side <= 0) makes the bitmap empty.
    void setSize(int width, int height);
    int width() const { return w_; }
    int height() const { return h_; }
    bool empty() const { return w_ <= 0 || h_ <= 0; }
    IntRect bounds() const { return {0, 0, w_, h_}; }

    // Rows are width() pixels long; the stride in bytes is width() * 4.
    uint32_t* bits() { return px_.data(); }
    const uint32_t* bits() const { return px_.data(); }
    uint32_t* row(int y) { return px_.data() + size_t(y) * size_t(w_); }
    const uint32_t* row(int y) const { return px_.data() + size_t(y) * size_t(w_); }
    int strideBytes() const { return w_ * 4; }
    size_t byteCount() const { return px_.size() * 4; }

    // Outside the bitmap: pixel() gives 0 and setPixel() does nothing.
    Color32 pixel(int x, int y) const;
    void setPixel(int x, int y, Color32 c);

    // Every pixel to c, keeping the size.
    void clear(Color32 c = kTransparent);
    // The pixels of r (clipped to the bitmap) to c.
    void clearRect(const IntRect& r, Color32 c = kTransparent);
    // Same size and pixels as o (draw mode and master alpha stay).
    void assign(const Bitmap& o);
    void swap(Bitmap& o) noexcept;   // pixels and settings only

    // Pictures through the codec (codec.h). On failure the bitmap is left exactly as it was.
    bool loadFromBytes(const void* data, size_t size);
    bool loadFromFile(const std::string& path);
    // Encoded by the file extension of path; false when the extension is unknown or writing fails.
    bool saveToFile(const std::string& path) const;

    // Block-transfer settings when this bitmap is the source.
    DrawMode drawMode() const { return mode_; }
    void setDrawMode(DrawMode m) { mode_ = m; }
    uint8_t masterAlpha() const { return master_; }
    void setMasterAlpha(uint8_t a) { master_ = a; }

    // Called by changed(); drawing code calls changed() after touching pixels so viewers repaint.
    std::function<void()> onChanged;
    void changed() { if (onChanged) onChanged(); }

    // A canvas that draws on this bitmap. It stays the same object (and valid) for the bitmap's
    // whole life, also across setSize(), assign() and assignments.
    Canvas& canvas();

private:
    int w_ = 0;
    int h_ = 0;
    std::vector<uint32_t> px_;
    DrawMode mode_ = DrawMode::Opaque;
    uint8_t master_ = 255;
    std::unique_ptr<Canvas> canvas_;
};

} // namespace plat::gfx
