#pragma once
// Canvas that draws nothing and logs every call, one line each, for exact tests of drawing code.
// A drawing call's line holds its arguments and the state it uses, for example
//   fillRect 10,20,110,70 rx=0 ry=0 corners=15 o=1 fill=#FF102030
//   drawLine 0,0 10,10 o=0.5 stroke=#FF000000 w=2 cap=round join=miter dash=solid
// and state calls are logged as made: "saveState", "restoreState", "translate 5,5",
// "clip 0,0,10,10", "setStrokeColor #FF000000", ... Numbers are printed with up to 4 decimals.
// Calls made while the matrix is not the identity add " m=[m11,m12,m21,m22,dx,dy]".
#include "platform/gfx/canvas.h"

#include <string>
#include <vector>

namespace plat::gfx {

class RecordingCanvas : public Canvas {
public:
    explicit RecordingCanvas(int width = 0, int height = 0, bool logStateCalls = true);
    ~RecordingCanvas() override;

    const std::vector<std::string>& lines() const { return log_; }
    std::string text() const;   // lines joined by "\n"
    void clearLog() { log_.clear(); }

    int width() const override { return w_; }
    int height() const override { return h_; }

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

protected:
    void stateChanged(std::string_view call) override;

private:
    void add(std::string line);
    int w_;
    int h_;
    std::vector<std::string> log_;
};

} // namespace plat::gfx
