// An entity's instance of a skeletal model: besides the mirrored parts, the
// entity's own skeleton (the pose animations write and the physics device
// updates), its own physics set-up, one joint slot per set-up joint for the
// joints the physics device makes, and per part a skin palette (a matrix per
// bone) and a morph palette (a weight per morph target) for the drawing code.
// Tags are the model's, placed by the instance's own pose.
#pragma once

#include <cstdint>

#include "engine/app/modelinstance.h"

class FJoint;
class FPhysicsSetup;
class FSkeleton;

class FSkeletalModelInstance : public FModelInstance {
    FDECLARE_CLASS(FSkeletalModelInstance, FModelInstance)

public:
    class SkeletalPart : public Part {
    public:
        SkeletalPart();
        // Frees both palettes, then the part's references go.
        ~SkeletalPart() override;
        int32_t GetBoneIndex() const { return BoneIndex; }
        // Resizes the palette when n differs from its count; its contents are
        // the owner's to fill. False, logged, when the memory cannot be had.
        bool SetSkinPaletteCount(uint32_t n);
        FMatrix4* GetSkinPalettePtr() const { return SkinPalette; }
        uint32_t GetSkinPaletteCount() const { return SkinPaletteCount; }
        bool SetMorphPaletteCount(uint32_t n);
        float* GetMorphPalettePtr() const { return MorphPalette; }
        uint32_t GetMorphPaletteCount() const { return MorphPaletteCount; }
        void SetSubChannelID(int32_t id) { SubChannelID = id; }
        int32_t GetSubChannelID() const { return SubChannelID; }

        int32_t BoneIndex;
        FMatrix4* SkinPalette;
        uint32_t SkinPaletteCount;
        float* MorphPalette;
        uint32_t MorphPaletteCount;
        int32_t SubChannelID;
    };

    FSkeletalModelInstance();
    ~FSkeletalModelInstance() override;

    // Resets, then mirrors the skeletal model's parts and shares its skeleton
    // and set-up, with one empty joint slot per set-up joint. Anything but a
    // skeletal model is refused with a logged error and leaves the instance empty.
    void Init(FModel* model) override;
    // The base's reset; joint slots, set-up and skeleton released.
    void Reset() override;
    // The model skeleton's tags, placed by this instance's skeleton.
    int GetTagCount() const override;
    FName GetTagName(int index) const override;
    int GetTag(const FName& name, FMatrix4* out) override;
    FMatrix4 GetTagTransform(int index) override;
    int FindTag(const FName& name) override;

    FPhysicsSetup* GetPhysicsSetup() const { return m_pPhysicsSetup; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    void SetSkeleton(FSkeleton* skeleton);
    // Takes the set-up and gives the instance one empty joint slot per joint
    // (none without a set-up), releasing the old slots.
    void SetPhysicsSetup(FPhysicsSetup* setup);

    int GetJointSlotCount() const { return m_apJointSlots.GetCount(); }
    // Null for an empty slot or an index outside.
    FJoint* GetJointSlot(int index) const;
    // Holds the joint (counted) in the slot; nothing for an index outside.
    void SetJointSlot(int index, FJoint* joint);
    // Releases the joint of every slot; the slots stay, empty.
    void ClearJointSlots();

private:
    // Releases every slot and empties the list.
    void ReleaseJointSlots();
    // The skeleton whose tags the instance reports: the model's.
    FSkeleton* GetModelSkeleton() const;

    FPhysicsSetup* m_pPhysicsSetup;
    FSkeleton* m_pSkeleton;
    FTArray<FJoint*> m_apJointSlots;
};

// Poses the instance's parts by its skeleton for the model it shows: each
// skeletal part's matrix palette, then, where a part is not drawn rigidly by
// its bone, the posed corners of its mesh (the part's own, else the model
// part's), skinned on the processor through its Wii shader (the part's own,
// else the model part's), as the console's shader does. Only the parts both
// the model and the instance have are posed; nothing without a skeleton.
// Returns the number of parts skinned.
int FtPoseSkeletalParts(FModel* model, FSkeletalModelInstance* instance);

// Gives every skeletal part of the instance's first level a matrix palette
// of one entry per bone, each the identity until the first pose; a part
// whose palette has that size already keeps it. Returns the number of parts
// whose palette has the size afterwards.
int FtSizeSkinPalettes(FSkeletalModelInstance* instance, uint32_t bones);

// A new anonymous instance of the model inside outer (the caller holds its
// one reference), with a palette of one matrix per bone in each part and
// posed once; null when it cannot be made.
FSkeletalModelInstance* FtMakeSkeletalInstance(FObject* outer, FModel* model);
