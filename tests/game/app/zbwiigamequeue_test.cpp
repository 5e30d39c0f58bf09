// The start-up queue: one step per tick in order, started steps dropped,
// the screen groups, and the undoing of the menu screens.
#include <gtest/gtest.h>

#include "engine/ui/uicontext.h"
#include "game/app/zbwiicamerashaker.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "support/game/gameharness.h"

namespace zbwiigamequeuetest {

const char* const kMenuScreens[] = {"ZBWiiUIContextProfileSelection", "ZBWiiUIContextMain",
                                    "ZBWiiUIContextSPChapterSelect",  "ZBWiiUIContextSPLevelSelect",
                                    "ZBWiiUIContextMPLogin",          "ZBWiiUIContextMPGameType",
                                    "ZBWiiUIContextMPLevelSelect",    "ZBWiiUIContextSlotSelection"};

class GameQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        for (const char* name : kMenuScreens) RegisterScreenDouble<RecordingScreen>(name);
        // With the front end and a logo screen the game leaves the queue to
        // it: the queue starts empty. Doubles stand in for the notice and the
        // logos, which the harness's storage has no pictures for.
        RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextLogoIntro");
        RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextStrapUsage");
        RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextIntro");
        game = harness->MakeGame();
        game->SetFrontEnd(1);
        ASSERT_EQ(harness->Init(game), 1);
        ScreenJournal::Get().calls.clear();
    }
    void TearDown() override {
        game->Exit();
        delete harness;
    }
    void Tick(int steps = 1) {
        for (int i = 0; i < steps; i++) game->Tick(1.0f / 60.0f, 0);
    }
    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
};

TEST_F(GameQueueTest, StepsRunOnePerTickInOrderAndAStartedStepIsDropped) {
    ASSERT_TRUE(game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS);
    for (int32_t step : {0x200, 0x800, 0x800, 0x7}) game->QueueStartUpStep(step);
    Tick();
    EXPECT_NE(dynamic_cast<ZBWiiCameraShaker*>(game->GetCameraShaker()), nullptr);
    EXPECT_EQ(game->GetMenuMode(), nullptr);
    EXPECT_EQ(game->GetStartUpQueueLength(), 3);
    Tick();
    ZBWiiMenuMode* menu = dynamic_cast<ZBWiiMenuMode*>(game->GetMenuMode());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetGame(), game);
    Tick();
    EXPECT_EQ(game->GetMenuMode(), menu);
    Tick();
    // A value that is no step only marks itself started.
    EXPECT_EQ(game->GetStartedSteps(), 0x200u | 0x800u | 0x7u);
    EXPECT_EQ(game->GetStartUpQueueLength(), 0);

    // Cleared, the step may run again, and still makes no second menu mode.
    game->ExitFromQueue(0x800);
    EXPECT_EQ(game->GetStartedSteps(), 0x200u | 0x7u);
    game->QueueStartUpStep(0x800);
    Tick();
    EXPECT_EQ(game->GetMenuMode(), menu);
    EXPECT_TRUE(game->GetStartedSteps() & 0x800u);
}

TEST_F(GameQueueTest, TheMenuScreensAreBuiltOnceAndUndoneWhenTheMenuModeIsLeft) {
    game->QueueStartUpStep(0x20000);
    game->QueueStartUpStep(0x20000);
    Tick(2);
    const uint32_t ids[] = {4, 6, 17, 18, 12, 13, 14, 7};
    for (uint32_t id : ids) ASSERT_NE(game->GetUIContext(id), nullptr) << id;
    // The second step was dropped: each screen was initialised once.
    EXPECT_EQ(ScreenJournal::Get().With(".Init").size(), 8u);
    // The menu group tests nothing.
    EXPECT_EQ(game->IsInitUIContextsJobDone(0x20000), 0);
    EXPECT_EQ(game->IsInitUIContextsJobDone(0x1234), 0);

    // One screen on display: it is marked to go when finished and leaves
    // the table; the others are ended.
    ZBWiiUIContext* shown = game->GetUIContext(6);
    shown->AddRef();
    shown->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    ScreenJournal::Get().calls.clear();
    game->ExitFromQueue(0x20000);
    EXPECT_EQ(game->GetUIContext(6), nullptr);
    EXPECT_TRUE(shown->UIContextFlags & FUIContext::FLAG_AUTO_RELEASE);
    EXPECT_EQ(ScreenJournal::Get().With(".Exit").size(), 7u);
    EXPECT_FALSE(game->GetStartedSteps() & 0x20000u);
    // The table's reference went with the screen: ours and the table's are left.
    EXPECT_EQ(shown->GetRefCount(), 2);
    const uint64_t shownSerial = shown->GetSerial();
    shown->Release();
    shown->Release();

    // Queued again, the group makes a new screen for the emptied id only,
    // and initialises each of its screens once more.
    ScreenJournal::Get().calls.clear();
    game->QueueStartUpStep(0x20000);
    Tick();
    ZBWiiUIContext* rebuilt = game->GetUIContext(6);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt->GetSerial(), shownSerial);
    EXPECT_EQ(ScreenJournal::Get().With(".new").size(), 1u);
    EXPECT_EQ(ScreenJournal::Get().With(".Init").size(), 8u);
    EXPECT_EQ(ScreenJournal::Get().With("#6.Init").size(), 1u);
}

TEST_F(GameQueueTest, LeavingTheMenuModeUndoesTheMenuScreens) {
    game->QueueStartUpStep(0x800);
    game->QueueStartUpStep(0x20000);
    Tick(2);
    ZBWiiMenuMode* menu = dynamic_cast<ZBWiiMenuMode*>(game->GetMenuMode());
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(game->GetUIContext(6), nullptr);
    ScreenJournal::Get().calls.clear();
    menu->Deactivate();
    EXPECT_FALSE(game->GetStartedSteps() & 0x20000u);
    EXPECT_EQ(ScreenJournal::Get().With(".Exit").size(), 8u);
}

TEST_F(GameQueueTest, TheThirdGroupIsPolledEveryTwoSeconds) {
    game->QueueStartUpStep(0x100);
    Tick();
    ASSERT_TRUE(game->GetStartedSteps() & 0x100u);
    // Its screens are not made here, so it has nothing to load; the poll
    // waits for two seconds to pass.
    Tick();
    EXPECT_FALSE(game->GetDoneFlags() & ZBWiiGame::DONE_THIRD_SCREEN_GROUP);
    harness->clock.Advance(2100000);
    Tick();
    EXPECT_TRUE(game->GetDoneFlags() & ZBWiiGame::DONE_THIRD_SCREEN_GROUP);
}

TEST_F(GameQueueTest, AGroupIsDoneOnlyWhenEveryScreenHasLoaded) {
    game->InitUIContexts(0x20000);
    // Group 0x80 tests screens 4, 6, 17, ... among others that were never made.
    EXPECT_NE(game->IsInitUIContextsJobDone(0x80), 0);
    RecordingScreen* loading = dynamic_cast<RecordingScreen*>(game->GetUIContext(17));
    ASSERT_NE(loading, nullptr);
    loading->SetLoading(true);
    EXPECT_EQ(game->IsInitUIContextsJobDone(0x80), 0);
    loading->SetLoading(false);
    EXPECT_NE(game->IsInitUIContextsJobDone(0x80), 0);
}

}  // namespace zbwiigamequeuetest
