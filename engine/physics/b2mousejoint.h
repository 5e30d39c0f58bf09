// A soft joint that pulls a point of body 2 towards a target, with a
// limited force; body 1 is usually the ground body.
#pragma once

#include "engine/math/vector2.h"
#include "engine/physics/b2joint.h"

namespace orvix2d {

struct b2MouseJointDef : b2JointDef {
    b2MouseJointDef() { type = e_mouseJoint; }

    // The world point pulled, and the first target.
    FVector2 target{0.0f, 0.0f};
    // The largest pulling force; not negative.
    float maxForce = 0.0f;
    // The spring: not negative, at most 1000 (Hz and ratio).
    float frequencyHz = 5.0f;
    float dampingRatio = 0.7f;
    // Kept for callers; the solver uses the step's own time.
    float timeStep = 1.0f / 60.0f;
};

class b2MouseJoint : public b2Joint {
public:
    b2MouseJoint(const b2MouseJointDef* def, ::b2Joint* joint);

    void SetTarget(const FVector2& target);
    FVector2 GetTarget() const;
    // Not negative.
    void SetMaxForce(float force);
    float GetMaxForce() const;

private:
    friend class b2Joint;

    static b2MouseJoint* Create(const b2MouseJointDef* def, ::b2World* world);
};

}  // namespace orvix2d
