// Plane of the points p with normal . p + d = 0; p is in front (inside) when
// normal . p + d >= 0.
#pragma once

#include "engine/math/vector3.h"

class FBox;
class FMatrix4;

class FPlane {
public:
    FVector3 normal;
    float d;

    // Leaves the plane uninitialised.
    FPlane() = default;
    FPlane(const FVector3& normal_, float d_) : normal(normal_), d(d_) {}

    // Signed value normal . p + d.
    float Value(const FVector3& p) const { return (normal | p) + d; }

    // True when the box placed by m lies entirely behind the plane.
    bool CullBox(const FBox& box, const FMatrix4& m) const;
};

// The plane through point with the given normal (not normalised).
FPlane* FtPlaneFromPointNormal(FPlane* out, const FVector3* point, const FVector3* normal);
// The plane through three points, normal ((p1 - p0) x (p2 - p0)) normalised.
FPlane* FtPlaneFromPoints(FPlane* out, const FVector3* p0, const FVector3* p1, const FVector3* p2);
// Where the line through a and b meets the plane (beyond the segment too);
// null, with out untouched, when the line is parallel to the plane.
FVector3* FtPlaneIntersectLine(FVector3* out, const FPlane* plane, const FVector3* a, const FVector3* b);
// The point common to three planes; null, with out untouched, when they do
// not meet in one point.
FVector3* FtPlaneIntersectPlanes(FVector3* out, const FPlane* p1, const FPlane* p2, const FPlane* p3);
