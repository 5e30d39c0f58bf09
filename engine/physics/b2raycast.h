// Ray cast results of the world and the segment-box test that picks the
// candidate shapes.
#pragma once

#include <cstdint>

#include <box2d/b2_collision.h>
#include <box2d/b2_math.h>

namespace orvix2d {

class b2Body;

// One shape crossed by a ray.
struct b2RayCastData {
    b2Body* body = nullptr;
    int32_t shapeIndex = 0;  // the shape's index byte
    b2Vec2 point{0.0f, 0.0f};
    b2Vec2 normal{0.0f, 0.0f};
};

// True when the segment origin + t * direction, t in [0, 1], touches the box.
bool rayAABBIntersect(const b2Vec2& origin, const b2Vec2& direction, const b2AABB& box);

}  // namespace orvix2d
