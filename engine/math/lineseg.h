// Line segment from start to start + delta.
#pragma once

#include "engine/math/vector3.h"

class FRay;

class FLineSeg {
public:
    FVector3 start;
    FVector3 delta;

    // Leaves the segment uninitialised.
    FLineSeg() = default;
    FLineSeg(const FVector3& start_, const FVector3& delta_) : start(start_), delta(delta_) {}

    // True when the ray's line passes the segment, within the tolerance
    // scale (|hit - origin| + tolerance), ahead of the ray's origin; writes
    // the ray parameter of the hit to t when t is given.
    bool Intersect(const FRay& ray, float* t, float tolerance, float scale) const;
};
