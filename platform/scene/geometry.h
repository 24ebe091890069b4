#pragma once
// Value types of the scene: points, rectangles and point lists in single-precision scene units.
// They are the drawing layer's own types, so scene objects hand them to a canvas unchanged; this
// header adds the rectangle and point helpers the scene and its users need.
#include <cmath>
#include <vector>

#include "platform/gfx/geometry.h"

namespace plat::scene {

using Point = gfx::PointF;
using Rect = gfx::RectF;
using Polygon = gfx::Polygon;

inline Point addPoints(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }

inline Point rectCenter(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
inline bool rectEmpty(const Rect& r) { return !(r.right > r.left && r.bottom > r.top); }
inline Rect offsetRect(const Rect& r, float dx, float dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
inline Rect inflateRect(const Rect& r, float dx, float dy) { return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }
// Edges included.
inline bool rectContains(const Rect& r, Point p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }
// Touching edges count as overlap.
inline bool rectsOverlap(const Rect& a, const Rect& b) { return b.left <= a.right && b.right >= a.left && b.top <= a.bottom && b.bottom >= a.top; }
// The smallest rectangle holding both; an empty operand is ignored.
Rect unionRect(const Rect& a, const Rect& b);
// The common part, or an empty rectangle at 0,0.
Rect intersectRect(const Rect& a, const Rect& b);

// The bounding rectangle of the points (empty rectangle at 0,0 for no points).
Rect polygonBounds(const Polygon& pts);

// Angle in degrees folded into 0 <= a < 360.
float normalizeAngle(float degrees);

} // namespace plat::scene
