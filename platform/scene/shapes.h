#pragma once
// The plain drawable kinds: layout (an invisible container), rectangle, text, image, path and the
// paint box that leaves its drawing to a handler.
#include <functional>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/scene/object.h"
#include "platform/scene/path_data.h"

namespace plat::scene {

// A container that draws nothing and does not take the pointer itself (its children do).
class Layout : public Object {
public:
    explicit Layout(Object* parent = nullptr);
};

// Fill and stroke settings shared by the shapes.
struct ShapeStyle {
    gfx::Color32 fill = gfx::kWhite;
    gfx::BrushStyle fillStyle = gfx::BrushStyle::Solid;
    gfx::Color32 stroke = gfx::kBlack;
    gfx::BrushStyle strokeStyle = gfx::BrushStyle::Solid;
    float thickness = 1;
    gfx::LineCap cap = gfx::LineCap::Flat;
    gfx::LineJoin join = gfx::LineJoin::Miter;
    gfx::DashStyle dash = gfx::DashStyle::Solid;
    // Puts the settings on the canvas.
    void apply(gfx::Canvas& c) const;
};

class Shape : public Object {
public:
    explicit Shape(Object* parent = nullptr) : Object(parent) {}
    const ShapeStyle& style() const { return style_; }
    void setStyle(const ShapeStyle& s);
    void setFill(gfx::Color32 c);
    void setFillStyle(gfx::BrushStyle s);
    void setStroke(gfx::Color32 c);
    void setStrokeStyle(gfx::BrushStyle s);
    void setThickness(float t);
    void setDash(gfx::DashStyle d);
    void setCap(gfx::LineCap c);
    void setJoin(gfx::LineJoin j);

protected:
    // The local rectangle inset by half the stroke, so that the stroke stays inside.
    Rect shapeRect() const;
    ShapeStyle style_;
};

class Rectangle : public Shape {
public:
    explicit Rectangle(Object* parent = nullptr) : Shape(parent) {}
    void setRadius(float rx, float ry);
    void paint(gfx::Canvas& canvas) override;

private:
    float rx_ = 0, ry_ = 0;
    unsigned corners_ = gfx::CornersAll;
};

class Ellipse : public Shape {
public:
    explicit Ellipse(Object* parent = nullptr) : Shape(parent) {}
    void paint(gfx::Canvas& canvas) override;
};

// Path data shown stretched into the object's rectangle (less half the stroke).
class PathObject : public Shape {
public:
    explicit PathObject(Object* parent = nullptr) : Shape(parent) {}
    const PathData& data() const { return data_; }
    void setData(const PathData& d);
    // Parses the text form; false (and empty data) on a malformed text.
    bool setDataText(std::string_view text);
    void paint(gfx::Canvas& canvas) override;

private:
    PathData data_;
};

class Text : public Object {
public:
    explicit Text(Object* parent = nullptr);
    const std::string& text() const { return text_; }   // UTF-8
    void setText(std::string t);
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& f);
    gfx::Color32 color() const { return color_; }
    void setColor(gfx::Color32 c);
    void setAlignment(gfx::TextAlign h, gfx::TextAlign v);
    void setWordWrap(bool w);
    void paint(gfx::Canvas& canvas) override;

private:
    std::string text_;
    gfx::Font font_;
    gfx::Color32 color_ = gfx::kBlack;
    gfx::TextAlign h_ = gfx::TextAlign::Center, v_ = gfx::TextAlign::Center;
    bool wrap_ = false;
};

// How an image fills its rectangle.
enum class WrapMode {
    Original,   // at its own size at the top-left
    Fit,        // as large as fits, keeping its shape, centred
    Stretch,    // stretched to the whole rectangle
    Center,     // at its own size, centred
};

class Image : public Object {
public:
    explicit Image(Object* parent = nullptr);
    gfx::Bitmap& bitmap() { return bmp_; }
    const gfx::Bitmap& bitmap() const { return bmp_; }
    // Call after changing the bitmap's pixels from outside.
    void bitmapChanged() { repaint(); }
    void setWrapMode(WrapMode m);
    // True: nearest-pixel scaling; false: smooth.
    void setDisableInterpolation(bool d);
    // Copies b and sizes the object to it.
    void setPicture(const gfx::Bitmap& b);
    void paint(gfx::Canvas& canvas) override;

private:
    gfx::Bitmap bmp_;
    WrapMode wrap_ = WrapMode::Fit;
    bool fast_ = false;
};

// Leaves its drawing to onPaint (local coordinates, opacity already known by the canvas caller).
class PaintBox : public Object {
public:
    explicit PaintBox(Object* parent = nullptr) : Object(parent) {}
    std::function<void(PaintBox&, gfx::Canvas&)> onPaint;
    void paint(gfx::Canvas& canvas) override;
    // The absolute opacity in the paint under way.
};

// Draws pic into r of an object's local area following mode.
void drawPicture(gfx::Canvas& canvas, const gfx::Bitmap& pic, const Rect& r, WrapMode mode, float opacity,
                 gfx::Sampling sampling);

} // namespace plat::scene
