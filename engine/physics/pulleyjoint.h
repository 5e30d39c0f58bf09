// Hangs two bodies of space from two pulley points. A registered engine class
// without a solver counterpart in the physics device.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "engine/physics/joint.h"

class FEntity;

class FPulleyJoint : public FJoint {
    FDECLARE_CLASS(FPulleyJoint, FJoint)

public:
    FPulleyJoint();
    ~FPulleyJoint() override;

    // Binds the entities (bones stay as they are) with the anchors, the pulley
    // points, the three parameters and the flags. False, with nothing changed,
    // when both entities are given and lie in different levels.
    virtual bool Init(FEntity* entity1, FEntity* entity2, const FVector3& anchor1, const FVector3& anchor2,
                      const FVector3& pulley1, const FVector3& pulley2, float parameter1, float parameter2,
                      float parameter3, unsigned int flags);
    virtual void Exit();

    uint32_t Flags;
    uint32_t Changed;
    FVector3 Anchor1;
    FVector3 Anchor2;
    FVector3 Axis1;
    FVector3 Axis2;
    FVector3 Normal1;
    FVector3 Normal2;
    FVector3 Pulley1;
    FVector3 Pulley2;
    float Parameters[3];
};
