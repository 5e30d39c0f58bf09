// Skeletal entities: one body per body of the model's physics set-up, placed
// at its bone, the set-up's joints, the entity moved by its root bone and the
// posed copy of the skeleton written from the bodies.
#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/mathfn.h"
#include "engine/math/quaternion.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2world.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/gearjoint2d.h"
#include "engine/physics/physicspartquery.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/textdevice.h"

namespace {
// The translation sits in the fourth column of each row. The physics is planar, so z is left out.
FVector2 Origin(const FMatrix4& m) { return FVector2(m.m[0][3], m.m[1][3]); }

// Keeps the rotation and any scale of a placement, for use where the position comes from the
// solver body instead.
FMatrix4 WithoutTranslation(const FMatrix4& m) {
    FMatrix4 r = m;
    r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
    return r;
}

// A then B.
FMatrix4 Then(const FMatrix4& a, const FMatrix4& b) {
    FMatrix4 out;
    FtMatrixMultiply(&out, &a, &b);
    return out;
}

FMatrix4 Inverse(const FMatrix4& m) {
    FMatrix4 out;
    FtMatrixInverse(&out, &m);
    return out;
}

// The angle is in radians, as the solver body gives it.
FMatrix4 RotZ(float angle) {
    FMatrix4 out;
    FtMatrixRotationZ(&out, angle);
    return out;
}

FMatrix4 Translation(const FVector2& p) {
    FMatrix4 out;
    FtMatrixTranslation(&out, p.x, p.y, 0.0f);
    return out;
}

// The entity's instance when it is a skeletal one, else null.
FSkeletalModelInstance* SkeletalInstanceOf(FEntity* entity) {
    FModelInstance* instance = entity->GetModelInstance();
    return instance && instance->IsKindOf(FSkeletalModelInstance::StaticGetClass())
               ? static_cast<FSkeletalModelInstance*>(instance)
               : nullptr;
}

// The set-up and skeleton of a skeletal entity: the instance's when it has
// them, else the model's.
void SetupOf(FEntity* entity, FPhysicsSetup** setup, FSkeleton** skeleton) {
    // The cast is unchecked: AddSkeletalEntity and UpdateSkeletalGeometry both test the model's
    // kind before they call this. Set-up and skeleton are chosen separately, so an instance with
    // its own set-up may still use the model's skeleton.
    auto* model = static_cast<FSkeletalModel*>(entity->GetModel());
    FSkeletalModelInstance* own = SkeletalInstanceOf(entity);
    *setup = own && own->GetPhysicsSetup() ? own->GetPhysicsSetup() : model->GetPhysicsSetup();
    *skeleton = own && own->GetSkeleton() ? own->GetSkeleton() : model->GetSkeleton();
}

// With five bones, 0 to 4 are valid, while -1 and 5 are not. The skeleton must not be null.
bool ValidBone(const FSkeleton* skeleton, int bone) { return bone >= 0 && bone < skeleton->GetBoneCount(); }

// What a hinge or slider takes from its set-up beyond the anchors: limits,
// the motor driven at its velocity within its force, the break force.
template <class Joint, class Setup>
void TakeLimitsAndMotor(Joint* joint, const Setup* setup, bool limits, bool motor) {
    // Flags are only raised here, never cleared, so this expects a newly made joint. The limit
    // values are copied even when limits are off.
    if (limits) joint->Flags |= Joint::FLAG_LIMIT;
    if (motor) joint->Flags |= Joint::FLAG_MOTOR;
    joint->LowerLimit = setup->LowerLimit;
    joint->UpperLimit = setup->UpperLimit;
    joint->MotorSettings.Value1 = 0.0f;
    joint->MotorSettings.Value2 = 0.0f;
    // Hinges and sliders share this field; for a slider AddJoint hands it to the solver as a
    // force.
    joint->MotorSettings.MaxTorque = setup->MaxMotorForce;
    joint->MotorSettings.Mode = 2;
    joint->MotorSettings.Speed = setup->MotorVelocity;
    joint->BreakForce = setup->MaxForce;
    // AddJoint does not clear the change bits, so the marked settings are still pending at the
    // next UpdateResources.
    joint->Changed |= 0x1E;
}
}  // namespace

// Returns 1 once at least one body is made. It returns 0, with no entity reference taken, for a
// model that is not skeletal, a missing set-up or skeleton, or a set-up that yields no body.
int ZBWiiPhysicsDeviceBox2D::AddSkeletalEntity(FEntity* entity, bool ghost) {
    FModel* model = entity->GetModel();
    if (!model || !model->IsKindOf(FSkeletalModel::StaticGetClass())) return 0;
    FPhysicsSetup* setup = nullptr;
    FSkeleton* skeleton = nullptr;
    SetupOf(entity, &setup, &skeleton);
    if (!setup || !skeleton) return 0;
    // A skeleton not built yet (a rope without its ends has no bones and no
    // bodies) makes no body and is no error; a set-up body naming a bone the
    // skeleton lacks is logged below.
    const FMatrix4& world = entity->GetTransform();
    EntityRecord* record = TakeEntityRecord();
    int made = 0;
    // Each set-up body adds exactly one entry, even when no solver body is made for it. JointBody
    // and UpdateSkeletalGeometry use the set-up's body number as an index into this array, so
    // skipping an entry would shift every later body.
    for (int i = 0; i < setup->GetBodyCount(); i++) {
        BoneBody entry;
        entry.InversePlacement = FMatrix4::IDENTITY;
        entry.Orientation = FMatrix4::IDENTITY;
        int bone = setup->GetBoneIndex(i);
        FGeometry* geometry = setup->GetGeometry(i);
        FMaterial* material = setup->GetMaterial(i);
        bool usable = ValidBone(skeleton, bone);
        if (!usable) {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"ZBWiiPhysicsDeviceBox2D: entity \"%hs\": body %d names bone %d of %d; left out.\n",
                   NameOf(entity), i, bone, skeleton->GetBoneCount());
        }
        // The entity's own transform stands in when the bone is missing, so the skeleton is not
        // asked for a bone it lacks.
        FMatrix4 placement = usable ? Then(skeleton->GetBoneTransform(bone), world) : world;
        if (!usable || !geometry || !material || (setup->GetBodyFlags(i) & FPhysicsSetup::BODY_DISABLED)) {
            entry.InversePlacement = Inverse(placement);
            record->BoneBodies.PushBack(entry);
            continue;
        }
        if (CountPhysicsShapes(geometry) == 0) {
            record->BoneBodies.PushBack(entry);
            continue;
        }
        orvix2d::b2BodyDef def;
        def.position = FVector2(placement.m[0][3] + StartShift(entity), placement.m[1][3]);
        def.noAutoBullet = (entity->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x400) != 0;
        def.noExplosion = (entity->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x800) != 0;
        // A NaN or infinite position, as a broken bone transform would give, leaves the entry
        // without a body and keeps the value out of the solver.
        orvix2d::b2Body* body = std::isfinite(def.position.x) && std::isfinite(def.position.y)
                                    ? m_pWorld->CreateBody(&def)
                                    : nullptr;
        bool fixed = (setup->GetBodyFlags(i) & FPhysicsSetup::BODY_STATIC) != 0;
        // A body that got no shapes is taken out again. Its user data is not set until the loop is
        // over, so a goodbye report for it finds no record and raises no event.
        if (body && CreateShapes(entity, geometry, material, body, placement, fixed, ghost) == 0) {
            m_pWorld->DestroyBody(body);
            body = nullptr;
        }
        if (body) {
            // Must follow CreateShapes, because the mass is worked out from the shapes on the
            // body.
            body->SetMassFromShapes(0);
            entry.pBody = body;
            entry.Bone = bone;
            // The body definition sets no angle, so the body starts at zero and the bone's own
            // turn has to be kept here.
            entry.Orientation = WithoutTranslation(placement);
            entry.InversePlacement = Inverse(placement);
            made++;
        }
        record->BoneBodies.PushBack(entry);
    }
    if (made == 0) {
        // The entries are emptied before the record goes back to the spare list, so its next user
        // does not inherit them.
        record->BoneBodies.Resize(0, 0);
        record->pNext = m_pSpareEntities;
        m_pSpareEntities = record;
        return 0;
    }
    record->pEntity = entity;
    // A skeletal entity has no single body. A joint that names it with a negative body number
    // therefore finds none, and that side falls to the ground body where the joint's kind allows
    // it.
    record->pBody = nullptr;
    record->RotationAtAdd = entity->GetRotation();
    if (entity->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x100) {
        FObject* copy = skeleton->Clone(FName::NONE, FName::NONE, this, 1, 1);
        record->pPosedSkeleton = (copy && copy->IsKindOf(FSkeleton::StaticGetClass())) ? static_cast<FSkeleton*>(copy)
                                                                                       : nullptr;
        // A clone of the wrong kind is released. Without a posed copy the entity still moves, but
        // no bone matrices are kept for it.
        if (copy && !record->pPosedSkeleton) copy->Release();
    }
    // Comes after the clone, because PlaceRoot sizes the bone matrices from the posed copy.
    PlaceRoot(entity, record, skeleton);
    LinkEntityRecord(record);
    for (int i = 0; i < record->BoneBodies.GetCount(); i++) {
        if (record->BoneBodies[i].pBody) record->BoneBodies[i].pBody->SetUserData(record);
    }
    // Needs the linked record: AddJoint looks the entity up and would refuse every joint without
    // it.
    AddSetupJoints(entity, setup, skeleton);
    entity->AddRef();
    return 1;
}

// Stores where bone 0 stands and how far the entity's position lies from it. With the entity at x
// 10 and the root at x 7, the offset is 3, and FetchSkeletalResults adds it back to the root's new
// place. The skeleton must have at least one bone.
void ZBWiiPhysicsDeviceBox2D::PlaceRoot(FEntity* entity, EntityRecord* record, FSkeleton* skeleton) {
    const FMatrix4& world = entity->GetTransform();
    record->RootMatrix = Then(skeleton->GetBoneTransform(0), world);
    record->InverseRootMatrix = Inverse(record->RootMatrix);
    record->RootOrigin = Origin(record->RootMatrix);
    record->Offset = FVector2(entity->GetPosition().x - record->RootOrigin.x,
                              entity->GetPosition().y - record->RootOrigin.y);
    if (!record->pPosedSkeleton) return;
    FSkeleton* posed = record->pPosedSkeleton;
    // FetchSkeletalResults compares this count with the posed skeleton's and leaves the pose alone
    // if they differ.
    record->BoneMatrices.Resize(posed->GetBoneCount(), 0);
    for (int k = 0; k < posed->GetBoneCount(); k++) {
        FMatrix4 m = Then(posed->GetBoneTransform(k), world);
        // Both start equal, so a bone that no body moves keeps this placement when its children
        // are worked out against it.
        record->BoneMatrices[k].AtAdd = m;
        record->BoneMatrices[k].Current = m;
    }
}

// Makes a joint resource for each usable joint of the set-up and hands it to AddJoint in set-up
// order. A gear must therefore be listed after the two hinges it couples, or AddJoint refuses it.
void ZBWiiPhysicsDeviceBox2D::AddSetupJoints(FEntity* entity, FPhysicsSetup* setup, FSkeleton* skeleton) {
    FSkeletalModelInstance* own = SkeletalInstanceOf(entity);
    for (int i = 0; i < setup->GetJointCount(); i++) {
        FPhysicsSetup::Joint* d = setup->GetJoint(i);
        if (!d || (d->JointFlags & FPhysicsSetup::JOINT_LEFT_OUT)) continue;
        if (d->Type < FPhysicsSetup::JOINT_FIXED || d->Type > FPhysicsSetup::JOINT_GEAR) continue;
        int a = d->BodyIndices[0], b = d->BodyIndices[1];
        // These are body numbers, so with four bodies 3 is the last good one and 4 is logged and
        // left out.
        if (a < 0 || b < 0 || a >= setup->GetBodyCount() || b >= setup->GetBodyCount()) {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"ZBWiiPhysicsDeviceBox2D: entity \"%hs\": joint %d joins bodies %d and %d of %d; left out.\n",
                   NameOf(entity), i, a, b, setup->GetBodyCount());
            continue;
        }
        // The anchors are world points, or placed by the bones numbered as the bodies.
        FMatrix4 frameA = FMatrix4::IDENTITY, frameB = FMatrix4::IDENTITY;
        if (!(d->JointFlags & FPhysicsSetup::JOINT_FIXED_ANCHORS)) {
            const FMatrix4& world = entity->GetTransform();
            // When the skeleton has no bone of that number, the anchor is placed by the entity's
            // transform alone.
            frameA = Then(ValidBone(skeleton, a) ? skeleton->GetBoneTransform(a) : FMatrix4::IDENTITY, world);
            frameB = Then(ValidBone(skeleton, b) ? skeleton->GetBoneTransform(b) : FMatrix4::IDENTITY, world);
        }
        FVector2 anchorA, anchorB;
        // Anchors are points and take the frame's translation; the slider axes further down are
        // directions and take only its rotation and scale.
        FtVec2TransformCoord(&anchorA, &d->Anchors[0], &frameA);
        FtVec2TransformCoord(&anchorB, &d->Anchors[1], &frameB);
        uint32_t pass1 = d->JointFlags & FPhysicsSetup::JOINT_PASS_1;
        uint32_t pass2 = d->JointFlags & FPhysicsSetup::JOINT_PASS_2;
        bool limits = (d->JointFlags & FPhysicsSetup::JOINT_LIMITS) != 0;
        bool motor = (d->JointFlags & FPhysicsSetup::JOINT_MOTOR) != 0;
        FJoint* joint = nullptr;
        if (d->Type == FPhysicsSetup::JOINT_FIXED) {
            auto* fixed = new (nullptr, FName::NONE, FName::NONE, 0) FFixedJoint2D();
            // The body numbers go in where AddJoint later reads GetBone1 and GetBone2, which it
            // uses as indices into the entity's bone bodies.
            fixed->Init(entity, entity, a, b, anchorA, anchorB, 1 | (pass2 ? 0x2u : 0u) | (pass1 ? 0x4u : 0u));
            fixed->BreakForce = d->MaxForce;
            fixed->Changed |= 0x6;
            joint = fixed;
        } else if (d->Type == FPhysicsSetup::JOINT_REVOLUTE) {
            auto* r = static_cast<FPhysicsSetup::RevoluteJoint2D*>(d);
            auto* revolute = new (nullptr, FName::NONE, FName::NONE, 0) FRevoluteJoint2D();
            revolute->Init(entity, entity, a, b, anchorA, anchorB, 1 | (pass2 ? 0x2u : 0u) | (pass1 ? 0x4u : 0u));
            TakeLimitsAndMotor(revolute, r, limits, motor);
            joint = revolute;
        } else if (d->Type == FPhysicsSetup::JOINT_SLIDER) {
            auto* s = static_cast<FPhysicsSetup::SliderJoint2D*>(d);
            FVector2 axisA, axisB;
            FtVec2TransformNormal(&axisA, &s->Axes[0], &frameA);
            FtVec2TransformNormal(&axisB, &s->Axes[1], &frameB);
            auto* slider = new (nullptr, FName::NONE, FName::NONE, 0) FSliderJoint2D();
            slider->Init(entity, entity, a, b, anchorA, anchorB, axisA, axisB,
                         1 | (pass2 ? 0x4u : 0u) | (pass1 ? 0x8u : 0u));
            TakeLimitsAndMotor(slider, s, limits, motor);
            joint = slider;
        } else {
            auto* gear = new (nullptr, FName::NONE, FName::NONE, 0) FGearJoint2D();
            gear->Init(entity, entity, a, b, anchorA, anchorB, 1 | (pass2 ? 0x2u : 0u));
            gear->Ratio = static_cast<FPhysicsSetup::GearJoint2D*>(d)->Ratio;
            // The ratio stays marked after AddJoint, so the next UpdateResources sends it once
            // more, negated in the same way.
            gear->Changed |= FGearJoint2D::CHANGED_RATIO;
            joint = gear;
        }
        AddJoint(joint);
        // The slot number is the joint's number in the set-up, so slots are filled only when the
        // instance has a set-up of its own, and only as far as its slot count goes.
        if (own && own->GetPhysicsSetup() && i < own->GetJointSlotCount()) own->SetJointSlot(i, joint);
        // Gives up this function's own reference. A joint that AddJoint recorded lives on through
        // its record.
        joint->Release();
    }
}

// Refits the shapes of bodies that already exist, after the instance's skeleton or set-up has
// changed. It makes and removes no bodies. It returns 0 when the instance has no skeleton of its
// own, so an entity that poses the model's skeleton is not refitted.
int ZBWiiPhysicsDeviceBox2D::UpdateSkeletalGeometry(FEntity* entity, EntityRecord* record) {
    FModel* model = entity->GetModel();
    FSkeletalModelInstance* instance = SkeletalInstanceOf(entity);
    if (!model->IsKindOf(FSkeletalModel::StaticGetClass()) || !instance || !instance->GetSkeleton()) return 0;
    FPhysicsSetup* setup = nullptr;
    FSkeleton* skeleton = nullptr;
    SetupOf(entity, &setup, &skeleton);
    if (!setup || skeleton->GetBoneCount() == 0) return 0;
    const FPhysicsPartQuery* query = FPhysicsPartQuery::StaticGet();
    bool tilting = query && query->IsPart(entity) && query->IsTiltingTube(entity);
    bool ghost = IsGhost(entity);
    const FMatrix4& world = entity->GetTransform();
    // Bounded by both counts, because the set-up may no longer have as many bodies as it had when
    // the entity was added.
    for (int i = 0; i < setup->GetBodyCount() && i < record->BoneBodies.GetCount(); i++) {
        BoneBody& entry = record->BoneBodies[i];
        FGeometry* geometry = setup->GetGeometry(i);
        FMaterial* material = setup->GetMaterial(i);
        int bone = setup->GetBoneIndex(i);
        // A body skipped here keeps its present shapes and matrices.
        if (!entry.pBody || !geometry || !material || !ValidBone(skeleton, bone) ||
            (setup->GetBodyFlags(i) & FPhysicsSetup::BODY_DISABLED) || CountPhysicsShapes(geometry) == 0) {
            continue;
        }
        FMatrix4 placement = Then(skeleton->GetBoneTransform(bone), world);
        float angle = entry.pBody->GetAngle();
        if (tilting) {
            // A tilting tube refits against the angle of its bone's x axis.
            FVector2 x(1.0f, 0.0f), y(0.0f, 1.0f), px, py;
            FtVec2TransformNormal(&px, &x, &placement);
            FtVec2TransformNormal(&py, &y, &placement);
            // Clamped so that rounding or a scaled bone cannot push the value outside the range
            // acos accepts.
            float cx = FtClamp(px.x, -1.0f, 1.0f), cy = FtClamp(py.y, -1.0f, 1.0f);
            angle = 0.0f;
            // acos covers only half a turn, so the sign of y picks the other half: an x axis
            // pointing to (0, -1) gives 6.2832 - 1.5708 = 4.7124. A cosine of 0.99 or more, a tilt
            // of about 8 degrees or less, counts as no tilt.
            if (cx < 0.99f && cy < 0.99f) angle = px.y < 0.0f ? 6.2831853f - std::acos(cx) : std::acos(cx);
        }
        UpdateShapes(entity, geometry, material, entry.pBody, placement, RotZ(-angle),
                     (setup->GetBodyFlags(i) & FPhysicsSetup::BODY_STATIC) != 0, ghost);
        entry.Orientation = WithoutTranslation(placement);
        entry.InversePlacement = Inverse(placement);
    }
    // Takes the root frame, the offset and, for a posed copy, the bone matrices afresh from the
    // entity's present transform.
    PlaceRoot(entity, record, record->pPosedSkeleton ? record->pPosedSkeleton : skeleton);
    return 1;
}

// Carries the solver's results back after a step: first the entity's position and rotation from
// the root bone, then the posed copy, bone by bone.
void ZBWiiPhysicsDeviceBox2D::FetchSkeletalResults(EntityRecord* record) {
    FEntity* entity = record->pEntity;
    // W: where the root bone's body puts the root (its placement at add when
    // no body moves bone 0).
    FMatrix4 w = record->RootMatrix;
    for (int i = 0; i < record->BoneBodies.GetCount(); i++) {
        const BoneBody& entry = record->BoneBodies[i];
        if (!entry.pBody || entry.Bone != 0) continue;
        w = Then(Then(RotZ(entry.pBody->GetAngle()), entry.Orientation), Translation(entry.pBody->GetPosition()));
        // The first body on bone 0 decides; later bodies on the same bone do not move the entity.
        break;
    }
    // When no body drives the root, this is the identity, so the position written below is the
    // root's stored origin plus the stored offset.
    FMatrix4 d = Then(w, record->InverseRootMatrix);
    FQuaternion q;
    FtQuaternionRotationMatrix(&q, &d);
    char* base = reinterpret_cast<char*>(entity);
    // The fields are written straight into the entity at byte offsets, and a negative offset turns
    // that write off. The fields found there must really be an FVector3 and an FQuaternion.
    if (m_PositionOffset >= 0) {
        FVector2 offset;
        FtVec2TransformNormal(&offset, &record->Offset, &d);
        FVector3* position = reinterpret_cast<FVector3*>(base + m_PositionOffset);
        // Only x and y are written, so the entity keeps its depth.
        position->x = w.m[0][3] + offset.x;
        position->y = w.m[1][3] + offset.y;
        // The write goes round the entity's own methods, so the flag has to be raised by hand.
        entity->RaiseEntityFlags(FEntity::FLAG_TRANSFORM_DIRTY);
    }
    if (m_RotationOffset >= 0) {
        FQuaternion* rotation = reinterpret_cast<FQuaternion*>(base + m_RotationOffset);
        FQuaternion turned;
        // Starts from the rotation at add, not the present one, so the turn does not pile up from
        // step to step. Normalizing removes the rounding error of the product.
        FtQuaternionMultiply(&turned, &record->RotationAtAdd, &q);
        FtQuaternionNormalize(rotation, &turned);
        entity->RaiseEntityFlags(FEntity::FLAG_TRANSFORM_DIRTY);
    }
    FSkeleton* posed = record->pPosedSkeleton;
    if (!posed || record->BoneMatrices.GetCount() != posed->GetBoneCount()) return;
    FMatrix4 inverseD = Inverse(d);
    for (int i = 0; i < record->BoneBodies.GetCount(); i++) {
        const BoneBody& entry = record->BoneBodies[i];
        if (!entry.pBody || entry.Bone < 0 || entry.Bone >= record->BoneMatrices.GetCount()) continue;
        FMatrix4 wb =
            Then(Then(entry.Orientation, RotZ(entry.pBody->GetAngle())), Translation(entry.pBody->GetPosition()));
        record->BoneMatrices[entry.Bone].Current = Then(wb, inverseD);
    }
    // Runs after all body matrices are in, because a bone needs its parent's new matrix whatever
    // order the two are numbered in.
    for (int k = 0; k < posed->GetBoneCount(); k++) {
        FBone* bone = posed->GetBone(k);
        int parent = bone ? bone->Parent : -1;
        // A missing bone gets parent -1 above and is skipped here before it is used. Bones without
        // a parent in range keep the transform they have.
        if (parent < 0 || parent >= posed->GetBoneCount()) continue;
        // Turns the two placements into one relative to the parent: with no rotation, a parent at
        // x 2 and a child at x 5 give 3.
        bone->SetTransform(Then(record->BoneMatrices[k].Current, Inverse(record->BoneMatrices[parent].Current)));
    }
}
