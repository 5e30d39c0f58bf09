// Half line of the points origin + t direction, t >= 0.
#pragma once

#include "engine/math/vector3.h"

class FRay {
public:
    FVector3 origin;
    FVector3 direction;

    // Leaves the ray uninitialised.
    FRay() = default;
    FRay(const FVector3& origin_, const FVector3& direction_) : origin(origin_), direction(direction_) {}

    // Distance from p to the nearest point of the ray.
    float Distance(const FVector3& p) const;
};
