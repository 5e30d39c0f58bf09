// The single-player mode: seats and colours by user order, the parts menu's
// position, a level's end (the solved flag, the theme bit, the two-player
// counter; nothing without a profile), the next level of the campaign over
// the tutorials, locked and solved levels and the wrap, the parts a loaded
// level keeps in its bin, the end countdown, and the players' input while
// building (the parts menu, putting parts back into the bin, picking loose
// parts, strict placing, the menu and HOME buttons, players leaving and
// joining under a tutorial).
#include "game/app/zbwiisingleplayermode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/graphics/camera.h"
#include "engine/input/inputmap.h"
#include "engine/physics/geometry.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiisummarysp.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiiinventory.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "support/game/cabledouble.h"
#include "support/game/playmodesteps.h"
#include "support/game/playworld.h"
#include "support/game/screendoubles.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"
#include "support/modules/testmodels.h"

namespace zbwiisingleplayermodetest {

// Spreads the colour into a vector so that one EXPECT_EQ compares the four components together and
// prints them on a mismatch.
std::vector<float> Rgba(const FVector4& colour) { return {colour.x, colour.y, colour.z, colour.w}; }

// The summary screen: the result of each summary it was given.
class SummaryScreenDouble : public RecordingScreen, public ZBWiiLevelSummaryScreen {
public:
    // A summary that is not a ZBWiiSummarySP is recorded as -1, which cannot be mistaken for the 0
    // (failed) and 1 (solved) that the tests pass to a level's end.
    void SetLevelSummary(FObject* summary) override {
        ZBWiiSummarySP* sp = dynamic_cast<ZBWiiSummarySP*>(summary);
        results.push_back(sp ? sp->GetResult() : -1);
    }
    // Grows by one entry a call, so its size counts the summaries handed over and back() is the
    // latest.
    std::vector<int32_t> results;
};

// Gives each test a fresh world whose game runs a single-player mode, with profile 0 active, a
// level info set, and chapter 1, level 4 as the current slot. The helpers drive the mode's
// handlers directly, so a test can start from any play state or player state without playing up to
// it.
class SinglePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PlayWorld();
        game = world->game;
        // The object is made through its class and comes back as a base pointer, hence the cast.
        // The fixture holds this reference until TearDown releases it.
        mode = static_cast<ZBWiiSinglePlayerMode*>(FObject::StaticConstructObject(
            ZBWiiSinglePlayerMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        ASSERT_NE(mode, nullptr);
        ASSERT_EQ(mode->Init(game, 0), 1);
        ASSERT_NE(mode->GetInventory(), nullptr);
        game->InstallCurrentMode(mode);
        profile = ProfileWithPack(game, 0);
        ASSERT_NE(profile, nullptr);
        // The list starts empty so that a level counts as locked only where a test adds it.
        profile->EditData().LockedSingleLevels.clear();
        info = SpawnLevelInfo(world->level);
        ASSERT_NE(info, nullptr);
        mode->SetLevelInfo(info);
        // The tests of a level's end rely on this slot: they look for the solved flag of chapter
        // 1, level 4.
        Slot(1, 4);
    }
    // Takes things apart in the reverse of their use: what the game and the mode point at is
    // detached first, then the mode leaves the game, exits and is released, and only then does the
    // world go.
    void TearDown() override {
        // Carried parts are dropped while the world still exists, so that no user data is left
        // pointing at a part of a deleted level. Four seats are tried whatever the test joined;
        // Data returns null for the absent ones.
        for (int i = 0; i < 4; i++) {
            if (ZBWiiUserData* data = Data(i)) data->SetPartCurrent(nullptr, -1);
        }
        // The mode lets go of the controller before the fixture releases its own reference. The
        // pointer is null unless the test called Tutorial().
        mode->SetModeController(nullptr);
        FtSafeRelease(controller);
        game->SetCurrentLevelSlotInfo(nullptr);
        mode->SetLevelInfo(nullptr);
        game->InstallCurrentMode(nullptr);
        mode->Exit();
        mode->Release();
        delete world;
        // Parts in the world were spawned with this model, so the fixture's reference outlives the
        // world. It is null in tests that never asked for a ledge.
        if (ledge) ledge->Release();
        UnregisterScreenDoubles();
    }
    // Returns null when there is no user manager, the index is past the user count, the user has
    // no data, or the data is of another class. With two users, for example, index 3 gives null
    // instead of reaching past the end.
    static ZBWiiUserData* Data(int index) {
        FUserManager* users = FtGetUserManager();
        FUser* user = users && index < users->GetUserCount() ? users->GetUser(index) : nullptr;
        FObject* data = user ? user->GetUserData() : nullptr;
        return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
    }
    // Screens of a double's class at ids first to first + count - 1.
    template <class T>
    std::vector<T*> Screens(const char* className, uint32_t first, uint32_t count) {
        // The double has to be registered under the class name before the loop, because the game
        // creates its screens by id and would otherwise not make the double.
        RegisterScreenDouble<T>(className);
        std::vector<T*> made;
        for (uint32_t id = first; id < first + count; id++) {
            FUIContext* screen = game->CreateUIContext(id);
            game->SetUIContext(id, static_cast<ZBWiiUIContext*>(screen));
            // Only the local reference is given up here; the game keeps the screen under its id.
            // The pointers returned are therefore borrowed and must not be released by the test.
            screen->Release();
            // The position in the result is the id minus the first id: with first 21, menus[1] is
            // screen 22. An entry is null if the created screen is not a T.
            made.push_back(dynamic_cast<T*>(screen));
        }
        return made;
    }
    // The level is seen through the camera at rest; a pointer at a world place.
    void UseCamera() { CameraAtRest(world->level); }
    // The leading colons reach the support function of the same name; without them the lookup
    // would stop at this member.
    void PointAt(ZBWiiUserData* player, float x, float y) { ::PointAt(game, player, x, y); }
    // The value carries a handler's extra argument, such as the direction for EventSteer; the
    // button handlers are sent 0.
    void Send(void (ZBWiiPlayMode::*handler)(FObject*, void*), ZBWiiUserData* player, int32_t value = 0) {
        SendToMode(mode, handler, player, value);
    }
    // A part the level keeps in its bin: loose and out of sight, the bin filled from the level.
    ZBWiiTestPart* BinPart(const char* name, const FVector2& at) {
        ZBWiiTestPart* part = world->Spawn(name, at);
        // The part must be loose and hidden before the inventory is activated, because the bin is
        // filled from what the level holds at that moment. Deactivating first makes the bin fill
        // anew, since the part was spawned after the mode was set up.
        part->RaisePartFlags(ZBWiiPart::PART_LOOSE);
        part->Show(0);
        mode->GetInventory()->Deactivate();
        mode->GetInventory()->Activate(world->level);
        return part;
    }
    // The player carries the part in the state, shown.
    static void Carry(ZBWiiUserData* player, ZBWiiPart* part, int32_t state) {
        // A part from BinPart is hidden, so it is shown first; the tests then read its visibility
        // to see whether it went back into the bin. The state is written directly, which lets a
        // test begin in a state without the grab that leads to it.
        part->Show(1);
        player->SetPartCurrent(part, -1);
        player->SetUserState(state);
    }
    // Counts the journal entries that play a sample whose name starts with the given text. The
    // journal runs on through a test, so it must be cleared just before the step being measured.
    static int Played(const char* sample) {
        int n = 0;
        for (const std::string& call : TestJournal::Get().calls) {
            // The comparison binds tighter than the +=, so an entry adds 1 if it holds the text
            // and 0 if not.
            n += call.find(std::string("FTestSoundDevice.PlaySound(") + sample) != std::string::npos;
        }
        return n;
    }
    // A shelf: one square of the shapes a part rests on, and nothing that blocks.
    FSimpleModel* Ledge() {
        // The model is built once and shared by the shelf and the parts placed on it. The caller
        // gets a borrowed pointer.
        if (ledge) return ledge;
        TestObjectMaker maker;
        ledge = maker.Make<FSimpleModel>("Ledge");
        FGeometry* geometry = maker.Make<FGeometry>("LedgeGeometry");
        FGeometry::RectangleShape* shape = new FGeometry::RectangleShape();
        shape->Position = FVector2(0.0f, 0.0f);
        // Half sizes, so the square is 0.8 wide and 0.8 high around the model's origin.
        shape->HalfSize = FVector2(0.4f, 0.4f);
        shape->Flags = uint8_t(ZBWiiModeLogic::kMountMask);
        geometry->AddShape(shape);
        // The geometry holds the shape from here on, so the local reference is dropped; the same
        // is done below with the geometry once the model has it.
        shape->Release();
        ledge->SetGeometry(geometry);
        geometry->Release();
        return ledge;
    }
    // Having a mode controller is what puts the mode under a tutorial in these tests. The fixture
    // has room for one controller and releases it in TearDown, so a test calls this once.
    void Tutorial() {
        // The memory comes from the class's own operator new with its object arguments, and the
        // global placement new then constructs the controller in it.
        controller =
            ::new (ZBWiiModeController::operator new(0, nullptr, FName::NONE, FName::NONE, 0)) ZBWiiModeController();
        mode->SetModeController(controller);
    }
    // Replaces the game's current slot info. The local reference is released after the game has
    // taken the object, so the game alone keeps it.
    void Slot(int chapter, int level) {
        ZBWiiLevelSlotInfo* slot = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
        slot->chapterIndex = chapter;
        slot->levelIndex = level;
        game->SetCurrentLevelSlotInfo(slot);
        slot->Release();
    }
    // Sets the solved flag in pack 0 directly. The level's end is not involved, so themes, the
    // two-player counter and awards stay as they are.
    void Solve(int chapter, int level) {
        profile->GetLevelProgress(0, chapter, level)->Flags |= ZBWiiProfile::LEVEL_SOLVED;
    }
    std::pair<int, int> Next(int chapter, int level) {
        // The two -9 values are no chapter or level that a test expects, so a call that leaves the
        // result unwritten shows up as a mismatch.
        ZBWiiModeLogic::NextLevelDesc desc{chapter, level, -9, -9};
        EXPECT_EQ(mode->GetNextLevel(&desc), 1);
        return {desc.NextChapter, desc.NextLevel};
    }
    // Calls the mode's level-end handler without a level having to run. Result 1 stands for solved
    // and 0 for failed.
    void End(int result) {
        ZBWiiPlayMode::LevelEndArgs args{result, 0x1};
        mode->LevelEnd(nullptr, &args);
    }

    PlayWorld* world = nullptr;
    // Borrowed from the world and gone once the world is deleted.
    ZBWiiGame* game = nullptr;
    ZBWiiSinglePlayerMode* mode = nullptr;
    ZBWiiProfile* profile = nullptr;
    VURorAvuveDezi* info = nullptr;
    ZBWiiModeController* controller = nullptr;
    FSimpleModel* ledge = nullptr;
};

// The third user is joined before the first on purpose: a seat handed out in joining order would
// give the third user seat 0 and fail.
TEST_F(SinglePlayerTest, PlayersAreSeatedAndColouredInUserOrderAndFreedOnLeaving) {
    ZBWiiUserData* third = world->Player(2);
    ZBWiiUserData* first = world->Player(0);
    // Both seats are emptied first, so the numbers read below can only come from Activate.
    third->SetPlayerNumber(-1);
    first->SetPlayerNumber(-1);
    mode->Activate();
    EXPECT_EQ(first->GetPlayerNumber(), 0);
    EXPECT_EQ(third->GetPlayerNumber(), 2) << "the seat follows the user's place, not the joining order";
    EXPECT_EQ(Rgba(first->GetColor()), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(Rgba(third->GetColor()), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(Rgba(third->GetMotionCursor()->GetColor()), (std::vector<float>{0, 1, 0, 1}));
    mode->Deactivate();
    // Deactivate undoes both halves of the seating: the number returns to -1, and the colour is
    // cleared on the player and on the cursor alike.
    EXPECT_EQ(first->GetPlayerNumber(), -1);
    EXPECT_EQ(Rgba(third->GetColor()), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(Rgba(third->GetMotionCursor()->GetColor()), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(Rgba(ZBWiiSinglePlayerMode::StaticSeatColor(1)), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(Rgba(ZBWiiSinglePlayerMode::StaticSeatColor(3)), (std::vector<float>{1, 1, 0, 1}));
    // There are seats 0 to 3; a number past them gives the fully clear colour, the same one a
    // freed player has.
    EXPECT_EQ(Rgba(ZBWiiSinglePlayerMode::StaticSeatColor(4)), (std::vector<float>{0, 0, 0, 0}));
}

// Read together, the rows show the two orders. From the left the positions are tried as 0, 1, 3,
// 2; from the right they begin 1, 0, 2. With 0 and 1 taken, the left side therefore gets 3 and the
// right side 2, and with four taken the answer is -1.
TEST_F(SinglePlayerTest, APartsMenuTakesTheFirstFreePositionOfThePointersSide) {
    struct Case {
        // The menu position held by each of the four seats, -1 for none. Which seat holds a
        // position does not matter: 3, 2, 1, 0 is as full as 0, 1, 2, 3.
        std::vector<int32_t> held;
        bool right;
        int position;
    } cases[] = {
        {{-1, -1, -1, -1}, false, 0}, {{-1, -1, -1, -1}, true, 1}, {{0, -1, -1, -1}, false, 1},
        {{1, -1, -1, -1}, true, 0},   {{0, 1, -1, -1}, false, 3},  {{0, 1, -1, -1}, true, 2},
        {{0, 1, 3, -1}, false, 2},    {{0, 1, 2, 3}, false, -1},   {{3, 2, 1, 0}, true, -1},
    };
    for (const Case& c : cases) {
        // The function gets a bare pointer without a count, so a row has to supply four entries.
        EXPECT_EQ(ZBWiiSinglePlayerMode::StaticMenuPosition(c.held.data(), c.right), c.position)
            << c.held[0] << c.held[1] << c.held[2] << c.held[3] << (c.right ? " right" : " left");
    }
    // The pointer's side of the screen chooses the order.
    ZBWiiUserData* player = world->Player(0);
    // No menu is open here, so the answer is the first choice of the side: 1 for a pointer at x
    // 600, 0 for one at x 10.
    player->GetMotionCursor()->SetPosition(FVector2(600, 100));
    EXPECT_EQ(mode->GetMenuPosition(player->GetUser()), 1);
    player->GetMotionCursor()->SetPosition(FVector2(10, 100));
    EXPECT_EQ(mode->GetMenuPosition(player->GetUser()), 0);
}

TEST_F(SinglePlayerTest, ASolvedDiscLevelIsRecordedWithItsThemeAndPlayersOnce) {
    world->Player(0);
    ZBWiiUserData* second = world->Player(1);
    // Theme 3 is bit 3, worth 0x8. Starting from 0x1, the mask must become 0x9, which shows that
    // the new bit is added and the earlier theme kept.
    info->SetTheme(3);
    profile->SetVariousProgressValue(ZBWiiSinglePlayerMode::VP_THEMES_SOLVED, 0x1);
    // Starts at 4 so that a counted level gives 5; a counter that was merely set to 1 would not
    // pass.
    profile->SetVariousProgressValue(ZBWiiSinglePlayerMode::VP_SOLVED_TOGETHER, 4);
    End(1);
    EXPECT_TRUE(profile->IsLevelSolved(0, 1, 4));
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiSinglePlayerMode::VP_THEMES_SOLVED), 0x9);
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiSinglePlayerMode::VP_SOLVED_TOGETHER), 5);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
    EXPECT_EQ(second->GetUserState(), 11);
    // The guard: a second end of the same level changes nothing.
    End(1);
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiSinglePlayerMode::VP_SOLVED_TOGETHER), 5);

    // Alone, the two-player counter stays; a failed level records nothing.
    struct Case {
        const char* what;
        int result;
        bool alone;
        bool solved;
        int32_t together;
    } cases[] = {{"solved alone", 1, true, true, 5}, {"failed together", 0, false, false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lifts the guard tested above; without this the next End would be ignored and the case
        // would prove nothing.
        mode->SetLevelEnded(0);
        // Another level is used because 1, 4 is already solved. Its flags are cleared too, since
        // the first case solves it and the second must find it unsolved.
        Slot(2, 7);
        profile->GetLevelProgress(0, 2, 7)->Flags = 0;
        // A user in state 3 takes part and one in state 2 only watches, so with 2 the first player
        // counts as alone although two users are present.
        second->GetUser()->SetUserState(c.alone ? 2 : 3);
        End(c.result);
        EXPECT_EQ(profile->IsLevelSolved(0, 2, 7), c.solved);
        EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiSinglePlayerMode::VP_SOLVED_TOGETHER), c.together);
    }
}

TEST_F(SinglePlayerTest, ALevelEndWithoutAProfileOrASlotInfoRecordsNothing) {
    world->Player(0);
    world->Player(1);
    struct Case {
        const char* what;
        bool profile, slot;
    } cases[] = {{"no profile", false, true}, {"no slot info", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode->SetLevelEnded(0);
        // With -1 the game has no active profile. The fixture's pointer still reaches the
        // profile's data, which is how the test can check that nothing was written there.
        game->SetActiveProfile(c.profile ? 0 : -1);
        if (c.slot) {
            Slot(1, 4);
        } else {
            game->SetCurrentLevelSlotInfo(nullptr);
        }
        End(1);
        EXPECT_FALSE(profile->IsLevelSolved(0, 1, 4));
        EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiSinglePlayerMode::VP_SOLVED_TOGETHER), 0);
        EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED)) << "the end countdown starts all the same";
    }
    // A level from a profile slot records no campaign progress either.
    game->SetActiveProfile(0);
    Slot(1, 4);
    // The slot info is valid again at this point, so the level's own slot number is the one thing
    // that keeps the result out of the campaign. A disc level has -1 there.
    info->SetLevelSlot(2);
    mode->SetLevelEnded(0);
    End(1);
    EXPECT_FALSE(profile->IsLevelSolved(0, 1, 4));
}

// The levels 0 to 2 of chapter 0 are the tutorials. They are offered only to a walk that starts
// among them: from 0, 0 the next is 0, 1, while from the last level, 4, 9, the wrap goes straight
// to 0, 3.
TEST_F(SinglePlayerTest, TheNextLevelSkipsTutorialsLockedAndSolvedLevelsAndWraps) {
    struct Case {
        const char* what;
        // Both lists hold pairs of chapter and level and are applied to a cleared profile before
        // the case runs.
        std::vector<std::pair<int, int>> solved, locked;
        int chapter, level;
        std::pair<int, int> next;
    } cases[] = {
        {"first tutorial to the second", {}, {}, 0, 0, {0, 1}},
        {"second solved: the third", {{0, 1}}, {}, 0, 0, {0, 2}},
        {"both solved: past the tutorials", {{0, 1}, {0, 2}}, {}, 0, 0, {0, 3}},
        {"from the second, the third solved", {{0, 2}}, {}, 0, 1, {0, 3}},
        {"the third tutorial leads on", {}, {}, 0, 2, {0, 3}},
        {"a locked level is skipped", {}, {{1, 5}}, 1, 4, {1, 6}},
        {"a solved level is skipped", {{1, 5}, {1, 6}}, {}, 1, 4, {1, 7}},
        {"the end of a chapter", {}, {}, 1, 9, {2, 0}},
        {"the last level wraps past the tutorials", {}, {}, 4, 9, {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one profile, so the flags of the whole pack and the locked list are
        // wiped first; a level solved in one row would otherwise be skipped in the next.
        for (auto& chapter : profile->EditData().Packs[0].Chapters) {
            for (auto& level : chapter.Levels) level.Flags = 0;
        }
        profile->EditData().LockedSingleLevels.clear();
        for (auto [chapter, level] : c.solved) Solve(chapter, level);
        for (auto [chapter, level] : c.locked) {
            profile->EditData().LockedSingleLevels.push_back({uint8_t(chapter), uint8_t(level), 100});
        }
        EXPECT_EQ(Next(c.chapter, c.level), c.next);
    }
    // Everything solved: the current level itself.
    for (int chapter = 0; chapter < 5; chapter++) {
        // Five chapters of ten levels, the tutorials included, so the walk finds no candidate and
        // must come back to where it started instead of running on.
        for (int level = 0; level < 10; level++) Solve(chapter, level);
    }
    EXPECT_EQ(Next(2, 6), std::make_pair(2, 6));
    // Next also expects the call to return 1 here, so a caller cannot tell from the return value
    // that no other level was found; it sees that the level is unchanged.
    EXPECT_EQ(Next(7, 20), std::make_pair(7, 20)) << "a level outside the campaign ends the walk too";
    // Without a profile nothing is solved or locked.
    game->SetActiveProfile(-1);
    EXPECT_EQ(Next(2, 6), std::make_pair(2, 7));
}

TEST_F(SinglePlayerTest, TheEndCountdownDimsTheSceneThenStopsTheLevelForTheSummary) {
    mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, 2);
    // Entering the ended state starts the countdown at 3 seconds.
    mode->SetPlayMode(ZBWiiPlayMode::PLAY_ENDED);
    EXPECT_FLOAT_EQ(mode->GetEndCountdown(), 3.0f);
    mode->HandlePlayMode(nullptr, 2.0f);
    EXPECT_FLOAT_EQ(mode->GetEndCountdown(), 1.0f);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
    // The countdown is now exactly zero and the state has not changed yet: the summary comes only
    // once the time has dropped below zero, as the further 0.1 shows.
    mode->HandlePlayMode(nullptr, 1.0f);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
    mode->HandlePlayMode(nullptr, 0.1f);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_SUMMARY));
    EXPECT_EQ(world->level->IsStopped(), 1);
    // A pause request opens the in-game menu's state.
    mode->WritePlayState(ZBWiiPlayMode::PLAY_PAUSE, 2);
    mode->HandlePlayMode(nullptr, 0.1f);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_INGAME_MENU));
}

TEST_F(SinglePlayerTest, TheSpecialButtonOpensThePartsMenuWhileTheBinHoldsAPartAndPutsCarriedPartsBack) {
    ZBWiiUserData* player = world->Player(1);
    // Screens 21 to 24, one parts menu a seat. The player is user 1, so the menu to open is
    // menus[1], screen 22.
    std::vector<RecordingPartsMenu*> menus = Screens<RecordingPartsMenu>("ZBWiiUIContextInventory", 21, 4);
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
    ZBWiiTestPart* spare = BinPart("Spare", FVector2(0, 2));
    ASSERT_EQ(mode->GetInventory()->GetBuildableCount(), 1);
    Send(&ZBWiiPlayMode::EventSpecialDown, player);
    EXPECT_TRUE(menus[1]->IsInWindow());
    EXPECT_FALSE(menus[0]->IsInWindow());
    EXPECT_EQ(player->GetUserState(), 2) << "the player's parts menu is open";
    Send(&ZBWiiPlayMode::EventSpecialDown, player);
    EXPECT_EQ(player->GetUserState(), 0) << "a second press closes it";

    // Nothing to build with, or the part help over the level: no menu.
    Screens<RecordingScreen>("ZBWiiUIContextPartHelp", 60, 1)[0]->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
    // Clears what the earlier presses left behind; a menu still marked as in the window would
    // spoil the check.
    menus[1]->UIContextFlags = 0;
    Send(&ZBWiiPlayMode::EventSpecialDown, player);
    EXPECT_FALSE(menus[1]->IsInWindow());
    // The help is hidden again before the second check, and showing the spare takes it out of the
    // buildable count. The empty bin is then the only reason left.
    game->GetUIContext(60)->UIContextFlags = 0;
    spare->Show(1);
    Send(&ZBWiiPlayMode::EventSpecialDown, player);
    EXPECT_FALSE(menus[1]->IsInWindow());

    // A carried part goes back into the bin: out of sight, buildable again.
    struct Case {
        int32_t state;
        bool shake;
        bool back;
    } cases[] = {{13, false, true}, {14, false, true}, {20, false, true}, {21, false, true}, {28, false, true},
                 {31, false, true}, {34, false, true}, {38, false, true}, {39, false, false}, {19, false, false},
                 {13, true, true},  {39, true, true},  {33, true, true},  {19, true, false}, {22, true, false}};
    // The two inputs accept different states: 39 goes back on a shake but not on the special
    // button, and 19 on neither. Where nothing happens, the part must stay visible, carried and in
    // its state, with no sound played.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.shake ? " shaken" : " special"));
        Carry(player, spare, c.state);
        TestJournal::Get().Clear();
        Send(c.shake ? &ZBWiiPlayMode::EventShake : &ZBWiiPlayMode::EventSpecialDown, player);
        EXPECT_EQ(spare->IsVisible(), c.back ? 0 : 1);
        // A visible part does not count as buildable, so the count is 0 while it is carried and 1
        // once it is hidden in the bin again.
        EXPECT_EQ(mode->GetInventory()->GetBuildableCount(), c.back ? 1 : 0);
        EXPECT_EQ(player->GetPartCurrent(), c.back ? nullptr : spare);
        EXPECT_EQ(player->GetUserState(), c.back ? 0 : c.state);
        EXPECT_EQ(Played("DeletePartSample"), c.back ? 1 : 0);
        player->SetUserState(0);
    }
    // Only while building.
    mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, ZBWiiPlayMode::TASK_BUILDING);
    // State 13 goes back on both inputs while building, so the play state alone explains why
    // nothing happens here.
    Carry(player, spare, 13);
    Send(&ZBWiiPlayMode::EventSpecialDown, player);
    Send(&ZBWiiPlayMode::EventShake, player);
    EXPECT_EQ(spare->IsVisible(), 1);
    EXPECT_EQ(player->GetPartCurrent(), spare);
}

TEST_F(SinglePlayerTest, PickingTakesOnlyAFreeLoosePartOfTheLevel) {
    // The mode finds a part through the pointer's place on the screen, so the camera has to be at
    // rest before a world place can be pointed at.
    UseCamera();
    ZBWiiUserData* player = world->Player(0);
    // Created for the whole test, not just for the tutorial row, because the clean-up after each
    // case touches screen 54.
    Screens<RecordingScreen>("ZBWiiUIContextMessage", 54, 1);
    struct Case {
        const char* what;
        bool loose, connecting, tutorialMessage;
        bool picked;
    } cases[] = {
        {"a loose part", true, false, false, true},
        {"a part that is not loose", false, false, false, false},
        {"a loose part being connected", true, true, false, false},
        {"a tutorial's message over the level", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
        ZBWiiTestPart* part = world->Spawn("Crate", FVector2(0, 4));
        if (c.loose) part->RaisePartFlags(ZBWiiPart::PART_LOOSE);
        part->script().connecting = c.connecting;
        if (c.tutorialMessage) {
            // The row sets up both a controller and a visible message. The part itself is loose
            // and free, so it would be picked without them.
            Tutorial();
            game->GetUIContext(54)->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
        }
        PointAt(player, 0, 4);
        Send(&ZBWiiPlayMode::EventGrabStart, player);
        EXPECT_EQ(player->GetPartCurrent(), c.picked ? part : nullptr);
        EXPECT_EQ(player->GetUserState(), c.picked ? 19 : 0);
        EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
        // A second press on a carried part makes it ready to be placed.
        if (c.picked) {
            // States 13 and 34 both lead to 12, the state from which the placing test lets go of a
            // part.
            for (int32_t carried : {13, 34}) {
                player->SetUserState(carried);
                Send(&ZBWiiPlayMode::EventGrabStart, player);
                EXPECT_EQ(player->GetUserState(), 12) << carried;
            }
        }
        // Undoes what a case may have set: the player's state, the controller and the message. The
        // crate goes as well, or the next case would find two parts under the pointer.
        player->SetUserState(0);
        mode->SetModeController(nullptr);
        game->GetUIContext(54)->UIContextFlags = 0;
        world->level->DestroyEntity(part, 0);
    }
}

TEST_F(SinglePlayerTest, APlacedPartMustRestOnSomethingOrStepsBack) {
    ZBWiiUserData* player = world->Player(0);
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
    // The shelf stands at 0, 2. The placed part starts at -4, 8, well clear of it, so it has
    // nothing to rest on.
    world->Spawn("Shelf", FVector2(0, 2), Ledge());
    struct Case {
        // The state the player lets go in, and the carrying state that a refused part falls back
        // to: 12 and 15 both return to 13, while 16 returns to 14.
        int32_t state;
        int32_t back;
    } cases[] = {{12, 13}, {15, 13}, {16, 14}, {22, 20}, {23, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ZBWiiTestPart* part = world->Spawn("Placed", FVector2(-4, 8), Ledge());
        part->RaiseEntityFlags(FEntity::FLAG_STATIC);
        // In the air: the play mode would let it stay, this mode does not.
        ASSERT_EQ(mode->PlacePart(part, nullptr, 0, 0), 1);
        Carry(player, part, c.state);
        TestJournal::Get().Clear();
        Send(&ZBWiiPlayMode::EventGrabStop, player);
        // A refused part is not dropped: the player still holds it and can try again, and one
        // error sound tells of it.
        EXPECT_EQ(player->GetUserState(), c.back);
        EXPECT_EQ(player->GetPartCurrent(), part);
        EXPECT_EQ(Played("PartErrorSample"), 1);
        // On the shelf it stays.
        part->MoveTo(FVector2(0, 2));
        // The refused attempt changed the state, so it is set again before the second try.
        player->SetUserState(c.state);
        TestJournal::Get().Clear();
        Send(&ZBWiiPlayMode::EventGrabStop, player);
        EXPECT_EQ(player->GetUserState(), 0);
        EXPECT_EQ(player->GetPartCurrent(), nullptr);
        EXPECT_EQ(Played("PartErrorSample"), 0);
        EXPECT_EQ(Played("PlacePartSample"), 1);
        // The placed part carries the same shape as the shelf and lies on it, so it is removed to
        // leave the next case with the shelf alone.
        world->level->DestroyEntity(part, 0);
    }
}

TEST_F(SinglePlayerTest, TheCrossPadsSidesOpenThePartsMenuAndItsUpShowsTheTask) {
    ZBWiiUserData* player = world->Player(2);
    std::vector<RecordingPartsMenu*> menus = Screens<RecordingPartsMenu>("ZBWiiUIContextInventory", 21, 4);
    BinPart("Spare", FVector2(0, 2));
    // The two sides of the cross; 0, sent at the end, is up.
    for (int32_t direction : {9000, 27000}) {
        SCOPED_TRACE(direction);
        mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
        menus[2]->UIContextFlags = 0;
        player->SetUserState(0);
        Send(&ZBWiiPlayMode::EventSteer, player, direction);
        EXPECT_TRUE(menus[2]->IsInWindow());
        // A carried part keeps the menu closed; outside building nothing opens.
        menus[2]->UIContextFlags = 0;
        // Both closed cases share the one check below. The flags are not cleared between the two
        // presses, so a menu opened by either of them would be noticed.
        player->SetUserState(13);
        Send(&ZBWiiPlayMode::EventSteer, player, direction);
        player->SetUserState(0);
        mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, ZBWiiPlayMode::TASK_BUILDING);
        Send(&ZBWiiPlayMode::EventSteer, player, direction);
        EXPECT_FALSE(menus[2]->IsInWindow());
    }
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
    Send(&ZBWiiPlayMode::EventSteer, player, 0);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_TASK));
    EXPECT_EQ(mode->GetTaskShown(), 1);
}

TEST_F(SinglePlayerTest, TheMenuButtonPutsEveryCarriedPartBackBeforeTheInGameMenuOpens) {
    ZBWiiUserData* first = world->Player(0);
    ZBWiiUserData* second = world->Player(1);
    RecordingScreen* menu = Screens<RecordingScreen>("ZBWiiUIContextMenuIngame", 11, 1)[0];
    ZBWiiTestPart* spare = BinPart("Spare", FVector2(0, 2));
    struct Case {
        const char* what;
        int32_t slot;
        int argument;
    } cases[] = {{"a disc level", -1, ZBWiiSinglePlayerMode::MENU_FOR_DISC_LEVEL},
                 {"a level of a profile slot", 3, ZBWiiSinglePlayerMode::MENU_FOR_SLOT_LEVEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        info->SetLevelSlot(c.slot);
        mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
        // The second player carries the part and the first presses the button, which shows that
        // the handler goes through the other players too.
        Carry(second, spare, 13);
        // A player whose menus are ignored does nothing.
        first->SetUserState(10);
        Send(&ZBWiiPlayMode::EventMenu, first);
        EXPECT_EQ(spare->IsVisible(), 1);
        EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
        first->SetUserState(0);
        TestJournal::Get().Clear();
        ScreenJournal::Get().calls.clear();
        Send(&ZBWiiPlayMode::EventMenu, first);
        EXPECT_EQ(spare->IsVisible(), 0) << "the other player's part is back in the bin";
        EXPECT_EQ(second->GetPartCurrent(), nullptr);
        EXPECT_EQ(Played("DeletePartSample"), 1);
        EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_INGAME_MENU));
        EXPECT_TRUE(menu->IsInWindow());
        // The level's slot number decides the menu's argument: -1 opens it as for a disc level, 3
        // as for a level of a profile slot.
        EXPECT_EQ(menu->GetParameter(), c.argument);
        menu->UIContextFlags = 0;
    }
    // While the level runs the simulation stops first; under a tutorial it pauses.
    for (bool tutorial : {false, true}) {
        SCOPED_TRACE(tutorial ? "tutorial" : "no tutorial");
        if (tutorial) Tutorial();
        mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, ZBWiiPlayMode::TASK_BUILDING);
        Send(&ZBWiiPlayMode::EventMenu, first);
        EXPECT_EQ(mode->GetPlayState(), uint32_t(tutorial ? ZBWiiPlayMode::PLAY_PAUSE : ZBWiiPlayMode::PLAY_STOP));
        EXPECT_TRUE(menu->IsInWindow());
        menu->UIContextFlags = 0;
    }
    // The last pass only paused the level, so it is stopped here before the world is taken down.
    world->level->Stop();
}

TEST_F(SinglePlayerTest, APlayerLeavingOrPressingHomeLetsGoOfTheHeldPart) {
    ZBWiiUserData* player = world->Player(1);
    ZBWiiTestPart* spare = BinPart("Spare", FVector2(0, 2));
    // Spawned without the loose flag, unlike the spare, so letting go of it must not hide it.
    ZBWiiTestPart* lever = world->Spawn("Lever", FVector2(3, 2));
    struct Case {
        const char* what;
        uint32_t playState;
        bool home;
        ZBWiiTestPart* part;
        int32_t state;
        bool hidden;
    } cases[] = {
        {"leaving while building", ZBWiiPlayMode::PLAY_BUILDING, false, spare, 13, true},
        {"HOME while building", ZBWiiPlayMode::PLAY_BUILDING, true, spare, 20, true},
        {"a part that is not loose stays in sight", ZBWiiPlayMode::PLAY_BUILDING, false, lever, 13, false},
        {"leaving while the level runs", ZBWiiPlayMode::PLAY_RUNNING, false, lever, 26, false},
        {"HOME while the level runs", ZBWiiPlayMode::PLAY_RUNNING, true, lever, 26, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode->WritePlayState(c.playState, ZBWiiPlayMode::TASK_BUILDING);
        Carry(player, c.part, c.state);
        // Set in each case to show the difference between the play states: letting go clears it
        // while building, but leaves it alone while the level runs.
        player->SetPartInstigator(c.part);
        if (c.home) {
            Send(&ZBWiiPlayMode::EventHomeMenu, player);
        } else {
            // The mode is told of the change directly. The test leaves the user's own state as it
            // is, so the result comes from the handler and not from the user manager.
            FUserManager::StateChange change{3, 1, 1, player->GetUser()};
            mode->UserStateChanged(nullptr, &change);
        }
        EXPECT_EQ(player->GetUserState(), 0);
        EXPECT_EQ(player->GetPartCurrent(), nullptr);
        EXPECT_EQ(c.part->IsVisible(), c.hidden ? 0 : 1);
        EXPECT_EQ(player->GetPartInstigator(), c.playState == ZBWiiPlayMode::PLAY_BUILDING ? nullptr : c.part);
        player->SetPartInstigator(nullptr);
    }
    // Under a tutorial a part held by a player who leaves while building stays held.
    Tutorial();
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
    Carry(player, spare, 13);
    FUserManager::StateChange change{3, 1, 1, player->GetUser()};
    mode->UserStateChanged(nullptr, &change);
    EXPECT_EQ(player->GetPartCurrent(), spare);
}

TEST_F(SinglePlayerTest, UnderATutorialOnlyTheFirstPlayerTakingPartPlays) {
    ZBWiiUserData* first = world->Player(0);
    ZBWiiUserData* joining = world->Player(2);
    // Back to state 0, so that the 3 read below must have been set by the mode. The cursor's top
    // bit is checked as clear for the same reason.
    joining->GetUser()->SetUserState(0);
    ASSERT_EQ(joining->GetMotionCursor()->GetFlags() & 0x80000000u, 0u);
    // Without a tutorial a joining player takes part.
    FUserManager::StateChange change{0, 2, 2, joining->GetUser()};
    mode->UserStateChanged(nullptr, &change);
    EXPECT_EQ(joining->GetUser()->GetUserState(), 3u);
    // Compared with the whole mask, because a mere non-zero test would pass with just one of its
    // bits set.
    EXPECT_EQ(joining->GetMotionCursor()->GetFlags() & 0x8000000Bu, 0x8000000Bu);
    // Under a tutorial the first keeps playing and every later one watches.
    Tutorial();
    joining->GetUser()->SetUserState(0);
    mode->UserStateChanged(nullptr, &change);
    EXPECT_EQ(first->GetUser()->GetUserState(), 3u);
    EXPECT_EQ(joining->GetUser()->GetUserState(), 2u);
    // The first one leaving lets the next player in.
    first->GetUser()->SetUserState(1);
    joining->GetUser()->SetUserState(0);
    mode->UserStateChanged(nullptr, &change);
    EXPECT_EQ(joining->GetUser()->GetUserState(), 3u);
}

TEST_F(SinglePlayerTest, TheTaskBoxsButtonStartsBuildingOnce) {
    ButtonErrorBox* box = Screens<ButtonErrorBox>("ZBWiiUIContextMessageLarge", 57, 1)[0];
    // Called twice to show that a repeated call does not subscribe again; with two subscriptions,
    // one press would be handled twice.
    mode->StartTaskContext();
    mode->StartTaskContext();
    EXPECT_TRUE(box->IsInWindow());
    EXPECT_EQ(box->Subscribed("OkButtonPressed"), 1) << "shown twice, followed once";
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_TASK));
    ASSERT_TRUE(box->Press("OkButtonPressed"));
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
    EXPECT_EQ(mode->GetTaskState(), uint32_t(ZBWiiPlayMode::TASK_BUILDING));
    // The handler unsubscribes as it starts building, so the box can be used for other messages
    // afterwards.
    EXPECT_EQ(box->Subscribed("OkButtonPressed"), 0);
    // A later press of the same box is no longer the task's.
    mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, ZBWiiPlayMode::TASK_BUILDING);
    box->Press("OkButtonPressed");
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_RUNNING));
    // Nor is one the mode left behind.
    mode->StartTaskContext();
    mode->Deactivate();
    EXPECT_EQ(box->Subscribed("OkButtonPressed"), 0);
}

TEST_F(SinglePlayerTest, ALevelsEndTestsTheAwardsInOrderAndHandsTheSummaryToItsScreen) {
    // Has to come before GetAwards, whose result the test needs to be non-null.
    game->InitFromQueue(0x400);
    ZBWiiAwards* awards = game->GetAwards();
    ASSERT_NE(awards, nullptr);
    world->Player(0);
    world->Player(1);
    SummaryScreenDouble* screen = Screens<SummaryScreenDouble>("ZBWiiUIContextSPSummary", 19, 1)[0];
    // The campaign's last level open; every theme but the level's solved; nine levels solved together.
    Slot(4, 9);
    info->SetTheme(7);
    // Solves 49 of the 50 levels and leaves out 4, 9, so that the level's own end decides whether
    // the campaign is complete.
    for (int chapter = 0; chapter < 5; chapter++) {
        for (int level = 0; level < 10; level++) {
            if (chapter != 4 || level != 9) Solve(chapter, level);
        }
    }
    struct Case {
        const char* what;
        int result;
        std::vector<int32_t> awarded;
    } cases[] = {
        // Failed: only the campaign's two awards are tested (the tutorials' holds).
        {"failed", 0, {0}},
        // Solved: the themes, the levels solved together, the tutorials, the campaign.
        {"solved", 1, {9, 13, 0, 1}},
    };
    // The order of the cases matters: the failed one needs 4, 9 unsolved, and the solved one then
    // sets its flag for good.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0x7F holds the bits of themes 0 to 6. The level's theme 7 adds 0x80 and completes 0xFF.
        profile->SetVariousProgressValue(ZBWiiSinglePlayerMode::VP_THEMES_SOLVED, 0x7F);
        // One short of ten: solving this level with two players brings the counter to 10 and with
        // it award 13.
        profile->SetVariousProgressValue(ZBWiiSinglePlayerMode::VP_SOLVED_TOGETHER, 9);
        // Awards given in the earlier case are wiped from the profile and read again, because
        // award 0 is expected in both cases.
        profile->EditData().Awards.clear();
        awards->ReadFromProfile(profile);
        // The pending list is not emptied between the cases, so only the entries added after this
        // point are compared, in their order.
        const size_t before = awards->GetPending().size();
        mode->SetLevelEnded(0);
        End(c.result);
        const std::vector<int32_t>& pending = awards->GetPending();
        EXPECT_EQ(std::vector<int32_t>(pending.begin() + long(before), pending.end()), c.awarded);
        ASSERT_FALSE(screen->results.empty());
        EXPECT_EQ(screen->results.back(), c.result);
    }
    EXPECT_EQ(screen->results.size(), 2u) << "one summary a level end";
}

TEST_F(SinglePlayerTest, APickedCableLeavesItsSocketAndGoesBackWhereItIsFedWhenPutAway) {
    UseCamera();
    CableKit kit(world);
    ZBWiiUserData* player = world->Player(0);
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
    ZBWiiCable* cable = kit.NewCable("Cable", true);
    ASSERT_NE(cable, nullptr);
    ZBWiiTestPart* socket = kit.Socket("Socket", FVector2(4, 2));
    ZBWiiTestPart* lamp = kit.Consumer("Lamp", FVector2(-4, 2));
    // The cable runs from the socket to the lamp: its plug sits in the socket and its other end in
    // the lamp.
    kit.PlugInto(cable, socket);
    kit.AttachEnd(cable, lamp);
    cable->RaisePartFlags(ZBWiiPart::PART_LOOSE);
    for (bool shake : {false, true}) {
        SCOPED_TRACE(shake ? "shaken" : "special");
        // The position is read anew in each pass, since putting the cable away moves it.
        PointAt(player, cable->GetPosition().x, cable->GetPosition().y);
        Send(&ZBWiiPlayMode::EventGrabStart, player);
        // A picked cable goes to state 36, not to the 19 of an ordinary part. The rest of the pass
        // depends on it, hence the assertion.
        ASSERT_EQ(player->GetUserState(), 36);
        EXPECT_EQ(player->GetPartCurrent(), cable);
        EXPECT_EQ(socket->GetConnectSlotPart(CableKit::SlotOf(socket)), nullptr) << "the plug came out";
        EXPECT_EQ(lamp->GetConnectSlotPart(CableKit::SlotOf(lamp)), cable) << "the fed end stays";
        // Moved away from both ends, so that its later position at the lamp can only come from
        // being put away.
        cable->MoveTo(FVector2(1, 7));
        TestJournal::Get().Clear();
        Send(shake ? &ZBWiiPlayMode::EventShake : &ZBWiiPlayMode::EventSpecialDown, player);
        EXPECT_EQ(player->GetUserState(), 0);
        // The expected place is worked out from the lamp's slot, the one connection left after the
        // plug came out.
        const FVector3 fed = ZBWiiModeLogic::StaticSlotPoint(lamp, CableKit::SlotOf(lamp));
        EXPECT_FLOAT_EQ(cable->GetPosition().x, fed.x);
        EXPECT_FLOAT_EQ(cable->GetPosition().y, fed.y);
        EXPECT_EQ(Played("DeletePartSample"), 1);
        // Puts the plug back so that the second pass starts connected at both ends, like the
        // first.
        kit.PlugInto(cable, socket);
    }
    // The cable, socket and lamp refer to one another, so their connections are undone before
    // TearDown deletes the world.
    world->FreeConnections();
}

}  // namespace zbwiisingleplayermodetest
