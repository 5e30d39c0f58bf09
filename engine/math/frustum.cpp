/*
 * Derives six planes, their sign masks and eight corners from a matrix, then tests points,
 * spheres, boxes and segments against the planes one at a time. FromMatrix must run before the
 * tests and fills the planes first, because masks and corners are computed from them. Each test
 * stops at the first plane that rules the shape out.
 */
#include "engine/math/frustum.h"

#include "engine/math/box.h"
#include "engine/math/lineseg.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"

namespace {

// How far outside a plane a point may lie and still count as inside.
constexpr float kTolerance = 0.001f;

}  // namespace

void FFrustum::FromMatrix(const FMatrix4& m) {
    const float(*r)[4] = m.m;
    // Plane rows as (r3 -+ rk) for k = 0, 1, 2.
    for (int k = 0; k < 3; ++k) {
        for (int sign = 0; sign < 2; ++sign) {
            float f = sign == 0 ? -1.0f : 1.0f;
            // With the identity matrix, plane 0 gets normal (-1, 0, 0) and d 1, bounding x at 1.
            FPlane& p = planes[2 * k + sign];
            p.normal = FVector3(r[3][0] + f * r[k][0], r[3][1] + f * r[k][1], r[3][2] + f * r[k][2]);
            p.d = r[3][3] + f * r[k][3];
            float len = p.normal.Magnitude();
            if (len > 0.0f) {
                // A degenerate plane (zero normal) is kept as it is rather
                // than divided into NaNs.
                p.normal = FVector3(p.normal.x / len, p.normal.y / len, p.normal.z / len);
                // Scaling d with the normal keeps the plane in place.
                p.d /= len;
            }
        }
    }
    for (int i = 0; i < 6; ++i) {
        const FVector3& n = planes[i].normal;
        // A normal of (-0.5, 3, -1) gives 1 | 4 = 5.
        masks[i] = (n.x < 0.0f ? 1 : 0) | (n.y < 0.0f ? 2 : 0) | (n.z < 0.0f ? 4 : 0);
    }
    for (int j = 0; j < 8; ++j) {
        const FPlane& p1 = planes[(j & 1) ? 4 : 5];
        const FPlane& p2 = planes[(j & 2) ? 3 : 2];
        const FPlane& p3 = planes[(j & 4) ? 0 : 1];
        FVector3 n23 = p2.normal ^ p3.normal;
        // A small product means two planes are nearly parallel or all three nearly share a
        // direction, so no stable corner exists.
        if (n23.MagnitudeSquared() >= 0.001f && FtFAbs(p1.normal | n23) >= 0.001f) {
            FtPlaneIntersectPlanes(&corners[j], &p1, &p2, &p3);
        }
    }
}

bool FFrustum::IsPointInside(const FVector3& p) const {
    for (const FPlane& plane : planes) {
        if (plane.Value(p) < -kTolerance) {
            return false;
        }
    }
    return true;
}

bool FFrustum::IsSphereInside(const FVector3& centre, float radius) const {
    for (const FPlane& plane : planes) {
        if (plane.Value(centre) < -kTolerance - radius) {
            return false;
        }
    }
    return true;
}

bool FFrustum::IsBoxInside(const FBox& box, const FMatrix4& m) const {
    for (const FPlane& plane : planes) {
        if (plane.CullBox(box, m)) {
            return false;
        }
    }
    return true;
}

bool FFrustum::IntersectLineSeg(const FLineSeg& seg) const {
    FVector3 a = seg.start;
    FVector3 b = seg.start + seg.delta;
    // Each plane judges only what the earlier ones left, so a segment passing outside a corner can
    // still be rejected.
    for (const FPlane& plane : planes) {
        float va = plane.Value(a);
        float vb = plane.Value(b);
        if (va < -kTolerance && vb < -kTolerance) {
            return false;
        }
        // Cut off the part behind the plane.
        if (va < -kTolerance) {
            // With va = -1 and vb = 3, a moves -1 / -4 = 0.25 of the way to b. The divisor is not
            // 0, as only one end is below -kTolerance.
            a = a + (b - a) * (va / (va - vb));
        } else if (vb < -kTolerance) {
            b = a + (b - a) * (va / (va - vb));
        }
    }
    return true;
}
