#pragma once
// Vector and matrix records of the drawing board's plotter: homogeneous 2D points (size 3) and
// 3D points (size 4), row-vector transforms, polar coordinates and the snap of tiny values.
#include <stdexcept>

namespace lumi::board {

using TIndex = int;   // 1..4

enum TDimension { dimen2D, dimen3D };
enum TCoordinate { coordCartesian, coordSpherical, coordCylindrical };
enum TProjection { pOrthoXY, pOrthoXZ, pOrthoYZ, pPerspective };
enum TPositioning { positionAbsolute, positionRelative };

// size 3: a 2D point (x, y, 1); size 4: a 3D point (x, y, z, 1); size 1: no vector.
// x is held in double precision, the other components in single precision.
struct TVector {
    TIndex size = 1;
    double x = 0;
    float y = 0;
    float z = 0;
    float h = 0;

    // Component k (1..4) in single precision: x, y, z, h.
    float component(int k) const;
    void setComponent(int k, float v);
};

// size 1: no transform; 3: a 2D transform; 4: a 3D transform. matrix[row][column], 1-based use.
struct TMatrix {
    TIndex size = 1;
    double matrix[4][4] = {};
};

class EMatrixError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

extern double SnapThreshold;   // 1e-6 from the start

void SetSnapThreshold(double threshold);
double SnapNearZero(double x);

// Row vector times matrix; raises EMatrixError "Transform multiply error" when the sizes differ.
TVector TransformVector(const TVector& u, const TMatrix& m);
// Cartesian coordinates of v given in the coordinate system c (angles in radians).
TVector PolarToCartesian(TCoordinate c, const TVector& v);
TVector Vector2D(double x, double y);
TVector Vector3D(double x, double y, double z);

} // namespace lumi::board
