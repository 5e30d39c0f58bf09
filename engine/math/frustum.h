// View frustum: six inward-facing planes with their sign masks and the eight
// corners, taken from a view-projection matrix.
#pragma once

#include <cstdint>

#include "engine/math/plane.h"
#include "engine/math/vector3.h"

class FBox;
class FLineSeg;
class FMatrix4;

class FFrustum {
public:
    // Plane 2k is row 3 minus row k of the matrix, plane 2k + 1 row 3 plus
    // row k, each normalised; normals point inwards.
    FPlane planes[6];
    // Bit 0, 1, 2 of mask i: plane i's normal x, y, z is negative.
    int32_t masks[6];
    // Corner j meets plane 4 or 5 (bit 0 of j set or clear), plane 3 or 2
    // (bit 1) and plane 0 or 1 (bit 2).
    FVector3 corners[8];

    // Leaves the frustum uninitialised.
    FFrustum() = default;

    // Sets the frustum from a view-projection matrix (column vectors). A
    // corner whose planes do not meet in one point keeps its previous value.
    void FromMatrix(const FMatrix4& m);

    // The tests allow points 0.001 outside a plane.
    bool IsPointInside(const FVector3& p) const;
    // A sphere that only touches the frustum counts as inside.
    bool IsSphereInside(const FVector3& centre, float radius) const;
    // True unless the box placed by m lies entirely behind one plane.
    bool IsBoxInside(const FBox& box, const FMatrix4& m) const;
    // True when some part of the segment lies inside.
    bool IntersectLineSeg(const FLineSeg& seg) const;
};
