// The mode base and the menu mode: the last active screen, the controller's
// tick, render and hand-over, the listener set-up and the game reference.
#include "game/app/zbwiimode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/event.h"
#include "game/data/zbwiiprofile.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/usermanager.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"

namespace zbwiimodetest {

// The calls live in a function-local static because RecordingController may not carry members of
// its own. The list therefore outlives each test and is shared by every controller in the process.
std::vector<std::string>& Journal() {
    static std::vector<std::string> calls;
    return calls;
}

// A controller that notes each call. It adds no members: it is made through
// the controller's class, whose size it keeps.
class RecordingController : public ZBWiiModeController {
public:
    // None of these overrides calls the base class, so the controller's real behaviour stays out
    // of the tests. Tick drops the elapsed time and keeps the step, which lets a test tell one
    // tick from another.
    void Exit() override { Journal().push_back("Exit"); }
    void Tick(float, uint32_t step) override { Journal().push_back("Tick " + std::to_string(step)); }
    void Render(FCanvas*) override { Journal().push_back("Render"); }
    // The entry reads from, to, then parameter: a change from 6 to 54 with parameter 7 becomes
    // "Changed 6>54 7".
    void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override {
        Journal().push_back("Changed " + std::to_string(from) + ">" + std::to_string(to) + " " +
                            std::to_string(parameter));
    }
    void EventLevelEnd(FObject*, void*) override { Journal().push_back("LevelEnd"); }
};
// NewController builds this class in storage obtained for ZBWiiModeController, so a member added
// here would write past its end. The check turns that into a compile error.
static_assert(sizeof(RecordingController) == sizeof(ZBWiiModeController));

// Gives each test a fresh game and an initialised menu mode. The mode is not the game's current
// one: a test that needs the game to route calls through it installs it with InstallCurrentMode
// and takes it out again before ending.
class ModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        mode = static_cast<ZBWiiMenuMode*>(
            FObject::StaticConstructObject(ZBWiiMenuMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        ASSERT_NE(mode, nullptr);
        ASSERT_EQ(mode->Init(game, 0), 1);
        // Entries left by an earlier test, its TearDown included, would otherwise count in this
        // one.
        Journal().clear();
    }
    void TearDown() override {
        // A failed ASSERT in SetUp ends it early, but TearDown still runs, so the mode may not
        // exist yet.
        if (mode) {
            // Exit gives back the mode's reference to the game and Release gives back the
            // fixture's reference to the mode. This comes before the game itself is shut down.
            mode->Exit();
            mode->Release();
        }
        game->SetLevel(nullptr);
        game->Exit();
        delete harness;
    }
    // Calls the engine's operator new with the base class's arguments, then constructs the
    // recording class in that storage. The caller owns the single reference the new object starts
    // with.
    RecordingController* NewController() {
        return ::new (ZBWiiModeController::operator new(0, nullptr, FName::NONE, FName::NONE, 0))
            RecordingController();
    }
    // Attaches a recording controller as the level loader does; the mode holds the only reference.
    RecordingController* Attach() {
        // The count goes from 1 to 2 in SetModeController and back to 1 at Release. The returned
        // pointer is only borrowed: it is good until the mode lets go of the controller.
        RecordingController* controller = NewController();
        mode->SetModeController(controller);
        controller->Release();
        return controller;
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    ZBWiiMenuMode* mode = nullptr;
};

TEST_F(ModeTest, TheMessageBoxesNeverBecomeTheLastActiveScreenButReachTheController) {
    EXPECT_EQ(mode->GetLastActiveContext(), 1u);
    Attach();
    struct Case {
        uint32_t to;
        uint32_t lastAfter;
    };
    // 54 and 55 are the message boxes and leave the previous value standing, so 6 survives both
    // and 18 survives 55. Their neighbours 53 and 56 do register, which pins both ends of the
    // excluded range.
    const Case cases[] = {{6, 6}, {54, 6}, {55, 6}, {18, 18}, {55, 18}, {53, 53}, {56, 56}};
    uint32_t from = 1;
    for (const Case& c : cases) {
        mode->UIContextChangedEvent(from, c.to, 7);
        EXPECT_EQ(mode->GetLastActiveContext(), c.lastAfter) << c.to;
        from = c.to;
    }
    // All seven changes arrive at the controller, including the three that left the last active
    // screen alone.
    ASSERT_EQ(Journal().size(), 7u);
    EXPECT_EQ(Journal()[1], "Changed 6>54 7");
    EXPECT_EQ(Journal()[2], "Changed 54>55 7");

    // Without a controller the screen is still followed.
    mode->SetModeController(nullptr);
    mode->UIContextChangedEvent(56, 20, 0);
    EXPECT_EQ(mode->GetLastActiveContext(), 20u);
    mode->SetLastActiveContext(3);
    EXPECT_EQ(mode->GetLastActiveContext(), 3u);
}

TEST_F(ModeTest, EveryScreenChangeOfTheGameReachesTheCurrentModeFirst) {
    // The double has to be registered before CreateUIContext(6), which then makes it in place of
    // the real screen class.
    RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextMain");
    ZBWiiUIContext* main = static_cast<ZBWiiUIContext*>(game->CreateUIContext(6));
    ASSERT_NE(main, nullptr);
    game->SetUIContext(6, main);
    // The game holds its own reference after SetUIContext, so main stays usable once the creator's
    // reference is gone.
    main->Release();
    main->Init(game);
    // Without a current mode the screen is shown all the same.
    game->NextUIContext(0, 6, 0);
    EXPECT_TRUE(main->IsInWindow());
    EXPECT_EQ(mode->GetLastActiveContext(), 1u);

    game->InstallCurrentMode(mode);
    Attach();
    struct Case {
        uint32_t from, to;
        int parameter;
        uint32_t last;  // the mode's last active screen afterwards
    };
    // 20 and 70 name no screen the game has; 55 never becomes the last active one.
    const Case cases[] = {{6, 20, 3, 20}, {20, 55, 0, 20}, {55, 70, -1, 70}, {70, 6, 2, 6}};
    for (const Case& c : cases) {
        game->NextUIContext(c.from, c.to, c.parameter);
        EXPECT_EQ(mode->GetLastActiveContext(), c.last) << c.to;
    }
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Changed 6>20 3", "Changed 20>55 0", "Changed 55>70 -1",
                                                   "Changed 70>6 2"}));
    // Only the final change, 70 to 6, carries parameter 2. The earlier showing of screen 6 passed
    // 0 and does not match.
    EXPECT_EQ(ScreenJournal::Get().With("#6.InitParameter(2)").size(), 1u);
    game->InstallCurrentMode(nullptr);
}

TEST_F(ModeTest, TheModeFollowsTheActiveProfilesTotalScoreWhileItIsActive) {
    RegisterScreenDouble<RecordingScoreDisplay>("ZBWiiUIContextScore");
    auto* score = dynamic_cast<RecordingScoreDisplay*>(game->CreateUIContext(66));
    ASSERT_NE(score, nullptr);
    game->SetUIContext(66, score);
    score->Release();
    score->Init(game);
    game->InitProfiles();
    ASSERT_NE(ZBWiiProfile::EventIDTotalScoreChanged, -1);
    // The event is known by a numeric id, while HandleEvent wants the event object, so the id is
    // looked up once here.
    FEvent* changed = static_cast<FEvent*>(FObject::StaticGetObject(ZBWiiProfile::EventIDTotalScoreChanged));
    // Raises the profile's total-score event; true when the score display was asked to refresh.
    auto raise = [&](int index) {
        score->refresh = 0;
        game->GetProfile(index)->HandleEvent(changed, game->GetProfile(index), nullptr);
        return score->refresh == 1;
    };
    score->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    game->SetActiveProfile(1);
    EXPECT_FALSE(raise(1)) << "not active yet";
    mode->Activate();
    EXPECT_TRUE(raise(1));
    // Only a display on show is asked.
    for (uint32_t state : {ZBWiiUIContext::DISPLAY_HIDDEN, ZBWiiUIContext::DISPLAY_INTRO, ZBWiiUIContext::DISPLAY_OUTRO}) {
        // The subscription from Activate is still in place here; the display's state alone holds
        // the refresh back.
        score->SetState(state);
        EXPECT_FALSE(raise(1)) << state;
    }
    score->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    // The current mode moves with the active profile.
    game->InstallCurrentMode(mode);
    // Being installed is what lets the game find the mode and move its subscription from profile 1
    // to profile 2.
    game->SetActiveProfile(2);
    EXPECT_FALSE(raise(1));
    EXPECT_TRUE(raise(2));
    // With -1 no profile is active, and the mode must let go of profile 2 without taking up
    // another.
    game->SetActiveProfile(-1);
    EXPECT_FALSE(raise(2));
    game->SetActiveProfile(2);
    mode->Deactivate();
    EXPECT_FALSE(raise(2));
    // The subscription alone, without the rest of Activate and Deactivate.
    mode->AddProfileTotalScoreChangedEvent();
    // The second add must change nothing. Two live handlers would refresh twice, and one would
    // still answer after the single removal below.
    mode->AddProfileTotalScoreChangedEvent();
    EXPECT_TRUE(raise(2));
    mode->RemoveProfileTotalScoreChangedEvent();
    EXPECT_FALSE(raise(2));
    game->InstallCurrentMode(nullptr);
}

TEST_F(ModeTest, ATotalScoreChangeRefreshesTheMenuModesScreensOnShow) {
    RegisterScreenDouble<RecordingScoreDisplay>("ZBWiiUIContextScore");
    for (const char* name : {"ZBWiiUIContextMain", "ZBWiiUIContextSPLevelSelect", "ZBWiiUIContextMPLevelSelect"}) {
        RegisterScreenDouble<RecordingProfileView>(name);
    }
    struct Case {
        uint32_t id;
        uint32_t state;
        bool refreshed;
    };
    // Screen 18 is still in its intro and so is missing from the expected UpdateUI calls. The
    // score display, 66, is checked through its own refresh counter instead.
    const Case cases[] = {{6, ZBWiiUIContext::DISPLAY_SHOWN, true},
                          {18, ZBWiiUIContext::DISPLAY_INTRO, false},
                          {14, ZBWiiUIContext::DISPLAY_SHOWN, true},
                          {66, ZBWiiUIContext::DISPLAY_SHOWN, true}};
    for (const Case& c : cases) {
        ZBWiiUIContext* screen = static_cast<ZBWiiUIContext*>(game->CreateUIContext(c.id));
        ASSERT_NE(screen, nullptr) << c.id;
        game->SetUIContext(c.id, screen);
        screen->Release();
        screen->Init(game);
        screen->SetState(c.state);
    }
    // Drops whatever creating, initialising and setting the state of the screens recorded, so that
    // only the event's effects remain.
    ScreenJournal::Get().calls.clear();
    mode->EventProfileTotalScoreChanged(nullptr, nullptr);
    EXPECT_EQ(ScreenJournal::Get().With("UpdateUI"),
              (std::vector<std::string>{"ZBWiiUIContextMain#6.UpdateUI", "ZBWiiUIContextMPLevelSelect#14.UpdateUI"}));
    EXPECT_EQ(dynamic_cast<RecordingScoreDisplay*>(game->GetUIContext(66))->refresh, 1);
    // The plain mode base refreshes only the score display.
    ScreenJournal::Get().calls.clear();
    // The same screens are still on show, so an empty UpdateUI list here comes from the mode's
    // class and not from the screens' states.
    ZBWiiMode* base = static_cast<ZBWiiMode*>(
        FObject::StaticConstructObject(ZBWiiMode::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    base->Init(game, 0);
    base->EventProfileTotalScoreChanged(nullptr, nullptr);
    EXPECT_TRUE(ScreenJournal::Get().With("UpdateUI").empty());
    base->Exit();
    base->Release();
}

TEST_F(ModeTest, TheMenuModePassesUserStateChangesToTheScreensInTheWindow) {
    for (const char* name : {"ZBWiiUIContextMain", "ZBWiiUIContextOptions"}) RegisterScreenDouble<UserStateScreen>(name);
    for (uint32_t id : {6u, 20u}) {
        ZBWiiUIContext* screen = static_cast<ZBWiiUIContext*>(game->CreateUIContext(id));
        ASSERT_NE(screen, nullptr);
        game->SetUIContext(id, screen);
        screen->Release();
        screen->Init(game);
    }
    // Only the screen in the window hears of it.
    game->NextUIContext(0, 20, 0);
    ScreenJournal::Get().calls.clear();
    // The first three values come back in the expected entry as "3>1 0"; the last is the user
    // object for index 0.
    FUserManager::StateChange change{3, 1, 0, FtGetUserManager()->FindUser(0)};
    mode->UserStateChanged(nullptr, &change);
    EXPECT_EQ(ScreenJournal::Get().With("UserStateChanged"),
              std::vector<std::string>{"ZBWiiUIContextOptions#20.UserStateChanged(3>1 0)"});
    // Without a window nothing is told and nothing breaks.
    ZBWiiMenuMode* alone = static_cast<ZBWiiMenuMode*>(
        FObject::StaticConstructObject(ZBWiiMenuMode::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    // This mode was never given a game through Init, so it has no screens to reach.
    alone->UserStateChanged(nullptr, &change);
    alone->Release();
    // The journal was not cleared in between, so the one entry is still that of screen 20.
    EXPECT_EQ(ScreenJournal::Get().With("UserStateChanged").size(), 1u);
}

TEST_F(ModeTest, TheControllerRunsOnlyWhileALevelIsCurrentAndNotPaused) {
    // No controller: nothing to run, nothing breaks.
    mode->Tick(0.1f, 1);
    mode->Render(nullptr);
    Attach();
    // No level.
    mode->Tick(0.1f, 2);
    mode->Render(nullptr);
    EXPECT_TRUE(Journal().empty());

    FLevel* level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
    game->SetLevel(level);
    // The game's reference keeps the level alive, so the pointer can still be paused and resumed
    // below.
    level->Release();
    mode->Tick(0.1f, 3);
    mode->Render(nullptr);
    level->Pause();
    mode->Tick(0.1f, 4);
    mode->Render(nullptr);
    level->Resume();
    mode->Tick(0.1f, 5);
    // Step 4 and the render beside it fell in the pause and are missing. Step 5 shows that Resume
    // lets ticks through again.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Tick 3", "Render", "Tick 5"}));
}

TEST_F(ModeTest, DeactivateDetachesTheControllerAndItsLevelEndHandler) {
    // Without a controller Deactivate leaves the mode as it was.
    mode->Deactivate();
    EXPECT_EQ(mode->GetModeController(), nullptr);
    EXPECT_TRUE(Journal().empty());

    // Attach is not used here, because the test needs a reference of its own to inspect the
    // controller after the mode has dropped it.
    RecordingController* controller = NewController();
    mode->SetModeController(controller);
    EXPECT_EQ(controller->GetRefCount(), 2);
    ASSERT_NE(ZBWiiMode::EventIDLevelEnd, -1);
    // The cast to the general handler type is sound only because the receiver really is a
    // ZBWiiModeController.
    ASSERT_EQ(mode->AddEventHandler(ZBWiiMode::EventIDLevelEnd, controller,
                                    static_cast<FObject::HANDLER>(&ZBWiiModeController::EventLevelEnd)),
              1);
    mode->Deactivate();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Exit"}));
    EXPECT_EQ(mode->GetModeController(), nullptr);
    // Of the two references, the mode's is gone and the test's own is left.
    EXPECT_EQ(controller->GetRefCount(), 1);
    // The handler is gone: removing it again finds nothing.
    EXPECT_EQ(mode->RemoveEventHandler(ZBWiiMode::EventIDLevelEnd, controller,
                                       static_cast<FObject::HANDLER>(&ZBWiiModeController::EventLevelEnd)),
              0);
    controller->Release();

    // Replacing a controller releases the old one.
    RecordingController* first = NewController();
    RecordingController* second = NewController();
    mode->SetModeController(first);
    mode->SetModeController(second);
    // The first controller falls from 2 back to 1 when it is replaced, while the second rises from
    // 1 to 2.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    EXPECT_EQ(mode->GetModeController(), second);
    first->Release();
    second->Release();
}

TEST_F(ModeTest, TheModeHoldsTheGameUntilExit) {
    EXPECT_EQ(mode->GetGame(), game);

    // The game has other holders too, so the test compares against the count at this point and not
    // a fixed number.
    const int32_t held = game->GetRefCount();
    mode->Exit();
    EXPECT_EQ(game->GetRefCount(), held - 1);
    EXPECT_EQ(mode->GetGame(), nullptr);
    // A second Exit at shut-down finds nothing to release.
    mode->Exit();
    EXPECT_EQ(game->GetRefCount(), held - 1);

    // The level-end event is registered once for every mode.
    const int32_t id = ZBWiiMode::EventIDLevelEnd;
    FObject* other = FObject::StaticConstructObject(ZBWiiMenuMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0);
    ASSERT_NE(other, nullptr);
    // Constructing a further mode must keep the id, since handlers already added under it would
    // otherwise no longer match.
    EXPECT_EQ(ZBWiiMode::EventIDLevelEnd, id);
    EXPECT_TRUE(other->IsKindOf(ZBWiiMode::StaticGetClass()));
    other->Release();
}

TEST_F(ModeTest, TheMenuModeDropsItsInputHandlersWhenLeft) {
    FEventManager* events = game->GetEventManager();
    ASSERT_NE(events, nullptr);
    events->AddBinding(FName("ModeTestEvent"), FName("ModeTestMapping"));
    ASSERT_TRUE(
        events->AddEventHandler(FName("ModeTestEvent"), mode, static_cast<FObject::HANDLER>(&ZBWiiMode::LevelEnd)));
    mode->Activate();
    mode->Deactivate();
    // The call returns how many handlers it removed. Zero means that Deactivate had already taken
    // out the one added above.
    EXPECT_EQ(events->RemoveAllEventHandlerWithReceiver(mode), 0);
}

}  // namespace zbwiimodetest
