// One bone of a skeleton: its place in the hierarchy (parent, children, own
// index) and its transform relative to its parent bone. A bone is mutable, so
// mutators can drive its reflected "Transform" over time.
//
// Stored form after the mutable part: flags (u32), parent (i32), child count
// and the child indices (i32 each), the transform (16 x f32, row by row) and
// the index (i32).
#pragma once

#include <cstdint>

#include "engine/core/list.h"
#include "engine/core/mutable.h"
#include "engine/math/matrix4.h"

class FArchive;

class FBone : public FMutable {
    FDECLARE_CLASS(FBone, FMutable)

public:
    enum FLAGS : uint32_t {
        FLAG_FROZEN = 0x1,  // FSkeleton::Update leaves the bone's mutators alone
    };

    enum : int32_t {
        // Children a stored bone may list; a skeleton holds at most as many bones.
        MAX_STORED_CHILDREN = 0x10000,
    };

    // A root bone (parent -1) without index, children or flags, at the identity.
    FBone();
    // Frees the child list.
    ~FBone() override;

    // Registers "Transform" (the value struct "FMatrix4", category "Bone").
    static void StaticInitClass();

    // The mutable part, then the bone's fields. A stream that ends early or
    // claims more children than it holds fails the archive and leaves the bone
    // as it was.
    void Serialize(FArchive& archive) override;

    // The parent-relative transform.
    FMatrix4 GetTransform() const { return Transform; }
    void SetTransform(const FMatrix4& transform) { Transform = transform; }

    uint32_t Flags;
    // Index of the parent bone, -1 for a root.
    int32_t Parent;
    // Indices of the child bones in the order they were added.
    FTList<int32_t> Children;
    // Position in the skeleton's bone array, -1 until a skeleton places the bone.
    int32_t Index;
    FMatrix4 Transform;
};
