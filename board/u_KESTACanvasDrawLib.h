#pragma once
// Free geometry helpers shared by the stored draw objects and the live strokes: brush width
// steps, hit tests of polylines, segment intersection, Bezier points, the marker's chisel quad,
// and bounds, offsets and scales of point lists and path data. Angles are in degrees.
#include "platform/core/rounding.h"
#include "platform/scene/geometry.h"
#include "platform/scene/path_data.h"

#include <memory>

namespace lumi::board {

using TvgPoint = plat::scene::Point;
using TvgRect = plat::scene::Rect;
using TvgPolygon = plat::scene::Polygon;
using TvgPathData = plat::scene::PathData;

// Nearest integer, halves to even (the board's rounding everywhere).
using plat::core::roundToInt;

// Next width of the speed-sensitive brush: moves by at most 0.3, never below 1, never above maximum.
float BrushWidthStep(float previous, float maximum, float length);

bool OnSegment(TvgPoint p, TvgPoint q, TvgPoint r);
int Orientation(TvgPoint p, TvgPoint q, TvgPoint r);
bool SegmentsIntersect(TvgPoint p1, TvgPoint q1, TvgPoint p2, TvgPoint q2);

TvgPoint PolarPointRounded(TvgPoint centre, float radius, float angle);
TvgPoint PolarPoint(TvgPoint centre, float radius, float angle);

// The point lies within radius of one of the segments of the list, read as a closed figure.
bool PolylineHit(TvgPoint point, const TvgPolygon& points, float radius);
// A segment of the open polyline crosses an edge of rect, or one of its ends lies in rect.
bool PolylineIntersectsRect(const TvgRect& rect, const TvgPolygon& points, float thickness = 0);

void EmptyRect(TvgRect& rect);
float PointDistance(TvgPoint p, TvgPoint q);
void PathToPolygon(const TvgPathData& path, TvgPolygon& points);
void PolygonBounds(const TvgPolygon& points, TvgRect& rect);
TvgRect PolygonBounds(const TvgPolygon& points);
void PathBounds(const TvgPathData& path, TvgRect& rect);
TvgRect PathBounds(const TvgPathData& path);
void ScalePolygon(TvgPolygon& points, float sx, float sy);
void OffsetPolygonCopy(const TvgPolygon& points, TvgPolygon& result, float dx, float dy);
void OffsetPolygon(TvgPolygon& points, float dx, float dy);
void ScalePath(TvgPathData& path, float sx, float sy);
void OffsetPath(TvgPathData& path, float dx, float dy);
std::unique_ptr<TvgPathData> OffsetPathCopy(const TvgPathData& path, float dx, float dy);
// The point of the Bezier curve of the points at t (0 <= t < 1).
TvgPoint BezierPoint(const TvgPolygon& points, float t);
// The closed five-point parallelogram of the marker's nib from previous to current.
void MarkerQuad(TvgPoint previous, TvgPoint current, float angle, float width, TvgPolygon& result);

// p turned about c by angle degrees (clockwise on screen, y down).
TvgPoint RotatePoint(TvgPoint p, TvgPoint c, float angle);
// The shoelace area of the closed figure, rounded to a whole number.
int PolygonArea(const TvgPolygon& points);

} // namespace lumi::board
