// A circle shape: a radius around a point in the body's frame.
#pragma once

#include "engine/math/vector2.h"
#include "engine/physics/b2shape.h"

namespace orvix2d {

struct b2CircleDef : b2ShapeDef {
    b2CircleDef() { type = e_circleShape; }

    FVector2 localPosition{0.0f, 0.0f};
    float radius = 1.0f;
};

class b2CircleShape : public b2Shape {
public:
    b2CircleShape(const b2CircleDef* def, b2Body* body);

    // Null (logged) when the radius is negative or too large, or a value is
    // not a finite number.
    static b2CircleShape* Create(const b2CircleDef* def, b2Body* body);

    FVector2 GetLocalPosition() const;
    float GetRadius() const;

    // Takes the definition's radius (the position stays), then the common fields.
    void Update(const b2ShapeDef* def) override;
};

}  // namespace orvix2d
