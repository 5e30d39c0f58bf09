// The multiplayer mode: the level sets by player count and the next level
// across them with locked levels, the countdown's events moving the play
// states through 14, 2 and 3, the start/stop button doing nothing, parts
// operated only with the seat's bit, a leaving player making everyone let
// go, and a level's end marking a disc level played.
#include "game/app/zbwiimultiplayermode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/graphics/camera.h"
#include "engine/input/inputmap.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiisummarymp.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/gameharness.h"
#include "support/game/playmodesteps.h"
#include "support/game/playworld.h"
#include "support/game/screendoubles.h"
#include "support/game/userdouble.h"

namespace zbwiimultiplayermodetest {

// The multiplayer summary screen: the players' mask of each summary it was given.
class MPSummaryDouble : public RecordingScreen, public ZBWiiLevelSummaryScreen {
public:
    // A null summary or one of another class is recorded as -1 instead of being dropped, so a
    // wrong call still shows up as an entry. The 64-bit element keeps that -1 apart from a 32-bit
    // mask.
    void SetLevelSummary(FObject* summary) override {
        ZBWiiSummaryMP* mp = dynamic_cast<ZBWiiSummaryMP*>(summary);
        masks.push_back(mp ? int64_t(mp->GetPlayersMask()) : -1);
    }
    std::vector<int64_t> masks;
};

// The fixture installs its own multiplayer mode in a PlayWorld's game. Profile pack 1, chapter 2
// and level 5 set up here are the key (1, 2, 5) under which the level end test later looks for the
// progress.
class MultiPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PlayWorld();
        game = world->game;
        mode = static_cast<ZBWiiMultiPlayerMode*>(FObject::StaticConstructObject(
            ZBWiiMultiPlayerMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        ASSERT_NE(mode, nullptr);
        ASSERT_EQ(mode->Init(game, 0), 1);
        game->InstallCurrentMode(mode);
        CameraAtRest(world->level);
        profile = ProfileWithPack(game, 1);
        ASSERT_NE(profile, nullptr);
        // The locked list starts empty, so a level is skipped only where a test locks it itself.
        profile->EditData().LockedMultiLevels.clear();
        info = SpawnLevelInfo(world->level);
        ASSERT_NE(info, nullptr);
        mode->SetLevelInfo(info);
        ZBWiiLevelSlotInfo* slot = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
        slot->chapterIndex = 2;
        slot->levelIndex = 5;
        game->SetCurrentLevelSlotInfo(slot);
        // The test gives up its own reference and does not touch the slot info again; from here on
        // it is reached through the game.
        slot->Release();
    }
    // The order matters: the game's and the mode's pointers are cleared first, then the mode exits
    // and is released, and the world that owns the game goes after it, since the mode was
    // constructed with that game.
    void TearDown() override {
        game->SetCurrentLevelSlotInfo(nullptr);
        mode->SetLevelInfo(nullptr);
        game->InstallCurrentMode(nullptr);
        mode->Exit();
        mode->Release();
        delete world;
        UnregisterScreenDoubles();
    }
    // Registers T under the class name before the screen is created, so that the id yields the
    // double. The pointer is still used after Release, so it relies on the game holding the screen
    // under its id. The result is null if the id's class is not the registered one.
    template <class T>
    T* Screen(const char* className, uint32_t id) {
        RegisterScreenDouble<T>(className);
        FUIContext* screen = game->CreateUIContext(id);
        game->SetUIContext(id, static_cast<ZBWiiUIContext*>(screen));
        screen->Release();
        return dynamic_cast<T*>(screen);
    }
    // The -9 values are neither a set nor a level, so a field that GetNextLevel leaves unwritten
    // shows up in the comparison.
    std::pair<int, int> Next(int set, int level) {
        ZBWiiModeLogic::NextLevelDesc desc{set, level, -9, -9};
        EXPECT_EQ(mode->GetNextLevel(&desc), 1);
        return {desc.NextChapter, desc.NextLevel};
    }
    void PointAt(ZBWiiUserData* player, float x, float y) { ::PointAt(game, player, x, y); }
    void Send(void (ZBWiiPlayMode::*handler)(FObject*, void*), ZBWiiUserData* player, int32_t value = 0) {
        SendToMode(mode, handler, player, value);
    }

    PlayWorld* world = nullptr;
    ZBWiiGame* game = nullptr;
    ZBWiiMultiPlayerMode* mode = nullptr;
    ZBWiiProfile* profile = nullptr;
    VURorAvuveDezi* info = nullptr;
};

// Level 9 is the last of a set's ten, so each case starting there must leave its set and begin the
// next at level 0. The expected values give the order of the sets: 42 then 41 for four players,
// 22, 3, 41 for two, with three players wrapping from 42 to 3. Counts 0 and 7 both behave like
// two.
TEST_F(MultiPlayerTest, TheNextLevelMovesThroughTheSetsOfThePlayerCountSkippingLockedOnes) {
    struct Case {
        const char* what;
        int players;
        std::vector<std::pair<int, int>> locked;
        int set, level;
        std::pair<int, int> next;
    } cases[] = {
        {"four players: 42 to 41", 4, {}, 42, 9, {41, 0}},
        {"two players: 3 to 41", 2, {}, 3, 9, {41, 0}},
        {"one player: 22 to 3", 1, {}, 22, 9, {3, 0}},
        {"three players: 42 wraps to 3", 3, {}, 42, 9, {3, 0}},
        {"within a set", 2, {}, 21, 3, {21, 4}},
        {"a locked level is skipped", 2, {{21, 4}, {21, 5}}, 21, 3, {21, 6}},
        {"a locked first level of the next set", 4, {{41, 0}}, 42, 9, {41, 1}},
        {"a set outside the list starts from the list's first", 4, {}, 21, 9, {42, 0}},
        {"a player count outside 1 to 4 takes the sets of two", 7, {}, 22, 9, {3, 0}},
        {"no player count yet", 0, {}, 3, 9, {41, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode->SetPlayerCount(c.players);
        // The profile outlives the loop's cases, so the locks of one case would otherwise change
        // the next one's answer.
        profile->EditData().LockedMultiLevels.clear();
        for (auto [set, level] : c.locked) profile->EditData().LockedMultiLevels.push_back({uint8_t(set), uint8_t(level), 50});
        EXPECT_EQ(Next(c.set, c.level), c.next);
    }
    // Everything locked: the level passed in.
    mode->SetPlayerCount(4);
    // Both sets of four players are locked in full, twenty levels. The search then has no open
    // level to stop at and must end after going round, giving back set 41, level 3 unchanged.
    profile->EditData().LockedMultiLevels.clear();
    for (int set : {41, 42}) {
        for (int level = 0; level < 10; level++) {
            profile->EditData().LockedMultiLevels.push_back({uint8_t(set), uint8_t(level), 50});
        }
    }
    EXPECT_EQ(Next(41, 3), std::make_pair(41, 3));
    // The locks are still in the profile object, but no profile is active now. The plain successor
    // 41, 4 shows that the list is read through the active profile only.
    game->SetActiveProfile(-1);
    EXPECT_EQ(Next(41, 3), std::make_pair(41, 4)) << "without a profile nothing is locked";
}

TEST_F(MultiPlayerTest, TheCountdownsEventsLeadFromTheTaskToBuildingToTheRun) {
    world->level->EnableEditor(0);
    // The double has to be in place before StartTaskContext, because that call subscribes to the
    // screen's two events, one handler each.
    CountdownDouble* countdown = Screen<CountdownDouble>("ZBWiiUIContextMPCountDown", 15);
    mode->StartTaskContext();
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_TASK));
    EXPECT_EQ(countdown->PreEndHandlers(), 1);
    EXPECT_EQ(countdown->EndHandlers(), 1);
    // Subscribing does not change the play state; the switch to the countdown screen does.
    game->NextUIContext(57, ZBWiiMultiPlayerMode::SCREEN_COUNTDOWN, 0);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_COUNTDOWN));
    countdown->Raise("PreEndOfCountDown");
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
    EXPECT_EQ(mode->GetTaskShown(), 1);
    EXPECT_EQ(countdown->PreEndHandlers(), 0) << "the last moments lead to building once";
    EXPECT_EQ(countdown->EndHandlers(), 1);
    // The start/stop button does nothing: the countdown's end starts the run.
    ZBWiiUserData* player = world->Player(0);
    Send(&ZBWiiPlayMode::EventStartStop, player);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
    countdown->Raise("EndOfCountDown");
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_START));
    EXPECT_EQ(countdown->EndHandlers(), 0);
    // PLAY_START is only a request. The next tick carries it out and moves on to running, even
    // with a time step of 0.
    mode->Tick(0.0f, 1);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_RUNNING));
    Send(&ZBWiiPlayMode::EventStartStop, player);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_RUNNING));
    // The menu button pauses the run.
    Send(&ZBWiiPlayMode::EventMenu, player);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_PAUSE));
    world->level->Stop();
    // A countdown the mode left behind no longer leads to it.
    mode->StartTaskContext();
    // The task was started once more so that both handlers are attached again. Deactivate must
    // remove them, or a later event of the screen would call into a mode no longer in use. The
    // counts cannot be negative, so a sum of 0 means both are gone.
    mode->Deactivate();
    EXPECT_EQ(countdown->PreEndHandlers() + countdown->EndHandlers(), 0);
}

TEST_F(MultiPlayerTest, PartsAreOperatedWithTheSeatsBitAndALeavingPlayerMakesEveryoneLetGo) {
    ZBWiiUserData* first = world->Player(0);
    ZBWiiUserData* second = world->Player(1);
    ZBWiiTestPart* lever = world->Spawn("Lever", FVector2(0, 2));
    ZBWiiTestPart* wheel = world->Spawn("Wheel", FVector2(3, 2));
    // Bit n stands for seat n: 0x1 leaves the lever to the first player and 0x2 the wheel to the
    // second. State 0 below is a player holding nothing, 26 one operating a part.
    lever->SetPartInteractiveFlags(0x1);
    wheel->SetPartInteractiveFlags(0x2);
    mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, 2);
    PointAt(first, 3, 2);
    Send(&ZBWiiPlayMode::EventGrabStart, first);
    EXPECT_EQ(first->GetUserState(), 0) << "the wheel is seat 1's";
    PointAt(first, 0, 2);
    Send(&ZBWiiPlayMode::EventGrabStart, first);
    EXPECT_EQ(first->GetUserState(), 26);
    PointAt(second, 3, 2);
    Send(&ZBWiiPlayMode::EventGrabStart, second);
    EXPECT_EQ(second->GetUserState(), 26);
    // A third player's remote goes: both let go.
    FUserManager::StateChange change{3, 1, 2, world->Player(2)->GetUser()};
    mode->UserStateChanged(nullptr, &change);
    EXPECT_EQ(first->GetUserState(), 0);
    EXPECT_EQ(second->GetUserState(), 0);
    EXPECT_EQ(first->GetPartCurrent(), nullptr);
    // While building, parts in the level cannot be picked up.
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, 2);
    // The first player's pointer still rests on the lever from before, so the grab does hit a part
    // and the state of 0 comes from a refusal, not from a miss.
    lever->RaisePartFlags(ZBWiiPart::PART_LOOSE);
    Send(&ZBWiiPlayMode::EventGrabStart, first);
    EXPECT_EQ(first->GetUserState(), 0);
    EXPECT_EQ(first->GetPartCurrent(), nullptr);
}

TEST_F(MultiPlayerTest, ALevelsEndMarksADiscLevelPlayedOnceAndStartsTheCountdown) {
    world->Player(0);
    MPSummaryDouble* screen = Screen<MPSummaryDouble>("ZBWiiUIContextMPSummary", 16);
    // Result 0 with mask 0x5, which is bits 0 and 2. The second LevelEnd with the same arguments
    // finds the level already ended and must not hand over another summary.
    ZBWiiPlayMode::LevelEndArgs args{0, 0x5};
    mode->LevelEnd(nullptr, &args);
    mode->LevelEnd(nullptr, &args);
    EXPECT_EQ(screen->masks, std::vector<int64_t>{0x5}) << "one summary, with the players who reached the goal";
    const ZBWiiProfile::LevelProgress* progress = profile->GetLevelProgress(1, 2, 5);
    // The whole flags word is compared, so a solved bit set along with the played one would fail
    // here too.
    EXPECT_EQ(progress->Flags, uint32_t(ZBWiiProfile::LEVEL_PLAYED)) << "played, whether solved or not";
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
    EXPECT_EQ(mode->GetLevelEnded(), 1);
    // A level from a profile slot records nothing in the sets' progress.
    profile->GetLevelProgress(1, 2, 5)->Flags = 0;
    // Without this reset LevelEnd would take the call for a repeat and return early, and the check
    // for 0 would pass without having tried the slot level.
    mode->SetLevelEnded(0);
    info->SetLevelSlot(1);
    mode->LevelEnd(nullptr, &args);
    EXPECT_EQ(profile->GetLevelProgress(1, 2, 5)->Flags, 0u);
    // Without a profile nothing is written.
    info->SetLevelSlot(-1);
    mode->SetLevelEnded(0);
    game->SetActiveProfile(-1);
    mode->LevelEnd(nullptr, &args);
    EXPECT_EQ(profile->GetLevelProgress(1, 2, 5)->Flags, 0u);
}

}  // namespace zbwiimultiplayermodetest
