// The fixed joint welds two bodies: it holds their anchor points together and
// keeps their relative angle at the value it had when the joint was defined
// (the reference angle). It is the solver's weld joint, made rigid (no spring).
//
// Breaking: with a break force above 0, the joint breaks in the step in which
// its constraint force reaches that force. The force measured is the one the
// solver needed over the whole step (the weld's accumulated impulse times the
// inverse time step), compared once after the step; not the increment of each
// iteration. The step that breaks it runs to its end with the joint in place;
// the joint is destroyed, and reported, at the start of the next step.
//
// Position correction is the weld joint's own: it closes the anchor gap and
// the angle error together in every position iteration. There is no limit of
// 8 degrees of angle correction per iteration; the solver's public interface
// offers none, so a large angle error closes faster than such a limit allows.
#pragma once

#include "engine/math/vector2.h"
#include "engine/physics/b2joint.h"

namespace orvix2d {

struct b2FixedJointDef : b2JointDef {
    b2FixedJointDef() { type = e_fixedJoint; }

    // Takes the world anchors into each body's frame and the bodies' present
    // relative angle as the reference angle.
    void Initialize(b2Body* body1, b2Body* body2, const FVector2& anchor1, const FVector2& anchor2);

    FVector2 localAnchor1{0.0f, 0.0f};
    FVector2 localAnchor2{0.0f, 0.0f};
    // Angle of body 2 minus angle of body 1 that the joint keeps.
    float referenceAngle = 0.0f;
};

class b2FixedJoint : public b2Joint {
public:
    b2FixedJoint(const b2FixedJointDef* def, ::b2Joint* joint);

    FVector2 GetLocalAnchor1() const;
    FVector2 GetLocalAnchor2() const;
    float GetReferenceAngle() const;

private:
    friend class b2Joint;

    static b2FixedJoint* Create(const b2FixedJointDef* def, ::b2World* world);
};

}  // namespace orvix2d
