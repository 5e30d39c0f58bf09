// A joint that lets two bodies turn about a shared point, with an optional
// angle limit and motor. Its anchors can be moved after it was made.
#pragma once

#include "engine/math/vector2.h"
#include "engine/physics/b2joint.h"

namespace orvix2d {

struct b2RevoluteJointDef : b2JointDef {
    b2RevoluteJointDef() { type = e_revoluteJoint; }

    // Anchor 1 in body 1's frame, anchor 2 in body 2's frame, and the
    // bodies' present relative angle as the reference angle.
    void Initialize(b2Body* body1, b2Body* body2, const FVector2& anchor1, const FVector2& anchor2);

    FVector2 localAnchor1{0.0f, 0.0f};
    FVector2 localAnchor2{0.0f, 0.0f};
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    // Put in order when given the other way round.
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    // Not negative.
    float maxMotorTorque = 0.0f;
};

class b2RevoluteJoint : public b2Joint {
public:
    b2RevoluteJoint(const b2RevoluteJointDef* def, ::b2Joint* joint);

    FVector2 GetAnchor1() const override;
    FVector2 GetAnchor2() const override;
    const FVector2& GetLocalAnchor1() const { return m_localAnchor1; }
    const FVector2& GetLocalAnchor2() const { return m_localAnchor2; }
    // Move anchor 1 (2) to a world point, kept in body 1's (2's) frame; the
    // solver takes the new anchors at the next step.
    void SetAnchor1(const FVector2& point);
    void SetAnchor2(const FVector2& point);

    float GetJointAngle() const;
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
    void SetMaxMotorTorque(float torque);
    // The motor torque of the last step.
    float GetMotorTorque() const;

protected:
    bool NeedsRebuild() const override;
    ::b2Joint* Rebuild(::b2World* world) override;

private:
    friend class b2Joint;

    static b2RevoluteJoint* Create(const b2RevoluteJointDef* def, ::b2World* world);

    FVector2 m_localAnchor1;
    FVector2 m_localAnchor2;
};

}  // namespace orvix2d
