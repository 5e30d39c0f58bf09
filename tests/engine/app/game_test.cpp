/*
 * Drives a game object through start-up, running and shutdown with test devices that write their
 * calls to a shared journal. A test calls Start with its configuration text, which brings the
 * engine up, empties the journal and the captured log, and creates the game. It then calls Init or
 * Run, or passes state changes to the game by hand. Results are read from the journal, the log
 * lines, the configuration and the game's own getters. Stop undoes Start, and a second call in a
 * row does nothing.
 */
#include "engine/app/game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/viewportmanager.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "platform/wpad/wpad.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"
#include "support/memoryfiles.h"
#include "support/modules/testdevices.h"
#include "support/reportcapture.h"
#include "support/storagebuilder.h"

namespace gametest {

// Counts the user hooks; can swap its main viewport for a hidden test viewport.
class FTestGame : public FGame {
    FDECLARE_CLASS(FTestGame, FGame)

public:
    FTestGame() {}
    // The swap waits for FGame::Init to succeed, because it replaces the main viewport which that
    // call has made.
    int Init() override {
        int result = FGame::Init();
        if (result && hideMainViewport) {
            FTestViewport* hidden = new (GetViewportManager(), FName("Hidden"), FName::NONE, 0) FTestViewport();
            GetViewportManager()->AppendViewport(hidden);
            hidden->m_Visible = 0;
            // The old viewport is exited and released before the pointer is overwritten, since
            // this method keeps no other pointer to it. The hidden one is not released here, so
            // the reference from new passes to m_pMainViewport.
            m_pMainViewport->Exit();
            m_pMainViewport->Release();
            m_pMainViewport = hidden;
        }
        return result;
    }
    // Both hooks store the index for each call in call order and keep repeats, so a test can tell
    // a hook that ran twice from one that ran once.
    void OnUserAdded(FUser* user) override { added.push_back(user->GetUserIndex()); }
    void OnUserRemoved(FUser* user) override { removed.push_back(user->GetUserIndex()); }

    bool hideMainViewport = false;
    std::vector<int> added, removed;
};
FIMPLEMENT_CLASS(FTestGame, FGame)

// The engine up with the test classes, its start-up configuration "fgame_test"
// read from a storage "Intro" in memory holding the text the test gives.
class GameTest : public ::testing::Test {
protected:
    void TearDown() override { Stop(); }

    // The remote argument is a channel number. The Run test passes 0 and afterwards finds user 0
    // in state 2 but user 1 in state 1.
    void Start(const std::string& ini, int32_t remote = -1) {
        WPADResetSettings();
        // The connection is set after the reset and before FtInit, whose start-up waits for the
        // first update of the users. Set later, it could be missed by that update.
        WPADSetConnected(remote, 1);
        int count = 0;
        const FClassFamily* families = FtGetTestClassFamilies(&count);
        // A non-null config also marks the engine as up, which is what Stop tests. FtInit receives
        // the pointer, so the object is deleted only after FtExit.
        config = new FConfigINI(L"fgame_test");
        FtInit(nullptr, &memory, &log, nullptr, config, families, count);
        files = new MemoryFiles();
        FStorage::StaticAddSearchPattern(L"UI/*.ovs");
        {
            StorageBuilder builder("Intro");
            // A failed ASSERT leaves only Start, with game still null, which is why Stop checks
            // game before releasing it.
            ASSERT_NE(builder.AddBlob("fgame_test", ini), nullptr);
            files->Add(L"UI/intro.ovs", builder.Build());
        }
        // Cleared once the engine is up and before the game exists, so the tests compare only what
        // the game causes and not what start-up logged.
        TestJournal::Get().Clear();
        log.lines.clear();
        // The name given here is the prefix of the renderer's and physics device's journal
        // entries. The Run test sets no title and still expects it.
        game = new (nullptr, FName("Zorbix Wii"), FName::NONE, 0) FTestGame();
    }
    // The order matters: the game is released while the engine still runs, the storages are closed
    // before the files behind them are deleted, and the class is unregistered before FtExit.
    // TearDown calls this as well, after tests that have already called it themselves.
    void Stop() {
        if (!config) return;
        if (game) game->Release();
        game = nullptr;
        FStorage::StaticExit();
        delete files;
        files = nullptr;
        FTestGame::StaticUnregisterClass();
        FtExit();
        delete config;
        config = nullptr;
        WPADResetSettings();
    }
    // Init with the render-mode line kept off the test's output.
    int Init() {
        ReportCapture report;
        return game->Init();
    }
    std::vector<std::wstring> GameLines() const {
        std::vector<std::wstring> lines;
        for (const LogCapture::Line& line : log.lines) {
            // With a start position of 0, rfind can match only at the very beginning, so this is a
            // prefix test. The level check leaves out warnings and errors that carry the same
            // prefix.
            if (line.text.rfind(L"Game: ", 0) == 0 && line.level == FTextDevice::FORMAT_DEFAULT) {
                lines.push_back(line.text);
            }
        }
        return lines;
    }
    // Reads the configuration object and not the text given to Start, so it shows a value that
    // Init has written back.
    int ConfigInt(const wchar_t* key) {
        int value = -1;
        config->GetInt(L"Game", key, &value, nullptr);
        return value;
    }
    static std::vector<std::string> Inits() { return TestJournal::Get().With(".Init"); }

    // FtInit gets the addresses of memory and log. Both outlive the engine because TearDown runs
    // before the fixture's members are destroyed.
    HostMemManager memory;
    LogCapture log;
    FConfigINI* config = nullptr;
    MemoryFiles* files = nullptr;
    // Holds the reference from new until Stop releases it. Calling Exit on the game does not end
    // its life.
    FTestGame* game = nullptr;
};

TEST_F(GameTest, InitMakesEveryDeviceByNameAndClampsTheWindowToTheDisplay) {
    Start("[Game]\n"
          "Title = \"Zorbix Wii\"\n"
          "ScreenWidth = 1024\n"
          "ScreenHeight = 768\n"
          "InputDevice = FTestInputDevice\n"
          "GraphicsDevice = FTestGraphicsDevice\n"
          "SoundDevice = FTestSoundDevice\n"
          "ChannelCount = 32\n"
          "MixRate = 32000\n"
          "Renderer = FTestRenderer\n"
          "PhysicsDevice = FTestPhysicsDevice\n");
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(GameLines(), (std::vector<std::wstring>{
                               L"Game: Creating main viewport...\n", L"Game: Setting up input device...\n",
                               L"Game: Setting up graphics device...\n", L"Game: Setting up sound device...\n",
                               L"Game: Initializing renderer...\n", L"Game: Setting up physics device...\n"}));
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
    // The window is lowered to the display's 640 x 480 and written back.
    EXPECT_EQ(ConfigInt(L"ScreenWidth"), 640);
    EXPECT_EQ(ConfigInt(L"ScreenHeight"), 480);
    // The graphics device already sees 640 x 480, so the clamp comes before its Init. Values
    // absent from the text show up as defaults: depth 32, 2 primary channels and 16 bits per
    // sample. The 32 channels and the rate of 32000 come from the text.
    EXPECT_EQ(Inits(), (std::vector<std::string>{"<unnamed>:FTestInputDevice.Init(1,1,1)",
                                                  "<unnamed>:FTestGraphicsDevice.Init(640,480,32,0)",
                                                  "<unnamed>:FTestSoundDevice.Init(32,2,32000,16)",
                                                  "Zorbix Wii:FTestRenderer.Init",
                                                  "Zorbix Wii:FTestPhysicsDevice.Init"}));
    FViewport* viewport = game->GetMainViewport();
    ASSERT_NE(viewport, nullptr);
    EXPECT_NE(viewport->GetInputDevice(), nullptr);
    EXPECT_NE(viewport->GetSoundDevice(), nullptr);
    EXPECT_NE(viewport->GetCanvas(), nullptr);
    ASSERT_NE(game->GetRenderer(), nullptr);
    EXPECT_EQ(static_cast<FTestRenderer*>(game->GetRenderer())->m_pGame, game);
    EXPECT_EQ(game->GetRenderer()->GetFlags(), 0u);
    ASSERT_NE(game->GetPhysicsDevice(), nullptr);
    // The renderer must carry no flags at all, while the physics device must be transient and may
    // have other flags too.
    EXPECT_EQ(game->GetPhysicsDevice()->GetFlags() & FObject::FLAG_TRANSIENT, FObject::FLAG_TRANSIENT);

    // Emptied so that the comparison below holds only what Exit does. Each destructor directly
    // follows its device's Exit, which shows that the game or its viewport held the last
    // reference.
    TestJournal::Get().calls.clear();
    game->Exit();
    // The viewport's devices go with the game that set them up.
    EXPECT_EQ(TestJournal::Get().calls,
              (std::vector<std::string>{"Zorbix Wii:FTestPhysicsDevice.Exit", "Zorbix Wii:FTestPhysicsDevice.~",
                                        "Zorbix Wii:FTestRenderer.Exit", "Zorbix Wii:FTestRenderer.~",
                                        "<unnamed>:FTestGraphicsDevice.Exit", "<unnamed>:FTestGraphicsDevice.~",
                                        "<unnamed>:FTestInputDevice.Exit", "<unnamed>:FTestInputDevice.~",
                                        "<unnamed>:FTestSoundDevice.Exit", "<unnamed>:FTestSoundDevice.~"}));
    EXPECT_EQ(viewport->GetSoundDevice(), nullptr);
    EXPECT_EQ(game->GetMainViewport(), nullptr);
    EXPECT_EQ(game->GetRenderer(), nullptr);
    EXPECT_EQ(game->GetPhysicsDevice(), nullptr);
}

// The clamp applies to a window only. The same 1024 x 768 that is cut to 640 x 480 in a window
// reaches the device unchanged here, and the final 1 in its Init is the full-screen setting.
TEST_F(GameTest, FullScreenKeepsTheSizeAskedFor) {
    Start("[Game]\nScreenWidth = 1024\nScreenHeight = 768\nScreenDepth = 16\nFullScreen = true\n"
          "GraphicsDevice = FTestGraphicsDevice\n");
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(Inits(), std::vector<std::string>{"<unnamed>:FTestGraphicsDevice.Init(1024,768,16,1)"});
    EXPECT_EQ(ConfigInt(L"ScreenWidth"), 1024);
    EXPECT_EQ(ConfigInt(L"ScreenHeight"), 768);
}

TEST_F(GameTest, MissingKeysLeaveTheObjectsOutSilently) {
    Start("[Game]\nTitle = Nothing\n");
    ASSERT_EQ(Init(), 1);
    EXPECT_NE(game->GetMainViewport(), nullptr);
    EXPECT_EQ(game->GetMainViewport()->GetInputDevice(), nullptr);
    EXPECT_EQ(game->GetMainViewport()->GetGraphicsDevice(), nullptr);
    EXPECT_EQ(game->GetMainViewport()->GetSoundDevice(), nullptr);
    EXPECT_EQ(game->GetRenderer(), nullptr);
    EXPECT_EQ(game->GetPhysicsDevice(), nullptr);
    EXPECT_EQ(TestJournal::Get().calls, std::vector<std::string>{});
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
    // All six steps are announced even though five of them create nothing, so the lines tell which
    // step was reached and not that a device exists.
    EXPECT_EQ(GameLines().size(), 6u);
}

TEST_F(GameTest, ClassNamesThatNameNoUsableClassAreRefusedWithAnError) {
    const std::string kLong(70, 'F');
    // The rows cover four kinds of refusal: a name no class has, a class of the wrong kind, a base
    // class that cannot be created by name, and a name of 70 characters where 63 is the limit.
    struct Case {
        std::string line;
        const wchar_t* error;
    } cases[] = {
        {"InputDevice = FNoSuchInputDevice", L"No class is named \"FNoSuchInputDevice\" for the input device"},
        {"InputDevice = FObject", L"The class \"FObject\" is no input device"},
        {"InputDevice = FInputDevice", L"\"FInputDevice\" cannot be created by class for the input device"},
        {"GraphicsDevice = FApplication", L"\"FApplication\" is no graphics device"},
        {"GraphicsDevice = " + kLong, L"of the graphics device is longer than 63 characters"},
        {"SoundDevice = FSoundDevice", L"\"FSoundDevice\" cannot be created by class for the sound device"},
        {"SoundDevice = FTestRenderer", L"\"FTestRenderer\" is no sound device"},
        {"Renderer = FTestPhysicsDevice", L"\"FTestPhysicsDevice\" is no renderer"},
        {"Renderer = FRenderer", L"\"FRenderer\" cannot be created by class for the renderer"},
        {"PhysicsDevice = FNoSuchPhysicsDevice", L"No class is named \"FNoSuchPhysicsDevice\" for the physics"},
        {"PhysicsDevice = FPhysicsDevice", L"\"FPhysicsDevice\" cannot be created by class for the physics device"},
        {"PhysicsDevice = FGame", L"\"FGame\" is no physics device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each row needs a fresh engine because the configuration is read at start-up. In the
        // first round nothing is running and Stop returns at once.
        Stop();
        Start("[Game]\n" + c.line + "\n");
        // A refused class does not fail the start-up; the game just runs without that object.
        ASSERT_EQ(Init(), 1);
        EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_ERROR, c.error), 1);
        // Together with the check above, this shows that the expected message is the only error
        // logged.
        EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 1);
        // The journal also records destructors, so an empty one means that a test class of the
        // wrong kind was refused before an object of it was made.
        EXPECT_EQ(TestJournal::Get().calls, std::vector<std::string>{});
        FViewport* viewport = game->GetMainViewport();
        EXPECT_EQ(viewport->GetInputDevice(), nullptr);
        EXPECT_EQ(viewport->GetGraphicsDevice(), nullptr);
        EXPECT_EQ(viewport->GetSoundDevice(), nullptr);
        EXPECT_EQ(game->GetRenderer(), nullptr);
        EXPECT_EQ(game->GetPhysicsDevice(), nullptr);
    }
}

// The renderer differs from the other devices here: an unknown name falls back to FDefaultRenderer
// without an error. A known class of the wrong kind is still refused, and a missing key gives no
// renderer.
TEST_F(GameTest, AnUnknownRendererClassGivesTheEnginesOwnRenderer) {
    Start("[Game]\nRenderer = FNoSuchRenderer\n");
    ASSERT_EQ(Init(), 1);
    ASSERT_NE(game->GetRenderer(), nullptr);
    EXPECT_STREQ(static_cast<const char*>(game->GetRenderer()->GetClass()->GetName()), "FDefaultRenderer");
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 0);
    // The renderer holds the game until Exit lets it go.
    game->Exit();
}

TEST_F(GameTest, NumbersOutOfRangeAreLoggedAndTheirDefaultsUsed) {
    Start("[Game]\nScreenWidth = 0\nScreenHeight = 9000\nScreenDepth = -1\n"
          "GraphicsDevice = FTestGraphicsDevice\nSoundDevice = FTestSoundDevice\n"
          "ChannelCount = 0\nPrimaryChannelCount = 9\nMixRate = 100\nBitsPerSample = 12\n");
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(Inits(), (std::vector<std::string>{"<unnamed>:FTestGraphicsDevice.Init(640,480,32,0)",
                                                  "<unnamed>:FTestSoundDevice.Init(16,2,22050,16)"}));
    // One error for each of the seven bad numbers: three for the screen and four for the sound.
    // Each is replaced on its own, so a width of 0 becomes 640 and a height of 9000 becomes 480.
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_ERROR, L"is out of range"), 7);
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_ERROR, L"\"ScreenHeight\" = 9000 is out of range; 480 is used"), 1);
}

TEST_F(GameTest, AFailingDeviceLeavesTheViewportWithoutIt) {
    Start("[Game]\nGraphicsDevice = FTestGraphicsDevice\nSoundDevice = FTestSoundDevice\n");
    // Set after Start, which clears the journal, and before Init, which reads it through the
    // device. Losing the graphics device also costs the viewport its canvas, but the sound device
    // is still set up.
    TestJournal::Get().failingInit.insert("FTestGraphicsDevice");
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(game->GetMainViewport()->GetGraphicsDevice(), nullptr);
    EXPECT_EQ(game->GetMainViewport()->GetCanvas(), nullptr);
    EXPECT_NE(game->GetMainViewport()->GetSoundDevice(), nullptr);
}

TEST_F(GameTest, UserStateChangedStoresTheStateAndWiresEachNewUserOnce) {
    Start("[Game]\n");
    FUser* user = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
    user->Init(2);
    // The second value is the state that gets stored, and the third is the user's index.
    FUserManager::StateChange change = {0, 2, 2, user};
    game->UserStateChanged(nullptr, &change);
    game->UserStateChanged(nullptr, &change);  // repeated before the state was seen
    EXPECT_EQ(user->GetUserState(), 2u);
    const FTArray<int32_t>& ids = user->GetDeviceIds();
    ASSERT_EQ(ids.GetCount(), 3);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 6);
    EXPECT_EQ(ids[2], -2);
    // The hook runs for both announcements, although the device ids were added only once. An
    // override of OnUserAdded must therefore cope with repeats.
    EXPECT_EQ(game->added, (std::vector<int>{2, 2}));

    // State 1 reports the user as removed, even though the first value, 3, is not the state stored
    // before.
    FUserManager::StateChange gone = {3, 1, 2, user};
    game->UserStateChanged(nullptr, &gone);
    EXPECT_EQ(user->GetUserState(), 1u);
    EXPECT_EQ(game->removed, std::vector<int>{2});

    FUserManager::StateChange foreign = {1, 5, 2, user};
    game->UserStateChanged(nullptr, &foreign);
    EXPECT_EQ(user->GetUserState(), 1u);  // states above 4 are not the game's
    FUserManager::StateChange nobody = {0, 2, 3, nullptr};
    game->UserStateChanged(nullptr, &nobody);
    EXPECT_EQ(game->added.size(), 2u);
    EXPECT_EQ(ids.GetCount(), 3);
    user->Release();
}

TEST_F(GameTest, RunAnnouncesTheUsersAndEndsWhenTheMainViewportIsNoLongerVisible) {
    Start("[Game]\nRenderer = FTestRenderer\n", 0);
    FUserManager* users = FtGetUserManager();
    // Start-up has waited for the update thread's first update, which queued the four channels.
    EXPECT_EQ(users->GetQueuedEventCount(), 4);
    // Set before Run, because Run itself calls Init, where the viewports are swapped.
    game->hideMainViewport = true;
    game->SetOneStepPerPass(1);
    // A limit of 100 steps keeps the test from running on if the hidden viewport were not noticed.
    // The single step counted below proves that visibility ended the loop.
    game->QuitAfterSteps(100);
    ReportCapture report;
    EXPECT_EQ(game->Run(), 0);
    EXPECT_EQ(game->GetStepsRun(), 1);
    // All four channels are reported as added, from the highest down, though only channel 0 was
    // set as connected.
    EXPECT_EQ(game->added, (std::vector<int>{3, 2, 1, 0}));
    // The lock is held while users are looked up and read, since the manager's update thread may
    // change them at the same time.
    users->Lock();
    EXPECT_EQ(users->FindUser(0)->GetUserState(), 2u);
    EXPECT_EQ(users->FindUser(1)->GetUserState(), 1u);
    EXPECT_EQ(users->FindUser(0)->GetDeviceIds().GetCount(), 3);
    users->Unlock();
    EXPECT_EQ(TestJournal::Get().Count("Zorbix Wii:FTestRenderer.Exit"), 1);
    // After Exit the game hears no more announcements.
    EXPECT_EQ(users->RemoveEventHandler(FUserManager::EventIDUserStateChanged, game,
                                        static_cast<FObject::HANDLER>(&FGame::UserStateChanged)),
              0);
}

}  // namespace gametest
