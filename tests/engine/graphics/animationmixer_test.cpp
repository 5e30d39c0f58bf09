/*
 * Drives a mixer that keeps clips in numbered groups, where Tick moves the clock and Update moves
 * the clips. A clip that dies in Update raises its dead event while still listed, then is taken
 * out, reset and released within the same pass. A watcher object acts from inside that event to
 * check what a handler may do to the mixer. The mixer starts without groups, so a test adds one
 * before it adds clips. The mixer holds its own reference to a clip, and the test still releases
 * the one it made.
 */
#include "engine/graphics/animationmixer.h"

#include <gtest/gtest.h>

#include <vector>

#include "animationfixture.h"

namespace animationmixertest {

// Reacts to a clip's "DeadEvent": counts it, and may add a clip to the mixer
// or update the mixer again from inside the handler.
class FDeathWatcher : public FObject {
    FDECLARE_CLASS(FDeathWatcher, FObject)

public:
    FDeathWatcher() {}
    void EventDead(FObject*, void*) {
        Deaths++;
        // Read before the add below, so it shows the group as the running pass has it; -1 means
        // the watcher has no mixer.
        ClipsSeen = Mixer ? Mixer->GetClipCount(0) : -1;
        if (Mixer && Next) Mixer->AddAnimationClip(0, Next);
        if (Mixer && UpdateAgain) Mixer->Update();
    }
    void Watch(FAnimation* clip) {
        clip->AddEventHandler(FAnimation::EventIDDeadEvent, this, static_cast<HANDLER>(&FDeathWatcher::EventDead));
    }

    int Deaths = 0;
    int ClipsSeen = -1;
    // Mixer and Next are plain pointers without a reference, so the test must keep both alive
    // while events can arrive.
    FAnimationMixer* Mixer = nullptr;
    FAnimation* Next = nullptr;
    bool UpdateAgain = false;
};
FIMPLEMENT_CLASS(FDeathWatcher, FObject)

}  // namespace animationmixertest

using animationmixertest::FDeathWatcher;

class AnimationMixerTest : public AnimationTest {
protected:
    // The engine and its classes must be up before the mixer is made. TearDown goes the other way
    // and releases the mixer before the classes are unregistered.
    void SetUp() override {
        AnimationTest::SetUp();
        m_pMixer = Make<FAnimationMixer>();
    }
    void TearDown() override {
        // One test has already released the mixer by this point, so this relies on FtSafeRelease
        // leaving a null pointer behind and accepting one.
        FtSafeRelease(m_pMixer);
        AnimationTest::TearDown();
    }
    void UnregisterTestClasses() override { FDeathWatcher::StaticUnregisterClass(); }

    // A clip that only keeps time: a morph animation without morphs.
    static FMorphAnimation* MakeClip(float duration, bool loop) {
        FMorphAnimation* clip = Make<FMorphAnimation>();
        clip->Duration = duration;
        if (loop) clip->RaiseClipFlags(FAnimation::CLIP_CYCLE);
        return clip;
    }

    // Keeps the list order, so comparing the result checks the order of the clips as well as which
    // ones are left.
    std::vector<FAnimation*> ClipsOf(int group) const {
        std::vector<FAnimation*> clips;
        for (int i = 0; i < m_pMixer->GetClipCount(group); i++) clips.push_back(m_pMixer->GetClip(group, i));
        return clips;
    }

    // Advances the clock to time and updates.
    void UpdateAt(float time) {
        // Tick takes a step and not a time: with the clock at 3.0, UpdateAt(3.5) ticks by 0.5. A
        // step of 0 still runs an update.
        m_pMixer->Tick(time - m_pMixer->GetTime());
        m_pMixer->Update();
    }

    FAnimationMixer* m_pMixer = nullptr;
};

TEST_F(AnimationMixerTest, GroupsAreNumberedInOrderAndHoldTheirSkeletons) {
    FSkeleton* first = Make<FSkeleton>();
    FSkeleton* second = Make<FSkeleton>();
    EXPECT_EQ(m_pMixer->AddGroup(first), 0);
    EXPECT_EQ(m_pMixer->AddGroup(second), 1);
    // A group without a skeleton is valid and takes the next number. Asking for its skeleton gives
    // null without an error, unlike asking for an unknown group.
    EXPECT_EQ(m_pMixer->AddGroup(nullptr), 2);
    EXPECT_EQ(m_pMixer->GetGroupCount(), 3);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(second->GetRefCount(), 2);
    EXPECT_EQ(m_pMixer->GetSkeleton(1), second);
    EXPECT_EQ(m_pMixer->GetSkeleton(2), nullptr);
    EXPECT_EQ(m_pMixer->GetClipCount(0), 0);
    EXPECT_EQ(TakeErrors(), 0);

    // Releasing the mixer must give back the reference it took for each skeleton, so the counts
    // fall from 2 to 1.
    FtSafeRelease(m_pMixer);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
    first->Release();
    second->Release();
}

TEST_F(AnimationMixerTest, OneShotClipDiesAndIsGoneWithinOneUpdate) {
    m_pMixer->AddGroup(nullptr);
    // Moves the clock off 0 first, so the clip must count from its own first update at 3.0 and not
    // from the mixer's zero.
    m_pMixer->Tick(3.0f);
    FMorphAnimation* clip = MakeClip(1.0f, false);
    FDeathWatcher* watcher = Make<FDeathWatcher>();
    watcher->Mixer = m_pMixer;
    watcher->Watch(clip);
    m_pMixer->AddAnimationClip(0, clip);
    EXPECT_EQ(clip->GetRefCount(), 2);

    UpdateAt(3.0f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_STEADY);
    UpdateAt(3.5f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_STEADY);
    EXPECT_EQ(watcher->Deaths, 0);
    // The elapsed time is 4.1 - 3.0 = 1.1, past the duration of 1.0.
    UpdateAt(4.1f);
    EXPECT_EQ(watcher->Deaths, 1);
    // The handler ran inside the update, while the clip was still listed.
    EXPECT_EQ(watcher->ClipsSeen, 1);
    EXPECT_EQ(m_pMixer->GetClipCount(0), 0);
    EXPECT_EQ(clip->GetRefCount(), 1);
    // Retired clips are reset.
    EXPECT_EQ(clip->StartTime, -1.0f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_FADEIN);

    // Added again, it plays from its start.
    UpdateAt(10.0f);
    // Retiring the clip cleared its flags, so the loop flag is raised again. Without it the clip
    // would be dead at 12.0, two durations after its new start.
    clip->RaiseClipFlags(FAnimation::CLIP_CYCLE);
    m_pMixer->AddAnimationClip(0, clip);
    UpdateAt(10.0f);
    EXPECT_EQ(clip->StartTime, 10.0f);
    EXPECT_EQ(clip->Time, 0.0f);
    EXPECT_EQ(clip->FadeInRaised, 1u);
    UpdateAt(12.0f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_STEADY);
    EXPECT_EQ(m_pMixer->GetClipCount(0), 1);
    clip->Release();
    watcher->Release();
}

TEST_F(AnimationMixerTest, TwoDeathsInOnePassKeepTheSurvivorsInOrder) {
    m_pMixer->AddGroup(nullptr);
    // The one-shots at positions 0, 2 and 4 all die in the update at 5.0, while the loops at 1 and
    // 3 live on. Deaths at the front, middle and end show whether removal during the pass skips a
    // neighbour or disturbs the order.
    FMorphAnimation* clips[] = {MakeClip(1.0f, false), MakeClip(1.0f, true), MakeClip(0.5f, false),
                                MakeClip(1.0f, true), MakeClip(1.0f, false)};
    for (FMorphAnimation* clip : clips) m_pMixer->AddAnimationClip(0, clip);
    UpdateAt(0.0f);
    // Tick alone moves no clip.
    m_pMixer->Tick(5.0f);
    for (FMorphAnimation* clip : clips) EXPECT_EQ(clip->Time, 0.0f);
    m_pMixer->Update();
    EXPECT_EQ(ClipsOf(0), (std::vector<FAnimation*>{clips[1], clips[3]}));
    for (FMorphAnimation* clip : clips) clip->Release();
}

TEST_F(AnimationMixerTest, ClipAddedByADeadEventHandlerPlaysInTheSamePass) {
    m_pMixer->AddGroup(nullptr);
    FMorphAnimation* dying = MakeClip(1.0f, false);
    FMorphAnimation* next = MakeClip(1.0f, true);
    FMorphAnimation* survivor = MakeClip(1.0f, true);
    FDeathWatcher* watcher = Make<FDeathWatcher>();
    watcher->Mixer = m_pMixer;
    watcher->Next = next;
    watcher->Watch(dying);
    m_pMixer->AddAnimationClip(0, dying);
    m_pMixer->AddAnimationClip(0, survivor);

    UpdateAt(0.0f);
    // The handler appends next while the pass is running, so the list is dying, survivor, next for
    // a moment. The pass must notice the longer list to reach next, which starts at 2.0, and dying
    // is then dropped.
    UpdateAt(2.0f);
    EXPECT_EQ(watcher->Deaths, 1);
    EXPECT_EQ(ClipsOf(0), (std::vector<FAnimation*>{survivor, next}));
    EXPECT_EQ(next->StartTime, 2.0f);
    EXPECT_EQ(next->ClipState, FAnimation::CLIPSTATE_STEADY);
    EXPECT_EQ(dying->GetRefCount(), 1);
    watcher->Release();
    dying->Release();
    next->Release();
    survivor->Release();
}

TEST_F(AnimationMixerTest, FadedOutLoopIsRemovedOnceItsFadeHasPassed) {
    m_pMixer->AddGroup(nullptr);
    FMorphAnimation* loop = MakeClip(1.0f, true);
    m_pMixer->AddAnimationClip(0, loop);
    UpdateAt(0.0f);
    UpdateAt(2.0f);
    // With a fade time the clip stays listed. The call sets FadeOutTime and starts the fade at the
    // clip's current time, 2.0, so it ends at 2.0 + 0.5 = 2.5.
    m_pMixer->RemoveAnimationClip(0, loop, 0.5f);
    EXPECT_EQ(loop->FadeOutTime, 0.5f);
    EXPECT_EQ(loop->FadeOutStart, 2.0f);

    UpdateAt(2.25f);
    EXPECT_EQ(loop->ClipState, FAnimation::CLIPSTATE_FADEOUT);
    UpdateAt(2.49f);
    EXPECT_EQ(m_pMixer->GetClipCount(0), 1);
    UpdateAt(2.5f);
    EXPECT_EQ(m_pMixer->GetClipCount(0), 0);
    EXPECT_EQ(loop->GetRefCount(), 1);

    // Fading out a clip the group does not hold changes nothing.
    FMorphAnimation* stranger = MakeClip(1.0f, true);
    // No error is logged here, unlike for a null clip or an unknown group, and CLIP_FADEOUT must
    // not appear in the stranger's flags.
    m_pMixer->RemoveAnimationClip(0, stranger, 0.5f);
    EXPECT_EQ(stranger->ClipFlags, static_cast<uint32_t>(FAnimation::CLIP_CYCLE));
    EXPECT_EQ(TakeErrors(), 0);
    stranger->Release();
    loop->Release();
}

TEST_F(AnimationMixerTest, UnknownGroupsAndNullClipsAreRefusedWithAnError) {
    m_pMixer->AddGroup(nullptr);
    FMorphAnimation* clip = MakeClip(1.0f, true);
    // Group 0 is the only one, so these are just below the range, just past it and far outside.
    // Each of the five calls logs one error.
    for (int group : {-1, 1, 100}) {
        SCOPED_TRACE(group);
        m_pMixer->AddAnimationClip(group, clip);
        m_pMixer->RemoveAnimationClip(group, clip, 1.0f);
        EXPECT_EQ(m_pMixer->GetSkeleton(group), nullptr);
        EXPECT_EQ(m_pMixer->GetClipCount(group), 0);
        EXPECT_EQ(m_pMixer->GetClip(group, 0), nullptr);
        EXPECT_EQ(TakeErrors(), 5);
    }
    // The group is valid here, so the two errors come from the null clip alone.
    m_pMixer->AddAnimationClip(0, nullptr);
    m_pMixer->RemoveAnimationClip(0, nullptr, 1.0f);
    EXPECT_EQ(TakeErrors(), 2);
    EXPECT_EQ(m_pMixer->GetClipCount(0), 0);
    // A refused add must not keep a reference, so only the test's own is left.
    EXPECT_EQ(clip->GetRefCount(), 1);
    EXPECT_EQ(clip->ClipFlags, static_cast<uint32_t>(FAnimation::CLIP_CYCLE));
    clip->Release();
}

TEST_F(AnimationMixerTest, UpdateCalledFromAHandlerIsRefusedAndThePassCompletes) {
    m_pMixer->AddGroup(nullptr);
    FMorphAnimation* dying = MakeClip(1.0f, false);
    FMorphAnimation* alsoDying = MakeClip(1.0f, false);
    FDeathWatcher* watcher = Make<FDeathWatcher>();
    watcher->Mixer = m_pMixer;
    watcher->UpdateAgain = true;
    watcher->Watch(dying);
    m_pMixer->AddAnimationClip(0, dying);
    m_pMixer->AddAnimationClip(0, alsoDying);
    UpdateAt(0.0f);
    // The watched clip dies first and its handler calls Update in the middle of the pass. That
    // call is refused with one error, since a nested pass could remove clips from the list the
    // outer one is walking. The outer pass then goes on to retire the second clip.
    UpdateAt(2.0f);
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(m_pMixer->GetClipCount(0), 0);
    // A count of 1 shows that the mixer gave back its reference exactly once for each clip.
    EXPECT_EQ(dying->GetRefCount(), 1);
    EXPECT_EQ(alsoDying->GetRefCount(), 1);
    watcher->Release();
    dying->Release();
    alsoDying->Release();
}
