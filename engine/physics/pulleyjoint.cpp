/*
 * Stores what a pulley joint is made of and leaves the entity binding to the base class. Init can
 * be called again to rebind; it does not touch the axes, the normals or Changed, which keep their
 * values.
 */
#include "engine/physics/pulleyjoint.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FPulleyJoint, FJoint)

FPulleyJoint::FPulleyJoint()
    : Flags(0),
      Changed(0),
      Anchor1(0.0f, 0.0f, 0.0f),
      Anchor2(0.0f, 0.0f, 0.0f),
      Axis1(1.0f, 0.0f, 0.0f),
      Axis2(1.0f, 0.0f, 0.0f),
      Normal1(0.0f, 1.0f, 0.0f),
      Normal2(0.0f, 1.0f, 0.0f),
      Pulley1(0.0f, 0.0f, 0.0f),
      Pulley2(0.0f, 0.0f, 0.0f),
      Parameters{1.0f, 1.0f, 1.0f} {}

FPulleyJoint::~FPulleyJoint() { Exit(); }

bool FPulleyJoint::Init(FEntity* entity1, FEntity* entity2, const FVector3& anchor1, const FVector3& anchor2,
                        const FVector3& pulley1, const FVector3& pulley2, float parameter1, float parameter2,
                        float parameter3, unsigned int flags) {
    // Tested before anything is released, so a refused call leaves the earlier binding in place.
    if (!SameLevel(entity1, entity2)) return false;
    HoldEntities(entity1, entity2);
    Exit();
    // The bones are read back after Exit, so ReleaseEntities must leave them alone.
    StoreEntities(entity1, entity2, GetBone1(), GetBone2());
    Anchor1 = anchor1;
    Anchor2 = anchor2;
    Pulley1 = pulley1;
    Pulley2 = pulley2;
    Parameters[0] = parameter1;
    Parameters[1] = parameter2;
    Parameters[2] = parameter3;
    Flags = flags;
    return true;
}

void FPulleyJoint::Exit() { ReleaseEntities(); }
