/*
 * Binds two entities under a pair of anchors and two distance values, replacing the whole earlier
 * binding on each Init.
 */
#include "engine/physics/distancejoint.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FDistanceJoint, FJoint)

FDistanceJoint::FDistanceJoint()
    : Flags(2),
      Changed(0),
      Anchor1(0.0f, 0.0f, 0.0f),
      Anchor2(0.0f, 0.0f, 0.0f),
      Axis1(1.0f, 0.0f, 0.0f),
      Axis2(1.0f, 0.0f, 0.0f),
      Normal1(0.0f, 1.0f, 0.0f),
      Normal2(0.0f, 1.0f, 0.0f),
      MaxForce(LARGEST_FLOAT),
      MaxTorque(LARGEST_FLOAT),
      Distance1(0.0f),
      Distance2(1.0f) {}

// The override is at work here: inside a destructor the virtual call resolves to this class's
// Exit.
FDistanceJoint::~FDistanceJoint() { Exit(); }

bool FDistanceJoint::Init(FEntity* entity1, FEntity* entity2, const FVector3& anchor1, const FVector3& anchor2,
                          float distance1, float distance2, unsigned int flags) {
    // Tested before any reference is taken, so a refusal has nothing to undo.
    if (!SameLevel(entity1, entity2)) return false;
    HoldEntities(entity1, entity2);
    Exit();
    // Exit leaves the bones alone, so the getters still return the earlier values.
    StoreEntities(entity1, entity2, GetBone1(), GetBone2());
    Anchor1 = anchor1;
    Anchor2 = anchor2;
    Distance1 = distance1;
    Distance2 = distance2;
    Flags = flags;
    return true;
}

void FDistanceJoint::Exit() { ReleaseEntities(); }
