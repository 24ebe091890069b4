/*
 * Stores a picture as one row-major vector and keeps w_, h_ and px_ in step, so that w_ * h_ is
 * the number of pixels held. Loading and saving are handed to the codec functions, and drawing to
 * a PainterCanvas made on first request. Nothing here calls changed(), so whoever alters the
 * pixels has to do it.
 */
#include "platform/gfx/bitmap.h"

#include "platform/gfx/codec.h"
#include "platform/gfx/painter_canvas.h"

#include <algorithm>
#include <cstring>

namespace plat::gfx {

Bitmap::Bitmap() = default;

Bitmap::Bitmap(int width, int height, Color32 fill) {
    setSize(width, height);
    if (fill != kTransparent) clear(fill);
}

Bitmap::Bitmap(const Bitmap& o) : w_(o.w_), h_(o.h_), px_(o.px_), mode_(o.mode_), master_(o.master_) {}

Bitmap& Bitmap::operator=(const Bitmap& o) {
    if (this != &o) {
        w_ = o.w_;
        h_ = o.h_;
        px_ = o.px_;
        mode_ = o.mode_;
        master_ = o.master_;
    }
    return *this;
}

// Moves take the pixels and settings; the canvas and the change hook belong to the object and
// stay where they are (a canvas handed out earlier keeps drawing on its own bitmap).
Bitmap::Bitmap(Bitmap&& o) noexcept { swap(o); }

Bitmap& Bitmap::operator=(Bitmap&& o) noexcept {
    if (this != &o) {
        // Goes through a temporary so that o ends up empty with default settings rather than
        // holding this bitmap's old pixels; those are freed with gone.
        Bitmap gone;
        gone.swap(o);
        swap(gone);
    }
    return *this;
}

Bitmap::~Bitmap() = default;

void Bitmap::swap(Bitmap& o) noexcept {
    std::swap(w_, o.w_);
    std::swap(h_, o.h_);
    px_.swap(o.px_);
    std::swap(mode_, o.mode_);
    std::swap(master_, o.master_);
}

void Bitmap::setSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        w_ = h_ = 0;
        px_.clear();
        // clear() alone would keep the memory reserved.
        px_.shrink_to_fit();
        return;
    }
    w_ = width;
    h_ = height;
    px_.assign(size_t(width) * size_t(height), kTransparent);
}

Color32 Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    return px_[size_t(y) * size_t(w_) + size_t(x)];
}

void Bitmap::setPixel(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    px_[size_t(y) * size_t(w_) + size_t(x)] = c;
}

void Bitmap::clear(Color32 c) {
    std::fill(px_.begin(), px_.end(), c);
}

void Bitmap::clearRect(const IntRect& r, Color32 c) {
    // row() does no range check, so the clipping has to come first.
    const IntRect k = r.intersected(bounds());
    for (int y = k.top; y < k.bottom; ++y) std::fill(row(y) + k.left, row(y) + k.right, c);
}

void Bitmap::assign(const Bitmap& o) {
    if (this == &o) return;
    w_ = o.w_;
    h_ = o.h_;
    px_ = o.px_;
}

bool Bitmap::loadFromBytes(const void* data, size_t size) {
    return decodePicture(data, size, *this);
}

bool Bitmap::loadFromFile(const std::string& path) {
    return readPicture(path, *this);
}

bool Bitmap::saveToFile(const std::string& path) const {
    return writePicture(*this, path);
}

Canvas& Bitmap::canvas() {
    // The canvas keeps referring to this very object, which is why swap() leaves it out.
    if (!canvas_) canvas_ = std::make_unique<PainterCanvas>(*this);
    return *canvas_;
}

} // namespace plat::gfx
