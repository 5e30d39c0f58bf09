// Ray cast results of the world and the segment-box test that picks the
// candidate shapes.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/physics/b2math.h"

namespace orvix2d {

class b2Body;

// One shape crossed by a ray.
struct b2RayCastData {
    b2Body* body = nullptr;
    int32_t shapeIndex = 0;  // the shape's index byte, 0 to 255
    FVector2 point{0.0f, 0.0f};
    FVector2 normal{0.0f, 0.0f};
};

// True when the segment origin + t * direction, t in [0, 1], touches the box.
bool rayAABBIntersect(const FVector2& origin, const FVector2& direction, const b2AABB& box);

}  // namespace orvix2d
