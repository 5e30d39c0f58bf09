// The game object's part in input: it makes the event manager and its maps
// from the start-up configuration, hands it every new user, and lets it go
// at Exit.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/game.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/input/eventmanager.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "platform/wpad/wpad.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"
#include "support/memoryfiles.h"
#include "support/modules/testdevices.h"
#include "support/reportcapture.h"
#include "support/storagebuilder.h"

namespace gameevents_test {

// Start is kept out of SetUp because the tests differ in their configuration text: SetUp brings up
// the engine and storage, then a test calls Start once with its own ini. The game stays null until
// then.
class GameEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WPADResetSettings();
        int count = 0;
        const FClassFamily* families = FtGetTestClassFamilies(&count);
        config = new FConfigINI(L"fgame_events");
        FtInit(nullptr, &memory, &log, nullptr, config, families, count);
        files = new MemoryFiles();
        FStorage::StaticAddSearchPattern(L"UI/*.ovs");
    }
    void TearDown() override {
        // The order matters: the game goes while the engine still runs, storage exits before the
        // files it was given are deleted, and config outlives FtExit because FtInit was handed it.
        if (game) game->Release();
        FStorage::StaticExit();
        delete files;
        FtExit();
        delete config;
        WPADResetSettings();
    }
    int Start(const std::string& ini) {
        StorageBuilder builder("Intro");
        EXPECT_NE(builder.AddBlob("fgame_events", ini), nullptr);
        files->Add(L"UI/intro.ovs", builder.Build());
        game = new (nullptr, FName("Zorbix Wii"), FName::NONE, 0) FGame();
        ReportCapture report;
        return game->Init();
    }

    HostMemManager memory;
    LogCapture log;
    FConfigINI* config = nullptr;
    MemoryFiles* files = nullptr;
    FGame* game = nullptr;
};

TEST_F(GameEventsTest, MapsAreReadUpToTheFirstMissingIndex) {
    ASSERT_EQ(Start("[Game]\n"
                    "EventManager = FEventManager\n"
                    "[EventManager]\n"
                    "InputMap0Class = FInputMapKeyboard\n"
                    "InputMap0Name = KeyboardMap1\n"
                    "InputMap2Class = FInputMapMouse\n"
                    "InputMap2Name = MouseMap1\n"),
              1);
    FEventManager* manager = game->GetEventManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetViewport(), game->GetMainViewport());
    EXPECT_EQ(manager->GetInputMaps().GetCount(), 1);
    EXPECT_NE(manager->GetInputMap(FName("KeyboardMap1")), nullptr);
    EXPECT_EQ(manager->GetInputMap(FName("MouseMap1")), nullptr);

    // A new user joins the manager once; later changes add nothing.
    FUser* user = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
    user->Init(2);
    // The first change leaves STATE_NEW and adds the user; the second starts from STATE_REMOTE, so
    // the count stays at 1.
    FUserManager::StateChange change{FUser::STATE_NEW, FUser::STATE_REMOTE, 2, user};
    game->UserStateChanged(nullptr, &change);
    change.OldState = FUser::STATE_REMOTE;
    change.NewState = 3;
    game->UserStateChanged(nullptr, &change);
    ASSERT_EQ(manager->GetUsers().GetCount(), 1);
    EXPECT_EQ(manager->GetUsers()[0], user);

    // Exit comes before the user's Release, so the user is still alive while the manager lets it
    // go.
    game->Exit();
    EXPECT_EQ(game->GetEventManager(), nullptr);
    user->Release();
}

// A complete map entry is not enough: without the EventManager key under [Game] no manager is
// made, and Init still succeeds.
TEST_F(GameEventsTest, NoEventManagerWithoutItsKey) {
    ASSERT_EQ(Start("[Game]\n[EventManager]\nInputMap0Class = FInputMapKeyboard\nInputMap0Name = K\n"), 1);
    EXPECT_EQ(game->GetEventManager(), nullptr);
    game->Exit();
}

}  // namespace gameevents_test
