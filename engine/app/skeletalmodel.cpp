/*
 * Holds a skeleton and a physics set-up beside the model's parts and answers tag, bounds and hit
 * queries from them. Both references are counted; they are set through the setters, loading or
 * Clone and dropped in Exit, which the destructor also runs. Tag queries go to the skeleton, and
 * StaticPlaceTag does the placing for the model and its instances alike. Bounds are computed on
 * first request and kept, while the hit tests all pass through IntersectParts.
 */
#include "engine/app/skeletalmodel.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/physicssetup.h"

FIMPLEMENT_CLASS(FSkeletalModel, FModel)

FSkeletalModel::FSkeletalModel()
    : m_BoundsFlags(BOUNDS_BOX_STALE | BOUNDS_SPHERE_STALE),
      m_Box(FVector3(0, 0, 0), FVector3(0, 0, 0)),
      m_Sphere(FVector3(0, 0, 0), 0.0f),
      PhysicsSetup(nullptr),
      Skeleton(nullptr) {}

FSkeletalModel::~FSkeletalModel() { FSkeletalModel::Exit(); }

void FSkeletalModel::StaticInitClass() {
    new (ms_pClass, FName("PhysicsSetup"), FName::NONE, 0) FObjectProperty(
        FPROPERTY_OFFSET(FSkeletalModel, PhysicsSetup), FName("Physics"), FPhysicsSetup::StaticGetClass(), 0);
    new (ms_pClass, FName("Skeleton"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FSkeletalModel, Skeleton), FName("Skeleton"), FSkeleton::StaticGetClass(), 0);
}

FObject* FSkeletalModel::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags,
                               int32_t deep) {
    FSkeletalModel* copy = static_cast<FSkeletalModel*>(FObject::Clone(name, storage, outer, flags, deep));
    if (!copy || !deep) return copy;
    // Both clones are made from this object's members before the copy's references are released.
    // They are then stored as they come, with no further reference taken, and a null member stays
    // null in the copy.
    FPhysicsSetup* setup =
        PhysicsSetup ? static_cast<FPhysicsSetup*>(PhysicsSetup->Clone(FName::NONE, storage, nullptr, flags, deep))
                     : nullptr;
    FSkeleton* skeleton =
        Skeleton ? static_cast<FSkeleton*>(Skeleton->Clone(FName::NONE, storage, nullptr, flags, deep)) : nullptr;
    FtSafeRelease(copy->PhysicsSetup);
    FtSafeRelease(copy->Skeleton);
    copy->PhysicsSetup = setup;
    copy->Skeleton = skeleton;
    copy->CloneParts(storage, flags);
    return copy;
}

void FSkeletalModel::Serialize(FArchive& archive) {
    FModel::Serialize(archive);
    if (archive.IsLoading()) {
        if (archive.IsFailed()) return;
        archive >> PhysicsSetup >> Skeleton;
        // A failure at either reference runs the whole Exit, so a set-up read before a bad
        // skeleton does not stay behind.
        if (archive.IsFailed()) Exit();
    } else if (archive.IsStoring()) {
        archive << static_cast<const FObject*>(PhysicsSetup) << static_cast<const FObject*>(Skeleton);
    }
}

void FSkeletalModel::Exit() {
    FModel::Exit();
    FtSafeRelease(Skeleton);
    FtSafeRelease(PhysicsSetup);
}

FBox& FSkeletalModel::GetBoundingBox() {
    // UpdateBounds fills the box and the sphere together, but each getter clears only its own
    // flag. The first call of either getter therefore computes both.
    if (m_BoundsFlags & BOUNDS_BOX_STALE) {
        UpdateBounds();
        m_BoundsFlags &= ~uint32_t(BOUNDS_BOX_STALE);
    }
    return m_Box;
}

FSphere& FSkeletalModel::GetBoundingSphere() {
    if (m_BoundsFlags & BOUNDS_SPHERE_STALE) {
        UpdateBounds();
        m_BoundsFlags &= ~uint32_t(BOUNDS_SPHERE_STALE);
    }
    return m_Sphere;
}

void FSkeletalModel::UpdateBounds() { ComputeBounds(m_Box, m_Sphere); }

int FSkeletalModel::GetTagCount() const { return Skeleton ? Skeleton->GetBoneTagCount() : 0; }

FName FSkeletalModel::GetTagName(int index) const {
    if (!Skeleton || index < 0 || index >= Skeleton->GetBoneTagCount()) return FName::NONE;
    return Skeleton->GetBoneTagName(index);
}

// Returns 1 when the tag exists and 0 when not. A null out only asks whether it exists, and on 0
// out is left untouched.
int FSkeletalModel::GetTag(const FName& name, FMatrix4* out) {
    int index = FindTag(name);
    if (index < 0) return 0;
    if (out) *out = GetTagTransform(index);
    return 1;
}

// The index is checked against the skeleton that owns the tags, the bone against the one that
// gives the pose, as the two may differ in size. A tag on bone 5 placed by a pose of 3 bones keeps
// its own transform.
FMatrix4 FSkeletalModel::StaticPlaceTag(const FSkeleton* tags, int index, const FSkeleton* pose) {
    if (!tags || !pose || index < 0 || index >= tags->GetBoneTagCount()) return FMatrix4::IDENTITY;
    FMatrix4 transform = tags->GetBoneTagTransform(index);
    int bone = tags->GetBoneTagBone(index);
    // A tag on no bone, or on a bone the pose lacks, stays where it is.
    if (bone < 0 || bone >= pose->GetBoneCount()) return transform;
    FMatrix4 boneWorld = pose->GetBoneTransform(bone);
    FMatrix4 placed;
    // The tag's transform is the left factor and the bone's the right. Swapping them would give
    // another result as soon as either holds a rotation.
    FtMatrixMultiply(&placed, &transform, &boneWorld);
    return placed;
}

// Tags and pose are the same skeleton here, so a model places its tags by its own bones.
FMatrix4 FSkeletalModel::GetTagTransform(int index) { return StaticPlaceTag(Skeleton, index, Skeleton); }

int FSkeletalModel::FindTag(const FName& name) { return Skeleton ? Skeleton->FindBoneTag(name) : -1; }

// IntersectParts takes a ray or a frustum, and the one not in use is null. The fourth and fifth
// arguments are the inflation and the switch that turns it on, which only IntersectInflated sets.
int FSkeletalModel::Intersect(const FMatrix4& world, const FRay& ray, float* distance, FVector2* texCoord) {
    return IntersectParts(world, &ray, nullptr, 0.0f, false, distance, texCoord);
}

int FSkeletalModel::Intersect(const FMatrix4& world, const FFrustum& frustum) {
    return IntersectParts(world, nullptr, &frustum, 0.0f, false, nullptr, nullptr);
}

int FSkeletalModel::IntersectInflated(const FMatrix4& world, const FRay& ray, float inflation, float* distance) {
    return IntersectParts(world, &ray, nullptr, inflation, true, distance, nullptr);
}

int FSkeletalModel::AddPart(const FName& name, FMesh* mesh, FShader* shader) {
    SkeletalModelPart* part = new SkeletalModelPart();
    // The kind must be set, since instances test it before they cast a part to SkeletalModelPart.
    part->Kind = KIND_SKELETAL;
    part->Name = name;
    part->SetMesh(mesh);
    part->SetShader(shader);
    return AppendPart(part);
}

void FSkeletalModel::AddTag(int bone, const FName& name, const FMatrix4& transform) {
    if (!Skeleton) return;
    Skeleton->SetBoneTag(name, transform, bone);
}

void FSkeletalModel::SetPhysicsSetup(FPhysicsSetup* setup) { FtReplaceCounted(PhysicsSetup, setup); }
void FSkeletalModel::SetSkeleton(FSkeleton* skeleton) { FtReplaceCounted(Skeleton, skeleton); }
