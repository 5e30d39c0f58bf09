// Lets two bodies of the plane slide along an axis, with optional limits and
// a motor.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/physics/joint2d.h"
#include "engine/physics/revolutejoint2d.h"

class FEntity;

class FSliderJoint2D : public FJoint2D {
    FDECLARE_CLASS(FSliderJoint2D, FJoint2D)

public:
    enum FLAG : uint32_t {
        FLAG_COLLIDE_CONNECTED = 0x04,
        FLAG_BREAKABLE = 0x08,
        FLAG_LIMIT = 0x10,
        FLAG_MOTOR = 0x20,
    };
    enum CHANGED : uint32_t {
        CHANGED_BREAK_FORCE = 0x02,
        CHANGED_LIMITS = 0x08,  // the limits and the limit flag
        CHANGED_MOTOR = 0x10,   // the motor and the motor flag
    };

    FSliderJoint2D();
    ~FSliderJoint2D() override;

    // As FFixedJoint2D::Init, with the world axis of each side.
    virtual bool Init(FEntity* entity1, FEntity* entity2, int bone1, int bone2, const FVector2& anchor1,
                      const FVector2& anchor2, const FVector2& axis1, const FVector2& axis2, unsigned int flags);
    virtual void Exit();

    uint32_t Flags;
    uint32_t Changed;
    FVector2 Anchor1;
    FVector2 Anchor2;
    FVector2 Axis1;
    FVector2 Axis2;
    float BreakForce;
    float LowerLimit;
    float UpperLimit;
    // Its MaxTorque is the slider's maximum force.
    FRevoluteJoint2D::Motor MotorSettings;
};
