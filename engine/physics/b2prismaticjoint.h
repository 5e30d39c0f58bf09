// A joint that lets body 2 slide along an axis fixed in body 1 without
// turning against it, with an optional translation limit and motor.
#pragma once

#include "engine/physics/b2joint.h"

namespace orvix2d {

struct b2PrismaticJointDef : b2JointDef {
    b2PrismaticJointDef() { type = e_prismaticJoint; }

    // Anchor 1 in body 1's frame, anchor 2 in body 2's frame, the world axis
    // in body 1's frame, and the bodies' present relative angle.
    void Initialize(b2Body* body1, b2Body* body2, const b2Vec2& anchor1, const b2Vec2& anchor2, const b2Vec2& axis);

    b2Vec2 localAnchor1{0.0f, 0.0f};
    b2Vec2 localAnchor2{0.0f, 0.0f};
    b2Vec2 localAxis1{1.0f, 0.0f};
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

class b2PrismaticJoint : public b2Joint {
public:
    b2PrismaticJoint(const b2PrismaticJointDef* def, ::b2Joint* joint);

    static b2PrismaticJoint* Create(const b2PrismaticJointDef* def, ::b2World* world);

    float GetJointTranslation() const;
    float GetJointSpeed() const;
    bool IsLimitEnabled() const;
    void EnableLimit(bool flag);
    float GetLowerLimit() const;
    float GetUpperLimit() const;
    void SetLimits(float lower, float upper);
    bool IsMotorEnabled() const;
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const;
    void SetMaxMotorForce(float force);
    // The motor force of the last step.
    float GetMotorForce() const;
};

}  // namespace orvix2d
