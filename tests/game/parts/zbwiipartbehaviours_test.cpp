// The shared part behaviours, run on every class of their table that the
// game has (each class's resources written in code under its storage's
// names): the pointer drag's pull and dampings, the contact sound rule on
// the recording sound device, fresh outputs, the customise keys, the
// teardown, the record tail in both byte orders, the logic pulse, the
// random model orientation and the colour reduction.
#include "game/parts/zbwiipartbehaviours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"
#include "engine/physics/geometry.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "engine/system/user.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiitennisball.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/logicdouble.h"
#include "support/game/partdouble.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testmodels.h"
#include "partbehavioursfixture.h"

namespace zbwiipartbehaviourstest {

using B = ZBWiiPartBehaviours;
using partbehavioursfixture::PartBehavioursTest;
// Feeds the tests for broken input. A NaN makes ordinary comparisons false, so a rule that only
// asks whether a value is too small would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- the colour reduction ---------------------------------------------------------------

TEST(PartBehavioursColor, AnyIntegerComesIntoTheVariantsWithANonNegativeModulo) {
    // C++ keeps the sign of the dividend in a remainder, so -6 % 5 is -1 and needs 5 added to
    // become 4. INT_MIN % 5 is -3 and becomes 2; negating INT_MIN first would overflow. A count of
    // 0 or below gives 0 and must not reach the division.
    const struct {
        int32_t value, count, color;
    } kCases[] = {{0, 5, 0}, {4, 5, 4},  {5, 5, 0},  {7, 5, 2},       {15, 5, 0},      {-1, 5, 4},
                  {-5, 5, 0}, {-6, 5, 4}, {INT_MIN, 5, 2}, {INT_MAX, 5, 2}, {-1, 3, 2}, {7, 3, 1},
                  {9, 0, 0},  {9, -3, 0}};
    for (const auto& c : kCases) {
        EXPECT_EQ(B::ReduceColor(c.value, c.count), c.color) << c.value << " into " << c.count;
    }
}

// ---- pointer drag -----------------------------------------------------------------------

TEST_F(PartBehavioursTest, TheDragPullsByTheSquaredDistanceUpToTheCapAndNotWithinATenth) {
    for (const B::ClassConstants* row : Rows([](const B::ClassConstants& r) { return r.Drag; })) {
        SCOPED_TRACE(row->ClassName);
        ZBWiiPart* part = Spawn(*row);
        ASSERT_NE(part, nullptr);
        part->Start();
        // The drag needs both steps: the player's record has to name the part as its current one,
        // and the interaction has to be started for that player.
        record->SetPartCurrent(part, -1);
        part->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
        // The target: where the pointer at (320, 240) meets the level's plane.
        FInputMap::EventArgs move = Pointer("IMMPointerPosition", 320.0f, 240.0f);
        Deliver(move);
        // The expected target comes from the game's own conversion of the same cursor position, so
        // the test does not depend on how the camera of the test world is set up.
        const FVector2 target =
            world->game->GetWorldFromCursorPos(FVector2(320.0f, 240.0f), FVector3(0, 0, 0), 1, nullptr);
        // The pull is the force factor times the squared distance, limited by the row's cap. At 2
        // units the square is 4, at 3 units it is 9, and a cap below these values takes over. At
        // 0.09 the part is inside the dead zone of a tenth and gets no call at all, not a call
        // with zero force.
        const struct {
            float distance;
            float force;  // along +x
        } kCases[] = {
            {0.09f, 0.0f},
            {1.0f, row->ForceFactor * 1.0f},
            {2.0f, row->ForceFactor * std::fmin(4.0f, row->DistanceCap)},
            {3.0f, row->ForceFactor * std::fmin(9.0f, row->DistanceCap)},
        };
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.distance);
            // Put to the left of the target at the same height, so the whole pull must point along
            // +x and the other two components must vanish.
            part->SetPosition(FVector3(target.x - c.distance, target.y, 0.0f));
            // Emptied before each tick, because the device keeps adding to the list and the size
            // check below counts the calls of one tick.
            physics->m_Forces.clear();
            part->Tick(1.0f / 60.0f, nullptr, 0);
            if (c.force == 0.0f) {
                EXPECT_TRUE(physics->m_Forces.empty());
                continue;
            }
            ASSERT_EQ(physics->m_Forces.size(), 1u);
            const FTestPhysicsDevice::ForceCall& pull = physics->m_Forces[0];
            EXPECT_EQ(pull.Call, "AddForce");
            EXPECT_EQ(pull.Entity, part);
            EXPECT_EQ(pull.Body, -1);
            // The tolerance covers the rounding of taking the distance from target.x and squaring
            // the difference again.
            EXPECT_NEAR(pull.Force.x, c.force, 1e-4f);
            EXPECT_NEAR(pull.Force.y, 0.0f, 1e-5f);
            EXPECT_EQ(pull.Force.z, 0.0f);
        }
        // Straight up: a flat drag scales the vertical part by 0.1.
        part->SetPosition(FVector3(target.x, target.y - 3.0f, 0.0f));
        physics->m_Forces.clear();
        part->Tick(1.0f / 60.0f, nullptr, 0);
        ASSERT_EQ(physics->m_Forces.size(), 1u);
        // The factor applies to the vertical component after the distance has been squared and
        // capped. Three units straight up still count as 9 before the cap, and only the result is
        // cut to a tenth.
        const float vertical = (row->DragOptions & B::DRAG_FLAT) ? 0.1f : 1.0f;
        EXPECT_NEAR(physics->m_Forces[0].Force.x, 0.0f, 1e-5f);
        EXPECT_NEAR(physics->m_Forces[0].Force.y, vertical * row->ForceFactor * std::fmin(9.0f, row->DistanceCap),
                    1e-4f);
        // Hidden, or no longer operated, the part is not pulled.
        part->SetPosition(FVector3(target.x - 3.0f, target.y, 0.0f));
        physics->m_Forces.clear();
        part->Show(0);
        part->Tick(1.0f / 60.0f, nullptr, 0);
        // Shown again before the interaction stops, so that the second tick tests the missing
        // operation alone and not the hidden state once more.
        part->Show(1);
        part->InteractionStop();
        part->Tick(1.0f / 60.0f, nullptr, 0);
        EXPECT_TRUE(physics->m_Forces.empty());
        part->Destroy(1);
    }
}

TEST_F(PartBehavioursTest, OnlyTheOperatingPlayersFinitePointerMovesTheTarget) {
    // A second player with a user of its own, so that a valid pointer position can arrive from
    // somebody who is not operating the part.
    ZBWiiUserData* other = AttachUserData(world->game, 1);
    ASSERT_NE(other, nullptr);
    for (const B::ClassConstants* row : Rows([](const B::ClassConstants& r) { return r.Drag; })) {
        SCOPED_TRACE(row->ClassName);
        ZBWiiPart* part = Spawn(*row);
        ASSERT_NE(part, nullptr);
        record->SetPartCurrent(part, -1);
        part->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
        FInputMap::EventArgs first = Pointer("IMMPointerPosition", 100.0f, 100.0f);
        Deliver(first);
        const FVector2 target =
            world->game->GetWorldFromCursorPos(FVector2(100.0f, 100.0f), FVector3(0, 0, 0), 1, nullptr);
        // Each event breaks one condition: x is not a number, y is infinite, the action is the
        // rotation and not the position, or the user is not the operating player. The values are
        // otherwise usable, so an accepted event would move the target and change the pull
        // measured below.
        FInputMap::EventArgs ignored[] = {
            Pointer("IMMPointerPosition", kNaN, 300.0f),
            Pointer("IMMPointerPosition", 400.0f, std::numeric_limits<float>::infinity()),
            Pointer("IMMPointerRotation", 400.0f, 300.0f),
            Pointer("IMMPointerPosition", 400.0f, 300.0f, other->GetUser()),
        };
        for (FInputMap::EventArgs& args : ignored) {
            Deliver(args);
        }
        // Pulled from 1.5 units left of the first target.
        part->SetPosition(FVector3(target.x - 1.5f, target.y, 0.0f));
        physics->m_Forces.clear();
        part->Tick(1.0f / 60.0f, nullptr, 0);
        ASSERT_EQ(physics->m_Forces.size(), 1u);
        // The distance to the first target is still 1.5, which squares to 2.25 before the cap. A
        // moved target would give another length or direction.
        EXPECT_NEAR(physics->m_Forces[0].Force.x, row->ForceFactor * std::fmin(2.25f, row->DistanceCap), 1e-4f);
        // Once stopped, the handler is gone and the target cleared.
        part->InteractionStop();
        // Sent between two interactions, when nobody operates the part. If the handler were still
        // attached, this position would become the target of the next drag.
        FInputMap::EventArgs later = Pointer("IMMPointerPosition", 500.0f, 400.0f);
        Deliver(later);
        part->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
        // With the target cleared to the origin, a part one unit below it is pulled straight up
        // with a squared distance of 1. This interaction has received no pointer event, so the
        // pull can only come from the cleared target.
        part->SetPosition(FVector3(0.0f, -1.0f, 0.0f));
        physics->m_Forces.clear();
        part->Tick(1.0f / 60.0f, nullptr, 0);
        ASSERT_EQ(physics->m_Forces.size(), 1u);
        const float vertical = (row->DragOptions & B::DRAG_FLAT) ? 0.1f : 1.0f;
        EXPECT_NEAR(physics->m_Forces[0].Force.y, vertical * row->ForceFactor * 1.0f, 1e-4f);
        part->InteractionStop();
        part->Destroy(1);
    }
}

TEST_F(PartBehavioursTest, OperatingRaisesBothDampingsByTheStepAndStoppingLowersThemAgain) {
    for (const B::ClassConstants* row : Rows([](const B::ClassConstants& r) { return r.Drag; })) {
        SCOPED_TRACE(row->ClassName);
        ZBWiiPart* part = Spawn(*row);
        ASSERT_NE(part, nullptr);
        part->Start();
        // The part's own values are read first because they differ by class. The checks that
        // follow compare the device with them and with the row's step, not with fixed numbers.
        const float linear = part->GetLinearDamping();
        const float angular = part->GetAngularDamping();
        EXPECT_EQ(physics->GetLinearDamping(part, -1), linear);
        EXPECT_EQ(physics->GetAngularDamping(part, -1), angular);
        ZBWiiMotionCursor* cursor = record->GetMotionCursor();
        part->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
        EXPECT_TRUE(part->GetPartFlags() & ZBWiiPart::PART_OPERATED);
        // The step is added to the value the bodies have, the same amount for both kinds. The
        // part's own dampings are not the ones being read here; the numbers come from the physics
        // device.
        EXPECT_FLOAT_EQ(physics->GetLinearDamping(part, -1), linear + row->DampingStep);
        EXPECT_FLOAT_EQ(physics->GetAngularDamping(part, -1), angular + row->DampingStep);
        // The record may have no motion cursor, in which case the cursor checks are left out and
        // the dampings are still tested.
        if (cursor) {
            EXPECT_EQ(cursor->GetMotionCursorType(), row->CursorType);
        }
        part->InteractionStop();
        EXPECT_FALSE(part->GetPartFlags() & ZBWiiPart::PART_OPERATED);
        // Back by the step: within the rounding of adding and taking the step away.
        EXPECT_NEAR(physics->GetLinearDamping(part, -1), linear, 1e-6f);
        EXPECT_NEAR(physics->GetAngularDamping(part, -1), angular, 1e-6f);
        if (cursor) {
            EXPECT_EQ(cursor->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_ARROW));
        }
        // A record without a player changes no cursor; the dampings still step.
        if (cursor) cursor->SetMotionCursorType(ZBWiiMotionCursor::TYPE_GRAB);
        // Player bit 0 with -1 for the indices is a record nobody stands behind. The part must not
        // use -1 to look up a player's cursor, yet the physical side of the operation goes ahead.
        part->InteractionStart(ZBWiiPart::Interactive{0, -1, -1, -1});
        if (cursor) {
            EXPECT_EQ(cursor->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_GRAB));
        }
        EXPECT_FLOAT_EQ(physics->GetLinearDamping(part, -1), linear + row->DampingStep);
        part->InteractionStop();
        // Start gives the bodies the part's own dampings again.
        part->Start();
        // Compared exactly, unlike the value after InteractionStop: Start sends the stored damping
        // again, so no rounding from adding and subtracting the step is left over. It also keeps
        // errors from piling up over many interactions.
        EXPECT_EQ(physics->GetLinearDamping(part, -1), linear);
        part->Destroy(1);
    }
}

// ---- contact sound rule -----------------------------------------------------------------

TEST_F(PartBehavioursTest, AContactSoundsFromTheThresholdAtStrengthOverCapOfTheVolume) {
    for (const B::ClassConstants* row : Rows([](const B::ClassConstants& r) { return r.Sound; })) {
        SCOPED_TRACE(row->ClassName);
        ZBWiiPart* part = Spawn(*row);
        ASSERT_NE(part, nullptr);
        // The strength is the squared relative speed of the blow. Below the threshold there is
        // silence, and exactly on it the sound already plays. From there the volume is strength
        // divided by cap, so half the cap would give 0.5, and four times the cap is still held at
        // 1.
        const struct {
            float relSq;
            float volume;  // 0: silent
        } kCases[] = {
            {0.009f, 0.0f},
            {row->Threshold * 0.999f, 0.0f},
            {row->Threshold, row->Threshold / row->Cap},
            {0.5f * (row->Threshold + row->Cap), 0.5f * (row->Threshold + row->Cap) / row->Cap},
            {row->Cap, 1.0f},
            {row->Cap * 4.0f, 1.0f},
        };
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.relSq);
            // The last voice has played out; the tick forgets it.
            for (FTestSoundDevice::Channel& channel : sound->m_Channels) channel.playing = false;
            part->Tick(1.0f / 60.0f, nullptr, 0);
            // Remembers how long the journal is, so that SoundCalls returns just what this one
            // contact adds.
            const size_t mark = TestJournal::Get().calls.size();
            FPhysicsDevice::Contact contact = Hit(c.relSq);
            part->Contact(nullptr, &contact);
            const std::vector<std::string> calls = SoundCalls(mark);
            if (c.volume == 0.0f) {
                EXPECT_TRUE(calls.empty());
                continue;
            }
            // One voice takes three calls: play, then volume, then position. The last two need the
            // channel that the first returns.
            ASSERT_EQ(calls.size(), 3u);
            EXPECT_EQ(calls[0], std::string("PlaySound(") + row->SoundName + ",20,-2,-1)");
            // A search from position 0 for the prefix is a test for how the string starts. The
            // number itself is left out of the text comparison, because its printed digits depend
            // on rounding, and is read from the channel instead.
            EXPECT_EQ(calls[1].rfind("SetVolume(0,", 0), 0u);
            EXPECT_NEAR(sound->m_Channels[0].volume, c.volume, 1e-5f);
            EXPECT_EQ(sound->m_Channels[0].position.x, 1.5f);
            EXPECT_EQ(sound->m_Channels[0].position.y, -2.0f);
        }
        part->Destroy(1);
    }
}

TEST_F(PartBehavioursTest, NoSoundWithARopeABodyAtRestANonFiniteSpeedOrAGlancingBlow) {
    FClass* rope = MakeClassDouble<ZBWiiTestPart>("ZBWiiRope");
    // The lookup is emptied once the class double exists and again before it is freed, so no
    // answer from before or after the double's life is kept in it.
    ZBWiiClassLookup::Clear();
    ZBWiiPart* ropePart = static_cast<ZBWiiPart*>(world->level->SpawnEntity(
        rope, FName("Rope"), nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
    ZBWiiTestPart* crate = world->Spawn("Crate", FVector2(0, 0));
    for (const B::ClassConstants* row : Rows([](const B::ClassConstants& r) { return r.Sound; })) {
        SCOPED_TRACE(row->ClassName);
        ZBWiiPart* part = Spawn(*row);
        ASSERT_NE(part, nullptr);
        const size_t mark = TestJournal::Get().calls.size();
        FPhysicsDevice::Contact withRope = Hit(row->Cap, ropePart);
        part->Contact(nullptr, &withRope);
        FPhysicsDevice::Contact atRest = Hit(row->Cap, crate);
        // Set after Hit, because Hit prepares a point velocity that suits a sounding blow. The
        // later calls to Hit bring that velocity back for the cases that follow.
        physics->m_PointVelocity = FVector3(0.0f, 0.0f, 0.0f);
        part->Contact(nullptr, &atRest);
        FPhysicsDevice::Contact nan = Hit(row->Cap, crate);
        // A NaN in one component spreads into the squared length, and comparing that with the
        // threshold is false either way. The speed therefore needs a check of its own before it
        // can become a volume.
        nan.RelativeVelocity = FVector3(kNaN, 1.0f, 0.0f);
        part->Contact(nullptr, &nan);
        FPhysicsDevice::Contact away = Hit(row->Cap, crate);
        physics->m_PointVelocity = FVector3(0.0f, 3.0f, 0.0f);  // moving away from the normal's side
        part->Contact(nullptr, &away);
        // A contact without a record has to be ignored as well, without a read through the null
        // pointer.
        part->Contact(nullptr, nullptr);
        EXPECT_TRUE(SoundCalls(mark).empty());
        // The same blow from a part that is no rope sounds.
        FPhysicsDevice::Contact fromCrate = Hit(row->Cap, crate);
        part->Contact(nullptr, &fromCrate);
        // The counterpart to the silence above: the same part and strength do sound with a crate,
        // so the silent cases are due to the rule and not to the setup.
        EXPECT_FALSE(SoundCalls(mark).empty());
        part->Destroy(1);
    }
    // The rope part must be gone before its class is freed, since an object needs its class until
    // it is destroyed. The order of these last three lines matters.
    world->level->Empty();
    ZBWiiClassLookup::Clear();
    FreeClassDouble(rope);
}

TEST_F(PartBehavioursTest, OneVoiceAtATimeForgottenWhenFinishedAndStoppedOnDestruction) {
    for (const B::ClassConstants* row : Rows([](const B::ClassConstants& r) { return r.Sound; })) {
        SCOPED_TRACE(row->ClassName);
        for (FTestSoundDevice::Channel& channel : sound->m_Channels) channel.playing = false;
        sound->m_Channels[0].playing = true;  // another sound holds channel 0
        ZBWiiPart* part = Spawn(*row);
        ASSERT_NE(part, nullptr);
        FPhysicsDevice::Contact contact = Hit(row->Cap);
        part->Contact(nullptr, &contact);
        // Channel 0 is taken, so the voice lands on channel 1. A part that assumed 0 or mixed up
        // its channel number would ask about or stop the other sound below.
        ASSERT_TRUE(sound->m_Channels[1].playing);
        size_t mark = TestJournal::Get().calls.size();
        part->Contact(nullptr, &contact);
        // While its voice plays, the part asks the device about that one channel and does nothing
        // more, so a rolling part cannot fill the channels with a new sound for each contact.
        EXPECT_EQ(SoundCalls(mark), std::vector<std::string>{"IsPlaying(1)"});
        // Finished: the tick forgets the voice and the next blow plays again.
        sound->FinishSound(1);
        part->Tick(1.0f / 60.0f, nullptr, 0);
        mark = TestJournal::Get().calls.size();
        part->Contact(nullptr, &contact);
        const std::vector<std::string> calls = SoundCalls(mark);
        ASSERT_FALSE(calls.empty());
        // A new play without a question before it: the tick had already forgotten the finished
        // channel, so nothing was left to ask about.
        EXPECT_EQ(calls[0].rfind("PlaySound(", 0), 0u);
        // Destroyed while the voice plays: it stops.
        mark = TestJournal::Get().calls.size();
        part->Destroy(1);
        const std::vector<std::string> last = SoundCalls(mark);
        // Searched for anywhere in the list, because destruction may make other sound calls too
        // and their order is not what matters here.
        EXPECT_NE(std::find(last.begin(), last.end(), "StopSound(1)"), last.end());
        EXPECT_FALSE(sound->m_Channels[1].playing);
    }
}

TEST_F(PartBehavioursTest, AnOperatedPartSoundsOnTheRemoteUnscaledThenOnTheTelevisionScaled) {
    SetEffectsVolume(0.5f);
    for (const B::ClassConstants* row : Rows([](const B::ClassConstants& r) { return r.Sound; })) {
        SCOPED_TRACE(row->ClassName);
        for (FTestSoundDevice::Channel& channel : sound->m_Channels) channel.playing = false;
        ZBWiiPart* part = Spawn(*row);
        ASSERT_NE(part, nullptr);
        // Player bit 4 is 1 shifted by 2, which matches the player index 2 in the same record. The
        // third value, also 2, names the remote that must appear in the first play call.
        part->InteractionStart(ZBWiiPart::Interactive{4, 2, 2, -1});
        const size_t mark = TestJournal::Get().calls.size();
        // Half the cap gives a strength of 0.5. With the effects volume also at 0.5, the remote
        // should get 0.5 and the television 0.5 times 0.5, which is 0.25.
        FPhysicsDevice::Contact contact = Hit(row->Cap * 0.5f);
        part->Contact(nullptr, &contact);
        const std::string play = std::string("PlaySound(") + row->SoundName + ",20,-2,";
        const std::vector<std::string> calls = SoundCalls(mark);
        // Two calls for the remote, play and volume, and three for the television, which also gets
        // a position. A remote's speaker has no place in the level, so no position is sent for
        // channel 0.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0], play + "2)");
        EXPECT_EQ(calls[1].rfind("SetVolume(0,", 0), 0u);
        EXPECT_EQ(calls[2], play + "-1)");
        EXPECT_EQ(calls[3].rfind("SetVolume(1,", 0), 0u);
        EXPECT_EQ(calls[4].rfind("SetSoundPosition(1,", 0), 0u);
        EXPECT_EQ(sound->m_Channels[0].remote, 2);
        EXPECT_NEAR(sound->m_Channels[0].volume, 0.5f, 1e-5f);
        EXPECT_NEAR(sound->m_Channels[1].volume, 0.25f, 1e-5f);
        // The record keeps the television's voice: only it is asked about.
        const size_t again = TestJournal::Get().calls.size();
        part->Contact(nullptr, &contact);
        EXPECT_EQ(SoundCalls(again), std::vector<std::string>{"IsPlaying(1)"});
        part->InteractionStop();
        part->Destroy(1);
    }
}

// ---- outputs ----------------------------------------------------------------------------

// The slots of the part that are outputs of the group (plugs of that name), in slot order.
std::vector<int> Outputs(const ZBWiiPart* part, const char* group) {
    std::vector<int> slots;
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        // Both conditions are needed: the group name alone would also let in a socket of the same
        // group, which is an input.
        if (part->GetConnectSlotSystem(i) == FName(group) &&
            part->GetConnectSlotType(i) == uint32_t(ZBWiiPart::SLOT_PLUG)) {
            slots.push_back(i);
        }
    }
    return slots;
}

TEST_F(PartBehavioursTest, AWiredInfoOutputGetsAFreshOneUpTo255AndNoneWhileOneIsFree) {
    for (const B::ClassConstants* row :
         Rows([](const B::ClassConstants& r) { return (r.Outputs & B::OUTPUT_INFO) != 0; })) {
        SCOPED_TRACE(row->ClassName);
        ZBWiiPart* part = Spawn(*row);
        ASSERT_NE(part, nullptr);
        // One "Info" output to begin with, after the class's other slots.
        const std::vector<int> outputs = Outputs(part, "Info");
        ASSERT_EQ(outputs.size(), 1u);
        const int first = outputs[0];
        // The counts below are built on this number because the classes bring different slots of
        // their own. With the single output the part has others + 1 slots, so the first added one
        // raises that to others + 2.
        const int others = part->GetConnectSlotCount() - 1;
        const int32_t tag = part->GetConnectSlotTagID(first);
        EXPECT_EQ(tag, part->GetModel()->FindTag(FName("InfoOut")));
        ZBWiiTestPart* wires = world->Spawn("Wires", FVector2(0, 0), nullptr);
        // As many sockets as the highest index used below requires, so that the joins are limited
        // by the part's own outputs and not by a lack of partners.
        for (int i = 0; i < 256; i++) wires->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Info"), -1);
        // Joining the free output adds one at the same tag; joining it again adds none.
        ASSERT_EQ(part->Connect(first, 0, wires, ZBWiiPart::SLOT_CONNECTED), 1);
        ASSERT_EQ(part->GetConnectSlotCount(), others + 2);
        // A fresh slot is appended behind the existing ones. They occupy 0 to others, which makes
        // the new index others + 1 and leaves the older indices valid.
        const int fresh = others + 1;
        EXPECT_EQ(part->GetConnectSlotSystem(fresh), FName("Info"));
        EXPECT_EQ(part->GetConnectSlotType(fresh), uint32_t(ZBWiiPart::SLOT_PLUG));
        EXPECT_EQ(part->GetConnectSlotTagID(fresh), tag);
        EXPECT_EQ(part->GetConnectSlotState(fresh), uint32_t(ZBWiiPart::SLOT_FREE));
        EXPECT_EQ(part->Connect(first, 0, wires, ZBWiiPart::SLOT_CONNECTED), 1);
        // The count has not moved: the first output was taken already, and the added one is still
        // free, so there is no need for another.
        EXPECT_EQ(part->GetConnectSlotCount(), others + 2);
        // Letting go keeps the slot and its partner slot index.
        EXPECT_EQ(part->Disconnect(first), 1);
        EXPECT_EQ(part->GetConnectSlotCount(), others + 2);
        // A null partner is what marks the slot as free. The partner slot index still reads 0 from
        // the old join and must not be used to decide whether something is attached.
        EXPECT_EQ(part->GetConnectSlotPart(first), nullptr);
        EXPECT_EQ(part->GetConnectSlotPartSlot(first), 0);
        EXPECT_EQ(part->GetConnectSlotPartTag(first), -1);
        // Joining every free output in turn: at most 255 of them, and no
        // more slots than a part holds.
        for (int k = 0; k < 300; k++) {
            int free = -1;
            for (int slot : Outputs(part, "Info")) {
                if (!part->GetConnectSlotPart(slot)) {
                    free = slot;
                    break;
                }
            }
            // No free output left means that the last join added none, so the limit is reached.
            // The loop's bound of 300 only ends the test if the part never stops adding.
            if (free < 0) break;
            ASSERT_EQ(part->Connect(free, k % 256, wires, ZBWiiPart::SLOT_CONNECTED), 1) << k;
        }
        // Two limits apply and the smaller wins: 255 outputs of the group, or the slots a part can
        // hold less those its class needs for other purposes.
        const int most = std::min(255, ZBWiiLogicBase::MAX_SLOTS - others);
        EXPECT_EQ(int(Outputs(part, "Info").size()), most);
        EXPECT_EQ(part->GetConnectSlotCount(), others + most);
        // A refused join (kinds that do not pair) changes nothing.
        ZBWiiTestPart* plug = world->Spawn("Plug", FVector2(0, 0), nullptr);
        // A plug offered to a plug cannot pair. The refusal has to come before the old join is
        // touched, which the next two checks confirm through the return value and the partner
        // still in place.
        plug->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Info"), -1);
        EXPECT_EQ(part->Connect(first, 0, plug, ZBWiiPart::SLOT_CONNECTED), 0);
        EXPECT_EQ(part->GetConnectSlotPart(first), wires);
        // The many joins are let go first, so the parts destroyed below no longer point at each
        // other.
        world->FreeConnections();
        part->Destroy(1);
        wires->Destroy(1);
        plug->Destroy(1);
    }
}

TEST_F(PartBehavioursTest, TeardownDestroysTheAttachedWiresAndFreesBothSides) {
    LogicKit kit(world);
    for (const B::ClassConstants* row : Rows([](const B::ClassConstants& r) { return r.Outputs != 0; })) {
        SCOPED_TRACE(row->ClassName);
        ZBWiiPart* part = Spawn(*row);
        ASSERT_NE(part, nullptr);
        // A class that has Info outputs is tested through them, and the others through Logic. The
        // teardown has to work for either group.
        const char* group = (row->Outputs & B::OUTPUT_INFO) ? "Info" : "Logic";
        ZBWiiLogicWire* first = kit.NewWire("First");
        ZBWiiLogicWire* second = kit.NewWire("Second");
        const int a = Outputs(part, group)[0];
        kit.AttachOutput(first, part, a);
        // Read after the first wire is attached, because that join is what adds the second output.
        // Before it, the first and last output would be the same slot.
        const int b = Outputs(part, group).back();
        ASSERT_NE(a, b);
        kit.AttachOutput(second, part, b);
        ASSERT_EQ(part->GetConnectSlotPart(a), first);
        ASSERT_EQ(part->GetConnectSlotPart(b), second);
        // The extra references keep the wires and the part readable after Destroy, so their flags
        // and slots can be checked. They are given back at the end of the pass.
        first->AddRef();
        second->AddRef();
        part->AddRef();
        part->Destroy(1);
        for (ZBWiiLogicWire* wire : {first, second}) {
            EXPECT_TRUE(wire->GetEntityFlags() & FEntity::FLAG_DESTROYED);
            // The wire's side is checked as well as the part's: a slot still pointing at the
            // destroyed part would be left hanging once the part's memory is gone.
            EXPECT_EQ(wire->GetConnectSlotPart(wire->GetOutputSlot()), nullptr);
        }
        for (int i = 0; i < part->GetConnectSlotCount(); i++) EXPECT_EQ(part->GetConnectSlotPart(i), nullptr) << i;
        part->Release();
        first->Release();
        second->Release();
    }
}

// ---- customise keys ---------------------------------------------------------------------

TEST_F(PartBehavioursTest, TheCustomiseKeysOfEachClass) {
    for (const B::ClassConstants* row : Rows()) {
        SCOPED_TRACE(row->ClassName);
        ZBWiiPart* part = Spawn(*row);
        ASSERT_NE(part, nullptr);
        const bool colors = (row->Keys & B::KEY_COLOR) != 0;
        // A class without the colour key answers 0 and not its default colour, and it goes on
        // doing so after the Customize calls below.
        EXPECT_EQ(part->GetCustomizeValue(FName("Color")), colors ? row->DefaultColor : 0);
        const struct {
            int32_t value, color;
        } kColors[] = {{7, 2}, {5, 0}, {-1, 4}, {3, 3}};
        for (const auto& c : kColors) {
            part->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c.value});
            EXPECT_EQ(part->GetCustomizeValue(FName("Color")), colors ? c.color : 0) << c.value;
        }
        // Minus three is neither 0 nor 1. Reading back 1 shows that the key is a switch that does
        // not keep the number it was given.
        part->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{-3});
        EXPECT_EQ(part->GetCustomizeValue(FName("Loose")), (row->Keys & B::KEY_LOOSE) ? 1 : 0);
        part->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
        EXPECT_EQ(part->GetCustomizeValue(FName("Loose")), 0);
        // The value uses more than four bits and must come back whole, with no cut to the lowest
        // four.
        part->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x35});
        EXPECT_EQ(part->GetCustomizeValue(FName("InteractiveID")), (row->Keys & B::KEY_INTERACTIVE_ID) ? 0x35 : 0);
        // A key that no class knows must be ignored when it is set and read as 0.
        part->Customize(FName("Wobble"), ZBWiiPart::CustomizeValue{9});
        EXPECT_EQ(part->GetCustomizeValue(FName("Wobble")), 0);
        part->Destroy(1);
    }
}

// ---- record tail ------------------------------------------------------------------------

TEST_F(PartBehavioursTest, TheTailComesBackInBothByteOrdersAndACutTailChangesNothing) {
    for (const B::ClassConstants* row : Rows([](const B::ClassConstants& r) { return r.Tail != B::TAIL_NONE; })) {
        for (bool little : {true, false}) {
            SCOPED_TRACE(std::string(row->ClassName) + (little ? " little" : " big"));
            ZBWiiPart* part = Spawn(*row, FVector2(2.0f, 3.0f), "Written");
            ASSERT_NE(part, nullptr);
            // Set to values that a fresh copy would not show by itself in the players' case: the
            // flags start at 0, so the 9 found in the copy must have come through the archive.
            part->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
            part->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x9});
            // The writer and the reader use the same byte order within a pass. The outer loop runs
            // both orders, so a field written as raw memory would be caught in one of them.
            ByteArchive out(little);
            out.OpenForSaving();
            EXPECT_EQ(part->Export(&out), 1);
            ZBWiiPart* copy = Spawn(*row, FVector2(0.0f, 0.0f), "Read");
            ByteArchive in(little);
            in.bytes = out.bytes;
            in.OpenForLoading();
            EXPECT_EQ(copy->Import(&in), 1);
            EXPECT_FALSE(in.IsFailed());
            // The reader stands exactly at the end. A field read too short or too long would go
            // unnoticed here but would shift whatever follows this record in a larger archive.
            EXPECT_EQ(in.position, in.bytes.size());
            EXPECT_EQ(copy->GetCustomizeValue(FName("Color")), part->GetCustomizeValue(FName("Color")));
            EXPECT_EQ(copy->GetPartInteractiveFlags(), 9u);
            EXPECT_EQ(copy->GetGridX(), part->GetGridX());
            ByteArchive again(little);
            again.OpenForSaving();
            copy->Export(&again);
            // Saving the copy again must give the same bytes, which also covers fields of the tail
            // that the getters above do not show.
            EXPECT_EQ(again.bytes, out.bytes);
            // Every cut of the tail fails the archive and leaves the part as it was.
            for (size_t keep = 4; keep < out.bytes.size(); keep++) {
                ZBWiiPart* cut = Spawn(*row, FVector2(0.0f, 0.0f), "Cut");
                ByteArchive shorter(little);
                // Keeps the first bytes only, from four upward. The four in front of the tail are
                // always whole, so the archive runs out inside the tail and not before it.
                shorter.bytes.assign(out.bytes.begin(), out.bytes.begin() + long(keep));
                shorter.OpenForLoading();
                cut->Import(&shorter);
                EXPECT_TRUE(shorter.IsFailed()) << keep;
                // Players and colour must still be as they were after spawning, even when the cut
                // falls behind their own bytes. The tail therefore has to be read to its end
                // before a value is applied.
                EXPECT_EQ(cut->GetPartInteractiveFlags(), 0u) << keep;
                EXPECT_EQ(cut->GetCustomizeValue(FName("Color")), (row->Keys & B::KEY_COLOR) ? row->DefaultColor : 0);
                cut->Destroy(1);
            }
            part->Destroy(1);
            copy->Destroy(1);
        }
    }
}

TEST_F(PartBehavioursTest, ColourNibblesAboveFourAreReducedAndTheHighPlayerBitsDropped) {
    for (const B::ClassConstants* row : Rows([](const B::ClassConstants& r) {
             return r.Tail == B::TAIL_COLOR_U8 || r.Tail == B::TAIL_ROTATION_COLOR_U8;
         })) {
        SCOPED_TRACE(row->ClassName);
        const bool rotation = row->Tail == B::TAIL_ROTATION_COLOR_U8;
        // The high nibble is the colour and the low one the players. 0x73 gives 7, reduced to 2,
        // with players 3; 0xF1 gives 15, reduced to 0, with player mask 1; 0x40 keeps its colour 4
        // and allows nobody.
        const struct {
            uint8_t value;
            int32_t color;
            uint32_t players;
        } kCases[] = {{0x73, 2, 3}, {0xF1, 0, 1}, {0x5F, 0, 0xF}, {0x40, 4, 0}};
        for (const auto& c : kCases) {
            ZBWiiPart* part = Spawn(*row);
            ByteArchive in(true);
            in.bytes = {1, 2, 0, 0, c.value, 0, 0};
            // This kind of tail has two more bytes ahead of the colour, right after the first
            // four. Inserting them moves the tested byte from offset 4 to offset 6.
            if (rotation) in.bytes.insert(in.bytes.begin() + 4, {0, 0});
            in.OpenForLoading();
            part->Import(&in);
            EXPECT_FALSE(in.IsFailed());
            EXPECT_EQ(part->GetCustomizeValue(FName("Color")), c.color) << int(c.value);
            EXPECT_EQ(part->GetPartInteractiveFlags(), c.players) << int(c.value);
            part->Destroy(1);
        }
    }
}

TEST_F(PartBehavioursTest, AColourAndPlayersWordGivesThePlayersAndAColourFromItsSecondNibbleOnly) {
    ZBWiiPart* part = Spawn(*Rows()[0]);
    // The lowest nibble holds the players and the second one the colour; higher bits are dropped
    // before the reduction. In 0x3A7 the A is 10 and reduces to 0, while the 3 above it has no
    // effect. Had it been kept, 0x3A would be 58 and the colour 3.
    const struct {
        uint32_t value;
        int32_t color;
        uint32_t players;
    } kCases[] = {{0x23, 2, 3}, {0x4F, 4, 0xF}, {0x70, 2, 0}, {0x3A7, 0, 7}, {0xFF21, 2, 1}};
    for (const auto& c : kCases) {
        EXPECT_EQ(B::ApplyColorPlayers(part, c.value), c.color) << std::hex << c.value;
        EXPECT_EQ(part->GetPartInteractiveFlags(), c.players) << std::hex << c.value;
    }
    // Without a part there is nowhere to store the players, but the colour is still worked out and
    // returned: 0x31 gives 3.
    EXPECT_EQ(B::ApplyColorPlayers(nullptr, 0x31), 3);
    part->Destroy(1);
}

// ---- helpers ----------------------------------------------------------------------------

TEST_F(PartBehavioursTest, TheLogicPulseLastsOneStepAndAProducersTemplateKeepsItsOutputs) {
    LogicKit kit(world);
    ZBWiiTestGate* gate = kit.Gate("Gate", FVector2(0, 0));
    // Mask 0x6 names players 1 and 2. Both the signal and the mask have to reach each output of
    // the gate, which the loop checks one by one.
    ZBWiiPartBehaviours::RaiseLogicPulse(gate, 0x6);
    for (int i = 0; i < gate->GetLogicOutCount(); i++) {
        EXPECT_TRUE(gate->GetLogicOut(i)->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
        EXPECT_EQ(gate->GetLogicOut(i)->GetPlayerMask(), 0x6u);
    }
    gate->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    ZBWiiPartBehaviours::ClearLogicPulse(gate, gate);
    // The same call is made twice, with the template flag up and then down, so the flag is the
    // only difference between outputs that stay high and outputs that fall.
    EXPECT_TRUE(gate->GetLogicOut(0)->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
    gate->ClearPartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    ZBWiiPartBehaviours::ClearLogicPulse(gate, gate);
    for (int i = 0; i < gate->GetLogicOutCount(); i++) {
        EXPECT_FALSE(gate->GetLogicOut(i)->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
        // The mask has to go with the signal; otherwise a low output would still name the players
        // of the last pulse.
        EXPECT_EQ(gate->GetLogicOut(i)->GetPlayerMask(), 0u);
    }
}

TEST_F(PartBehavioursTest, ARandomOrientationTakesPitchFromTheFirstDrawAndYawFromTheSecond) {
    // Starts the generator from a known state. The test draws its two numbers first, then returns
    // to this state and skips the same seven draws, so the part receives the same pair.
    _FtInitMath(0);
    for (int i = 0; i < 7; i++) FtFRand();
    const float r1 = FtFRand();
    const float r2 = FtFRand();
    // With equal draws, a mix-up of pitch and yaw would give the same matrix and go unnoticed.
    ASSERT_NE(r1, r2);
    _FtInitMath(0);
    for (int i = 0; i < 7; i++) FtFRand();
    // Spawned between the skipped draws and the tested call, so the comparison also relies on
    // Spawn taking no number from this generator.
    ZBWiiTestPart* part = world->Spawn("Turned", FVector2(0, 0));
    ZBWiiPartBehaviours::RandomModelOrientation(part);
    const float pi = 3.14159265358979323846f;
    FMatrix4 expected;
    // Each draw is stretched from 0..1 to -pi..pi: 0.5 gives no turn and 0.75 gives a quarter
    // turn. The function takes yaw before pitch, so the second draw stands first in the call.
    FtMatrixRotationYawPitchRoll(&expected, pi * (2.0f * r2 - 1.0f), pi * (2.0f * r1 - 1.0f), 0.0f);
    for (int r = 0; r < 4; r++) {
        // Compared without a tolerance, because the same draws through the same formula and the
        // same matrix function have to give identical floats.
        for (int c = 0; c < 4; c++) EXPECT_EQ(part->GetModelOffset().m[r][c], expected.m[r][c]) << r << c;
    }
}

}  // namespace zbwiipartbehaviourstest
