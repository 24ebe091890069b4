/*
 * Builds homogeneous points, converts polar coordinates to Cartesian ones and multiplies row
 * vectors by matrices. The size field steers the work: it sets how many components take part and
 * which of them holds the constant 1. SnapThreshold is shared by all callers of SnapNearZero, so
 * changing it affects later transforms too.
 */
#include "board/u_GraphicsMathLibrary.h"

#include <cmath>

namespace lumi::board {

double SnapThreshold = 1e-6;

float TVector::component(int k) const
{
    switch (k) {
    case 1: return float(x);
    case 2: return y;
    case 3: return z;
    default: return h;
    }
}

void TVector::setComponent(int k, float v)
{
    switch (k) {
    case 1: x = v; break;
    case 2: y = v; break;
    case 3: z = v; break;
    default: h = v; break;
    }
}

void SetSnapThreshold(double threshold)
{
    SnapThreshold = threshold;
}

double SnapNearZero(double x)
{
    // The comparison is strict: with 1e-6, a value of exactly 1e-6 is kept and 9e-7 becomes 0.
    return std::fabs(x) < SnapThreshold ? 0.0 : x;
}

TVector TransformVector(const TVector& u, const TMatrix& m)
{
    if (m.size != u.size)
        throw EMatrixError("Transform multiply error");
    TVector r;
    r.size = m.size;
    // The last column is left out: the last component is set to 1 below with no division, so a
    // matrix here can move, turn and scale but not add perspective.
    for (int c = 1; c <= m.size - 1; ++c) {
        double sum = 0;
        for (int k = 1; k <= m.size; ++k)
            sum += double(u.component(k)) * m.matrix[k - 1][c - 1];
        r.setComponent(c, float(SnapNearZero(sum)));
    }
    r.setComponent(m.size, 1.0f);
    return r;
}

TVector PolarToCartesian(TCoordinate c, const TVector& v)
{
    if (c == coordCartesian)
        return v;
    TVector r = v;
    // phi is measured from the z axis: radius 2, theta 0 and phi pi/2 give x = 2, y = 0 and z near
    // 0. Other cases take the plane formula below, where a 3D point keeps the z copied from v.
    if (v.size == 4 && c == coordSpherical) {
        double rr = v.x, theta = v.y, phi = v.z;
        r.x = rr * std::cos(theta) * std::sin(phi);
        r.y = float(rr * std::sin(theta) * std::sin(phi));
        r.z = float(rr * std::cos(phi));
    } else {
        double rr = v.x, theta = v.y;
        r.x = rr * std::cos(theta);
        r.y = float(rr * std::sin(theta));
    }
    return r;
}

TVector Vector2D(double x, double y)
{
    TVector v;
    v.size = 3;
    v.x = x;
    v.y = float(y);
    v.z = 1.0f;
    return v;
}

TVector Vector3D(double x, double y, double z)
{
    TVector v;
    v.size = 4;
    v.x = x;
    v.y = float(y);
    v.z = float(z);
    v.h = 1.0f;
    return v;
}

} // namespace lumi::board
