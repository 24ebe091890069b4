#pragma once
// The drawing surface used by every window and by the drawing board. Its state (stroke, fill,
// font, matrix, clip) lives here, saved and restored as a stack; the drawing calls are made by an
// implementation: PainterCanvas draws on a Bitmap, RecordingCanvas logs each call with the state
// it was made in, so that drawing code can be checked exactly in tests.
// Text measures, text outlines and the painter canvas need the Qt GUI application object.
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace plat::gfx {

class Bitmap;

enum class LineCap { Flat, Square, Round };
enum class LineJoin { Miter, Bevel, Round };
enum class DashStyle { Solid, Dash, Dot, DashDot, DashDotDot };
enum class BrushStyle { None, Solid };
enum class Sampling { Fast, Smooth };   // nearest pixel or smooth scaling of bitmaps
enum class TextAlign { Leading, Center, Trailing };

// Which corners of a rectangle are rounded.
enum Corner : unsigned {
    CornerTopLeft = 1,
    CornerTopRight = 2,
    CornerBottomLeft = 4,
    CornerBottomRight = 8,
    CornersAll = 15,
};

struct Font {
    std::string family = "NanumGothic";
    float size = 12;          // pixels
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    friend bool operator==(const Font&, const Font&) = default;
};

// A clip rectangle given in the coordinates of the matrix that was current when it was set.
struct ClipRect {
    RectF rect;
    Matrix matrix;
    friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

struct CanvasState {
    Color32 strokeColor = kBlack;
    BrushStyle strokeStyle = BrushStyle::Solid;
    float thickness = 1;
    LineCap cap = LineCap::Flat;
    LineJoin join = LineJoin::Miter;
    DashStyle dash = DashStyle::Solid;
    Color32 fillColor = kWhite;
    BrushStyle fillStyle = BrushStyle::Solid;
    Font font;
    Matrix matrix;                 // local -> device
    std::vector<ClipRect> clips;   // all of them intersect; empty: no clip
    friend bool operator==(const CanvasState&, const CanvasState&) = default;
};

class Canvas {
public:
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Size of the drawing target in device pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;

    // --- state -----------------------------------------------------------------------------
    const CanvasState& state() const { return st_; }
    void saveState();
    void restoreState();        // does nothing when nothing is saved
    int savedStates() const { return int(stack_.size()); }
    void resetState();          // defaults, empty stack

    void setStrokeColor(Color32 c);
    void setStrokeStyle(BrushStyle s);
    void setThickness(float t);
    float thickness() const { return st_.thickness; }
    void setCap(LineCap c);
    void setJoin(LineJoin j);
    void setDash(DashStyle d);
    void setFillColor(Color32 c);
    void setFillStyle(BrushStyle s);
    void setFont(const Font& f);
    const Font& font() const { return st_.font; }

    // The new operation applies to coordinates before the current matrix (as nested transforms).
    void setMatrix(const Matrix& m);
    const Matrix& matrix() const { return st_.matrix; }
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double degrees);

    void intersectClip(const RectF& r);   // in current local coordinates
    void resetClip();

    // --- drawing: opacity 0..1 multiplies the colour's alpha ---------------------------------
    // Every pixel of the target (clip and matrix ignored) to c.
    virtual void clear(Color32 c) = 0;
    virtual void drawLine(PointF a, PointF b, float opacity = 1) = 0;
    // The path is mapped from its own bounds onto bounds (a side of zero size is only moved).
    virtual void drawPath(const Path& path, const RectF& bounds, float opacity = 1) = 0;
    virtual void fillPath(const Path& path, const RectF& bounds, float opacity = 1) = 0;
    virtual void drawPolygon(const Polygon& points, float opacity = 1) = 0;   // closed outline
    virtual void fillPolygon(const Polygon& points, float opacity = 1) = 0;
    // r may be un-normalised; rx, ry are corner radii for the corners in corners.
    virtual void drawRect(const RectF& r, float rx, float ry, unsigned corners, float opacity = 1) = 0;
    virtual void fillRect(const RectF& r, float rx, float ry, unsigned corners, float opacity = 1) = 0;
    void drawRect(const RectF& r, float opacity = 1) { drawRect(r, 0, 0, CornersAll, opacity); }
    void fillRect(const RectF& r, float opacity = 1) { fillRect(r, 0, 0, CornersAll, opacity); }
    virtual void drawEllipse(const RectF& r, float opacity = 1) = 0;
    virtual void fillEllipse(const RectF& r, float opacity = 1) = 0;
    // src in the bitmap's pixels, dst in local coordinates.
    virtual void drawBitmap(const Bitmap& bmp, const RectF& src, const RectF& dst, float opacity = 1,
                            Sampling sampling = Sampling::Fast) = 0;
    // Text in the fill colour, laid out in r.
    virtual void fillText(const RectF& r, std::u16string_view text, bool wordWrap = false,
                          TextAlign h = TextAlign::Leading, TextAlign v = TextAlign::Center,
                          float opacity = 1) = 0;
    void fillText(const RectF& r, std::string_view utf8, bool wordWrap = false,
                  TextAlign h = TextAlign::Leading, TextAlign v = TextAlign::Center, float opacity = 1);

    // Text measures in the current font (local units).
    virtual float textWidth(std::u16string_view text) const;
    virtual float textHeight(std::u16string_view text) const;
    float textWidth(std::string_view utf8) const;
    float textHeight(std::string_view utf8) const;

protected:
    Canvas();
    // Implementations that log state changes (the recording canvas) turn this on.
    void setStateLogging(bool on) { logState_ = on; }
    virtual void stateChanged(std::string_view call) {}

private:
    void note(std::string_view call) { if (logState_) stateChanged(call); }
    CanvasState st_;
    std::vector<CanvasState> stack_;
    bool logState_ = false;
};

// Outline of text laid out in r with font, as a path (empty for empty text).
Path textToPath(const Font& font, const RectF& r, std::u16string_view text, bool wordWrap,
                TextAlign h, TextAlign v);

// UTF-8 <-> UTF-16 (invalid sequences become U+FFFD).
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

} // namespace plat::gfx
