// A bone hierarchy: an ordered array of named bones, each holding its
// transform relative to its parent, and a table of named bone tags (frames
// fixed to a bone: attachment points, connect slots, effect origins). Part
// classes look bones and tags up by name once and address them by index
// afterwards; index arguments out of range are refused with a logged error.
//
// Stored form after the object part (every value 4 bytes in the archive's
// byte order): bone count N, N bone references in index order, BoneCount, tag
// count T, then per tag its name, its transform (16 x f32, row by row) and
// its bone (i32). A stored skeleton must describe a forest: every parent -1
// or an earlier bone, every index its position, child lists matching the
// parents, every tag's bone -1 or a bone. Anything else fails the archive and
// leaves the skeleton empty.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/math/matrix4.h"

class FArchive;
class FBone;

class FSkeleton : public FObject {
    FDECLARE_CLASS(FSkeleton, FObject)

public:
    // A frame fixed to a bone.
    struct BoneTag {
        FName Name;
        FMatrix4 Transform;  // relative to the bone
        int32_t Bone;        // -1: relative to the skeleton
    };

    enum : int32_t {
        // Bones or tags a stored skeleton may hold.
        MAX_STORED_BONES = 0x10000,
        MAX_STORED_TAGS = 0x10000,
    };

    // No bones, no tags, BoneCount 0.
    FSkeleton();
    // Releases every bone.
    ~FSkeleton() override;

    // Registers "BoneCount" and "BoneArray".
    static void StaticInitClass();

    // The copy shares the bones unless deep is set; then it owns clones of
    // them (same names, the copy as outer), keeping their indices.
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    void Serialize(FArchive& archive) override;
    void PostLoad() override {}
    // Lets every bone that is not frozen drive its properties for time, in index order.
    virtual void Update(float time);

    int GetBoneCount() const { return m_apBones.GetCount(); }
    // The bone at index (no reference added); null, logged, outside the array.
    FBone* GetBone(int index) const;
    // The first bone in index order with that name, or -1.
    int FindBone(const FName& name) const;
    // Creates a bone named name under the first bone named parentName (a root
    // when none is, NONE included) and returns its index; -1 when it cannot
    // be created.
    int AddBone(const FName& name, const FName& parentName);
    // The bone's world transform: its transform, then its parent's, and so on
    // up to its root. The identity, logged, for an index outside the array.
    FMatrix4 GetBoneTransform(int index) const;
    // Sets the bone's transform to R then m then the inverse of its parent's
    // world transform, where R is the transform of the bone's root (the bone
    // itself for a root). The world transform becomes R then m: on a root
    // bone repeated calls accumulate. Use FBone::SetTransform to replace a
    // bone's own transform. Changes nothing, logged, for an index outside.
    void SetBoneTransform(int index, const FMatrix4& m);

    // Releases every bone and sets BoneCount to 0; the tags stay.
    void Exit();

    int GetBoneTagCount() const { return m_aBoneTags.GetCount(); }
    // The tag index of the name, or -1.
    int FindBoneTag(const FName& name) const;
    // 1 after copying the tag's bone-relative transform to out (when not
    // null); 0, leaving out alone, when the name has no tag.
    int GetBoneTag(const FName& name, FMatrix4* out) const;
    // The tag's bone-relative transform; the identity, logged, for an index outside.
    FMatrix4 GetBoneTagTransform(int index) const;
    // The tag's name; NONE, logged, for an index outside.
    FName GetBoneTagName(int index) const;
    // The tag's bone; -1, logged, for an index outside.
    int GetBoneTagBone(int index) const;
    // Writes a tag: a name that has one gets its transform and bone replaced
    // in place, a new name is appended. Returns the tag index; -1, logged,
    // for the name NONE or a bone that is neither -1 nor a bone index.
    int SetBoneTag(const FName& name, const FMatrix4& transform, int bone);

    // A counter raised by AddBone and cleared by Exit, stored and reflected;
    // GetBoneCount follows the array instead.
    int32_t BoneCount;

private:
    // Releases every bone and empties the array.
    void ReleaseBones();
    // Refills the name-to-tag map; a later tag of the same name wins.
    void RebuildTagIndex();
    // Whether index addresses a bone; logs otherwise.
    bool IsBone(int index, const wchar_t* operation) const;
    bool IsBoneTag(int index, const wchar_t* operation) const;
    // Checks the loaded bones and tags form a forest with valid tags; the
    // reason of the first fault, or null.
    const wchar_t* CheckLoaded() const;

    FTArray<FBone*> m_apBones;
    FTArray<BoneTag> m_aBoneTags;
    mutable FTMap<FName, int> m_mapBoneTagIndex;
};
