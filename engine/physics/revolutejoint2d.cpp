/*
 * Keeps the settings of a two-body turning joint: construction gives the defaults, Init takes on a
 * pair of entities with their anchors and flags, and Exit lets the pair go.
 */
#include "engine/physics/revolutejoint2d.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FRevoluteJoint2D, FJoint2D)

FRevoluteJoint2D::FRevoluteJoint2D()
    : Flags(0),
      Changed(0),
      Anchor1(0.0f, 0.0f),
      Anchor2(0.0f, 0.0f),
      BreakForce(LARGEST_FLOAT),
      LowerLimit(0.0f),
      UpperLimit(0.0f) {
    MotorSettings.Value1 = 0.0f;
    MotorSettings.Value2 = 0.0f;
    MotorSettings.MaxTorque = 0.0f;
    MotorSettings.Mode = 0;
}

FRevoluteJoint2D::~FRevoluteJoint2D() { Exit(); }

bool FRevoluteJoint2D::Init(FEntity* entity1, FEntity* entity2, int bone1, int bone2, const FVector2& anchor1,
                            const FVector2& anchor2, unsigned int flags) {
    if (!SameLevel(entity1, entity2)) return false;
    HoldEntities(entity1, entity2);
    // The new pair is held before the old one is released, so an entity in both keeps a reference
    // throughout.
    Exit();
    StoreEntities(entity1, entity2, bone1, bone2);
    Anchor1 = anchor1;
    Anchor2 = anchor2;
    Flags = flags;
    return true;
}

void FRevoluteJoint2D::Exit() { ReleaseEntities(); }
