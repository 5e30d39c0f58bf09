/*
 * Binds one entity to a target point, using only the second side of the joint.
 */
#include "engine/physics/mousejoint2d.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FMouseJoint2D, FJoint)

FMouseJoint2D::FMouseJoint2D() : Flags(0), Changed(0), Target(0.0f, 0.0f), Point(0.0f, 0.0f), MaxForce(0.0f) {}

FMouseJoint2D::~FMouseJoint2D() { Exit(); }

bool FMouseJoint2D::Init(FEntity* entity, int bone, const FVector2& target, const FVector2& point,
                         unsigned int flags) {
    // The first side stays null with bone -1, so there is no pair whose levels could differ and
    // Init returns true.
    HoldEntities(nullptr, entity);
    Exit();
    StoreEntities(nullptr, entity, -1, bone);
    Target = target;
    Point = point;
    Flags = flags;
    return true;
}

void FMouseJoint2D::Exit() { ReleaseEntities(); }
