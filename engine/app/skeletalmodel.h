// The kind of model whose parts are bound to a skeleton: each part carries a
// bind matrix and one inverse bind matrix per bone, from which an entity's
// skin palette is computed. The skeleton's bone tags serve as the model's
// tags, placed by their bones; the physics set-up holds one body per bone
// for the physics device and the overlap test. Bounds are those of the bind
// pose and are not stored.
//
// Stored form after the model's: the PhysicsSetup reference, then the
// Skeleton reference.
#pragma once

#include <cstdint>

#include "engine/app/model.h"

class FPhysicsSetup;

class FSkeletalModel : public FModel {
    FDECLARE_CLASS(FSkeletalModel, FModel)

public:
    enum BOUNDSFLAGS : uint32_t {
        BOUNDS_BOX_STALE = 0x1,
        BOUNDS_SPHERE_STALE = 0x2,
    };

    FSkeletalModel();
    ~FSkeletalModel() override;

    static void StaticInitClass();

    // With deep set the copy owns copies of the set-up, skeleton, meshes and shaders.
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    void Serialize(FArchive& archive) override;

    void Exit() override;
    FBox& GetBoundingBox() override;
    FSphere& GetBoundingSphere() override;
    // The skeleton's tags; without a skeleton none.
    int GetTagCount() const override;
    FName GetTagName(int index) const override;
    int GetTag(const FName& name, FMatrix4* out) override;
    // The tag's transform x its bone's world transform in the model's
    // skeleton (a tag on bone -1 by the identity); the identity without a
    // skeleton or for an index outside the tags.
    FMatrix4 GetTagTransform(int index) override;
    int FindTag(const FName& name) override;
    // The bind pose: parts placed by their bind matrices, meshes unskinned.
    int Intersect(const FMatrix4& world, const FRay& ray, float* distance, FVector2* texCoord) override;
    int Intersect(const FMatrix4& world, const FFrustum& frustum) override;
    int IntersectInflated(const FMatrix4& world, const FRay& ray, float inflation, float* distance) override;
    // A skeletal part (flags 0xB8, bone -1, identity bind matrix, no inverse
    // bind matrices) appended to level 0.
    int AddPart(const FName& name, FMesh* mesh, FShader* shader) override;
    // Writes the skeleton's tag of that name (replacing transform and bone,
    // or appending); nothing without a skeleton.
    virtual void AddTag(int bone, const FName& name, const FMatrix4& transform);

    // Bounds of the bind pose over every part of every level.
    void UpdateBounds();

    FPhysicsSetup* GetPhysicsSetup() const { return PhysicsSetup; }
    FSkeleton* GetSkeleton() const { return Skeleton; }
    // Replace the counted references (the new one is taken first).
    void SetPhysicsSetup(FPhysicsSetup* setup);
    void SetSkeleton(FSkeleton* skeleton);

    // A tag's model-space transform in a skeleton: its transform x the world
    // transform of its bone in pose (the identity for bone -1). Shared with
    // the skeletal instance, which places the model's tags by its own pose.
    static FMatrix4 StaticPlaceTag(const FSkeleton* tags, int index, const FSkeleton* pose);

protected:
    uint32_t m_BoundsFlags;
    FBox m_Box;
    FSphere m_Sphere;
    FPhysicsSetup* PhysicsSetup;
    FSkeleton* Skeleton;
};
