// A clip that poses a skeleton: one track of key-framed bone matrices per
// bone; every update writes each track's matrix at the clip time into the
// local transform of the bone of the same index. The clip timing belongs to
// the animation base.
//
// Stored form after the animation's: track count; per track the key count n,
// n key times and n x 16 floats of key matrices. A native-order archive
// carries each track's times and matrices as two raw blocks of big-endian
// words; other archives value by value in their byte order.
#pragma once

#include <cstdint>

#include "engine/graphics/animation.h"
#include "engine/math/matrix4.h"

class FArchive;
class FSkeleton;

class FSkeletalAnimation : public FAnimation {
    FDECLARE_CLASS(FSkeletalAnimation, FAnimation)

public:
    struct Track {
        int32_t KeyCount;
        float* KeyTimes;         // ascending
        FMatrix4* KeyMatrices;   // the bone's local transform at each key
        int32_t LastKey;         // where the next key search starts
    };

    FSkeletalAnimation();
    // Frees the tracks and releases the skeleton.
    ~FSkeletalAnimation() override;

    // No members of its own (the base's hook must not run twice).
    static void StaticInitClass() {}

    // Loading drops the current tracks first; a count the stream cannot hold
    // fails the archive and leaves no tracks.
    void Serialize(FArchive& archive) override;
    // Nothing once the clip is dead; else the base update, then the bones.
    void Update(float t) override;
    // Frees the tracks, then the base's exit.
    void Exit() override;

    // Poses the skeleton's bones at clip time t; nothing without a skeleton.
    void UpdateBones(float t);

    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    // Replaces the counted reference (the new one is taken first).
    void SetSkeleton(FSkeleton* skeleton);

    int GetTrackCount() const { return m_TrackCount; }
    // Null for an index outside the tracks.
    const Track* GetTrack(int index) const;
    // Gives track index (tracks are added up to it) n keys copied from the
    // arrays; false without memory or for a negative index or count.
    bool SetTrack(int index, int32_t n, const float* times, const FMatrix4* matrices);

private:
    // Frees every track's arrays and the table.
    void FreeTracks();
    // Reads a track's n values of a block: raw words from a native archive
    // (big-endian, brought into host order), else value by value.
    static bool ReadFloats(FArchive& archive, float* values, uint32_t count);

    int32_t m_TrackCount;
    Track* m_pTracks;
    FSkeleton* m_pSkeleton;
};
