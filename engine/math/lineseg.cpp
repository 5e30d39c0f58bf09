/*
 * Tests whether a ray's line comes close enough to a segment. The line is cut with a plane that
 * contains the segment, and the cut point is then judged by its distances to both ends.
 */
#include "engine/math/lineseg.h"

#include "engine/math/mathfn.h"
#include "engine/math/plane.h"
#include "engine/math/ray.h"

bool FLineSeg::Intersect(const FRay& ray, float* t, float tolerance, float scale) const {
    const FVector3& o = ray.origin;
    const FVector3& v = ray.direction;
    FVector3 s = start;
    FVector3 e = start + delta;
    // The plane through the segment perpendicular to the plane that the
    // segment spans with the ray's origin.
    FVector3 third = s + (delta ^ (s - o));
    FPlane plane;
    FtPlaneFromPoints(&plane, &s, &e, &third);
    FVector3 far = o + v;
    FVector3 hit;
    if (FtPlaneIntersectLine(&hit, &plane, &o, &far) == nullptr) {
        return false;
    }
    // Zero for a hit on the segment: a point 1 past the end of a segment of length 4 gives 5 + 1 -
    // 4 = 2.
    float slack = FtFAbs((s - hit).Magnitude() + (e - hit).Magnitude() - (e - s).Magnitude());
    if (!(slack < scale * ((hit - o).Magnitude() + tolerance))) {
        return false;
    }
    FVector3 q = hit - o;
    if (v.x != 0.0f) {
        q.x /= v.x;
    }
    if (v.y != 0.0f) {
        q.y /= v.y;
    }
    if (v.z != 0.0f) {
        q.z /= v.z;
    }
    // Each divided component is the ray parameter itself. When none exceeds 0.001 in size, param
    // stays 0 and counts as a miss.
    float param = 0.0f;
    if (FtFAbs(q.x) > 0.001f) {
        param = q.x;
    } else if (FtFAbs(q.y) > 0.001f) {
        param = q.y;
    } else if (FtFAbs(q.z) > 0.001f) {
        param = q.z;
    }
    if (!(param > 0.0f)) {
        return false;
    }
    if (t != nullptr) {
        *t = param;
    }
    return true;
}
