// A joint that welds two bodies: it holds their anchor points together and
// keeps their relative angle at the value it had when the joint was defined.
#pragma once

#include "engine/physics/b2joint.h"

namespace orvix2d {

struct b2FixedJointDef : b2JointDef {
    b2FixedJointDef() { type = e_fixedJoint; }

    // Takes the world anchors into each body's frame and the bodies' present
    // relative angle as the reference angle.
    void Initialize(b2Body* body1, b2Body* body2, const b2Vec2& anchor1, const b2Vec2& anchor2);

    b2Vec2 localAnchor1{0.0f, 0.0f};
    b2Vec2 localAnchor2{0.0f, 0.0f};
    // Angle of body 2 minus angle of body 1 that the joint keeps.
    float referenceAngle = 0.0f;
};

class b2FixedJoint : public b2Joint {
public:
    b2FixedJoint(const b2FixedJointDef* def, ::b2Joint* joint);

    static b2FixedJoint* Create(const b2FixedJointDef* def, ::b2World* world);

    b2Vec2 GetLocalAnchor1() const;
    b2Vec2 GetLocalAnchor2() const;
    float GetReferenceAngle() const;
};

}  // namespace orvix2d
