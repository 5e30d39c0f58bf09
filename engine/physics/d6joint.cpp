/*
 * Sets up a joint between two entities whose six motion modes can be freed one by one. The
 * InitFixed, InitSpherical, InitRevolute and InitCylindrical presets all go through Init, which
 * stores the entities and the frame, then free the modes they need and add the collide-connected
 * flag. SetMotionMode records each change in Changed and renews the resource id.
 */
#include "engine/physics/d6joint.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FD6Joint, FJoint)

FD6Joint::FD6Joint()
    : Flags(0),
      Changed(0x1F),
      Anchor(0.0f, 0.0f, 0.0f),
      Axis1(1.0f, 0.0f, 0.0f),
      Axis2(1.0f, 0.0f, 0.0f),
      Normal1(0.0f, 1.0f, 0.0f),
      Normal2(0.0f, 1.0f, 0.0f),
      MaxForce(LARGEST_FLOAT),
      MaxTorque(LARGEST_FLOAT),
      MotionModes{0, 0, 0, 0, 0, 0} {}

FD6Joint::~FD6Joint() { Exit(); }

bool FD6Joint::Init(FEntity* entity1, FEntity* entity2, const FVector3& anchor, const FVector3& axis1,
                    const FVector3& axis2, const FVector3& normal1, const FVector3& normal2, float maxForce,
                    float maxTorque, unsigned int flags) {
    // Refused before anything is touched, so a failed call leaves the joint with its former
    // entities and values.
    if (!SameLevel(entity1, entity2)) return false;
    // The new entities are held before Exit releases the old ones, so an entity that is in both
    // pairs is not let go in between.
    HoldEntities(entity1, entity2);
    Exit();
    // Init takes no bones, so the ones the joint reports are passed back in.
    StoreEntities(entity1, entity2, GetBone1(), GetBone2());
    Anchor = anchor;
    Axis1 = axis1;
    Axis2 = axis2;
    Normal1 = normal1;
    Normal2 = normal2;
    MaxForce = maxForce;
    MaxTorque = maxTorque;
    Flags |= flags;
    return true;
}

bool FD6Joint::InitFixed(FEntity* entity1, FEntity* entity2, const FVector3& anchor, float maxForce, float maxTorque,
                         unsigned int flags) {
    // Both sides get the same axis and normal.
    FVector3 axis(1.0f, 0.0f, 0.0f), normal(0.0f, 1.0f, 0.0f);
    if (!Init(entity1, entity2, anchor, axis, axis, normal, normal, maxForce, maxTorque, flags)) return false;
    Flags |= FLAG_COLLIDE_CONNECTED;
    return true;
}

bool FD6Joint::InitSpherical(FEntity* entity1, FEntity* entity2, const FVector3& anchor, const FVector3& axis,
                             const FVector3& normal, float maxForce, float maxTorque, unsigned int flags) {
    if (!Init(entity1, entity2, anchor, axis, axis, normal, normal, maxForce, maxTorque, flags)) return false;
    // On a new joint this leaves modes 3 to 6 at 0.
    SetMotionMode(1, MOTION_FREE, CHANGED_MOTION_1);
    SetMotionMode(2, MOTION_FREE, CHANGED_MOTION_2);
    Flags |= FLAG_COLLIDE_CONNECTED;
    return true;
}

bool FD6Joint::InitRevolute(FEntity* entity1, FEntity* entity2, const FVector3& anchor, const FVector3& axis,
                            const FVector3& normal, float maxForce, float maxTorque, unsigned int flags) {
    if (!Init(entity1, entity2, anchor, axis, axis, normal, normal, maxForce, maxTorque, flags)) return false;
    SetMotionMode(1, MOTION_FREE, CHANGED_MOTION_1);
    Flags |= FLAG_COLLIDE_CONNECTED;
    return true;
}

bool FD6Joint::InitCylindrical(FEntity* entity1, FEntity* entity2, const FVector3& anchor, const FVector3& axis,
                               const FVector3& normal, float maxForce, float maxTorque, unsigned int flags) {
    if (!Init(entity1, entity2, anchor, axis, axis, normal, normal, maxForce, maxTorque, flags)) return false;
    SetMotionMode(4, MOTION_FREE, CHANGED_MOTION_4);
    Flags |= FLAG_COLLIDE_CONNECTED;
    return true;
}

void FD6Joint::Exit() { ReleaseEntities(); }

// Modes count from 1 to 6 and nothing checks the range: mode 4 writes MotionModes[3]. The caller
// must pass the changed bit that belongs to the mode.
void FD6Joint::SetMotionMode(int mode, int32_t value, uint32_t changedBit) {
    MotionModes[mode - 1] = value;
    Changed |= changedBit;
    RenewResID();
}
