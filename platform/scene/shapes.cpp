/*
 * Holds the look of the simple drawable objects and paints it on the canvas. Setters store a value
 * and ask for a repaint; the drawing happens later in paint, which works in local coordinates and
 * passes paintOpacity() to the canvas. The outlined shapes share one pattern: put the style on the
 * canvas, take the inset rectangle, fill, then stroke on top. The paint methods here set canvas
 * state without saving it, so each sets what it depends on.
 */
#include "platform/scene/shapes.h"

#include <algorithm>

namespace plat::scene {

Layout::Layout(Object* parent) : Object(parent) { setHitTest(false); }

void ShapeStyle::apply(gfx::Canvas& c) const
{
    c.setFillColor(fill);
    c.setFillStyle(fillStyle);
    c.setStrokeColor(stroke);
    c.setStrokeStyle(strokeStyle);
    c.setThickness(thickness);
    c.setCap(cap);
    c.setJoin(join);
    c.setDash(dash);
}

void Shape::setStyle(const ShapeStyle& s)
{
    style_ = s;
    repaint();
}

void Shape::setFill(gfx::Color32 c) { style_.fill = c; repaint(); }
void Shape::setFillStyle(gfx::BrushStyle s) { style_.fillStyle = s; repaint(); }
void Shape::setStroke(gfx::Color32 c) { style_.stroke = c; repaint(); }
void Shape::setStrokeStyle(gfx::BrushStyle s) { style_.strokeStyle = s; repaint(); }
// A negative thickness would make shapeRect grow the rectangle instead of insetting it.
void Shape::setThickness(float t) { style_.thickness = std::max(0.0f, t); repaint(); }
void Shape::setDash(gfx::DashStyle d) { style_.dash = d; repaint(); }
void Shape::setCap(gfx::LineCap c) { style_.cap = c; repaint(); }
void Shape::setJoin(gfx::LineJoin j) { style_.join = j; repaint(); }

// A stroke is centred on its path, so a 10 thick one on a 100 x 50 object needs the rectangle (5,
// 5, 95, 45). Without a stroke the full rectangle is used.
Rect Shape::shapeRect() const
{
    const float h = style_.strokeStyle == gfx::BrushStyle::None ? 0 : style_.thickness / 2;
    return inflateRect(localRect(), -h, -h);
}

void Rectangle::setRadius(float rx, float ry)
{
    rx_ = rx;
    ry_ = ry;
    repaint();
}

void Rectangle::paint(gfx::Canvas& canvas)
{
    style_.apply(canvas);
    const Rect r = shapeRect();
    if (style_.fillStyle != gfx::BrushStyle::None)
        canvas.fillRect(r, rx_, ry_, corners_, paintOpacity());
    if (style_.strokeStyle != gfx::BrushStyle::None && style_.thickness > 0)
        canvas.drawRect(r, rx_, ry_, corners_, paintOpacity());
}

void Ellipse::paint(gfx::Canvas& canvas)
{
    style_.apply(canvas);
    const Rect r = shapeRect();
    if (style_.fillStyle != gfx::BrushStyle::None)
        canvas.fillEllipse(r, paintOpacity());
    if (style_.strokeStyle != gfx::BrushStyle::None && style_.thickness > 0)
        canvas.drawEllipse(r, paintOpacity());
}

void PathObject::setData(const PathData& d)
{
    data_ = d;
    repaint();
}

bool PathObject::setDataText(std::string_view text)
{
    const bool ok = data_.setText(text);
    // Needed on failure too, as the old path is gone by then.
    repaint();
    return ok;
}

void PathObject::paint(gfx::Canvas& canvas)
{
    if (data_.empty())
        return;
    style_.apply(canvas);
    const Rect r = shapeRect();
    if (style_.fillStyle != gfx::BrushStyle::None)
        canvas.fillPath(data_.points(), r, paintOpacity());
    if (style_.strokeStyle != gfx::BrushStyle::None && style_.thickness > 0)
        canvas.drawPath(data_.points(), r, paintOpacity());
}

// Labels leave the pointer to what lies under them, such as the button they caption.
Text::Text(Object* parent) : Object(parent) { setHitTest(false); }

void Text::setText(std::string t)
{
    if (t == text_)
        return;   // labels set on every recorded frame change once a second
    text_ = std::move(t);
    repaint();
}

void Text::setFont(const gfx::Font& f)
{
    font_ = f;
    repaint();
}

void Text::setColor(gfx::Color32 c)
{
    color_ = c;
    repaint();
}

void Text::setAlignment(gfx::TextAlign h, gfx::TextAlign v)
{
    h_ = h;
    v_ = v;
    repaint();
}

void Text::setWordWrap(bool w)
{
    wrap_ = w;
    repaint();
}

void Text::paint(gfx::Canvas& canvas)
{
    if (text_.empty())
        return;
    canvas.setFont(font_);
    canvas.setFillStyle(gfx::BrushStyle::Solid);
    canvas.setFillColor(color_);
    canvas.fillText(localRect(), std::string_view(text_), wrap_, h_, v_, paintOpacity());
}

Image::Image(Object* parent) : Object(parent) {}

void Image::setWrapMode(WrapMode m)
{
    wrap_ = m;
    repaint();
}

void Image::setDisableInterpolation(bool d)
{
    fast_ = d;
    repaint();
}

void Image::setPicture(const gfx::Bitmap& b)
{
    bmp_.assign(b);
    // One local unit per bitmap pixel; a size set earlier is lost, so resize after this call.
    setSize(float(b.width()), float(b.height()));
    repaint();
}

void drawPicture(gfx::Canvas& canvas, const gfx::Bitmap& pic, const Rect& r, WrapMode mode, float opacity,
                 gfx::Sampling sampling)
{
    // Also keeps the divisions by bw and bh below from dividing by zero.
    if (pic.empty() || rectEmpty(r))
        return;
    const float bw = float(pic.width()), bh = float(pic.height());
    const Rect src{0, 0, bw, bh};
    Rect dst;
    switch (mode) {
    // Nothing is clipped to r here, so a larger picture runs past its right and bottom edges.
    case WrapMode::Original:
        dst = {r.left, r.top, r.left + bw, r.top + bh};
        break;
    case WrapMode::Stretch:
        dst = r;
        break;
    case WrapMode::Center:
    case WrapMode::Fit: {
        // Fit takes the smaller of the two scales: a 200 x 100 picture in a 100 x 100 rectangle
        // gets k = 0.5 and lands at (0, 25, 100, 75). Center keeps k = 1, so the same picture
        // starts at x = -50 and sticks out on both sides.
        const float k = mode == WrapMode::Center ? 1.0f : std::min(r.width() / bw, r.height() / bh);
        const float w = bw * k, h = bh * k;
        const float x = r.left + (r.width() - w) / 2, y = r.top + (r.height() - h) / 2;
        dst = {x, y, x + w, y + h};
        break;
    }
    }
    canvas.drawBitmap(pic, src, dst, opacity, sampling);
}

void Image::paint(gfx::Canvas& canvas)
{
    drawPicture(canvas, bmp_, localRect(), wrap_, paintOpacity(), fast_ ? gfx::Sampling::Fast : gfx::Sampling::Smooth);
}

void PaintBox::paint(gfx::Canvas& canvas)
{
    // The handler gets the canvas with whatever pen, brush and font were set last, so it must set
    // its own.
    if (onPaint)
        onPaint(*this, canvas);
}

} // namespace plat::scene
