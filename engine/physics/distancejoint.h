// Keeps two bodies of space within a distance range. A registered engine
// class without a solver counterpart in the physics device.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "engine/physics/joint.h"

class FEntity;

class FDistanceJoint : public FJoint {
    FDECLARE_CLASS(FDistanceJoint, FJoint)

public:
    FDistanceJoint();
    ~FDistanceJoint() override;

    // Binds the entities (bones stay as they are) with the anchors, the two
    // distance values and the flags. False, with nothing changed, when both
    // entities are given and lie in different levels.
    virtual bool Init(FEntity* entity1, FEntity* entity2, const FVector3& anchor1, const FVector3& anchor2,
                      float distance1, float distance2, unsigned int flags);
    virtual void Exit();

    uint32_t Flags;  // 2 when new
    uint32_t Changed;
    FVector3 Anchor1;
    FVector3 Anchor2;
    FVector3 Axis1;
    FVector3 Axis2;
    FVector3 Normal1;
    FVector3 Normal2;
    float MaxForce;
    float MaxTorque;
    float Distance1;
    float Distance2;
};
