#pragma once
// What the parts of the draw objects' own code share (u_KESTACanvasDraw*.cpp): not for other units.
#include "board/u_KESTACanvasDrawObject.h"

#include "platform/gfx/canvas.h"

namespace lumi::board::draw_object_parts {

using plat::gfx::BrushStyle;
using plat::gfx::LineCap;
using plat::gfx::LineJoin;


inline TvgPolygon offsetScaled(const TvgPolygon& pts, TvgPoint off, TvgPoint scale)
{
    TvgPolygon r;
    r.reserve(pts.size());
    for (const TvgPoint& p : pts)
        r.push_back({(p.x + off.x) * scale.x, (p.y + off.y) * scale.y});
    return r;
}

inline TvgPoint roundedPoint(TvgPoint p)
{
    return {float(roundToInt(p.x)), float(roundToInt(p.y))};
}

inline void roundCapsSolidFill(TvgCanvas& c)
{
    c.setCap(LineCap::Round);
    c.setJoin(LineJoin::Round);
    c.setFillStyle(BrushStyle::Solid);
}

inline TVector vec(TvgPoint p)
{
    return Vector2D(p.x, p.y);
}

inline void writePoints(TMemoryStream& s, const TvgPolygon& pts)
{
    s.WriteInt32(int32_t(pts.size()));
    for (const TvgPoint& p : pts) {
        s.WriteSingle(p.x);
        s.WriteSingle(p.y);
    }
}

inline TvgPolygon readPoints(TMemoryStream& s)
{
    const size_t n = s.ReadCount(8);
    TvgPolygon pts(n);
    for (TvgPoint& p : pts) {
        p.x = s.ReadValue();
        p.y = s.ReadValue();
    }
    return pts;
}

// The thickness factor of a scale: the vertical one for a figure at least as high as wide.
inline float thicknessFactor(const TvgRect& bounds, TvgPoint scale)
{
    return bounds.height() >= bounds.width() ? scale.y : scale.x;
}

} // namespace lumi::board::draw_object_parts
