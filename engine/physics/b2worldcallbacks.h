// What the world tells its user: destroyed joints and bodies, bodies that
// left the world box, contact points, and the collision filter it asks.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"

namespace orvix2d {

class b2Body;
class b2Joint;
class b2Shape;

// A contact listener may override a contact's friction (for this evaluation)
// and its restitution (until replaced) through this record. A value that is
// negative or not a finite number is refused (logged) and the contact keeps its own.
struct b2ContactModify {
    enum : uint32_t {
        e_restitution = 0x01,
        e_friction = 0x02,
    };
    uint32_t flags = 0;
    float restitution = 0.0f;
    float friction = 0.0f;
    // Velocity of shape 2's body against shape 1's body at the point.
    FVector2 velocity{0.0f, 0.0f};
};

// One point of a contact as it begins, lasts or ends.
struct b2ContactPoint {
    b2Shape* shape1 = nullptr;
    b2Shape* shape2 = nullptr;
    FVector2 position{0.0f, 0.0f};
    // Velocity of shape 2's body against shape 1's body at the point.
    FVector2 velocity{0.0f, 0.0f};
    // Points from shape 1 to shape 2.
    FVector2 normal{0.0f, 0.0f};
    float separation = 0.0f;
    // The point's impulses of the last solve, as forces.
    FVector2 normalForce{0.0f, 0.0f};
    FVector2 tangentForce{0.0f, 0.0f};
    float friction = 0.0f;
    float restitution = 0.0f;
    // Which features of the two shapes make the point (the solver's contact id).
    uint32_t id = 0;
};

// One point of a contact after the solver ran.
struct b2ContactResult {
    b2Shape* shape1 = nullptr;
    b2Shape* shape2 = nullptr;
    FVector2 position{0.0f, 0.0f};
    FVector2 normal{0.0f, 0.0f};
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    // Which features of the two shapes make the point (the solver's contact id).
    uint32_t id = 0;
};

// Told about every joint and body the world destroys, before it is freed.
class b2DestructionListener {
public:
    virtual ~b2DestructionListener() {}
    virtual void SayGoodbye(b2Joint* joint) = 0;
    virtual void SayGoodbye(b2Body* body) = 0;
};

// Told when a body's shapes leave the world box; the body is frozen.
class b2BoundaryListener {
public:
    virtual ~b2BoundaryListener() {}
    virtual void Violation(b2Body* body) = 0;
};

// Decides whether two shapes may collide. The default uses the shapes'
// group, category and mask bits.
class b2ContactFilter {
public:
    virtual ~b2ContactFilter() {}
    virtual bool ShouldCollide(b2Shape* shape1, b2Shape* shape2);
};

// Contact points as they are added, persist and are removed; called inside
// the world's step (and while bodies or shapes are destroyed).
class b2ContactListener {
public:
    virtual ~b2ContactListener() {}
    virtual void Add(const b2ContactPoint* point, b2ContactModify& modify) {
        (void)point;
        (void)modify;
    }
    virtual void Persist(const b2ContactPoint* point, b2ContactModify& modify) {
        (void)point;
        (void)modify;
    }
    virtual void Remove(const b2ContactPoint* point, b2ContactModify& modify) {
        (void)point;
        (void)modify;
    }
    virtual void Result(const b2ContactResult* point) { (void)point; }
};

}  // namespace orvix2d
