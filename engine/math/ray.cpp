/*
 * Finds the nearest point of a half line by projecting p onto it, then measures the distance from
 * there.
 */
#include "engine/math/ray.h"

float FRay::Distance(const FVector3& p) const {
    float len2 = direction.MagnitudeSquared();
    FVector3 nearest = origin;
    // Dividing by the squared length lets direction have any length: origin 0, direction (2, 0, 0)
    // and p (4, 3, 0) give t = 8 / 4 = 2, nearest (4, 0, 0), distance 3.
    if (len2 > 0.0f) {
        // A zero direction leaves only the origin.
        float t = ((p - origin) | direction) / len2;
        if (t > 0.0f) {
            nearest = origin + direction * t;
        }
    }
    return nearest.Distance(p);
}
