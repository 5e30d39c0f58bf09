/*
 * Holds the two entity references and bones shared by the kinds of joint. Their Init calls
 * HoldEntities, Exit and StoreEntities in that order.
 */
#include "engine/physics/joint.h"

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"

// Joints are created only as one of their kinds.
FIMPLEMENT_CLASS_CONSTRUCTOR(FJoint, FResource, FResource)

FJoint::FJoint() : m_pEntity1(nullptr), m_pEntity2(nullptr), m_Bone1(-1), m_Bone2(-1) {}

FJoint::~FJoint() { ReleaseEntities(); }

bool FJoint::SameLevel(FEntity* entity1, FEntity* entity2) {
    // With one side unbound there is no second level to compare.
    if (!entity1 || !entity2) return true;
    return entity1->GetLevel() == entity2->GetLevel();
}

void FJoint::HoldEntities(FEntity* entity1, FEntity* entity2) {
    if (entity1) entity1->AddRef();
    if (entity2) entity2->AddRef();
}

void FJoint::StoreEntities(FEntity* entity1, FEntity* entity2, int32_t bone1, int32_t bone2) {
    // After Exit both pointers are already null and this does nothing; otherwise it keeps the old
    // references from being lost.
    ReleaseEntities();
    m_pEntity1 = entity1;
    m_pEntity2 = entity2;
    m_Bone1 = bone1;
    m_Bone2 = bone2;
}

void FJoint::ReleaseEntities() {
    FtSafeRelease(m_pEntity1);
    FtSafeRelease(m_pEntity2);
}
