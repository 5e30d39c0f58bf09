/*
 * Keeps clips in groups and runs them all on one clock. Clips enter through AddAnimationClip and
 * are only marked by RemoveAnimationClip; the list shrinks in Update alone, once a clip reports
 * itself dead. Every listed clip and every group's skeleton holds one reference, given back on
 * retirement or in the destructor.
 */
#include "engine/graphics/animationmixer.h"

#include "engine/core/class.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/skeleton.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FAnimationMixer, FObject)

FAnimationMixer::FAnimationMixer() : m_Time(0.0f), m_aGroups(FMEM_HEAP_DEFAULT), m_bUpdating(false) {
    m_aGroups.SetGrow(8);
}

FAnimationMixer::~FAnimationMixer() {
    for (int g = 0; g < m_aGroups.GetCount(); g++) {
        Group& group = m_aGroups[g];
        for (int i = 0; i < group.Clips.GetCount(); i++) FtSafeRelease(group.Clips[i]);
        FtSafeRelease(group.Skeleton);
    }
    m_aGroups.Empty(0);
}

bool FAnimationMixer::IsGroup(int group, const wchar_t* operation) const {
    if (group >= 0 && group < m_aGroups.GetCount()) return true;
    FtLogf(FTextDevice::FORMAT_ERROR, L"FAnimationMixer::%s: no group has the index %d (%d groups)\n", operation,
           group, m_aGroups.GetCount());
    return false;
}

int FAnimationMixer::AddGroup(FSkeleton* skeleton) {
    int index = m_aGroups.Add(1);
    Group& group = m_aGroups[index];
    group.Clips.SetGrow(8);
    if (skeleton) skeleton->AddRef();
    group.Skeleton = skeleton;
    return index;
}

// Duplicates are not filtered: a clip added twice takes two places and two references.
void FAnimationMixer::AddAnimationClip(int group, FAnimation* clip) {
    if (!IsGroup(group, L"AddAnimationClip")) return;
    if (!clip) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FAnimationMixer::AddAnimationClip: no clip\n");
        return;
    }
    clip->ClipState = FAnimation::CLIPSTATE_FADEIN;
    clip->ClipFlags &= ~static_cast<uint32_t>(FAnimation::CLIP_FADEOUT);
    clip->ClipTime = 0.0f;
    clip->Time = 0.0f;
    clip->AddRef();
    m_aGroups[group].Clips.PushBack(clip);
}

void FAnimationMixer::RemoveAnimationClip(int group, FAnimation* clip, float fadeOut) {
    if (!IsGroup(group, L"RemoveAnimationClip")) return;
    if (!clip) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FAnimationMixer::RemoveAnimationClip: no clip\n");
        return;
    }
    // A clip that is not in the group is left untouched, without a log entry.
    if (!m_aGroups[group].Clips.Find(clip)) return;
    // Time from the request to death: fadeOut 0.5 at speed 2 gives 1.0. With 0 the clip dies in
    // its next update.
    clip->FadeOutTime = fadeOut * clip->Speed;
    clip->ClipFlags |= FAnimation::CLIP_FADEOUT;
    clip->FadeOutStart = clip->Time;
}

// Runs in two passes per group, first updating and noting dead positions, then retiring. The noted
// positions stay valid in between because the mixer's other methods only append. Both counts are
// read afresh on each turn, so a group added by a handler is still updated in this call.
void FAnimationMixer::Update() {
    if (m_bUpdating) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FAnimationMixer::Update: called again from a clip's event\n");
        return;
    }
    m_bUpdating = true;
    FTArray<int> dead(FMEM_HEAP_DEFAULT);
    // By index throughout: handlers may add groups and clips, which moves the arrays.
    for (int g = 0; g < m_aGroups.GetCount(); g++) {
        dead.Empty(-1);
        for (int i = 0; i < m_aGroups[g].Clips.GetCount(); i++) {
            FAnimation* clip = m_aGroups[g].Clips[i];
            clip->Update(m_Time);
            if (clip->ClipState == FAnimation::CLIPSTATE_DEAD) dead.PushBack(i);
        }
        // Going downwards keeps the remaining positions right: with 1 and 3 dead, removing 3 first
        // leaves 1 in place.
        for (int k = dead.GetCount() - 1; k >= 0; k--) {
            FTArray<FAnimation*>& clips = m_aGroups[g].Clips;
            FAnimation* clip = clips[dead[k]];
            clip->Reset();
            clips.Remove(dead[k]);
            // Last, because this may free the clip, which Reset still needs.
            clip->Release();
        }
    }
    m_bUpdating = false;
}

FSkeleton* FAnimationMixer::GetSkeleton(int group) const {
    if (!IsGroup(group, L"GetSkeleton")) return nullptr;
    return m_aGroups[group].Skeleton;
}

int FAnimationMixer::GetClipCount(int group) const {
    if (!IsGroup(group, L"GetClipCount")) return 0;
    return m_aGroups[group].Clips.GetCount();
}

FAnimation* FAnimationMixer::GetClip(int group, int index) const {
    if (!IsGroup(group, L"GetClip")) return nullptr;
    const FTArray<FAnimation*>& clips = m_aGroups[group].Clips;
    // A position outside the list is an ordinary answer and is not logged, unlike a bad group
    // index.
    if (index < 0 || index >= clips.GetCount()) return nullptr;
    return clips[index];
}
