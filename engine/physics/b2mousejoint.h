// A soft joint that pulls a point of body 2 towards a target, with a
// limited force; body 1 is usually the ground body.
#pragma once

#include "engine/physics/b2joint.h"

namespace orvix2d {

struct b2MouseJointDef : b2JointDef {
    b2MouseJointDef() { type = e_mouseJoint; }

    // The world point pulled, and the first target.
    b2Vec2 target{0.0f, 0.0f};
    // The largest pulling force.
    float maxForce = 0.0f;
    float frequencyHz = 5.0f;
    float dampingRatio = 0.7f;
    // Kept for callers; the solver uses the step's own time.
    float timeStep = 1.0f / 60.0f;
};

class b2MouseJoint : public b2Joint {
public:
    b2MouseJoint(const b2MouseJointDef* def, ::b2Joint* joint);

    static b2MouseJoint* Create(const b2MouseJointDef* def, ::b2World* world);

    void SetTarget(const b2Vec2& target);
    b2Vec2 GetTarget() const;
    void SetMaxForce(float force);
    float GetMaxForce() const;
};

}  // namespace orvix2d
