// The game's frame tick: the disc drive and the error box, the save memory,
// the console's requests, and what the frame draws.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/graphics/camera.h"
#include "engine/sound/sounddevice.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvas.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiwindow.h"
#include "game/services/zbwiihomemenu.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "platform/os/ossystem.h"
#include "platform/vi/viframe.h"
#include "support/game/gameharness.h"
#include "support/modules/testdevices.h"

namespace zbwiigameticktest {

// The game up with an error box double at 55 (and the notice when asked).
class GameTickTest : public ::testing::Test {
protected:
    void Start(bool withNotice = false) {
        harness = new GameHarness();
        RegisterScreenDouble<RecordingErrorBox>("ZBWiiUIContextMessageError");
        if (withNotice) {
            RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextStrapUsage");
            RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextIntro");
        }
        game = harness->MakeGame();
        game->SetFrontEnd(withNotice ? 1 : 0);
        ASSERT_EQ(harness->Init(game), 1);
        box = dynamic_cast<RecordingErrorBox*>(game->GetUIContext(55));
        ASSERT_NE(box, nullptr);
        ScreenJournal::Get().calls.clear();
        TestJournal::Get().calls.clear();
    }
    void TearDown() override {
        if (game) game->Exit();
        delete harness;
    }
    void Tick(int steps = 1) {
        for (int i = 0; i < steps; i++) game->Tick(1.0f / 60.0f, 0);
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    RecordingErrorBox* box = nullptr;
};

TEST_F(GameTickTest, DriveStatusesShowTheirMessagesAndOtherStatusesCloseThem) {
    Start();
    const struct {
        int32_t status;
        uint32_t message;  // 0: none
    } kCases[] = {{DVD_STATE_NO_DISK, 1}, {DVD_STATE_WRONG_DISK, 2}, {DVD_STATE_RETRY, 3}, {DVD_STATE_END, 0},
                  {DVD_STATE_BUSY, 0},    {2, 0},                    {5, 0},               {12, 0},
                  {99, 0},                {-7, 0}};
    for (const auto& expected : kCases) {
        box->SetState(0);
        box->UIContextFlags = 0;
        box->message = 0;
        box->rebuild = 0;
        ScreenJournal::Get().calls.clear();
        DVDSetDriveStatus(expected.status);
        Tick();
        EXPECT_EQ(box->message, expected.message) << expected.status;
        if (expected.message) {
            EXPECT_EQ(box->buttons, 0u) << expected.status;
            EXPECT_EQ(box->rebuild & ZBWiiErrorBox::REBUILD_BUTTONS, ZBWiiErrorBox::REBUILD_BUTTONS);
            EXPECT_EQ(ScreenJournal::Get().With("PlayIntro").size(), 1u) << expected.status;
        } else {
            EXPECT_TRUE(ScreenJournal::Get().With("PlayIntro").empty()) << expected.status;
        }
    }
    // A status the drive reports when all is well closes a disc message once it is fully shown.
    for (int32_t status : {int32_t(DVD_STATE_END), int32_t(DVD_STATE_BUSY), int32_t(42)}) {
        box->message = 2;
        box->UIContextFlags = FUIContext::FLAG_VISIBLE;
        box->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
        DVDSetDriveStatus(status);
        ScreenJournal::Get().calls.clear();
        Tick();
        EXPECT_EQ(ScreenJournal::Get().With("PlayOutro").size(), 1u) << status;
    }
    // The harness's "UI" is empty: the remote model's load is one error, the
    // tool tips', the coin display's, the menu scroll's, the icon choice's,
    // the options screen's, the two speech balloons', the part help box's, the
    // simulation state button's and the editor's task sheet's incomplete
    // loading ten others; the
    // profile selection's empty "UIProfileSelection" one more; the harness has
    // no "UIMainMenu", whose lack the main menu and the credits box each log
    // once, and an empty "Awards", which the awards screen and the award
    // pop-up each log; the loading curtain finds nothing of its picture in the
    // harness's "Intro"; the encyclopedia finds no "PartsSpriteSet"; the
    // chapter selection and the level choice each find nothing in the empty
    // "UIChapterLevelSelect"; the level-slot shelf, the budget gauge, the friend
    // roster and the inbox nothing in the empty "UIEditor"; the professor finds no model in the harness's empty
    // "Professor"; the pause menu finds nothing in the empty "UIIngameMenu",
    // the result page nothing in the empty "UISummary"; the multiplayer login
    // board, the game type, the level choice and the countdown nothing in the
    // empty "UIMultiplayer", the multiplayer result page nothing in the empty
    // "UISummary".
    EXPECT_EQ(harness->log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 32);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIMultiplayer\" lacks"), 4);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIIngameMenu\" lacks"), 1);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"PartsSpriteSet\" lacks"), 1);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the curtain works without its picture"), 1);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UI\" lacks"), 10);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIProfileSelection\" lacks"), 1);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIMainMenu\" lacks"), 2);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIChapterLevelSelect\" lacks"), 2);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UISummary\" lacks"), 2);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIEditor\" lacks"), 4);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"\"WiiRemoteModel\" of \"UI\" did not load"), 1);
}

TEST_F(GameTickTest, AWrongDiscWhileNoDiscIsShownReplacesTheMessageThroughTheOutro) {
    Start();
    DVDSetDriveStatus(DVD_STATE_NO_DISK);
    Tick(3);  // shown: intro, then displayed
    ASSERT_EQ(box->message, 1u);
    ASSERT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    DVDSetDriveStatus(DVD_STATE_WRONG_DISK);
    ScreenJournal::Get().calls.clear();
    Tick(6);
    EXPECT_EQ(box->message, 2u);
    const std::vector<std::string> calls = ScreenJournal::Get().calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), "ZBWiiUIContextMessageError#55.PlayOutro");
    EXPECT_EQ(ScreenJournal::Get().With("SetErrorMsg"), std::vector<std::string>{"ZBWiiUIContextMessageError#55.SetErrorMsg(2)"});
}

TEST_F(GameTickTest, NothingIsShownWhileTheNoticeIsOnScreen) {
    Start(true);
    DVDSetDriveStatus(DVD_STATE_NO_DISK);
    Tick();
    EXPECT_EQ(box->message, 0u);
    // Hidden again, the notice no longer holds the message back.
    game->GetUIContext(1)->SetState(0);
    Tick();
    EXPECT_EQ(box->message, 1u);
}

TEST_F(GameTickTest, AFatalDriveErrorSwitchesInputOffAndTheButtonsStopCounting) {
    Start();
    DVDSetDriveStatus(DVD_STATE_FATAL_ERROR);
    Tick();
    EXPECT_EQ(box->message, 0u);
    EXPECT_NE(game->GetEventManager()->GetFlags() & FEventManager::FLAG_DELIVERY_OFF, 0u);
    EXPECT_FALSE(OSHostPressResetButton());
    EXPECT_FALSE(OSHostPressPowerButton());
    EXPECT_EQ(ZBWiiGame::ms_bResetCalled.load(), 0u);
}

TEST_F(GameTickTest, TheSpaceCheckRecordsTheFileSystemsResult) {
    Start();
    const struct {
        int result;
        uint32_t flag;
    } kCases[] = {{-5, 0x20}, {-15, 0x20}, {-4, 0x40}, {-64, 0x80}, {0, 0}, {-1, 0}, {-6, 0}, {12, 0}};
    // The check's own accesses to the save memory (the banner's) give the result.
    for (const auto& expected : kCases) {
        game->SetSaveMemoryFlags(ZBWiiGame::NAND_CHECK_SPACE);
        NANDSetFault("NANDOpen", expected.result);
        Tick();
        NANDSetFault(nullptr, 0);
        EXPECT_EQ(game->GetSaveMemoryFlags(), expected.flag) << expected.result;
    }
    // Without the check asked for, the result is not read.
    game->SetSaveMemoryFlags(0);
    FtGetFileSystem()->SetLastResult(-5);
    Tick();
    EXPECT_EQ(game->GetSaveMemoryFlags(), 0u);
}

// The video layer's calls, in order.
std::vector<std::string> g_VideoCalls;
void NoteVideoCall(const char* line, void*) { g_VideoCalls.push_back(line); }

TEST_F(GameTickTest, ResetWithNoSaveStopsSoundAndLoadingThenQuitsBlacksOutAndLogsRestartLast) {
    Start();
    game->SetFlags(FApplication::FLAG_DEFAULTS | FApplication::FLAG_RUNNING);
    g_VideoCalls.clear();
    VIHostSetCallLog(NoteVideoCall, nullptr);
    ReportCapture report;
    ASSERT_TRUE(OSHostPressResetButton());
    Tick();
    VIHostSetCallLog(nullptr, nullptr);
    // Sound, then rumble, each once, before the video goes black.
    std::vector<std::string> stops;
    for (const std::string& call : TestJournal::Get().calls) {
        if (call.find("FTestSoundDevice.Exit") != std::string::npos || call.find("StopAllEffects") != std::string::npos) {
            stops.push_back(call.substr(call.find(':') + 1));
        }
    }
    EXPECT_EQ(stops, (std::vector<std::string>{"FTestSoundDevice.Exit", "FRecordingInputDevice.StopAllEffects"}));
    EXPECT_EQ(game->GetFlags() & FApplication::FLAG_RUNNING, 0u);
    EXPECT_EQ(g_VideoCalls, (std::vector<std::string>{"VISetGamma(10)", "VISetBlack(1)", "VIFlush()", "VIWaitForRetrace()"}));
    EXPECT_TRUE(VIHostIsBlack());
    EXPECT_EQ(OSHostGetSystemCall(), OS_HOST_CALL_RESTART);
    const std::string text = report.Text();
    ASSERT_GE(text.size(), 9u);
    EXPECT_EQ(text.substr(text.size() - 9), "Restart.\n");
    EXPECT_TRUE(game->IsSystemCallMade());
    // The run is ending: later ticks serve nothing more and frames draw nothing.
    Tick(2);
    EXPECT_EQ(OSHostGetSystemCallCount(), 1);
    TestJournal::Get().calls.clear();
    EXPECT_EQ(game->Render(game->GetMainViewport()->GetCanvas()), 1);
    EXPECT_TRUE(TestJournal::Get().With("Clear").empty());
}

TEST_F(GameTickTest, RequestsAreServedByPriority) {
    const struct {
        bool reset, power, menu, dataManager;
        const char* line;
        OSHostSystemCall call;
    } kCases[] = {
        {true, true, true, true, "Restart.\n", OS_HOST_CALL_RESTART},
        {false, true, true, true, "Power off.\n", OS_HOST_CALL_SHUTDOWN},
        {false, false, true, true, "Return to DataManager.\n", OS_HOST_CALL_RETURN_TO_DATA_MANAGER},
        {false, false, true, false, "Return to WiiMenu.\n", OS_HOST_CALL_RETURN_TO_MENU},
    };
    for (const auto& expected : kCases) {
        Start();
        ZBWiiGame::ms_bResetCalled = expected.reset;
        ZBWiiGame::ms_bPowerCalled = expected.power;
        ZBWiiGame::ms_bReturnToMenuCalled = expected.menu;
        ZBWiiGame::ms_bReturnToDataManagerCalled = expected.dataManager;
        ReportCapture report;
        Tick();
        EXPECT_NE(report.Text().find(expected.line), std::string::npos) << expected.line;
        EXPECT_EQ(OSHostGetSystemCall(), expected.call) << expected.line;
        game->Exit();
        game = nullptr;
        delete harness;
        harness = nullptr;
    }
}

TEST_F(GameTickTest, PowerWithTheHomeMenuOpenStartsItsBlackOutAndClearsTheFourFlags) {
    Start();
    game->GetHomeMenu()->SetMenuOpen(1);
    ZBWiiGame::ReturnToMenuCallback();
    ZBWiiGame::ms_bReturnToMenuCalled = 0;
    ASSERT_TRUE(OSHostPressPowerButton());
    ZBWiiGame::ms_bReturnToDataManagerCalled = 0;
    Tick();
    EXPECT_EQ(game->GetHomeMenu()->GetBlackOutCount(), 1);
    EXPECT_EQ(game->GetHomeMenu()->GetBlackOut(0), 1);
    EXPECT_EQ(ZBWiiGame::ms_bPowerCalled.load() + ZBWiiGame::ms_bResetCalled.load() +
                  ZBWiiGame::ms_bReturnToMenuCalled.load() + ZBWiiGame::ms_bReturnToDataManagerCalled.load(),
              0u);
    EXPECT_EQ(OSHostGetSystemCallCount(), 0);
    // A reset asks for the restart's black-out; a return to the console menu is the game's own call.
    ASSERT_TRUE(OSHostPressResetButton());
    Tick();
    EXPECT_EQ(game->GetHomeMenu()->GetBlackOut(1), 0);
    ZBWiiGame::ReturnToMenuCallback();
    Tick();
    EXPECT_EQ(game->GetHomeMenu()->GetBlackOutCount(), 2);
    EXPECT_EQ(OSHostGetSystemCall(), OS_HOST_CALL_RETURN_TO_MENU);
}

TEST_F(GameTickTest, ARequestWaitsForASaveInProgressEvenWhileTheBoxIsHidden) {
    Start();
    ASSERT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
    game->SetSaveInProgress(1);
    ASSERT_TRUE(OSHostPressResetButton());
    const float before = game->GetRunningTime();
    Tick(3);
    EXPECT_EQ(OSHostGetSystemCallCount(), 0);
    EXPECT_EQ(ZBWiiGame::ms_bResetCalled.load(), 1u);
    // While it waits the game itself stands still.
    EXPECT_EQ(game->GetRunningTime(), before);
    game->SetSaveInProgress(0);
    Tick();
    EXPECT_EQ(OSHostGetSystemCall(), OS_HOST_CALL_RESTART);
}

TEST_F(GameTickTest, PlayerOnesRemoteGoneShowsTheBoxAndStopsTheGameUntilItIsBack) {
    Start();
    FUser* user = FtGetUserManager()->FindUser(0);
    ASSERT_NE(user, nullptr);
    user->SetUserFlags(user->GetUserFlags() | 0x1);
    user->SetUserState(1);
    const float before = game->GetRunningTime();
    Tick(3);
    EXPECT_EQ(box->message, 11u);
    EXPECT_EQ(ScreenJournal::Get().With("PlayIntro").size(), 1u);
    // Nothing of the game ticks, the window and its screens included.
    EXPECT_EQ(game->GetRunningTime(), before);
    EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    // The remote back: the box plays its intro to the end, then its outro.
    user->SetUserState(3);
    ScreenJournal::Get().calls.clear();
    Tick(3);
    EXPECT_EQ(ScreenJournal::Get().With("PlayOutro").size(), 1u);
    EXPECT_GT(game->GetRunningTime(), before);
}

TEST_F(GameTickTest, OnceTheInterfaceSoundsAreLoadedTheMusicChannelAndTheListenerFollow) {
    Start();
    auto* sound = dynamic_cast<FTestSoundDevice*>(game->GetMainViewport()->GetSoundDevice());
    ASSERT_NE(sound, nullptr);
    FLevel* level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
    FCamera* camera = new (nullptr, FName::NONE, FName::NONE, 0)
        FCamera(FVector3(0.0f, 2.0f, -10.0f), FVector3(4.0f, 2.0f, -2.0f), 1.0f, 1.0f, 0.1f, 100.0f, 0);
    level->SetCamera(camera);
    camera->Release();
    game->SetLevel(level);
    level->Release();
    sound->m_Channels[3].playing = true;
    game->SetMusicChannel(3);
    // Before the sounds are loaded nothing is followed.
    Tick();
    EXPECT_EQ(sound->m_ListenerPosition.z, 0.0f);
    game->RaiseDoneFlags(ZBWiiGame::DONE_UI_SOUNDS);
    Tick();
    EXPECT_EQ(game->GetMusicChannel(), 3);
    EXPECT_FLOAT_EQ(sound->m_ListenerPosition.x, 3.0f);
    EXPECT_FLOAT_EQ(sound->m_ListenerPosition.y, 2.0f);
    EXPECT_FLOAT_EQ(sound->m_ListenerPosition.z, -4.0f);
    const float root = std::sqrt(0.8f);
    EXPECT_NEAR(sound->m_ListenerFront.x, 0.4472136f, 1e-6f);
    EXPECT_NEAR(sound->m_ListenerFront.z, 0.8944272f, 1e-6f);
    EXPECT_NEAR(sound->m_ListenerFront.z, root, 1e-6f);
    EXPECT_EQ(sound->m_ListenerUp.y, 1.0f);
    // The music has played out: the channel is let go.
    sound->FinishSound(3);
    Tick();
    EXPECT_EQ(game->GetMusicChannel(), -1);
    game->ReleaseLevel();
}

TEST_F(GameTickTest, AFrameIsClearedToOpaqueWhiteAndDrawsNothingWhileARequestIsPending) {
    Start();
    FCanvas* canvas = game->GetMainViewport()->GetCanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(game->Render(canvas), 1);
    std::vector<std::string> frame = TestJournal::Get().With("FTestGraphicsDevice.");
    ASSERT_GE(frame.size(), 4u);
    EXPECT_NE(frame.front().find("BeginScene"), std::string::npos);
    EXPECT_NE(frame[1].find("Clear(7)"), std::string::npos);
    EXPECT_NE(frame.back().find("Present"), std::string::npos);
    for (auto request : {&ZBWiiGame::ms_bResetCalled, &ZBWiiGame::ms_bPowerCalled, &ZBWiiGame::ms_bReturnToMenuCalled}) {
        *request = 1;
        TestJournal::Get().calls.clear();
        EXPECT_EQ(game->Render(canvas), 1);
        EXPECT_TRUE(TestJournal::Get().With("FTestGraphicsDevice.").empty());
        *request = 0;
    }
    // A pending return to the data manager does not stop drawing.
    ZBWiiGame::ms_bReturnToDataManagerCalled = 1;
    TestJournal::Get().calls.clear();
    game->Render(canvas);
    EXPECT_FALSE(TestJournal::Get().With("FTestGraphicsDevice.Clear(7)").empty());
    ZBWiiGame::ms_bReturnToDataManagerCalled = 0;
}

}  // namespace zbwiigameticktest
