// The Mii figure from the disc's storage in the part scene, on the real
// device, driven by a player's scripted events: standing without input or
// with the remote level, walking both ways, jumping only from the ground
// and not again within half a second, grabbing a crate in front after a
// long press (push and pull clips by direction, let go 0.3 s after the
// release, a quick second press jumping while holding), a held part that
// vanishes or breaks dropped, parts never grabbed, the record,
// "InteractiveID" given twice and through a producer's copy, the face with a
// Mii manager double and without a manager, the game's renderer query for
// the head, and a scripted run alike twice and in a second process.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/input/inputmap.h"
#include "engine/core/class.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiigamequeries.h"
#include "game/app/zbwiiplaymode.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiimii.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiimiimanager.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiimiitest {

using M = ZBWiiMii;

struct MiiScene : PartScene {
    MiiScene() {
        UseDiscStorage("Parts/mii.ovs");
        UseDiscStorage("Parts/crate.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    ~MiiScene() {
        if (IsRunning()) Stop();
    }
    M* Figure(const FVector2& at, uint32_t players) {
        auto* mii = static_cast<M*>(Spawn("ZBWiiMii", 32, 8));
        if (!mii) return nullptr;
        mii->SetPosition(FVector3(at.x, at.y, 0.0f));
        mii->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{int32_t(players)});
        return mii;
    }
    ZBWiiPart* Crate(const FVector2& at) {
        ZBWiiPart* crate = Spawn("ZBWiiCrate", 40, 8);
        if (crate) crate->SetPosition(FVector3(at.x, at.y, 0.0f));
        return crate;
    }
    // Player 0 operating a figure at x on the floor (or at the point), the
    // run started.
    M* Operated(ZBWiiUserData* player, float x) { return Operated(player, FVector2(x, 0.72f)); }
    M* Operated(ZBWiiUserData* player, const FVector2& at) {
        M* mii = Figure(at, 0x1);
        if (!mii) return nullptr;
        player->SetPartCurrent(mii, -1);
        Start();
        mii->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        return mii;
    }
};

FInputMap::EventArgs Event(ZBWiiUserData* player, const char* name, float x = 0.0f, float y = 0.0f) {
    FInputMap::EventArgs args{};
    args.Name = FName(name);
    args.EventName = FName(name);
    args.User = player->GetUser();
    args.Vector[0] = x;
    args.Vector[1] = y;
    return args;
}

void Tilt(M* mii, ZBWiiUserData* player, float x) {
    FInputMap::EventArgs args = Event(player, "Acceleration", x, 1.0f);
    mii->Acceleration(nullptr, &args);
}

void Press(M* mii, ZBWiiUserData* player) {
    FInputMap::EventArgs args = Event(player, "SpecialDown");
    mii->EventSpecialDown(nullptr, &args);
}

void Release(M* mii, ZBWiiUserData* player) {
    FInputMap::EventArgs args = Event(player, "SpecialUp");
    mii->EventSpecialUp(nullptr, &args);
}

void Steps(PartScene& scene, int steps) {
    for (int i = 0; i < steps; i++) scene.Step();
}

void Walk(PartScene& scene, M* mii, ZBWiiUserData* player, float tilt, int steps) {
    for (int i = 0; i < steps; i++) {
        Tilt(mii, player, tilt);
        scene.Step();
    }
}

// A short press: pressed for a step, released for a step.
void Tap(PartScene& scene, M* mii, ZBWiiUserData* player) {
    Press(mii, player);
    scene.Step();
    Release(mii, player);
    scene.Step();
}

// Operated by player 0 and left alone, or with the remote level, the
// figure stands; tilted beyond 0.3 it walks at speed 10 with the walk
// clip's speed 2.55, to the left for a tilt to the right and the other way.
TEST(MiiTest, ItStandsWithTheRemoteLevelAndWalksBothWays) {
    MiiScene scene;
    scene.Box();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    M* mii = scene.Operated(player, FVector2(0.0f, 0.8f));
    ASSERT_NE(mii, nullptr);
    Walk(scene, mii, player, 0.25f, 30);
    EXPECT_EQ(mii->GetMotionState(), M::MOTION_STANDING);
    EXPECT_NEAR(mii->GetPosition().x, 0.0f, 0.05f);
    // Readings that are no number are not taken.
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        Tilt(mii, player, bad);
        scene.Step();
    }
    EXPECT_EQ(mii->GetMotionState(), M::MOTION_STANDING);
    EXPECT_NEAR(mii->GetPosition().x, 0.0f, 0.05f);
    for (float tilt : {-0.8f, 0.8f}) {
        SCOPED_TRACE(tilt);
        const float from = mii->GetPosition().x;
        Walk(scene, mii, player, tilt, 40);
        EXPECT_EQ(mii->GetMotionState(), M::MOTION_WALKING);
        EXPECT_EQ(mii->GetWalkSpeed(), M::WALK_SPEED);
        EXPECT_FLOAT_EQ(mii->GetAnimationSpeed(), 2.55f);
        EXPECT_EQ(mii->GetCurrentClip(), mii->GetClip(M::CLIP_WALK));
        const float moved = mii->GetPosition().x - from;
        EXPECT_GT(tilt < 0.0f ? moved : -moved, 0.2f);
        EXPECT_NEAR(mii->Facing(), tilt < 0.0f ? 1.0f : -1.0f, 0.05f);
    }
    // Level again: standing, no clip.
    Steps(scene, 5);
    EXPECT_EQ(mii->GetMotionState(), M::MOTION_STANDING);
    EXPECT_EQ(mii->GetCurrentClip(), nullptr);
    mii->InteractionStop();
    scene.Stop();
    DetachUserData();
}

// A press shorter than 0.3 s jumps from the ground: the jump timer starts
// at 1, the upward push is 2500 x (timer - 0.9) capped at 250 while the
// timer is above 0.9; a second press within half a second does nothing,
// in the air nothing either.
TEST(MiiTest, AShortPressJumpsFromTheGroundOnlyAndNotAgainWithinHalfASecond) {
    MiiScene scene;
    scene.Box();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    // Dropped from high up: a press while it falls does nothing.
    M* mii = scene.Operated(player, FVector2(0.0f, 4.0f));
    ASSERT_NE(mii, nullptr);
    Steps(scene, 5);
    Tap(scene, mii, player);
    EXPECT_GT(mii->GetPosition().y, 2.0f);
    EXPECT_NE(mii->GetMotionState(), M::MOTION_JUMPING);
    EXPECT_EQ(mii->GetJumpTimer(), 0.0f);
    Steps(scene, 60);
    const float ground = mii->GetPosition().y;
    EXPECT_LT(ground, 0.75f);
    // On the ground: the push 2500 x (timer - 0.9), capped at 250, while
    // the timer is above 0.9.
    Tap(scene, mii, player);
    EXPECT_EQ(mii->GetMotionState(), M::MOTION_JUMPING);
    std::vector<float> pushes{mii->GetLastJumpPush()};
    float highest = ground;
    for (int i = 0; i < 12; i++) {
        const float timer = mii->GetJumpTimer();
        scene.Step();
        pushes.push_back(mii->GetLastJumpPush());
        highest = std::fmax(highest, mii->GetPosition().y);
        if (i == 3) {
            // Within half a second: a new press does nothing.
            Press(mii, player);
            Release(mii, player);
        }
        if (i == 4) {
            EXPECT_LT(mii->GetJumpTimer(), timer);
        }
    }
    const float kPushes[] = {250.0f, 208.33f, 166.67f, 125.0f, 83.33f, 41.67f};
    for (size_t i = 0; i < pushes.size(); i++) {
        EXPECT_NEAR(pushes[i], i < 6 ? kPushes[i] : 0.0f, 0.1f) << i;
    }
    EXPECT_GT(highest, ground + 0.3f);
    // Landed again, it jumps again.
    Steps(scene, 60);
    EXPECT_EQ(mii->GetMotionState(), M::MOTION_STANDING);
    Tap(scene, mii, player);
    EXPECT_EQ(mii->GetMotionState(), M::MOTION_JUMPING);
    EXPECT_EQ(mii->GetLastJumpPush(), 250.0f);
    mii->InteractionStop();
    scene.Stop();
    DetachUserData();
}

// Under a low ceiling the figure cannot leave the ground: its feet report
// the floor throughout, yet a press within half a second of the jump's
// start does not jump again; one after it does.
TEST(MiiTest, OnTheGroundAJumpWaitsHalfASecondAfterThePreviousOne) {
    MiiScene scene;
    scene.Box();
    scene.Block(FVector2(0.0f, 1.75f), FVector2(1.5f, 0.25f));
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    M* mii = scene.Operated(player, 0.0f);
    ASSERT_NE(mii, nullptr);
    Steps(scene, 20);
    Tap(scene, mii, player);
    ASSERT_EQ(mii->GetMotionState(), M::MOTION_JUMPING);
    EXPECT_FLOAT_EQ(mii->GetJumpTimer(), 1.0f - 1.0f / 60.0f);
    Steps(scene, 15);
    const float timer = mii->GetJumpTimer();
    EXPECT_GT(timer, 0.5f);
    Tap(scene, mii, player);
    EXPECT_LT(mii->GetJumpTimer(), timer);
    EXPECT_LT(mii->GetPosition().y, 0.8f);
    Steps(scene, 20);
    ASSERT_LT(mii->GetJumpTimer(), 0.5f);
    Tap(scene, mii, player);
    EXPECT_FLOAT_EQ(mii->GetJumpTimer(), 1.0f - 1.0f / 60.0f);
    EXPECT_EQ(mii->GetMotionState(), M::MOTION_JUMPING);
    mii->InteractionStop();
    scene.Stop();
    DetachUserData();
}

// "InteractiveID" given twice keeps the value, the colour is reduced, and
// the record holds players and colour in one u16 in both byte orders; a
// tail cut short changes nothing. Without a Mii manager the face is
// default face 0.
TEST(MiiTest, TheRecordKeepsPlayersAndColourAndTheMaskGivenTwiceStays) {
    MiiScene scene;
    M* mii = scene.Figure(FVector2(0.0f, 2.0f), 5);
    ASSERT_NE(mii, nullptr);
    mii->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    EXPECT_EQ(mii->GetPartInteractiveFlags(), 5u);
    mii->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    EXPECT_EQ(mii->GetColorIndex(), 2);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        ByteArchive head(little);
        head.OpenForSaving();
        mii->ZBWiiPart::Export(&head);
        ByteArchive out(little);
        out.OpenForSaving();
        ASSERT_EQ(mii->Export(&out), 1);
        ASSERT_EQ(out.bytes.size(), head.bytes.size() + 2);
        const size_t at = head.bytes.size();
        EXPECT_EQ(out.bytes[at + (little ? 0 : 1)], 0x25);
        M* copy = scene.Figure(FVector2(3.0f, 2.0f), 0);
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 5u);
        EXPECT_EQ(copy->GetColorIndex(), 2);
        EXPECT_EQ(copy->GetMiiSource(), M::SOURCE_DEFAULT);
        EXPECT_EQ(copy->GetMiiIndex(), 0);
        // A colour nibble beyond the five shaders is reduced; bits above
        // the colour are not read.
        in.bytes = out.bytes;
        in.bytes[at + (little ? 0 : 1)] = 0x95;
        in.bytes[at + (little ? 1 : 0)] = 0xFF;
        in.OpenForLoading();
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 5u);
        EXPECT_EQ(copy->GetColorIndex(), 4);
        in.bytes.resize(at + 1);
        in.OpenForLoading();
        M* other = scene.Figure(FVector2(-3.0f, 2.0f), 0);
        EXPECT_EQ(other->Import(&in), 0);
        EXPECT_EQ(other->GetColorIndex(), M::DEFAULT_COLOR);
        copy->Destroy(1);
        other->Destroy(1);
    }
}

// Holding the button beside a crate in front grabs it on the first step
// the press has lasted more than 0.3 s; walking towards it pushes it with
// the push clip, walking away pulls it with the pull clip; the crate is let
// go 0.3 s after the release, and a second press within that time jumps
// with the crate still held.
TEST(MiiTest, ALongPressGrabsTheCrateInFrontPushesPullsAndLetsGoAfterTheRelease) {
    MiiScene scene;
    scene.Box();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    ZBWiiPart* crate = scene.Crate(FVector2(0.7f, 0.4f));
    ASSERT_NE(crate, nullptr);
    M* mii = scene.Operated(player, 0.0f);
    ASSERT_NE(mii, nullptr);
    Steps(scene, 20);
    EXPECT_EQ(mii->GetTouchedPart(), crate);
    // Held for up to 0.3 s: nothing yet.
    Press(mii, player);
    Steps(scene, 18);
    EXPECT_EQ(mii->GetHeldPart(), nullptr);
    Steps(scene, 2);
    ASSERT_EQ(mii->GetHeldPart(), crate);
    // The weld keeps the crate where it was.
    EXPECT_NEAR(crate->GetPosition().y, 0.4f, 0.02f);
    ASSERT_NE(mii->GetHoldJoint(), nullptr);
    EXPECT_EQ(mii->GetCurrentClip(), mii->GetClip(M::CLIP_PUSH));
    EXPECT_TRUE(mii->IsPushing());
    // Towards the crate (+x): pushed.
    float from = crate->GetPosition().x;
    Walk(scene, mii, player, -0.8f, 40);
    EXPECT_GT(crate->GetPosition().x, from + 0.3f);
    EXPECT_EQ(mii->GetCurrentClip(), mii->GetClip(M::CLIP_PUSH));
    EXPECT_TRUE(mii->IsPushing());
    EXPECT_NEAR(mii->Facing(), 1.0f, 1e-4f);
    // Away from it: pulled along, still facing it.
    from = crate->GetPosition().x;
    Walk(scene, mii, player, 0.8f, 40);
    EXPECT_LT(crate->GetPosition().x, from - 0.3f);
    EXPECT_EQ(mii->GetCurrentClip(), mii->GetClip(M::CLIP_PULL));
    EXPECT_FALSE(mii->IsPushing());
    EXPECT_NEAR(mii->Facing(), 1.0f, 1e-4f);
    EXPECT_LT(mii->GetPosition().x, crate->GetPosition().x);
    // Released: held for 0.3 s more, then let go.
    Steps(scene, 10);
    Release(mii, player);
    Steps(scene, 17);
    EXPECT_EQ(mii->GetHeldPart(), crate);
    Steps(scene, 3);
    EXPECT_EQ(mii->GetHeldPart(), nullptr);
    EXPECT_EQ(mii->GetHoldJoint(), nullptr);
    EXPECT_EQ(mii->GetMotionState(), M::MOTION_STANDING);
    // Let go, it turns the way it last walked, away from the crate: a long
    // press takes nothing behind it.
    Press(mii, player);
    Steps(scene, 25);
    EXPECT_LT(mii->Facing(), -0.9f);
    EXPECT_EQ(mii->GetHeldPart(), nullptr);
    Release(mii, player);
    Steps(scene, 25);
    // Turned back, it grabs the crate again; a second press 0.1 s after the
    // release jumps holding it.
    Walk(scene, mii, player, -0.8f, 8);
    Steps(scene, 20);
    Press(mii, player);
    Steps(scene, 25);
    ASSERT_EQ(mii->GetHeldPart(), crate);
    Release(mii, player);
    Steps(scene, 6);
    Press(mii, player);
    scene.Step();
    EXPECT_EQ(mii->GetMotionState(), M::MOTION_JUMPING);
    EXPECT_EQ(mii->GetHeldPart(), crate);
    EXPECT_NE(mii->GetCurrentClip(), mii->GetClip(M::CLIP_JUMP));
    EXPECT_GT(mii->GetLastJumpPush(), 0.0f);
    // Still pressed: the jump ends in walking, holding.
    Steps(scene, 30);
    EXPECT_EQ(mii->GetHeldPart(), crate);
    EXPECT_EQ(mii->GetMotionState(), M::MOTION_WALKING);
    mii->InteractionStop();
    EXPECT_EQ(mii->GetHeldPart(), nullptr);
    scene.Stop();
    EXPECT_EQ(mii->GetTouchedPart(), nullptr);
    DetachUserData();
}

// A held part that is hidden, or that breaks, is let go in the next step:
// the figure stands without a clip.
TEST(MiiTest, AHeldPartHiddenOrBrokenIsDroppedInTheNextStep) {
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hidden" : "broken");
        MiiScene scene;
        scene.Box();
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        ASSERT_NE(player, nullptr);
        auto* box = static_cast<ZBWiiTestPart*>(scene.LooseBox(FVector2(0.62f, 0.3f), FVector2(0.3f, 0.3f)));
        ASSERT_NE(box, nullptr);
        M* mii = scene.Operated(player, 0.0f);
        ASSERT_NE(mii, nullptr);
        Steps(scene, 20);
        Press(mii, player);
        Steps(scene, 25);
        ASSERT_EQ(mii->GetHeldPart(), box);
        scene.Step();
        EXPECT_EQ(mii->GetHeldPart(), box);
        if (hide) {
            box->Show(0);
        } else {
            box->script().broken = true;
        }
        scene.Step();
        EXPECT_EQ(mii->GetHeldPart(), nullptr);
        EXPECT_EQ(mii->GetHoldJoint(), nullptr);
        EXPECT_EQ(mii->GetMotionState(), M::MOTION_STANDING);
        EXPECT_EQ(mii->GetCurrentClip(), nullptr);
        Steps(scene, 30);
        EXPECT_EQ(mii->GetHeldPart(), nullptr);
        mii->InteractionStop();
        scene.Stop();
        DetachUserData();
    }
}

// A figure holding a crate hidden and destroyed during the run (as a part
// that takes it away does): the crate falls free, and the level comes back
// whole when the run stops.
TEST(MiiTest, AFigureDestroyedWhileHoldingLeavesTheCrateFree) {
    MiiScene scene;
    scene.Box();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    ZBWiiPart* crate = scene.Crate(FVector2(0.7f, 0.4f));
    ASSERT_NE(crate, nullptr);
    M* mii = scene.Operated(player, 0.0f);
    ASSERT_NE(mii, nullptr);
    Steps(scene, 20);
    Press(mii, player);
    Steps(scene, 25);
    ASSERT_EQ(mii->GetHeldPart(), crate);
    // Jump holding it, then the figure goes in the air.
    Release(mii, player);
    Steps(scene, 3);
    Press(mii, player);
    Steps(scene, 4);
    const float lifted = crate->GetPosition().y;
    mii->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    scene.level->DestroyEntity(mii, 0);
    Steps(scene, 60);
    EXPECT_LT(crate->GetPosition().y, 0.45f);
    EXPECT_LE(crate->GetPosition().y, lifted);
    scene.Stop();
    EXPECT_NE(scene.Find("ZBWiiCrate"), nullptr);
    DetachUserData();
}

// Beside a figure (a class the figure never takes hold of) or a fixed
// block, a long press grabs nothing; a crate behind the figure is not
// taken either until the figure faces it.
TEST(MiiTest, PartsOfTheExcludedClassesStaticPartsAndPartsBehindAreNeverGrabbed) {
    enum Beside { OTHER_FIGURE, FIXED_BLOCK, CRATE_BEHIND };
    for (Beside beside : {OTHER_FIGURE, FIXED_BLOCK, CRATE_BEHIND}) {
        SCOPED_TRACE(int(beside));
        MiiScene scene;
        scene.Box();
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        ASSERT_NE(player, nullptr);
        ZBWiiPart* other = nullptr;
        if (beside == OTHER_FIGURE) other = scene.Figure(FVector2(0.5f, 0.72f), 0);
        if (beside == FIXED_BLOCK) other = scene.Block(FVector2(0.72f, 0.4f), FVector2(0.4f, 0.4f));
        if (beside == CRATE_BEHIND) other = scene.Crate(FVector2(-0.7f, 0.4f));
        ASSERT_NE(other, nullptr);
        M* mii = scene.Operated(player, 0.0f);
        ASSERT_NE(mii, nullptr);
        Steps(scene, 20);
        Press(mii, player);
        Steps(scene, 30);
        EXPECT_EQ(mii->GetTouchedPart(), nullptr);
        EXPECT_EQ(mii->GetHeldPart(), nullptr);
        EXPECT_EQ(mii->GetHoldJoint(), nullptr);
        Release(mii, player);
        Steps(scene, 25);
        if (beside == CRATE_BEHIND) {
            // Turned towards it (a short walk), then the crate is taken.
            Walk(scene, mii, player, 0.8f, 6);
            Steps(scene, 10);
            EXPECT_EQ(mii->GetTouchedPart(), other);
            Press(mii, player);
            Steps(scene, 25);
            EXPECT_EQ(mii->GetHeldPart(), other);
        }
        mii->InteractionStop();
        scene.Stop();
        DetachUserData();
    }
}

// A Mii manager over a small database and the six default Miis: it notes
// the faces it is asked to make and answers each with an id of its own.
class TestMiiManager : public ZBWiiMiiManager {
    FDECLARE_CLASS(TestMiiManager, ZBWiiMiiManager)

public:
    int32_t GetDataIndex(const uint8_t id[8], int32_t source) const override {
        const std::vector<std::string>& list = source == SOURCE_DATABASE ? database : defaults;
        const std::string key(reinterpret_cast<const char*>(id), 8);
        for (size_t i = 0; i < list.size(); i++) {
            if (list[i] == key) return int32_t(i);
        }
        return -1;
    }
    int32_t CreateModel(int32_t source, int32_t index) override {
        made.push_back(source * 100 + index);
        return 40 + int32_t(made.size());
    }
    std::vector<std::string> database;
    std::vector<std::string> defaults;
    std::vector<int32_t> made;
};
FIMPLEMENT_CLASS(TestMiiManager, ZBWiiMiiManager)

std::string MiiId(const char* text) { return std::string(text, 8); }

// The face is chosen when the record is read: the first signed-in player of
// the mask, else (no mask) the active profile; looked up in the database,
// then among the defaults; default face 0 of the defaults without an id,
// a hit or a manager.
TEST(MiiTest, TheFaceFollowsThePlayerOrTheProfileThroughTheMiiManager) {
    MiiScene scene;
    ZBWiiUserData* first = AttachUserData(scene.game, 0);
    ZBWiiUserData* second = AttachUserData(scene.game, 1);
    ASSERT_TRUE(first && second);
    first->SetPlayerNumber(0);
    second->SetPlayerNumber(1);
    const uint32_t states[2] = {first->GetUser()->GetUserState(), second->GetUser()->GetUserState()};
    scene.game->InitProfiles();
    auto* manager = new (nullptr, FName::NONE, FName::NONE, 0) TestMiiManager();
    manager->database = {MiiId("dbmii--0"), MiiId("dbmii--1"), MiiId("dbmii--2")};
    for (int i = 0; i < 6; i++) manager->defaults.push_back(std::string("default") + char('0' + i));
    struct Case {
        const char* what;
        uint32_t mask;
        const char* firstId;   // player 0's Mii
        uint32_t firstState;   // signed in from 2
        const char* secondId;  // player 1's Mii
        int profile;           // the active profile (-1 none), whose Mii is "dbmii--1"
        bool manager;
        int32_t source, index;
    };
    const Case cases[] = {
        {"signed-in player, database", 0x1, "dbmii--2", 2, "dbmii--0", -1, true, 1, 2},
        {"the mask's first player", 0x2, "dbmii--2", 2, "dbmii--0", -1, true, 1, 0},
        {"only among the defaults", 0x1, "default4", 2, "dbmii--0", -1, true, 7, 4},
        {"in neither", 0x1, "unknown!", 2, "dbmii--0", -1, true, 7, 0},
        {"player not signed in", 0x1, "dbmii--2", 1, "dbmii--0", 2, true, 7, 0},
        {"no mask: the profile", 0, "dbmii--2", 2, "dbmii--0", 2, true, 1, 1},
        {"no mask, no profile", 0, "dbmii--2", 2, "dbmii--0", -1, true, 7, 0},
        {"no manager", 0x1, "dbmii--2", 2, "dbmii--0", 2, false, 7, 0},
    };
    const std::string profileId = MiiId("dbmii--1");
    scene.game->GetProfile(2)->SetMiiID(reinterpret_cast<const uint8_t*>(profileId.data()));
    M* source = scene.Figure(FVector2(0.0f, 2.0f), 0);
    ASSERT_NE(source, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string a = MiiId(c.firstId), b = MiiId(c.secondId);
        first->SetMiiID(reinterpret_cast<const uint8_t*>(a.data()));
        second->SetMiiID(reinterpret_cast<const uint8_t*>(b.data()));
        first->GetUser()->SetUserState(c.firstState);
        second->GetUser()->SetUserState(2);
        scene.game->SetActiveProfile(c.profile);
        scene.game->SetMiiManager(c.manager ? manager : nullptr);
        source->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{int32_t(c.mask)});
        ByteArchive out(true);
        out.OpenForSaving();
        ASSERT_EQ(source->Export(&out), 1);
        M* read = scene.Figure(FVector2(2.0f, 2.0f), 0);
        ByteArchive in(true);
        in.bytes = out.bytes;
        in.OpenForLoading();
        ASSERT_EQ(read->Import(&in), 1);
        EXPECT_EQ(read->GetMiiSource(), c.source);
        EXPECT_EQ(read->GetMiiIndex(), c.index);
        read->Destroy(1);
    }
    scene.game->SetMiiManager(nullptr);
    scene.game->SetActiveProfile(-1);
    manager->Release();
    first->GetUser()->SetUserState(states[0]);
    second->GetUser()->SetUserState(states[1]);
    DetachUserData();
    TestMiiManager::StaticUnregisterClass();
}

// The game's renderer query answers for a figure only: its face, its head
// where the head bone is drawn (turned with the figure), and the face model
// made by the game's Mii manager, none without one.
TEST(MiiTest, TheRendererQueryAnswersTheFigureHeadAndMakesFacesThroughTheManager) {
    MiiScene scene;
    scene.Box();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    ZBWiiPart* crate = scene.Crate(FVector2(3.0f, 0.4f));
    ASSERT_NE(crate, nullptr);
    M* mii = scene.Operated(player, 0.0f);
    ASSERT_NE(mii, nullptr);
    const ZBWiiGameQueries& query = ZBWiiGameQueries::StaticGet();
    ZBWiiRendererQuery::Mii head;
    EXPECT_FALSE(query.GetMii(crate, &head));
    EXPECT_FALSE(query.GetMii(nullptr, &head));
    Steps(scene, 10);
    mii->PreDraw(0);
    ASSERT_TRUE(query.GetMii(mii, &head));
    EXPECT_EQ(head.Source, M::SOURCE_DEFAULT);
    EXPECT_EQ(head.Index, 0);
    // The head bone stands 0.5 above the body's origin.
    EXPECT_NEAR(head.HeadPosition.x, mii->GetPosition().x, 1e-3f);
    EXPECT_NEAR(head.HeadPosition.y, mii->GetPosition().y + 0.5f, 1e-3f);
    EXPECT_NEAR(head.HeadTurn.m[0][0], 1.0f, 1e-4f);
    // Facing -x: the head turned half round.
    Walk(scene, mii, player, 0.8f, 30);
    mii->PreDraw(0);
    ASSERT_TRUE(query.GetMii(mii, &head));
    EXPECT_NEAR(head.HeadTurn.m[0][0], -1.0f, 1e-3f);
    EXPECT_NEAR(head.HeadPosition.x, mii->GetPosition().x, 1e-3f);
    // Faces come from the manager.
    EXPECT_EQ(query.CreateMiiModel(3, M::SOURCE_DATABASE), -1);
    auto* manager = new (nullptr, FName::NONE, FName::NONE, 0) TestMiiManager();
    scene.game->SetMiiManager(manager);
    EXPECT_EQ(query.CreateMiiModel(3, M::SOURCE_DATABASE), 41);
    EXPECT_EQ(manager->made, std::vector<int32_t>{103});
    scene.game->SetMiiManager(nullptr);
    manager->Release();
    mii->InteractionStop();
    scene.Stop();
    DetachUserData();
    TestMiiManager::StaticUnregisterClass();
}

// "InteractiveID" 5 given again stays 5, and so does a producer's copy,
// which takes its template's settings through the same key.
TEST(MiiTest, AProducersCopyKeepsTheMask) {
    MiiScene scene;
    auto* play = static_cast<ZBWiiPlayMode*>(
        FObject::StaticConstructObject(ZBWiiPlayMode::StaticGetClass(), scene.game, FName::NONE, FName::NONE, 0));
    ASSERT_NE(play, nullptr);
    scene.game->InstallCurrentMode(play);
    M* mii = scene.Figure(FVector2(0.0f, 2.0f), 5);
    ASSERT_NE(mii, nullptr);
    mii->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    mii->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
    mii->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    mii->Tick(0.0f, nullptr, 0);
    ZBWiiPart* clone = mii->ProducerClone();
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->IsKindOf(M::StaticGetClass()));
    EXPECT_EQ(clone->GetPartInteractiveFlags(), 5u);
    EXPECT_EQ(clone->GetCustomizeValue(FName("InteractiveID")), 5);
    EXPECT_EQ(clone->GetCustomizeValue(FName("Color")), 1);
    EXPECT_EQ(mii->GetPartInteractiveFlags(), 5u);
    scene.game->InstallCurrentMode(nullptr);
    play->Release();
}

// A run with walking, a jump and a crate grabbed, pushed and pulled: the
// same rows twice and in a second process.
TEST(MiiTest, AScriptedRunIsAlikeTwiceAndInASecondProcess) {
    MiiScene scene;
    scene.Box();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    scene.Crate(FVector2(1.5f, 0.4f));
    M* mii = scene.Figure(FVector2(-1.0f, 0.72f), 0x1);
    ASSERT_NE(mii, nullptr);
    player->SetPartCurrent(mii, -1);
    scene.before = [&](int step) {
        if (step == 0) mii->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        if (step < 60) Tilt(mii, player, -0.8f);
        if (step == 20) Press(mii, player);
        if (step == 22) Release(mii, player);
        if (step == 70) Press(mii, player);
        if (step >= 100 && step < 140) Tilt(mii, player, step < 120 ? -0.8f : 0.8f);
        if (step == 150) Release(mii, player);
    };
    scene.after = [&](PartTraceRow& row) {
        row.Add(mii->GetMotionState());
        row.Add(mii->GetHeldPart() ? 1 : 0);
        row.Add(mii->GetTurn());
    };
    const PartTrace first = scene.Run(180);
    if (PartScene::IsTraceChild()) {
        PartScene::WriteChildTrace(first);
        DetachUserData();
        return;
    }
    bool held = false;
    for (const auto& row : first.rows) held = held || row[row.size() - 2] != 0;
    EXPECT_TRUE(held) << "the crate is grabbed in the run";
    mii->InteractionStop();
    EXPECT_EQ(first.Difference(scene.Run(180)), "same");
    mii->InteractionStop();
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
    DetachUserData();
}

}  // namespace zbwiimiitest
