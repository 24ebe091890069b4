#pragma once
// Plain value types of the drawing layer: points, rectangles, affine matrices and path points.
// Floats, as the drawing code works in fractional pixels; integer rectangles for pixel blocks.
#include <cstdint>
#include <vector>

namespace plat::gfx {

struct PointF {
    float x = 0;
    float y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

// A rectangle by its edges. Width and height may be negative when not normalised.
struct RectF {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    RectF normalized() const;
    friend bool operator==(const RectF&, const RectF&) = default;
};

// A pixel block [left, right) x [top, bottom).
struct IntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    IntRect intersected(const IntRect& o) const;
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

// 2-D affine matrix, row-vector convention: x' = m11*x + m21*y + dx, y' = m12*x + m22*y + dy.
struct Matrix {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Matrix rotation(double degrees);   // clockwise on screen (y down)

    // this then o: the result maps a point first by *this, then by o.
    Matrix then(const Matrix& o) const;
    PointF map(PointF p) const;
    bool isIdentity() const { return *this == Matrix{}; }
    Matrix inverted() const;   // identity when not invertible
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

// One point of a path. A curve is three consecutive Curve points (control 1, control 2, end).
enum class PathKind : uint8_t { Move = 0, Line = 1, Curve = 2, Close = 3 };

struct PathPoint {
    PathKind kind = PathKind::Move;
    PointF point;
    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

using Path = std::vector<PathPoint>;
using Polygon = std::vector<PointF>;

// Smallest rectangle holding every point of the path (control points included); zero for none.
RectF pathBounds(const Path& path);
// The path mapped from its own bounds onto target. A side of zero size is moved, not scaled.
Path fitPath(const Path& path, const RectF& target);

} // namespace plat::gfx
