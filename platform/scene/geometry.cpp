/*
 * Combines rectangles, bounds point lists and folds angles, working from the arguments alone.
 */
#include "platform/scene/geometry.h"

#include <algorithm>

namespace plat::scene {

Rect unionRect(const Rect& a, const Rect& b)
{
    // Two empty operands give back a as it is, not zeroed.
    if (rectEmpty(b))
        return a;
    if (rectEmpty(a))
        return b;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

Rect intersectRect(const Rect& a, const Rect& b)
{
    Rect o{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return rectEmpty(o) ? Rect{} : o;
}

Rect polygonBounds(const Polygon& pts)
{
    if (pts.empty())
        return {};
    Rect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const Point& p : pts) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    // Points on one horizontal or vertical line give a rectangle without area, which unionRect
    // ignores.
    return r;
}

float normalizeAngle(float degrees)
{
    float a = std::fmod(degrees, 360.0f);
    // fmod keeps the sign: -90 stays -90 and becomes 270 here.
    if (a < 0)
        a += 360.0f;
    // A tiny negative such as -1e-6 rounds to exactly 360 in the addition above.
    if (a >= 360.0f)
        a = 0;
    return a;
}

} // namespace plat::scene
