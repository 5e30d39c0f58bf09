// Lets two bodies of the plane turn about a shared point, with optional
// angle limits and a motor.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/physics/joint2d.h"

class FEntity;

class FRevoluteJoint2D : public FJoint2D {
    FDECLARE_CLASS(FRevoluteJoint2D, FJoint2D)

public:
    enum FLAG : uint32_t {
        FLAG_COLLIDE_CONNECTED = 0x02,
        FLAG_BREAKABLE = 0x04,
        FLAG_LIMIT = 0x08,
        FLAG_MOTOR = 0x10,
    };
    enum CHANGED : uint32_t {
        CHANGED_ANCHORS = 0x01,
        CHANGED_BREAK_FORCE = 0x02,
        CHANGED_LIMITS = 0x08,  // the limits and the limit flag
        CHANGED_MOTOR = 0x10,   // the motor and the motor flag
    };

    // The motor settings. The physics device applies the maximum torque and the
    // speed; the other fields belong to the parts that own the joint.
    struct Motor {
        Motor() : Speed(0.0f) {}
        float Value1;
        float Value2;
        float MaxTorque;  // the maximum force for a slider
        int32_t Mode;
        float Speed;
    };

    FRevoluteJoint2D();
    ~FRevoluteJoint2D() override;

    // As FFixedJoint2D::Init.
    virtual bool Init(FEntity* entity1, FEntity* entity2, int bone1, int bone2, const FVector2& anchor1,
                      const FVector2& anchor2, unsigned int flags);
    virtual void Exit();

    uint32_t Flags;
    uint32_t Changed;
    FVector2 Anchor1;
    FVector2 Anchor2;
    float BreakForce;
    float LowerLimit;
    float UpperLimit;
    Motor MotorSettings;
};
