// The adapter's small value types, in the engine's vector type: a box aligned
// with the axes and the placement of a body (origin and rotation).
#pragma once

#include "engine/math/vector2.h"

namespace orvix2d {

// A box aligned with the axes: lower x, lower y, upper x, upper y.
struct b2AABB {
    FVector2 lowerBound{0.0f, 0.0f};
    FVector2 upperBound{0.0f, 0.0f};
};

// Where a body lies: its origin in world coordinates and its rotation as the
// cosine and sine of its angle.
struct b2XForm {
    FVector2 position{0.0f, 0.0f};
    float c = 1.0f;
    float s = 0.0f;
};

}  // namespace orvix2d
