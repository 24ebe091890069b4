#pragma once
// The stylised document camera of the splash picture (base, page, arm and head), which is also
// the program's icon. Drawn at (x, y) + scale * the splash's own coordinates, where the camera
// fills the box from (40, 50) to (154, 170).
#include "platform/gfx/canvas.h"

namespace lumi_tools {

inline void drawDocCamera(plat::gfx::Canvas& c, float x, float y, float scale)
{
    using namespace plat::gfx;
    auto r = [&](float l, float t, float rt, float b) { return RectF{x + l * scale, y + t * scale, x + rt * scale, y + b * scale}; };
    auto p = [&](float px, float py) { return PointF{x + px * scale, y + py * scale}; };
    c.setFillColor(argb(255, 0xFF, 0xFF, 0xFF));
    c.fillRect(r(40, 150, 150, 170), 4 * scale, 4 * scale, CornersAll);
    c.setFillColor(argb(255, 0xDD, 0xEE, 0xFA));
    c.fillRect(r(56, 118, 136, 150), 2 * scale, 2 * scale, CornersAll);
    c.setStrokeColor(argb(255, 0xFF, 0xFF, 0xFF));
    c.setThickness(7 * scale);
    c.setCap(LineCap::Round);
    c.drawLine(p(150, 160), p(150, 60));
    c.drawLine(p(150, 60), p(100, 60));
    c.setFillColor(argb(255, 0xFF, 0xFF, 0xFF));
    c.fillEllipse(r(82, 50, 112, 80));
}

// The deep blue of the splash's band, the icon's ground.
inline constexpr plat::gfx::Color32 kDeepBlue = 0xFF005B9A;

} // namespace lumi_tools
