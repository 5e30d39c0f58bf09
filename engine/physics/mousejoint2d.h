// Pulls one body of the plane towards a target point, as a pointer drags it.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/physics/joint.h"

class FEntity;

class FMouseJoint2D : public FJoint {
    FDECLARE_CLASS(FMouseJoint2D, FJoint)

public:
    enum CHANGED : uint32_t {
        CHANGED_TARGET = 0x01,
        CHANGED_MAX_FORCE = 0x08,
    };

    FMouseJoint2D();
    ~FMouseJoint2D() override;

    // Binds the entity as the second side (the first stays empty, bone -1) with
    // the target, the grabbed point and the flags. No level test: always true.
    virtual bool Init(FEntity* entity, int bone, const FVector2& target, const FVector2& point, unsigned int flags);
    virtual void Exit();

    uint32_t Flags;
    uint32_t Changed;
    FVector2 Target;  // world coordinates
    FVector2 Point;
    float MaxForce;
};
