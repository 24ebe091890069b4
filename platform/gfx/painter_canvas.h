/*
 * Implements the Canvas drawing calls on a bitmap that it does not own. Nothing is queued: each
 * draw reads the current canvas state and writes into the pixels before it returns, so state must
 * be set before the call it is meant for.
 */
#pragma once
// Canvas that draws on a Bitmap (antialiased, straight alpha kept in the bitmap).
#include "platform/gfx/canvas.h"

namespace plat::gfx {

class PainterCanvas : public Canvas {
public:
    explicit PainterCanvas(Bitmap& target);
    ~PainterCanvas() override;

    Bitmap& target() { return *bmp_; }

    // Read from the bitmap on each call, so a resize between draws shows at once.
    int width() const override;
    int height() const override;

    void clear(Color32 c) override;
    void drawLine(PointF a, PointF b, float opacity = 1) override;
    void drawPath(const Path& path, const RectF& bounds, float opacity = 1) override;
    void fillPath(const Path& path, const RectF& bounds, float opacity = 1) override;
    void drawPolygon(const Polygon& points, float opacity = 1) override;
    void fillPolygon(const Polygon& points, float opacity = 1) override;
    void drawRect(const RectF& r, float rx, float ry, unsigned corners, float opacity = 1) override;
    void fillRect(const RectF& r, float rx, float ry, unsigned corners, float opacity = 1) override;
    using Canvas::drawRect;
    using Canvas::fillRect;
    void drawEllipse(const RectF& r, float opacity = 1) override;
    void fillEllipse(const RectF& r, float opacity = 1) override;
    void drawBitmap(const Bitmap& bmp, const RectF& src, const RectF& dst, float opacity = 1,
                    Sampling sampling = Sampling::Fast) override;
    void fillText(const RectF& r, std::u16string_view text, bool wordWrap = false,
                  TextAlign h = TextAlign::Leading, TextAlign v = TextAlign::Center,
                  float opacity = 1) override;
    using Canvas::fillText;

private:
    // Holds the address of the constructor's argument, so that bitmap must outlive the canvas and
    // stay in place.
    Bitmap* bmp_;
};

} // namespace plat::gfx
