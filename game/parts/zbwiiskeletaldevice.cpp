#include "game/parts/zbwiiskeletaldevice.h"

#include <vector>

#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"
#include "engine/render/wiishader.h"
#include "game/parts/zbwiipart.h"

namespace zbwiiskeletaldevice {
bool HasBone(const FSkeleton* skeleton, int32_t bone) {
    return skeleton && bone >= 0 && bone < skeleton->GetBoneCount() && skeleton->GetBone(bone);
}

// The skeletal model part of the model's first level, or null.
const FModel::SkeletalModelPart* SkeletalPartOf(const FModel* model, int32_t index) {
    if (!model || model->GetLevelCount() < 1) return nullptr;
    const FModel::ModelPart* part = model->GetPart(0, index);
    return part && part->GetKind() == FModel::KIND_SKELETAL ? static_cast<const FModel::SkeletalModelPart*>(part)
                                                           : nullptr;
}

// Model parts of the first level that the instance mirrors too.
int SharedPartCount(const FModel* model, const FSkeletalModelInstance* instance) {
    if (!model || !instance || model->GetLevelCount() < 1 || instance->GetLevelCount() < 1) return 0;
    const int parts = model->GetPartCount(0);
    const int mirrored = instance->GetPartCount(0);
    return parts < mirrored ? parts : mirrored;
}
}  // namespace zbwiiskeletaldevice

// ---- building ------------------------------------------------------------------------

FSkeletalModel* ZBWiiSkeletalDevice::ModelOf(const ZBWiiPart* part) {
    FModel* model = part ? part->GetModel() : nullptr;
    return model && model->IsKindOf(FSkeletalModel::StaticGetClass()) ? static_cast<FSkeletalModel*>(model) : nullptr;
}

FSkeletalModelInstance* ZBWiiSkeletalDevice::InstanceOf(const ZBWiiPart* part) {
    FModelInstance* instance = part ? part->GetModelInstance() : nullptr;
    return instance && instance->IsKindOf(FSkeletalModelInstance::StaticGetClass())
               ? static_cast<FSkeletalModelInstance*>(instance)
               : nullptr;
}

FSkeletalModelInstance* ZBWiiSkeletalDevice::MakeInstance(ZBWiiPart* part) {
    FSkeletalModel* model = ModelOf(part);
    if (!model) return nullptr;
    auto* instance =
        new (part, FName::NONE, FName::NONE, INSTANCE_OBJECT_FLAGS) FSkeletalModelInstance();
    if (!instance) return nullptr;
    instance->Init(model);
    part->SetModelInstance(instance);
    instance->Release();
    return instance;
}

FSkeleton* ZBWiiSkeletalDevice::CopySkeleton(FSkeletalModelInstance* instance) {
    using namespace zbwiiskeletaldevice;
    FModel* model = instance ? instance->GetModel() : nullptr;
    FSkeleton* source = model && model->IsKindOf(FSkeletalModel::StaticGetClass())
                            ? static_cast<FSkeletalModel*>(model)->GetSkeleton()
                            : nullptr;
    if (!source) return nullptr;
    FObject* copy = source->Clone(FName::NONE, FName::NONE, nullptr, SKELETON_OBJECT_FLAGS, SKELETON_DEEP);
    if (!copy) return nullptr;
    if (!copy->IsKindOf(FSkeleton::StaticGetClass())) {
        copy->Release();
        return nullptr;
    }
    FSkeleton* own = static_cast<FSkeleton*>(copy);
    const uint32_t bones = uint32_t(own->GetBoneCount());
    for (int i = 0; i < instance->GetPartCount(0); i++) {
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
        if (!part || !part->SetSkinPaletteCount(bones)) continue;
        for (uint32_t b = 0; b < bones; b++) part->GetSkinPalettePtr()[b] = FMatrix4::IDENTITY;
        // Each instance poses a shared mesh into a sub-channel of its own.
        const FModel::SkeletalModelPart* modelPart = SkeletalPartOf(model, i);
        FMesh* mesh = part->GetMesh() ? part->GetMesh() : (modelPart ? modelPart->GetMesh() : nullptr);
        if (mesh && modelPart && !(modelPart->GetPartFlags() & FModel::PART_RIGID_BONE)) {
            part->SetSubChannelID(mesh->GenerateSubChannelID());
        }
    }
    instance->SetSkeleton(own);
    return own;
}

FPhysicsSetup* ZBWiiSkeletalDevice::CopyPhysicsSetup(const FSkeletalModel* model, int32_t moving) {
    FPhysicsSetup* source = model ? model->GetPhysicsSetup() : nullptr;
    if (!source) return nullptr;
    FPhysicsSetup* copy = source->Clone(FName::NONE, FName::NONE, nullptr, 0, 0);
    if (!copy) return nullptr;
    for (int i = 0; i < copy->GetBodyCount(); i++) {
        if (i != moving) copy->SetBodyFlags(i, FPhysicsSetup::BODY_STATIC);
    }
    return copy;
}

void ZBWiiSkeletalDevice::GiveSetup(FSkeletalModelInstance* instance, FPhysicsSetup* setup) {
    if (instance && setup) instance->SetPhysicsSetup(setup);
}

FPhysicsSetup::SliderJoint2D* ZBWiiSkeletalDevice::AppendSlider(FPhysicsSetup* setup, const Slider& slider) {
    if (!setup) return nullptr;
    auto* joint = new FPhysicsSetup::SliderJoint2D();
    joint->SetBodyIndex(0, 0);
    joint->SetBodyIndex(1, slider.Body);
    joint->SetAnchor(0, slider.Anchor);
    joint->SetAnchor(1, FVector2(0.0f, 0.0f));
    joint->SetAxis(0, slider.Axis);
    joint->SetAxis(1, slider.Axis);
    joint->SetJointFlags(slider.Flags);
    joint->SetLowerLimit(slider.Lower);
    joint->SetUpperLimit(slider.Upper);
    joint->SetMotorVelocity(slider.Speed);
    joint->SetMaxMotorForce(slider.Force);
    const int index = setup->AddJoint(joint);
    joint->Release();
    return index >= 0 ? static_cast<FPhysicsSetup::SliderJoint2D*>(setup->GetJoint(index)) : nullptr;
}

int ZBWiiSkeletalDevice::AppendHinge(FPhysicsSetup* setup, const Hinge& hinge) {
    if (!setup) return -1;
    auto* joint = new FPhysicsSetup::RevoluteJoint2D();
    joint->SetBodyIndex(0, hinge.Base);
    joint->SetBodyIndex(1, hinge.Body);
    joint->SetAnchor(0, hinge.Anchor);
    joint->SetAnchor(1, FVector2(0.0f, 0.0f));
    joint->SetJointFlags(hinge.Flags);
    joint->SetLowerLimit(hinge.Lower);
    joint->SetUpperLimit(hinge.Upper);
    joint->SetMotorVelocity(hinge.Speed);
    joint->SetMaxMotorForce(hinge.Torque);
    const int index = setup->AddJoint(joint);
    joint->Release();
    return index;
}

FVector2 ZBWiiSkeletalDevice::BoneTagOrigin(const FSkeleton* skeleton, const char* name) {
    const int tag = skeleton ? skeleton->FindBoneTag(FName(name)) : -1;
    if (tag < 0) return FVector2(0.0f, 0.0f);
    const FMatrix4 transform = skeleton->GetBoneTagTransform(tag);
    return FVector2(transform.m[0][3], transform.m[1][3]);
}

int32_t ZBWiiSkeletalDevice::FindBone(const FSkeleton* skeleton, const char* name) {
    return skeleton ? skeleton->FindBone(FName(name)) : -1;
}

FMatrix4 ZBWiiSkeletalDevice::BoneLocal(const FSkeleton* skeleton, int32_t bone) {
    using namespace zbwiiskeletaldevice;
    return HasBone(skeleton, bone) ? skeleton->GetBone(bone)->Transform : FMatrix4::IDENTITY;
}

void ZBWiiSkeletalDevice::SetBoneLocal(FSkeleton* skeleton, int32_t bone, const FMatrix4& transform) {
    using namespace zbwiiskeletaldevice;
    if (HasBone(skeleton, bone)) skeleton->GetBone(bone)->SetTransform(transform);
}

// ---- running -------------------------------------------------------------------------

FSkeleton* ZBWiiSkeletalDevice::CurrentSkeleton(const ZBWiiPart* part) {
    FSkeletalModelInstance* instance = InstanceOf(part);
    return instance ? instance->GetSkeleton() : nullptr;
}

void ZBWiiSkeletalDevice::TakeDeviceSkeleton(ZBWiiPart* part) {
    FSkeletalModelInstance* instance = InstanceOf(part);
    FPhysicsDevice* device = part ? part->GetPhysicsDevice() : nullptr;
    FSkeleton* posed = instance && device ? device->GetEntitySkeleton(part) : nullptr;
    // Without a posed skeleton the part is drawn as it stands.
    if (posed) instance->SetSkeleton(posed);
}

void ZBWiiSkeletalDevice::GiveBackSkeleton(ZBWiiPart* part, FSkeleton* own) {
    FSkeletalModelInstance* instance = InstanceOf(part);
    if (instance && own) instance->SetSkeleton(own);
}

void ZBWiiSkeletalDevice::RefreshPalettes(ZBWiiPart* part) {
    using namespace zbwiiskeletaldevice;
    FSkeletalModelInstance* instance = InstanceOf(part);
    FSkeleton* skeleton = instance ? instance->GetSkeleton() : nullptr;
    FModel* model = instance ? instance->GetModel() : nullptr;
    if (!skeleton) return;
    const int parts = SharedPartCount(model, instance);
    for (int i = 0; i < parts; i++) {
        const FModel::SkeletalModelPart* modelPart = SkeletalPartOf(model, i);
        auto* own = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
        if (!modelPart || !own || !own->GetSkinPalettePtr()) continue;
        const int written =
            modelPart->UpdateMatrixPalette(own->GetSkinPalettePtr(), int(own->GetSkinPaletteCount()), skeleton);
        // The console's shader skins on the processor: the posed corners go
        // into the part's sub-channel of the mesh, which the drawing takes.
        if (written <= 0 || (modelPart->GetPartFlags() & FModel::PART_RIGID_BONE)) continue;
        FMesh* mesh = own->GetMesh() ? own->GetMesh() : modelPart->GetMesh();
        FWiiShader* shader = cast<FWiiShader>(own->GetShader());
        if (!shader) shader = cast<FWiiShader>(modelPart->GetShader());
        if (!mesh || !shader) continue;
        shader->UpdateSkinningEx(mesh, own->GetSkinPalettePtr(), own->GetMorphPalettePtr(),
                                 int32_t(own->GetSkinPaletteCount()), int32_t(own->GetMorphPaletteCount()),
                                 own->GetSubChannelID());
    }
}

bool ZBWiiSkeletalDevice::PaletteEntry(const ZBWiiPart* part, int32_t modelPart, int32_t bone, FMatrix4* out) {
    using namespace zbwiiskeletaldevice;
    FSkeletalModelInstance* instance = InstanceOf(part);
    FSkeleton* skeleton = instance ? instance->GetSkeleton() : nullptr;
    const FModel::SkeletalModelPart* source = SkeletalPartOf(instance ? instance->GetModel() : nullptr, modelPart);
    if (!out || !source || !HasBone(skeleton, bone) || bone >= source->InverseBindMatrices.GetCount()) return false;
    // The chain from the root down to the bone, built as the palette refresh
    // builds it (parent first), so both give the same bits.
    std::vector<int32_t> chain;
    for (int32_t current = bone; current >= 0 && int(chain.size()) <= skeleton->GetBoneCount();) {
        chain.push_back(current);
        const int32_t parent = skeleton->GetBone(current)->Parent;
        // A parent that does not precede its bone cuts the chain there.
        if (parent < 0 || parent >= current) break;
        current = parent;
    }
    FMatrix4 world = skeleton->GetBone(chain.back())->Transform;
    for (size_t k = chain.size() - 1; k-- > 0;) {
        FMatrix4 next;
        FtMatrixMultiply(&next, &skeleton->GetBone(chain[k])->Transform, &world);
        world = next;
    }
    FMatrix4 bound;
    FtMatrixMultiply(&bound, &source->BindMatrix, &source->InverseBindMatrices[bone]);
    FtMatrixMultiply(out, &bound, &world);
    return true;
}

FVector2 ZBWiiSkeletalDevice::BoneDisplacement(const ZBWiiPart* part, int32_t bone, const FMatrix4& rest) {
    using namespace zbwiiskeletaldevice;
    FSkeleton* skeleton = CurrentSkeleton(part);
    if (!HasBone(skeleton, bone)) return FVector2(0.0f, 0.0f);
    FMatrix4 inverseRest, moved;
    FtMatrixInverse(&inverseRest, &rest);
    FtMatrixMultiply(&moved, &skeleton->GetBone(bone)->Transform, &inverseRest);
    const FVector2 origin(0.0f, 0.0f);
    FVector2 displaced;
    FtVec2TransformCoord(&displaced, &origin, &moved);
    return displaced;
}

// ---- the motor -----------------------------------------------------------------------

FRevoluteJoint2D* ZBWiiSkeletalDevice::RunningHinge(const ZBWiiPart* part) { return RunningHinge(part, 0); }

FRevoluteJoint2D* ZBWiiSkeletalDevice::RunningHinge(const ZBWiiPart* part, int32_t slot) {
    FSkeletalModelInstance* instance = InstanceOf(part);
    FJoint* joint =
        instance && slot >= 0 && slot < instance->GetJointSlotCount() ? instance->GetJointSlot(slot) : nullptr;
    return joint && joint->IsKindOf(FRevoluteJoint2D::StaticGetClass()) ? static_cast<FRevoluteJoint2D*>(joint)
                                                                         : nullptr;
}

bool ZBWiiSkeletalDevice::WriteMotor(ZBWiiPart* part, float speed, const float* maxForce) {
    FSkeletalModelInstance* instance = InstanceOf(part);
    FJoint* joint = instance ? instance->GetJointSlot(0) : nullptr;
    if (!joint) return false;
    if (joint->IsKindOf(FSliderJoint2D::StaticGetClass())) {
        auto* slider = static_cast<FSliderJoint2D*>(joint);
        slider->MotorSettings.Speed = speed;
        if (maxForce) slider->MotorSettings.MaxTorque = *maxForce;
        slider->Changed |= FSliderJoint2D::CHANGED_MOTOR;
        return true;
    }
    if (joint->IsKindOf(FRevoluteJoint2D::StaticGetClass())) {
        auto* revolute = static_cast<FRevoluteJoint2D*>(joint);
        revolute->MotorSettings.Speed = speed;
        if (maxForce) revolute->MotorSettings.MaxTorque = *maxForce;
        revolute->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
        return true;
    }
    return false;
}

bool ZBWiiSkeletalDevice::SetMotorSpeed(ZBWiiPart* part, float speed) { return WriteMotor(part, speed, nullptr); }

bool ZBWiiSkeletalDevice::SetMotor(ZBWiiPart* part, float speed, float maxForce) {
    return WriteMotor(part, speed, &maxForce);
}

FMatrix4 ZBWiiSkeletalDevice::BoneTransform(const ZBWiiPart* part, int32_t bone) {
    FSkeleton* skeleton = CurrentSkeleton(part);
    return skeleton && bone >= 0 && bone < skeleton->GetBoneCount() ? skeleton->GetBoneTransform(bone)
                                                                    : FMatrix4::IDENTITY;
}

FMatrix4 ZBWiiSkeletalDevice::BoneTagTransform(const ZBWiiPart* part, int32_t tag) {
    FSkeleton* skeleton = CurrentSkeleton(part);
    return skeleton && tag >= 0 && tag < skeleton->GetBoneTagCount() ? skeleton->GetBoneTagTransform(tag)
                                                                     : FMatrix4::IDENTITY;
}

// ---- frames ----------------------------------------------------------------------------

FMatrix4 ZBWiiSkeletalDevice::Then(const FMatrix4& first, const FMatrix4& then) {
    FMatrix4 out;
    FtMatrixMultiply(&out, &first, &then);
    return out;
}

FVector3 ZBWiiSkeletalDevice::Origin(const FMatrix4& transform) {
    return FVector3(transform.m[0][3], transform.m[1][3], transform.m[2][3]);
}

FQuaternion ZBWiiSkeletalDevice::RotationOf(const FMatrix4& transform) {
    FMatrix4 turn = transform;
    turn.m[0][3] = turn.m[1][3] = turn.m[2][3] = 0.0f;
    FQuaternion q;
    FtQuaternionRotationMatrix(&q, &turn);
    return q;
}
