// A circle shape: a radius around a point in the body's frame.
#pragma once

#include "engine/physics/b2shape.h"

namespace orvix2d {

struct b2CircleDef : b2ShapeDef {
    b2CircleDef() { type = e_circleShape; }

    b2Vec2 localPosition{0.0f, 0.0f};
    float radius = 1.0f;
};

class b2CircleShape : public b2Shape {
public:
    b2CircleShape(const b2CircleDef* def, b2Body* body);

    // Null when the radius is negative or not finite.
    static b2CircleShape* Create(const b2CircleDef* def, b2Body* body);

    b2Vec2 GetLocalPosition() const;
    float GetRadius() const;

    // Takes the definition's radius (the position stays), then the common fields.
    void Update(const b2ShapeDef* def) override;
};

}  // namespace orvix2d
