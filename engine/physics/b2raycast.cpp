/*
 * Tests a segment against a box by narrowing the range [0, 1] of t to the part inside the x slab,
 * then the y slab; an empty range is a miss.
 */
#include "engine/physics/b2raycast.h"

#include <cmath>

namespace orvix2d {

namespace {
// Clips [tmin, tmax] to one slab; false when the segment misses it.
bool ClipSlab(float p, float d, float lower, float upper, float& tmin, float& tmax) {
    // Nearly parallel to the slab, so dividing by d is avoided and the start point alone decides.
    if (std::fabs(d) < 1e-8f) return lower <= p && p <= upper;
    float t1 = (lower - p) / d;
    float t2 = (upper - p) / d;
    if (t1 > t2) {
        const float t = t1;
        t1 = t2;
        t2 = t;
    }
    // Strict comparisons let a segment that just touches the box count as a hit.
    if (t1 > tmax || t2 < tmin) return false;
    if (t1 > tmin) tmin = t1;
    if (t2 < tmax) tmax = t2;
    return true;
}
}  // namespace

bool rayAABBIntersect(const FVector2& origin, const FVector2& direction, const b2AABB& box) {
    float tmin = 0.0f;
    float tmax = 1.0f;
    if (!ClipSlab(origin.x, direction.x, box.lowerBound.x, box.upperBound.x, tmin, tmax)) return false;
    return ClipSlab(origin.y, direction.y, box.lowerBound.y, box.upperBound.y, tmin, tmax);
}

}  // namespace orvix2d
