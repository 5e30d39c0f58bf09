/*
 * Binds two entities with their bones and anchors; a second Init replaces the first binding
 * completely.
 */
#include "engine/physics/fixedjoint2d.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FFixedJoint2D, FJoint)

FFixedJoint2D::FFixedJoint2D()
    : Flags(0), Changed(0), Anchor1(0.0f, 0.0f), Anchor2(0.0f, 0.0f), BreakForce(LARGEST_FLOAT) {}

FFixedJoint2D::~FFixedJoint2D() { Exit(); }

bool FFixedJoint2D::Init(FEntity* entity1, FEntity* entity2, int bone1, int bone2, const FVector2& anchor1,
                         const FVector2& anchor2, unsigned int flags) {
    if (!SameLevel(entity1, entity2)) return false;
    HoldEntities(entity1, entity2);
    // Must stand between the two calls around it: the new references are already held, and the old
    // pointers are not yet overwritten.
    Exit();
    StoreEntities(entity1, entity2, bone1, bone2);
    Anchor1 = anchor1;
    Anchor2 = anchor2;
    Flags = flags;
    return true;
}

void FFixedJoint2D::Exit() { ReleaseEntities(); }
