/*
 * Works out rectangle, matrix and path results as new values, leaving the inputs unchanged.
 * Matrices compute in double and narrow to float only when map returns a point. fitPath takes its
 * scale and offset from pathBounds, and both pass over Close entries, whose point they ignore.
 */
#include "platform/gfx/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plat::gfx {

RectF RectF::normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

IntRect IntRect::intersected(const IntRect& o) const {
    IntRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    // Blocks that do not meet give crossed edges, such as left 20 and right 10 for [0, 10) and
    // [20, 30), and become the all-zero block.
    if (r.empty()) return {};
    return r;
}

Matrix Matrix::rotation(double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    double c = std::cos(a);
    double s = std::sin(a);
    // Exact values at the quarter turns, so that right-angle rotations map pixels exactly.
    if (std::fabs(c) < 1e-12) c = 0;
    if (std::fabs(s) < 1e-12) s = 0;
    return {c, s, -s, c, 0, 0};
}

// The offset of *this goes through o's linear part too: translation(10, 0).then(scaling(2, 2)) has
// dx 20, the reverse order dx 10.
Matrix Matrix::then(const Matrix& o) const {
    return {m11 * o.m11 + m12 * o.m21,
            m11 * o.m12 + m12 * o.m22,
            m21 * o.m11 + m22 * o.m21,
            m21 * o.m12 + m22 * o.m22,
            dx * o.m11 + dy * o.m21 + o.dx,
            dx * o.m12 + dy * o.m22 + o.dy};
}

PointF Matrix::map(PointF p) const {
    return {float(m11 * p.x + m21 * p.y + dx), float(m12 * p.x + m22 * p.y + dy)};
}

Matrix Matrix::inverted() const {
    const double det = m11 * m22 - m12 * m21;
    if (std::fabs(det) <= 1e-12) return {};
    Matrix r;
    r.m11 = m22 / det;
    r.m12 = -m12 / det;
    r.m21 = -m21 / det;
    r.m22 = m11 / det;
    // The offset uses the inverse terms set above, so it must follow them. Scaling by 2 with dx 6
    // gives m11 0.5 and dx -3.
    r.dx = -(dx * r.m11 + dy * r.m21);
    r.dy = -(dx * r.m12 + dy * r.m22);
    return r;
}

RectF pathBounds(const Path& path) {
    bool any = false;
    RectF r;
    for (const PathPoint& e : path) {
        if (e.kind == PathKind::Close) continue;
        if (!any) {
            r = {e.point.x, e.point.y, e.point.x, e.point.y};
            any = true;
        } else {
            r.left = std::min(r.left, e.point.x);
            r.top = std::min(r.top, e.point.y);
            r.right = std::max(r.right, e.point.x);
            r.bottom = std::max(r.bottom, e.point.y);
        }
    }
    return r;
}

Path fitPath(const Path& path, const RectF& target) {
    const RectF b = pathBounds(path);
    // A path without width cannot be divided by it, so factor 1 leaves only the shift to
    // target.left.
    const double sx = b.width() > 0 ? double(target.width()) / b.width() : 1.0;
    const double sy = b.height() > 0 ? double(target.height()) / b.height() : 1.0;
    if (sx == 1.0 && sy == 1.0 && b.left == target.left && b.top == target.top) return path;
    Path out = path;
    for (PathPoint& e : out) {
        if (e.kind == PathKind::Close) continue;
        e.point.x = float(target.left + (e.point.x - b.left) * sx);
        e.point.y = float(target.top + (e.point.y - b.top) * sy);
    }
    return out;
}

} // namespace plat::gfx
