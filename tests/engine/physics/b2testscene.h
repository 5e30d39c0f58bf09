// Builders shared by the solver adapter's suites.
#pragma once

#include "engine/math/vector2.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2math.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2world.h"

namespace orvix2d {

// The game's step.
constexpr float kDt = 1.0f / 60.0f;

// The box from (x0, y0) to (x1, y1).
inline b2AABB Box(float x0, float y0, float x1, float y1) {
    b2AABB b;
    b.lowerBound = FVector2(x0, y0);
    b.upperBound = FVector2(x1, y1);
    return b;
}

// A 1 m square of density 1 (mass 1) on a new body of the definition.
inline b2Body* Square(b2World& world, const b2BodyDef& bd) {
    b2Body* body = world.CreateBody(&bd);
    b2PolygonDef pd;
    pd.SetAsBox(0.5f, 0.5f);
    pd.density = 1;
    body->CreateShape(&pd);
    body->SetMassFromShapes();
    return body;
}

inline b2Body* Square(b2World& world, const FVector2& position) {
    b2BodyDef bd;
    bd.position = position;
    return Square(world, bd);
}

}  // namespace orvix2d
