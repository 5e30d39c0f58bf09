// The screen factory, the game window and the game's small screen services,
// with screen doubles registered under the table's class names.
#include "game/app/zbwiiwindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "support/game/gameharness.h"

namespace zbwiiwindowtest {

// The screen table written out by hand: class and players per id.
struct Expected {
    // A row covers the ids first to last, both included. Rows of four ids hold one screen per
    // player.
    uint32_t first, last;
    const char* name;
    uint32_t mask;  // 0: one player per id, from 1 upwards
};
// The rows follow one another without a gap from 1 to 69. 0x7FFFFFFF admits the users of bits 0 to
// 30, which includes the four players, while 1 admits the first player alone.
const Expected kTable[] = {
    {1, 1, "ZBWiiUIContextStrapUsage", 1},        {2, 2, "ZBWiiUIContextWall", 1},
    {3, 3, "ZBWiiUIContextLogoIntro", 1},         {4, 4, "ZBWiiUIContextProfileSelection", 1},
    {5, 5, "ZBWiiUIContextScroll", 1},            {6, 6, "ZBWiiUIContextMain", 0x7FFFFFFF},
    {7, 7, "ZBWiiUIContextSlotSelection", 0x7FFFFFFF}, {8, 8, "ZBWiiUIContextInbox", 0x7FFFFFFF},
    {9, 9, "ZBWiiUIContextBuddyList", 0x7FFFFFFF}, {10, 10, "ZBWiiUIContextSelectIconMii", 1},
    {11, 11, "ZBWiiUIContextMenuIngame", 0x7FFFFFFF}, {12, 12, "ZBWiiUIContextMPLogin", 0x7FFFFFFF},
    {13, 13, "ZBWiiUIContextMPGameType", 0x7FFFFFFF}, {14, 14, "ZBWiiUIContextMPLevelSelect", 0x7FFFFFFF},
    {15, 15, "ZBWiiUIContextMPCountDown", 0x7FFFFFFF}, {16, 16, "ZBWiiUIContextMPSummary", 0x7FFFFFFF},
    {17, 17, "ZBWiiUIContextSPChapterSelect", 0x7FFFFFFF}, {18, 18, "ZBWiiUIContextSPLevelSelect", 0x7FFFFFFF},
    {19, 19, "ZBWiiUIContextSPSummary", 0x7FFFFFFF}, {20, 20, "ZBWiiUIContextOptions", 0x7FFFFFFF},
    {21, 24, "ZBWiiUIContextInventory", 0},       {25, 28, "ZBWiiUIContextEditorCustomize", 0},
    {29, 32, "ZBWiiUIContextMenuEditor", 0},      {33, 36, "ZBWiiUIContextMenuEditorParts", 0},
    {37, 40, "ZBWiiUIContextMenuEditorGravity", 0}, {41, 44, "ZBWiiUIContextMenuEditorThemes", 0},
    {45, 48, "ZBWiiUIContextMenuEditorWind", 0},  {49, 52, "ZBWiiUIContextMenuEditorClear", 0},
    {53, 53, "ZBWiiUIContextEncyclopedia", 0x7FFFFFFF}, {54, 54, "ZBWiiUIContextMessage", 0x7FFFFFFF},
    {55, 55, "ZBWiiUIContextMessageError", 0x7FFFFFFF}, {56, 56, "ZBWiiUIContextMessageSmall", 0x7FFFFFFF},
    {57, 57, "ZBWiiUIContextMessageLarge", 0x7FFFFFFF}, {58, 58, "ZBWiiUIContextMessageCredits", 0x7FFFFFFF},
    {59, 59, "ZBWiiUIContextToolTip", 0x7FFFFFFF}, {60, 60, "ZBWiiUIContextPartHelp", 0x7FFFFFFF},
    {61, 61, "ZBWiiUIContextSimState", 0x7FFFFFFF}, {62, 62, "ZBWiiUIContextAwards", 0x7FFFFFFF},
    {63, 63, "ZBWiiUIContextAwardPopUp", 0x7FFFFFFF}, {64, 64, "ZBWiiUIContextBudget", 0x7FFFFFFF},
    {65, 65, "ZBWiiUIContextTask", 0x7FFFFFFF},   {66, 66, "ZBWiiUIContextScore", 0x7FFFFFFF},
    {67, 67, "ZBWiiUIContextIntro", 0x7FFFFFFF},  {68, 68, "ZBWiiUIContextCurtain", 0x7FFFFFFF},
    {69, 69, "ZBWiiProfessor", 0x7FFFFFFF},
};

// Runs the real game and window with recording screens in place of the real ones. Make stores a
// screen, NextUIContext asks for it, and the window either lists it at once or keeps it pending
// until a Tick finds it loaded. Tests read the result from the window's lists, from the users a
// screen has, and from the journal of calls the screens share.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        // The doubles must be registered before Init, which already creates the start-up screens
        // by class name.
        for (const Expected& entry : kTable) RegisterScreenDouble<RecordingScreen>(entry.name);
        game = harness->MakeGame();
        // Init makes the start-up screens and shows the notice.
        game->SetFrontEnd(1);
        ASSERT_EQ(harness->Init(game), 1);
        window = game->GetWindow();
        ASSERT_NE(window, nullptr);
        // The journal is shared by the screens, so the calls made during Init would otherwise be
        // counted in the tests.
        ScreenJournal::Get().calls.clear();
    }
    void TearDown() override {
        // The game is shut down while the harness it was made by still exists.
        game->Exit();
        delete harness;
    }
    // A screen made by the factory and stored at its id, as the start-up stages do.
    RecordingScreen* Make(uint32_t id) {
        FUIContext* made = game->CreateUIContext(id);
        RecordingScreen* screen = dynamic_cast<RecordingScreen*>(made);
        // Null means that the id has no class or that its class is not a recording double; tests
        // that depend on it assert on this.
        if (!screen) return nullptr;
        game->SetUIContext(id, screen);
        // SetUIContext has given the game its own reference, which keeps the screen alive after
        // this one is dropped. The pointer returned is therefore valid as long as the screen stays
        // at its id.
        screen->Release();
        screen->Init(game);
        return screen;
    }
    // Looks among the shown screens only; one still waiting to load is in the pending list and
    // counts as not listed.
    bool Listed(FUIContext* screen) {
        for (auto it = window->GetContexts().Begin(); it.IsValid(); ++it) {
            if (*it == screen) return true;
        }
        return false;
    }
    // Asks the screen about the users 0 to 3, so the numbers in the set match the bits of
    // UserMask: bit 0 is user 0.
    std::set<int> UsersOf(FUIContext* screen) {
        std::set<int> users;
        for (int i = 0; i < 4; i++) {
            if (screen->HasUser(FtGetUserManager()->FindUser(i))) users.insert(i);
        }
        return users;
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    ZBWiiWindow* window = nullptr;
};

TEST_F(WindowTest, TheFactoryMakesEachIdsClassWithItsUserMask) {
    std::set<uint32_t> covered;
    for (const Expected& entry : kTable) {
        for (uint32_t id = entry.first; id <= entry.last; id++) {
            covered.insert(id);
            EXPECT_STREQ(ZBWiiGame::StaticScreenClassName(id), entry.name) << id;
            FUIContext* screen = game->CreateUIContext(id);
            ASSERT_NE(screen, nullptr) << id;
            EXPECT_EQ(dynamic_cast<RecordingScreen*>(screen)->Name(), entry.name) << id;
            // In a group the distance from the first id picks the bit: id 22 in 21 to 24 gives 1u
            // << 1, which is 2, the second player.
            const uint32_t mask = entry.mask ? entry.mask : 1u << (id - entry.first);
            EXPECT_EQ(screen->UserMask, mask) << id;
            EXPECT_EQ(screen->GetOuter(), game) << id;
            EXPECT_EQ(screen->InputDevice, game->GetMainViewport()->GetInputDevice()) << id;
            // The factory hands over a reference, and as the screen is not stored in the game, it
            // has to be released here.
            screen->Release();
        }
    }
    EXPECT_EQ(covered.size(), 69u);
    // The ids just outside the table on both sides, and the largest one, which would be -1 if
    // taken as signed.
    for (uint32_t id : {0u, 70u, 71u, 0xFFFFFFFFu}) {
        EXPECT_EQ(game->CreateUIContext(id), nullptr) << id;
        EXPECT_EQ(ZBWiiGame::StaticScreenClassName(id), nullptr) << id;
    }
}

// Takes the game's class of the screen id away until the harness ends (the
// next harness registers the game's classes again).
void WithdrawScreenClass(uint32_t id) {
    const char* name = ZBWiiGame::StaticScreenClassName(id);
    int count = 0;
    const ZBGameClass* classes = ZBGetGameClasses(&count);
    // An id without a class name makes name null and ends the loop before the comparison, so
    // nothing is withdrawn.
    for (int i = 0; name && i < count; i++) {
        // An entry may have no Unregister function, hence the check before the call.
        if (classes[i].Unregister && !std::strcmp(classes[i].Name, name)) classes[i].Unregister();
    }
}

TEST(WindowFactoryTest, AMissingScreenClassGivesNoScreenAndOneLinePerId) {
    GameHarness harness;
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    // Screens 13 and 14 without their classes.
    WithdrawScreenClass(13);
    WithdrawScreenClass(14);
    // Makes sure the classes are really gone; otherwise the null results below would prove
    // nothing.
    ASSERT_EQ(FClass::StaticFindClass(ZBWiiGame::StaticScreenClassName(13)), nullptr);
    ASSERT_EQ(FClass::StaticFindClass(ZBWiiGame::StaticScreenClassName(14)), nullptr);
    // Lines logged during Init are dropped, so the counts cover the failed creations alone.
    harness.log.lines.clear();
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(game->CreateUIContext(13), nullptr);
        EXPECT_EQ(game->CreateUIContext(14), nullptr);
    }
    // Six calls fail, three for each id, but a line is written the first time only, so two remain.
    EXPECT_EQ(harness.log.Count(FTextDevice::FORMAT_DEV, L"is not made"), 2);
    EXPECT_EQ(harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
    // Showing a screen that does not exist does nothing.
    game->NextUIContext(0, 13, 0);
    // This harness does not call SetFrontEnd, so no notice is listed and the count stays at 0.
    EXPECT_EQ(game->GetWindow()->GetContexts().GetCount(), 0);
    game->Exit();
}

TEST_F(WindowTest, AScreenRequestedWhileLoadingIsActivatedByTheFirstTickAfterItsJobWithItsParameter) {
    RecordingScreen* screen = Make(6);
    ASSERT_NE(screen, nullptr);
    screen->SetLoading(true);
    // Clears what Make may have recorded, so that the calls of screen 6 compared below are those
    // of its activation.
    ScreenJournal::Get().calls.clear();
    game->NextUIContext(0, 6, 7);
    EXPECT_FALSE(Listed(screen));
    EXPECT_TRUE(ScreenJournal::Get().With("PlayIntro").empty());
    // A tick while the job still runs must leave the screen waiting and its parameter undelivered.
    window->Tick(0.0f, 0);
    EXPECT_FALSE(Listed(screen));
    EXPECT_TRUE(ScreenJournal::Get().With("InitParameter").empty());
    screen->SetLoading(false);
    window->Tick(0.0f, 0);
    EXPECT_TRUE(Listed(screen));
    // The order matters as well as the calls: the event handler is active and the parameter, 7,
    // has arrived before the intro plays.
    EXPECT_EQ(ScreenJournal::Get().With("#6."),
              (std::vector<std::string>{"ZBWiiUIContextMain#6.ActivateEventHandler", "ZBWiiUIContextMain#6.InitParameter(7)",
                                        "ZBWiiUIContextMain#6.PlayIntro"}));
    // The entry leaves the pending list on activation, so a later tick does not activate the
    // screen again.
    EXPECT_EQ(window->GetPendingContexts().GetCount(), 0);
    // A screen not loading is activated at once.
    RecordingScreen* options = Make(20);
    game->NextUIContext(6, 20, 3);
    EXPECT_TRUE(Listed(options));
    EXPECT_EQ(options->GetParameter(), 3);
}

TEST_F(WindowTest, APerPlayerScreenGetsOnlyItsPlayerAndAnAllPlayersScreenEveryUser) {
    RecordingScreen* inventory = Make(22);
    RecordingScreen* main = Make(6);
    game->NextUIContext(0, 22, 0);
    game->NextUIContext(0, 6, 0);
    // Id 22 is the second of its group, so its mask is 2 and user 1 is the one admitted.
    EXPECT_EQ(UsersOf(inventory), std::set<int>{1});
    EXPECT_EQ(UsersOf(main), (std::set<int>{0, 1, 2, 3}));
    // Comparing the masked value with the mask itself demands all three bits; a plain test for
    // non-zero would pass with one.
    EXPECT_EQ(inventory->UIContextFlags & 0x406u, 0x406u);
}

TEST_F(WindowTest, ADisconnectRemovesThePlayerEverywhereAndAReconnectAddsItBackWhereTheMaskAllows) {
    RecordingScreen* inventory = Make(21);  // player 1 only
    RecordingScreen* main = Make(6);
    game->NextUIContext(0, 21, 0);
    game->NextUIContext(0, 6, 0);
    FUser* player1 = FtGetUserManager()->FindUser(0);
    FUser* player2 = FtGetUserManager()->FindUser(1);
    // The first two numbers are the state before and after, then come the player's index and the
    // user. Falling from 2 or more to 1 is a loss: here 3 to 1, and 2 to 1 in the next one.
    FUserManager::StateChange gone1 = {3, 1, 0, player1};
    FUserManager::StateChange gone2 = {2, 1, 1, player2};
    window->UserStateChanged(nullptr, &gone1);
    window->UserStateChanged(nullptr, &gone2);
    EXPECT_EQ(UsersOf(inventory), std::set<int>{});
    EXPECT_EQ(UsersOf(main), (std::set<int>{2, 3}));
    // Rising from below 2 to 2 or more is a return: 1 to 2 here, 0 to 3 in the next one.
    FUserManager::StateChange back1 = {1, 2, 0, player1};
    FUserManager::StateChange back2 = {0, 3, 1, player2};
    window->UserStateChanged(nullptr, &back1);
    window->UserStateChanged(nullptr, &back2);
    // Player 2 came back too but is kept out of this screen by its mask of 1.
    EXPECT_EQ(UsersOf(inventory), std::set<int>{0});
    EXPECT_EQ(UsersOf(main), (std::set<int>{0, 1, 2, 3}));
    // Changes that are neither a loss nor a return change nothing.
    FUserManager::StateChange same = {1, 1, 0, player1};
    // From 2 to 3 the player was connected before and still is, so no screen gains or loses a
    // user.
    FUserManager::StateChange up = {2, 3, 0, player1};
    window->UserStateChanged(nullptr, &same);
    window->UserStateChanged(nullptr, &up);
    window->UserStateChanged(nullptr, nullptr);
    EXPECT_EQ(UsersOf(inventory), std::set<int>{0});
}

TEST_F(WindowTest, RemovingAScreenEndsItsHandlersAndUsersAndAWaitingScreenLeavesThePendingList) {
    RecordingScreen* main = Make(6);
    game->NextUIContext(0, 6, 0);
    window->RemoveUIContext(main);
    EXPECT_FALSE(Listed(main));
    EXPECT_EQ(UsersOf(main), std::set<int>{});
    // One removal ends the handler exactly once.
    EXPECT_EQ(ScreenJournal::Get().With("DeactivateEventHandler").size(), 1u);
    RecordingScreen* loading = Make(7);
    loading->SetLoading(true);
    game->NextUIContext(0, 7, 0);
    ASSERT_EQ(window->GetPendingContexts().GetCount(), 1);
    // The screen was never shown, so it has to go from the pending list; left there, a tick after
    // loading would still bring it up.
    window->RemoveUIContext(loading);
    EXPECT_EQ(window->GetPendingContexts().GetCount(), 0);
    // Null is accepted and ignored.
    window->RemoveUIContext(nullptr);
}

TEST_F(WindowTest, AScreenShownTwiceIsListedOnceAndAWaitingOneTakesTheLastParameter) {
    RecordingScreen* main = Make(6);
    game->NextUIContext(0, 6, 1);
    game->NextUIContext(0, 6, 2);
    EXPECT_EQ(window->GetContexts().GetCount(), 2);  // the notice and this screen
    EXPECT_EQ(main->GetParameter(), 2);
    // The second request lists nothing new, yet it delivers its parameter and plays the intro
    // again.
    EXPECT_EQ(ScreenJournal::Get().With("#6.PlayIntro").size(), 2u);
    RecordingScreen* loading = Make(7);
    loading->SetLoading(true);
    game->NextUIContext(0, 7, 4);
    game->NextUIContext(0, 7, 5);
    // The second request finds the waiting entry and replaces its 4 by 5 instead of adding
    // another.
    ASSERT_EQ(window->GetPendingContexts().GetCount(), 1);
    loading->SetLoading(false);
    window->Tick(0.0f, 0);
    EXPECT_TRUE(Listed(loading));
    EXPECT_EQ(loading->GetParameter(), 5);
    // Two requests while waiting end in a single activation, unlike the two for a loaded screen
    // above.
    EXPECT_EQ(ScreenJournal::Get().With("#7.PlayIntro").size(), 1u);
}

TEST_F(WindowTest, MenuPositionsOutsideAPlayModeAreNone) {
    EXPECT_EQ(game->GetMenuPosition(FtGetUserManager()->FindUser(0), 0), -1);
    // A null user gets -1 as well.
    EXPECT_EQ(window->GetMenuPosition(nullptr, 1), -1);
}

TEST_F(WindowTest, DestroyIntroRemovesTheStartUpScreensOnce) {
    ASSERT_NE(game->GetUIContext(1), nullptr);
    ASSERT_NE(game->GetUIContext(3), nullptr);
    ASSERT_NE(game->GetUIContext(67), nullptr);
    FUIContext* notice = game->GetUIContext(1);
    EXPECT_TRUE(Listed(notice));
    game->DestroyIntro();
    EXPECT_EQ(game->GetUIContext(1), nullptr);
    EXPECT_EQ(game->GetUIContext(3), nullptr);
    EXPECT_EQ(game->GetUIContext(67), nullptr);
    // Screen 2 exists since Init too, but is not among those DestroyIntro takes away.
    EXPECT_NE(game->GetUIContext(2), nullptr);
    // The notice was the one screen listed after Init, so the list is now empty.
    EXPECT_EQ(window->GetContexts().GetCount(), 0);
    EXPECT_EQ(game->GetIntroDestroyed(), 1);
    // A second call leaves a new screen 1 alone.
    RecordingScreen* again = Make(1);
    // The first call has set the flag read by GetIntroDestroyed to 1, and a screen made at id 1
    // afterwards must survive another call.
    game->DestroyIntro();
    EXPECT_EQ(game->GetUIContext(1), again);
}

TEST_F(WindowTest, DisablingThenEnablingLeavesEveryListedBindingEnabled) {
    FEventManager* events = game->GetEventManager();
    for (const char* name : ZBWiiGame::kButtonEvents) events->AddBinding(FName(name), FName("IMCSomething"));
    // One that was off before.
    events->SetBindingEnabled(FName("Shake"), 0);
    auto enabled = [&](const char* name, int which) {
        int seen = 0;
        for (int i = 0; i < events->GetBindings().GetCount(); i++) {
            const FEventManager::Binding& binding = events->GetBindings()[i];
            // seen goes up only when the name matches, because && stops before it otherwise; which
            // therefore counts bindings of the same name from 0. A name with no such binding gives
            // -1, which equals neither state.
            if (binding.Name == FName(name) && seen++ == which) return binding.Enabled;
        }
        return -1;
    };
    game->DisableAllButtonInputs();
    for (const char* name : ZBWiiGame::kButtonEvents) EXPECT_EQ(enabled(name, 0), 0) << name;
    game->EnableAllButtonInputs();
    // Enabling does not restore what was there before: it sets 1 even where a binding was off
    // before the disabling.
    for (const char* name : ZBWiiGame::kButtonEvents) EXPECT_EQ(enabled(name, 0), 1) << name;
    // A set keeps one of each name, so this counts 26 different names, repeats left out.
    EXPECT_EQ(std::set<std::string>(std::begin(ZBWiiGame::kButtonEvents), std::end(ZBWiiGame::kButtonEvents)).size(), 26u);
}

}  // namespace zbwiiwindowtest
