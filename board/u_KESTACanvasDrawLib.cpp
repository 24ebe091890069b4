/*
 * Does the board's plane geometry on points, polygons and path data, keeping no state between
 * calls. The larger tests are built from the smaller ones: SegmentsIntersect from Orientation and
 * OnSegment, PolylineHit from rounded polar points and a whole-pixel polygon test. The bounds,
 * distance, rotation and area functions also give the picture drawing its size and corners.
 */
#include "board/u_KESTACanvasDrawLib.h"

#include "platform/core/rounding.h"
#include "platform/core/strings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace lumi::board {

namespace {
constexpr double kDegToRad = M_PI / 180.0;

bool isClose(const plat::scene::PathPoint& p)
{
    return p.kind == plat::scene::PathKind::Close;
}

void includePoint(TvgRect& r, TvgPoint p)
{
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
}

// Whole-pixel test of a polygon filled with the winding rule: the pixel (x, y) is inside when its
// centre is (so the left and top edges belong to the figure, the right and bottom ones do not).
bool pixelInWindingPolygon(const std::array<TvgPoint, 4>& poly, int x, int y)
{
    const double px = x + 0.5, py = y + 0.5;
    int winding = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const TvgPoint a = poly[i], b = poly[(i + 1) % poly.size()];
        const double cross = (double(b.x) - a.x) * (py - a.y) - (px - a.x) * (double(b.y) - a.y);
        // Counts the edges to the right of the centre, those going down against those going up.
        // One end is compared with <= and the other with >, so an outline passing through a corner
        // exactly on this row is counted once there, not twice.
        if (a.y <= py) {
            if (b.y > py && cross > 0)
                ++winding;
        } else if (b.y <= py && cross < 0) {
            --winding;
        }
    }
    return winding != 0;
}
} // namespace

float BrushWidthStep(float previous, float maximum, float length)
{
    float d = maximum - 3 * length;
    // The longer the last piece of the stroke, the thinner the aim, but the width gets there in
    // small steps: previous 5, maximum 8 and length 2 aim at 8 - 6 = 2 and give 4.7.
    if (std::fabs(d - previous) >= 0.3f)
        d = d > previous ? previous + 0.3f : previous - 0.3f;
    if (d < 1)
        d = 1;
    // The maximum is applied last, so a maximum below 1 wins over the floor of 1.
    return maximum >= d ? d : maximum;
}

bool OnSegment(TvgPoint p, TvgPoint q, TvgPoint r)
{
    // A box test only: it tells whether q lies on the segment p-r when the three points are
    // already known to be on one line.
    return q.x <= std::max(p.x, r.x) && q.x >= std::min(p.x, r.x) && q.y <= std::max(p.y, r.y) &&
           q.y >= std::min(p.y, r.y);
}

int Orientation(TvgPoint p, TvgPoint q, TvgPoint r)
{
    // The sign of this cross product gives the turn, and 0 means one line. With y down, (0,0),
    // (1,0), (1,1) give -1 and so 2, a clockwise turn on screen.
    const float v = float((double(q.y) - p.y) * (double(r.x) - q.x) - (double(q.x) - p.x) * (double(r.y) - q.y));
    if (v == 0)
        return 0;
    return v > 0 ? 1 : 2;
}

bool SegmentsIntersect(TvgPoint p1, TvgPoint q1, TvgPoint p2, TvgPoint q2)
{
    const int o1 = Orientation(p1, q1, p2), o2 = Orientation(p1, q1, q2);
    const int o3 = Orientation(p2, q2, p1), o4 = Orientation(p2, q2, q1);
    if (o1 != o2 && o3 != o4)
        return true;
    // Reached when the turns alone do not prove a crossing. Two separate pieces of the same line
    // give 0 four times, and only the box test tells them from overlapping ones.
    return (o1 == 0 && OnSegment(p1, p2, q1)) || (o2 == 0 && OnSegment(p1, q2, q1)) ||
           (o3 == 0 && OnSegment(p2, p1, q2)) || (o4 == 0 && OnSegment(p2, q1, q2));
}

TvgPoint PolarPoint(TvgPoint centre, float radius, float angle)
{
    // x takes the sine and y the cosine, so angle 0 points along +y and 90 along +x: centre
    // (10,10), radius 5 and angle 0 give (10,15).
    const double a = angle * kDegToRad;
    return {float(centre.x + radius * std::sin(a)), float(centre.y + radius * std::cos(a))};
}

TvgPoint PolarPointRounded(TvgPoint centre, float radius, float angle)
{
    const double a = angle * kDegToRad;
    return {float(roundToInt(centre.x + radius * std::sin(a))), float(roundToInt(centre.y + radius * std::cos(a)))};
}

bool PolylineHit(TvgPoint point, const TvgPolygon& points, float radius)
{
    // The polygon test works on whole pixels, so the point is rounded just as the corners of the
    // region are.
    const int x = roundToInt(point.x), y = roundToInt(point.y);
    for (size_t k = 0; k < points.size(); ++k) {
        const TvgPoint s = points[k];
        const TvgPoint e = points[k + 1 < points.size() ? k + 1 : 0];
        const float theta = float(std::atan2(double(e.y) - s.y, double(e.x) - s.x) / kDegToRad);
        std::array<TvgPoint, 4> region;
        if (theta == 0)
            region = {PolarPointRounded(s, radius, 0), PolarPointRounded(e, radius, 0),
                      PolarPointRounded(e, radius, 180), PolarPointRounded(s, radius, 180)};
        else
            region = {PolarPointRounded(s, radius, theta), PolarPointRounded(e, radius, theta),
                      PolarPointRounded(e, radius, -theta), PolarPointRounded(s, radius, -theta)};
        if (pixelInWindingPolygon(region, x, y))
            return true;
    }
    return false;
}

bool PolylineIntersectsRect(const TvgRect& rect, const TvgPolygon& points, float)
{
    const TvgPoint tl{rect.left, rect.top}, tr{rect.right, rect.top};
    const TvgPoint br{rect.right, rect.bottom}, bl{rect.left, rect.bottom};
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const TvgPoint a = points[k], b = points[k + 1];
        // The two end tests catch a segment that lies wholly inside and so crosses no edge. A list
        // of one point has no segment and gives false.
        if (SegmentsIntersect(a, b, tl, tr) || SegmentsIntersect(a, b, tr, br) ||
            SegmentsIntersect(a, b, br, bl) || SegmentsIntersect(a, b, bl, tl) ||
            plat::scene::rectContains(rect, a) || plat::scene::rectContains(rect, b))
            return true;
    }
    return false;
}

void EmptyRect(TvgRect& rect)
{
    rect = {0, 0, 0, 0};
}

float PointDistance(TvgPoint p, TvgPoint q)
{
    const double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
    return float(std::sqrt(dx * dx + dy * dy));
}

void PathToPolygon(const TvgPathData& path, TvgPolygon& points)
{
    // Close entries are skipped because they add no vertex; the points of all other kinds are
    // taken as plain corners, in path order.
    points.clear();
    for (size_t i = 0; i < path.count(); ++i)
        if (!isClose(path[i]))
            points.push_back(path[i].point);
}

void PolygonBounds(const TvgPolygon& points, TvgRect& rect)
{
    // Starts inside out, so that the first point within this range sets all four sides. An empty
    // list leaves it that way, with left greater than right.
    rect = {2147483648.0f, 2147483648.0f, -2147483648.0f, -2147483648.0f};
    for (const TvgPoint& p : points)
        includePoint(rect, p);
}

TvgRect PolygonBounds(const TvgPolygon& points)
{
    TvgRect r;
    PolygonBounds(points, r);
    return r;
}

void PathBounds(const TvgPathData& path, TvgRect& rect)
{
    // Unlike PolygonBounds, an empty input gives a zero rectangle here.
    if (path.empty()) {
        EmptyRect(rect);
        return;
    }
    rect = {65535.0f, 65535.0f, -65535.0f, -65535.0f};
    for (size_t i = 0; i < path.count(); ++i) {
        if (!isClose(path[i]))
            includePoint(rect, path[i].point);
    }
}

TvgRect PathBounds(const TvgPathData& path)
{
    TvgRect r;
    PathBounds(path, r);
    return r;
}

void ScalePolygon(TvgPolygon& points, float sx, float sy)
{
    for (TvgPoint& p : points)
        p = {p.x * sx, p.y * sy};
}

void OffsetPolygonCopy(const TvgPolygon& points, TvgPolygon& result, float dx, float dy)
{
    result = points;
    OffsetPolygon(result, dx, dy);
}

void OffsetPolygon(TvgPolygon& points, float dx, float dy)
{
    for (TvgPoint& p : points)
        p = {p.x + dx, p.y + dy};
}

void ScalePath(TvgPathData& path, float sx, float sy)
{
    path.scale(sx, sy);
}

void OffsetPath(TvgPathData& path, float dx, float dy)
{
    path.offset(dx, dy);
}

std::unique_ptr<TvgPathData> OffsetPathCopy(const TvgPathData& path, float dx, float dy)
{
    auto copy = std::make_unique<TvgPathData>(path);
    copy->offset(dx, dy);
    return copy;
}

TvgPoint BezierPoint(const TvgPolygon& points, float t)
{
    if (points.empty())
        return {};
    if (t >= 1)   // the incremental powers below divide by 1 - t
        return points.back();
    const int n = int(points.size()) - 1;
    double x = 0, y = 0;
    double ti = 1;                              // t^i
    double ui = std::pow(1.0 - t, double(n));   // (1 - t)^(n - i)
    double binom = 1;                           // C(n, i)
    for (int i = 0; i <= n; ++i) {
        // The Bernstein weight of point i, its three factors carried from one turn to the next
        // instead of calling pow each time. Three points at t = 0.5 get the weights 0.25, 0.5 and
        // 0.25, which add up to 1.
        const double w = binom * ti * ui;
        x += w * points[size_t(i)].x;
        y += w * points[size_t(i)].y;
        binom = binom * (n - i) / (i + 1);
        ti *= t;
        ui /= (1.0 - t);
    }
    return {float(x), float(y)};
}

void MarkerQuad(TvgPoint previous, TvgPoint current, float angle, float width, TvgPolygon& result)
{
    // The nib reaches half its width to each side of the stroke's points, at two opposite angles.
    // Width 10 and angle 0 from (0,0) to (20,0) give (0,5), (20,5), (20,-5), (0,-5) and (0,5)
    // again.
    const float h = width / 2;
    result = {PolarPoint(previous, h, -angle), PolarPoint(current, h, -angle), PolarPoint(current, h, 180 - angle),
              PolarPoint(previous, h, 180 - angle)};
    result.push_back(result[0]);
}

TvgPoint RotatePoint(TvgPoint p, TvgPoint c, float angle)
{
    const double a = angle * kDegToRad, ca = std::cos(a), sa = std::sin(a);
    const double dx = double(p.x) - c.x, dy = double(p.y) - c.y;
    return {float(c.x + ca * dx - sa * dy), float(c.y + sa * dx + ca * dy)};
}

int PolygonArea(const TvgPolygon& points)
{
    // The signed terms add up to twice the area, and the magnitude taken below makes the direction
    // of the corners irrelevant. A 10 by 4 rectangle sums to 80 and gives 40; an empty list gives
    // 0.
    float sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const TvgPoint a = points[i], b = points[(i + 1) % points.size()];
        sum += a.x * b.y - a.y * b.x;
    }
    // rounded as a magnitude and held to the int range (corners from a stream may be huge)
    const int64_t area = plat::core::roundHalfEven(std::fabs(double(sum) / 2));
    return int(std::min<int64_t>(area, std::numeric_limits<int>::max()));
}

} // namespace lumi::board
