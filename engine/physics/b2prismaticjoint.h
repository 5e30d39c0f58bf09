// A joint that lets body 2 slide along an axis fixed in body 1 without
// turning against it, with an optional translation limit and motor.
#pragma once

#include "engine/math/vector2.h"
#include "engine/physics/b2joint.h"

namespace orvix2d {

struct b2PrismaticJointDef : b2JointDef {
    b2PrismaticJointDef() { type = e_prismaticJoint; }

    // Anchor 1 in body 1's frame, anchor 2 in body 2's frame, the world axis
    // in body 1's frame, and the bodies' present relative angle.
    void Initialize(b2Body* body1, b2Body* body2, const FVector2& anchor1, const FVector2& anchor2,
                    const FVector2& axis);

    FVector2 localAnchor1{0.0f, 0.0f};
    FVector2 localAnchor2{0.0f, 0.0f};
    // Any length but 0.
    FVector2 localAxis1{1.0f, 0.0f};
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    // Put in order when given the other way round.
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    // Not negative.
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

class b2PrismaticJoint : public b2Joint {
public:
    b2PrismaticJoint(const b2PrismaticJointDef* def, ::b2Joint* joint);

    float GetJointTranslation() const;
    float GetJointSpeed() const;
    bool IsLimitEnabled() const;
    void EnableLimit(bool flag);
    float GetLowerLimit() const;
    float GetUpperLimit() const;
    // Put in order when given the other way round.
    void SetLimits(float lower, float upper);
    bool IsMotorEnabled() const;
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const;
    // Not negative.
    void SetMaxMotorForce(float force);
    // The motor force of the last step.
    float GetMotorForce() const;

private:
    friend class b2Joint;

    static b2PrismaticJoint* Create(const b2PrismaticJointDef* def, ::b2World* world);
};

}  // namespace orvix2d
