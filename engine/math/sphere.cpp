/*
 * Draws spheres as line lists and tests placed spheres against spheres and capsules. Both tests
 * move the centres through the matrices, then compare squared distances with the squared sum of
 * the radii less eps squared, which avoids a square root.
 */
#include "engine/math/sphere.h"

#include "engine/core/array.h"
#include "engine/math/capsule.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/placement.h"

int32_t FSphere::PushLines(FTArray<FVector3>& lines, uint32_t n) const {
    if (n == 0) {
        return 0;
    }
    float step = FT_TWO_PI / static_cast<float>(n);
    for (int plane = 0; plane < 3; ++plane) {
        for (uint32_t i = 1; i <= n; ++i) {
            // Each segment pushes both of its ends, so inner points appear twice: n = 4 gives the
            // angle pairs 0 to 90, 90 to 180, 180 to 270 and 270 to 360 degrees.
            float angles[2] = {static_cast<float>(i - 1) * step, static_cast<float>(i) * step};
            for (float a : angles) {
                float c = radius * FtCos(a), s = radius * FtSin(a);
                FVector3 offset = plane == 0 ? FVector3(c, s, 0.0f)
                                             : (plane == 1 ? FVector3(c, 0.0f, s) : FVector3(0.0f, c, s));
                lines.PushBack(centre + offset);
            }
        }
    }
    return static_cast<int32_t>(3 * n);
}

int32_t FtSphereSphereOverlap(const FSphere& a, const FMatrix4& aMatrix, const FSphere& b, const FMatrix4& bMatrix,
                              float eps) {
    FVector3 ca, cb;
    FtVec3TransformCoord(&ca, &a.centre, &aMatrix);
    FtVec3TransformCoord(&cb, &b.centre, &bMatrix);
    float reach = a.radius + b.radius;
    // The tolerance is taken off the square: radii 1 and 2 with eps 1 give a limit of 9 - 1 = 8, a
    // distance of about 2.83. A distance exactly at the limit counts as overlap.
    return (cb - ca).MagnitudeSquared() > reach * reach - eps * eps ? 0 : 1;
}

int32_t FtSphereCapsuleOverlap(const FSphere& sphere, const FMatrix4& sphereMatrix, const FCapsule& capsule,
                               const FMatrix4& capsuleMatrix, float eps) {
    FVector3 s = FtPlacement::Centre(sphereMatrix, sphere.centre);
    FVector3 c = FtPlacement::Centre(capsuleMatrix, capsule.centre);
    FVector3 axis = FtPlacement::Axis(capsuleMatrix, 1);
    float h = capsule.height * 0.5f;
    // Position of the sphere's centre along the capsule's axis, clamped below to the core segment.
    // With height 4, h is 2, so t = 3 picks the end c + axis * 2. The height excludes the round
    // caps, which the radius in reach accounts for.
    float t = (s - c) | axis;
    FVector3 nearest;
    if (t <= -h) {
        nearest = c - axis * h;
    } else if (t < h) {
        nearest = c + axis * t;
    } else {
        nearest = c + axis * h;
    }
    float reach = sphere.radius + capsule.radius;
    return (s - nearest).MagnitudeSquared() < reach * reach - eps * eps ? 1 : 0;
}
