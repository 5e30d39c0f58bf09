/*
 * Builds planes, intersects them with lines and with each other, and tests boxes against them. The
 * intersection functions report failure by returning null, so the result must be checked before
 * out is read.
 */
#include "engine/math/plane.h"

#include "engine/math/box.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/placement.h"

bool FPlane::CullBox(const FBox& box, const FMatrix4& m) const {
    FVector3 c;
    FtVec3TransformCoord(&c, &box.centre, &m);
    // Half the box's width along the normal. With normal (0, 1, 0), d = 0, an unrotated box and
    // extents.y = 2, r is 2: a centre at y = -3 is culled, one at y = -2 still touches and is
    // kept.
    float r = box.extents.x * FtFAbs(normal | FtPlacement::Axis(m, 0)) +
              box.extents.y * FtFAbs(normal | FtPlacement::Axis(m, 1)) +
              box.extents.z * FtFAbs(normal | FtPlacement::Axis(m, 2));
    return Value(c) < -r;
}

FPlane* FtPlaneFromPointNormal(FPlane* out, const FVector3* point, const FVector3* normal) {
    out->normal = *normal;
    out->d = -(*point | *normal);
    return out;
}

FPlane* FtPlaneFromPoints(FPlane* out, const FVector3* p0, const FVector3* p1, const FVector3* p2) {
    FVector3 n = (*p1 - *p0) ^ (*p2 - *p0);
    FtVec3Normalize(&out->normal, &n);
    out->d = -(out->normal | *p0);
    return out;
}

FVector3* FtPlaneIntersectLine(FVector3* out, const FPlane* plane, const FVector3* a, const FVector3* b) {
    FVector3 u = *b - *a;
    float denom = u | plane->normal;
    if (denom == 0.0f) {
        return nullptr;
    }
    float t = (-plane->d - (*a | plane->normal)) / denom;
    *out = *a + u * t;
    return out;
}

FVector3* FtPlaneIntersectPlanes(FVector3* out, const FPlane* p1, const FPlane* p2, const FPlane* p3) {
    FVector3 n23 = p2->normal ^ p3->normal;
    FVector3 n31 = p3->normal ^ p1->normal;
    FVector3 n12 = p1->normal ^ p2->normal;
    float denom = p1->normal | n23;
    if (denom == 0.0f) {
        // Two of the planes are parallel: no single common point.
        return nullptr;
    }
    // For the planes x = 1, y = 2 and z = 3, the d values are -1, -2 and -3, denom is 1 and the
    // sum is (1, 2, 3).
    FVector3 sum = n23 * -p1->d - n31 * p2->d - n12 * p3->d;
    *out = FVector3(sum.x / denom, sum.y / denom, sum.z / denom);
    return out;
}
