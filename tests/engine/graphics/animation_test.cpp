/*
 * Steps a single clip through hand-picked times and checks what the update leaves behind: clip
 * time, state, weight and the events raised. A playback test makes a clip that follows the base
 * rules, sets its public fields, then calls Update with absolute times that rise until a reset.
 * The first Update fixes the start, so a test that begins at 0 can read later times as elapsed
 * time. A listener subscribed to the clip keeps the order of its events for comparison. The last
 * two tests leave playback and check the stored bytes and the class registration.
 */
#include "engine/graphics/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "animationfixture.h"
#include "engine/core/event.h"
#include "engine/core/property.h"

namespace animationtest {

// A clip that runs the base update every time, dead or not, so the base's
// own rules show.
class FPlainClip : public FAnimation {
    FDECLARE_CLASS(FPlainClip, FAnimation)

public:
    FPlainClip() {}
    // Empty because the class adds no members; the registration test at the end expects none for
    // it.
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(FPlainClip, FAnimation)

// Records the clip events it receives, in order.
class FClipListener : public FObject {
    FDECLARE_CLASS(FClipListener, FObject)

public:
    FClipListener() {}
    void EventFadeIn(FObject*, void*) { Calls.push_back("FadeIn"); }
    void EventSteady(FObject*, void*) { Calls.push_back("Steady"); }
    void EventFadeOut(FObject*, void*) { Calls.push_back("FadeOut"); }
    void EventDead(FObject* sender, void*) {
        Calls.push_back("Dead");
        // Handlers see the state the transition set.
        DeadState = static_cast<FAnimation*>(sender)->ClipState;
    }

    // Subscribes to the clip's four events.
    void Listen(FAnimation* clip) {
        // The cast turns a pointer to a member of this class into the handler type that
        // AddEventHandler takes. The handlers must therefore keep the (FObject*, void*) signature.
        clip->AddEventHandler(FAnimation::EventIDFadeInEvent, this, static_cast<HANDLER>(&FClipListener::EventFadeIn));
        clip->AddEventHandler(FAnimation::EventIDSteadyEvent, this, static_cast<HANDLER>(&FClipListener::EventSteady));
        clip->AddEventHandler(FAnimation::EventIDFadeOutEvent, this,
                              static_cast<HANDLER>(&FClipListener::EventFadeOut));
        clip->AddEventHandler(FAnimation::EventIDDeadEvent, this, static_cast<HANDLER>(&FClipListener::EventDead));
    }

    std::vector<std::string> Calls;
    // Stays -1 until a dead event arrives and EventDead copies the sender's state.
    int32_t DeadState = -1;
};
FIMPLEMENT_CLASS(FClipListener, FObject)

using ClipCalls = std::vector<std::string>;

}  // namespace animationtest

using animationtest::FClipListener;
using animationtest::FPlainClip;
using animationtest::ClipCalls;

class AnimationClipTest : public AnimationTest {
protected:
    // TearDown calls this before it unregisters FAnimation, so the derived test classes go before
    // their base.
    void UnregisterTestClasses() override {
        FPlainClip::StaticUnregisterClass();
        FClipListener::StaticUnregisterClass();
    }

    // Returns a clip whose one reference belongs to the test, which must release it. The flags are
    // written straight into the word, unlike RaiseClipFlags, which also stamps FadeOutStart when
    // it raises CLIP_FADEOUT.
    static FPlainClip* MakeClip(float duration, uint32_t flags = 0) {
        FPlainClip* clip = Make<FPlainClip>();
        clip->Duration = duration;
        clip->ClipFlags = flags;
        return clip;
    }
};

TEST_F(AnimationClipTest, NewClipHasItsDefaultsAndRegistersTheEventsOnce) {
    FPlainClip* clip = Make<FPlainClip>();
    EXPECT_EQ(clip->Duration, 0.0f);
    // A start time of -1 marks a clip that has not started; the first Update replaces it with the
    // time it is given.
    EXPECT_EQ(clip->StartTime, -1.0f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_FADEIN);
    EXPECT_EQ(clip->CycleMode, 1);
    EXPECT_EQ(clip->Speed, 1.0f);
    EXPECT_EQ(clip->Weight, 1.0f);
    EXPECT_EQ(clip->MaxWeight, 1.0f);

    const char* names[] = {"DeadEvent", "FadeOutEvent", "SteadyEvent", "FadeInEvent"};
    // Copied before the second clip is made, so a repeated registration that handed out new ids
    // would show in the comparison with ids[0] below.
    const int32_t ids[] = {FAnimation::EventIDDeadEvent, FAnimation::EventIDFadeOutEvent,
                           FAnimation::EventIDSteadyEvent, FAnimation::EventIDFadeInEvent};
    for (int i = 0; i < 4; i++) {
        FEvent* event = FAnimation::StaticGetClass()->FindEvent(FName(names[i]));
        ASSERT_NE(event, nullptr) << names[i];
        EXPECT_EQ(event->GetIndex(), ids[i]);
        EXPECT_EQ(event->GetRouting(), FObject::ROUTING_BUBBLE);
    }
    // A later clip of another class finds them registered.
    FMorphAnimation* other = Make<FMorphAnimation>();
    EXPECT_EQ(FAnimation::EventIDDeadEvent, ids[0]);
    int events = 0;
    // Comparing ids alone would miss a second set of events under the same names; a repeated
    // registration makes this chain longer than four.
    for (FEvent* event = FAnimation::StaticGetClass()->GetEvents(); event; event = event->GetNextEvent()) events++;
    EXPECT_EQ(events, 4);

    // "ClipCycle" is the loop bit of the flag word.
    FProperty* cycle = clip->FindProperty(FName("ClipCycle"));
    ASSERT_NE(cycle, nullptr);
    // Another bit is set first to show that writing the property through its text form changes the
    // loop bit alone.
    clip->ClipFlags = FAnimation::CLIP_FADEOUT;
    cycle->SetValue(cycle->GetValueAddress(clip), L"true");
    EXPECT_EQ(clip->ClipFlags, FAnimation::CLIP_FADEOUT | FAnimation::CLIP_CYCLE);
    other->Release();
    clip->Release();
}

TEST_F(AnimationClipTest, FirstUpdateStartsTheClipAtItsBeginning) {
    FPlainClip* clip = MakeClip(2.0f);
    // The clip has not started, so 5.0 becomes its start and the elapsed time is 5.0 - 5.0 = 0.
    // The next update gives 5.25 - 5.0 = 0.25, which floats hold exactly, so plain equality works.
    clip->Update(5.0f);
    EXPECT_EQ(clip->StartTime, 5.0f);
    EXPECT_EQ(clip->Time, 0.0f);
    EXPECT_EQ(clip->ClipTime, 0.0f);
    clip->Update(5.25f);
    EXPECT_EQ(clip->Time, 0.25f);
    EXPECT_EQ(clip->ClipTime, 0.25f);
    clip->Release();
}

TEST_F(AnimationClipTest, OneShotClipRaisesEachEventOnceInOrder) {
    FPlainClip* clip = MakeClip(2.0f);
    FClipListener* listener = Make<FClipListener>();
    listener->Listen(clip);

    // With no delay and no fade-in time, one update passes through the fade-in state and reaches
    // steady, raising both events on the way.
    clip->Update(0.0f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_STEADY);
    EXPECT_EQ(listener->Calls, (ClipCalls{"FadeIn", "Steady"}));
    clip->Update(1.9f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_STEADY);
    // Time 2.1 lies past the duration of 2.0. The clip time is held at 2.0, and with no fade-out
    // time both FadeOut and Dead are raised in this one update.
    clip->Update(2.1f);
    EXPECT_EQ(clip->ClipTime, 2.0f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_DEAD);
    EXPECT_EQ(clip->Weight, 0.0f);
    EXPECT_EQ(listener->DeadState, FAnimation::CLIPSTATE_DEAD);
    EXPECT_EQ(listener->Calls, (ClipCalls{"FadeIn", "Steady", "FadeOut", "Dead"}));
    // The base update still runs on a dead clip, so this shows that an event already raised is not
    // raised again.
    for (float t : {2.5f, 3.0f, 10.0f}) clip->Update(t);
    EXPECT_EQ(listener->Calls.size(), 4u);

    // Reset lets the events be raised again.
    clip->Reset();
    // Time 20 becomes the new start, since Reset put StartTime back to -1. FadeIn and Steady are
    // raised once more, which takes the count from 4 to 6.
    clip->Update(20.0f);
    EXPECT_EQ(listener->Calls.size(), 6u);
    clip->Release();
    listener->Release();
}

TEST_F(AnimationClipTest, LoopingClipStaysSteadyUntilItFadesOut) {
    FPlainClip* clip = MakeClip(2.0f, FAnimation::CLIP_CYCLE);
    clip->FadeOutTime = 1.0f;
    clip->Update(0.0f);
    // ScaledTime keeps growing across loops while ClipTime wraps: 4.5 is two cycles of 2.0 plus
    // 0.5.
    clip->Update(4.5f);
    EXPECT_FLOAT_EQ(clip->ScaledTime, 4.5f);
    EXPECT_FLOAT_EQ(clip->ClipTime, 0.5f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_STEADY);

    clip->Update(10.0f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_STEADY);
    // A looping clip does not end by reaching its duration, so the fade has to be asked for.
    // Raising the flag records the clip's current time, 10.0, as the start of the fade.
    clip->RaiseClipFlags(FAnimation::CLIP_FADEOUT);
    EXPECT_EQ(clip->FadeOutStart, 10.0f);
    // Half of the 1.0 fade has passed, so the weight is 1 - 0.5 / 1.0 = 0.5.
    clip->Update(10.5f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_FADEOUT);
    EXPECT_FLOAT_EQ(clip->Weight, 0.5f);
    clip->Update(10.99f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_FADEOUT);
    // The clip dies slightly before the fade's exact end: with 0.01 of it left the clip is still
    // fading, with 0.0005 left it is dead.
    clip->Update(10.9995f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_DEAD);
    clip->Release();
}

TEST_F(AnimationClipTest, ClipTimeFollowsTheCycleMode) {
    // One row plays one clip; times[i] is the update time and clipTimes[i] the clip time expected
    // after it, so both lists need the same length.
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t mode;
        std::vector<float> times;
        std::vector<float> clipTimes;
    };
    // The duration is 2.0 in each row. Looping wraps, so 5.0 gives 5.0 - 2 * 2.0 = 1.0. Mode 4
    // runs odd cycles backwards: 2.5 is 0.5 into cycle 1 and gives 2.0 - 0.5 = 1.5, while 4.5 is
    // 0.5 into cycle 2 and gives 0.5 again.
    const Case cases[] = {
        {"loop", FAnimation::CLIP_CYCLE, 1, {0, 1.5f, 2.5f, 5.0f}, {0, 1.5f, 0.5f, 1.0f}},
        {"ping-pong", FAnimation::CLIP_CYCLE, 4, {0, 1, 1.5f, 2.5f, 3.5f, 4.5f}, {0, 1, 1.5f, 1.5f, 0.5f, 0.5f}},
        // A one-shot clip shows its last frame when it crosses the end...
        {"one-shot", 0, 1, {0, 1.5f, 2.5f}, {0, 1.5f, 2.0f}},
        // ...and its first when the direction flips there.
        {"one-shot ping-pong", 0, 4, {0, 1.5f, 2.5f}, {0, 1.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FPlainClip* clip = MakeClip(2.0f, c.flags);
        clip->CycleMode = c.mode;
        // The rows start at time 0, which makes StartTime 0, so the later times are also elapsed
        // times.
        for (size_t i = 0; i < c.times.size(); i++) {
            clip->Update(c.times[i]);
            EXPECT_NEAR(clip->ClipTime, c.clipTimes[i], 1e-5f) << "at " << c.times[i];
        }
        clip->Release();
    }
}

TEST_F(AnimationClipTest, DelayAndFadeInShapeTheWeight) {
    FPlainClip* clip = MakeClip(10.0f);
    clip->Delay = 1.0f;
    clip->FadeInTime = 2.0f;
    clip->Update(0.0f);
    clip->Update(0.5f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_DELAY);
    EXPECT_EQ(clip->Weight, 0.0f);
    // The fade-in weight counts from the clip's start and not from the end of the delay: 1.0 / 2.0
    // = 0.5 as soon as the delay is over. Steady is reached at delay plus fade-in, 1.0 + 2.0 =
    // 3.0.
    clip->Update(1.0f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_FADEIN);
    EXPECT_FLOAT_EQ(clip->Weight, 0.5f);
    clip->Update(3.0f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_STEADY);
    EXPECT_EQ(clip->Weight, 1.0f);
    clip->Release();

    // A delay and fade-in longer than the clip keep it fading in for good.
    FPlainClip* longFade = MakeClip(2.0f);
    longFade->Delay = 1.0f;
    longFade->FadeInTime = 2.0f;
    // Delay plus fade-in is 3.0, beyond the duration of 2.0. Even at time 50 this one-shot clip is
    // neither steady nor dead, so anything that waits for its dead event keeps waiting.
    for (float t : {0.0f, 1.5f, 5.0f, 50.0f}) longFade->Update(t);
    EXPECT_EQ(longFade->ClipState, FAnimation::CLIPSTATE_FADEIN);
    longFade->Release();
}

TEST_F(AnimationClipTest, DurationWithoutLengthGivesClipTimeZeroAndKeepsTheCycle) {
    // None of these can be divided into cycles. NaN needs its own care because each ordered
    // comparison with it is false, so a plain test for duration <= 0 lets it through, and infinity
    // passes a test for duration > 0.
    const float durations[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity()};
    for (float duration : durations) {
        SCOPED_TRACE(duration);
        FPlainClip* clip = MakeClip(duration, FAnimation::CLIP_CYCLE);
        // Starts from a nonzero count, so that an update which cleared or recomputed the counter
        // would show.
        clip->Cycle = 3;
        for (float t : {0.0f, 0.5f, 7.0f}) {
            clip->Update(t);
            EXPECT_EQ(clip->ClipTime, 0.0f);
            EXPECT_EQ(clip->Cycle, 3);
            EXPECT_FALSE(std::isnan(clip->Weight));
        }
        EXPECT_EQ(clip->CalculateClipTime(1.0f), 0.0f);
        clip->Release();
    }
    // A scaled time beyond the cycle counter's range stays finite too.
    FPlainClip* clip = MakeClip(1e-6f, FAnimation::CLIP_CYCLE);
    // The quotient 1e30 / 1e-6 = 1e36 still fits a float but is far above INT32_MAX, and
    // converting such a float to an integer is undefined in C++. The counter therefore has to stop
    // at INT32_MAX.
    float result = clip->CalculateClipTime(1e30f);
    EXPECT_TRUE(std::isfinite(result));
    EXPECT_EQ(clip->Cycle, INT32_MAX);
    clip->Release();
}

TEST_F(AnimationClipTest, ResetAndExitClearTheirListsAndKeepTheRest) {
    // The settings below differ from a new clip's defaults, so a field that is cleared can be told
    // from one that is kept.
    FPlainClip* clip = MakeClip(2.0f, FAnimation::CLIP_CYCLE | FAnimation::CLIP_REVERSE);
    clip->CycleMode = 4;
    clip->MaxWeight = 0.5f;
    clip->FadeInTime = 0.25f;
    clip->FadeOutTime = 0.75f;
    clip->Delay = 0.1f;
    clip->Speed = 2.0f;
    for (float t : {1.0f, 2.0f, 4.0f}) clip->Update(t);
    clip->RaiseClipFlags(FAnimation::CLIP_FADEOUT);
    clip->Update(4.1f);

    clip->Reset();
    EXPECT_EQ(clip->ClipTime, 0.0f);
    EXPECT_EQ(clip->Time, 0.0f);
    EXPECT_EQ(clip->LastTime, 0.0f);
    EXPECT_EQ(clip->ScaledTime, 0.0f);
    // Delay, Speed and the flags are cleared along with the playback state. Whoever plays the clip
    // again must set them again, the loop flag included.
    EXPECT_EQ(clip->Delay, 0.0f);
    EXPECT_EQ(clip->FadeOutStart, 0.0f);
    EXPECT_EQ(clip->StartTime, -1.0f);
    EXPECT_EQ(clip->Cycle, 0);
    EXPECT_EQ(clip->ClipFlags, 0u);  // "ClipCycle" included
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_FADEIN);
    // The weight returns to 1.0 and not to MaxWeight, which is still 0.5 here.
    EXPECT_EQ(clip->Weight, 1.0f);
    EXPECT_EQ(clip->Speed, 1.0f);
    EXPECT_EQ(clip->FadeOutRaised + clip->SteadyRaised + clip->FadeInRaised + clip->DeadRaised, 0u);
    EXPECT_EQ(clip->Duration, 2.0f);
    EXPECT_EQ(clip->CycleMode, 4);
    EXPECT_EQ(clip->MaxWeight, 0.5f);
    EXPECT_EQ(clip->FadeInTime, 0.25f);
    EXPECT_EQ(clip->FadeOutTime, 0.75f);

    // Gives Exit a started clip to clear. Exit also resets Duration, FadeOutTime, MaxWeight and
    // CycleMode, which Reset keeps; FadeInTime survives both.
    clip->Update(1.0f);
    clip->Exit();
    EXPECT_EQ(clip->Duration, 0.0f);
    EXPECT_EQ(clip->FadeOutTime, 0.0f);
    EXPECT_EQ(clip->MaxWeight, 1.0f);
    EXPECT_EQ(clip->CycleMode, 1);
    EXPECT_EQ(clip->StartTime, -1.0f);
    EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_FADEIN);
    EXPECT_EQ(clip->FadeInRaised, 0u);
    EXPECT_EQ(clip->FadeInTime, 0.25f);
    clip->Release();
}

TEST_F(AnimationClipTest, StoredFormHoldsOnlyDurationFlagsAndCycleMode) {
    // The extra bit 0x100 shows that the flag word is stored whole. Time and FadeInTime get values
    // too, so that storing either would change the bytes below.
    FPlainClip* source = MakeClip(2.5f, FAnimation::CLIP_CYCLE | 0x100);
    source->CycleMode = 4;
    source->Time = 9.0f;
    source->FadeInTime = 3.0f;

    RefArchive big(kBig);
    source->Serialize(big);
    // Big-endian, four bytes a value: two zero words from the object part, then 2.5f as
    // 0x40200000, the flags as 0x00000102 and the cycle mode 4, 20 bytes in all.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x20, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 4};
    EXPECT_EQ(big.GetBytes(), expected);

    for (uint32_t order : {kBig, kLittle}) {
        SCOPED_TRACE(order);
        FPlainClip* copy = MakeClip(1.0f);
        // Time and Speed are not in the stream, so the read must leave these values alone.
        copy->Time = 1.5f;
        copy->Speed = 3.0f;
        ASSERT_TRUE(RoundTrip(source, copy, order));
        EXPECT_EQ(copy->Duration, 2.5f);
        EXPECT_EQ(copy->ClipFlags, FAnimation::CLIP_CYCLE | 0x100u);
        EXPECT_EQ(copy->CycleMode, 4);
        EXPECT_EQ(copy->Time, 1.5f);
        EXPECT_EQ(copy->Speed, 3.0f);
        EXPECT_EQ(copy->FadeInTime, 0.0f);
        copy->Release();
    }

    // A stream that ends early changes none of the three.
    for (size_t length = 0; length < big.GetLength(); length++) {
        // A cut at 16 bytes still holds the full duration and flags but no cycle mode. All three
        // old values must survive even then, so nothing may be stored in the clip until the last
        // value has been read.
        RefArchive cut(big, length);
        FPlainClip* copy = MakeClip(1.0f, FAnimation::CLIP_REVERSE);
        copy->Serialize(cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(copy->Duration, 1.0f);
        EXPECT_EQ(copy->ClipFlags, FAnimation::CLIP_REVERSE);
        EXPECT_EQ(copy->CycleMode, 1);
        copy->Release();
    }
    // Each of the 20 cut lengths logs exactly one error, and the two full round trips before them
    // log none.
    EXPECT_EQ(TakeErrors(), static_cast<int>(big.GetLength()));
    source->Release();
}

TEST_F(AnimationClipTest, EachClassRegistersItsOwnMembersOnce) {
    struct Member {
        const char* name;
        const char* category;
        uint32_t flags;
    };
    struct Case {
        FClass* objectClass;
        FClass* super;
        std::vector<Member> members;
    };
    // Subclasses first: a subclass that ran its base's registration again
    // would give the base a second set of members.
    const Case cases[] = {
        {FMeshAnimation::StaticGetClass(), FAnimation::StaticGetClass(), {}},
        {FMorphAnimation::StaticGetClass(), FAnimation::StaticGetClass(), {{"MorphCount", "Info", 2}, {"TargetName", "Info", 2}}},
        {FPlainClip::StaticGetClass(), FAnimation::StaticGetClass(), {}},
        {FAnimation::StaticGetClass(), FObject::StaticGetClass(), {{"Duration", "Animation", 2}, {"ClipCycle", "Animation", 0}}},
        {FAnimationMixer::StaticGetClass(), FObject::StaticGetClass(), {}},
        {FSkeleton::StaticGetClass(), FObject::StaticGetClass(), {{"BoneCount", "Info", 2}, {"BoneArray", "Skeleton", 0}}},
        {FBone::StaticGetClass(), FMutable::StaticGetClass(), {{"Transform", "Bone", 0}}},
        {FMeshTransform::StaticGetClass(), FMutable::StaticGetClass(), {{"Visibility", "Visibility", 0}, {"Transform", "Transform", 0}}},
        {FMorph::StaticGetClass(), FMutable::StaticGetClass(), {{"Weight", "Morph", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<const char*>(c.objectClass->GetName()));
        EXPECT_EQ(c.objectClass->GetSuperClass(), c.super);
        int count = 0;
        // The list holds a class's own members without the inherited ones: FPlainClip must count 0
        // although its base has two. Counting also finds duplicates, which the lookup by name
        // below cannot.
        for (FProperty* property = c.objectClass->GetProperties(); property; property = property->GetNextProperty()) {
            count++;
        }
        EXPECT_EQ(count, static_cast<int>(c.members.size()));
        for (const Member& member : c.members) {
            FField* field = c.objectClass->FindField(FName(member.name));
            ASSERT_NE(field, nullptr) << member.name;
            // The cast is unchecked, so the table may name only fields that are properties.
            FProperty* property = static_cast<FProperty*>(field);
            EXPECT_EQ(property->GetCategory(), FName(member.category)) << member.name;
            EXPECT_EQ(property->GetFlags(), member.flags) << member.name;
        }
    }
}
