// The HOME-button menu manager on the game harness with the host menu
// library and the recording devices: the data record by console language,
// video format and aspect; Init with each resource missing and the menu then
// refused; the order of opening and closing; the choices after a black-out
// or none; the remotes' statuses by user state; Render's projection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/services/zbwiihomemenu.h"
#include "platform/ax/ax.h"
#include "platform/ax/axhost.h"
#include "platform/gx/gxhost.h"
#include "platform/hbm/hbm.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "support/game/gameharness.h"
#include "support/modules/testdevices.h"
#include "support/reportcapture.h"

namespace zbwiihomemenutest {

using M = ZBWiiHomeMenu;

// The game is not made in SetUp but by Start, so a test can first choose the language, aspect and
// video format that Init reads. Tests with several cases call Start and TearDown themselves for
// each one.
class HomeMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        HBMHostReset();
        SCResetSettings();
        VISetTvFormat(VI_NTSC);
    }
    // The harness and a game whose Init made the menu (leave: an object the
    // HOME-menu storages lack).
    int Start(const std::string& leave = "") {
        // Returns what the game's Init returned, 1 or 0. The menu pointer is set in both cases, so
        // tests can look at a menu whose data failed to load.
        harness = new GameHarness();
        // The storages have to be added before the game is made, since its Init loads from them.
        if (!leave.empty()) harness->AddHomeMenuStorages(leave);
        game = harness->MakeGame();
        int result = 0;
        {
            // The inner block limits the capture to Init, so later reports are not mixed in.
            ReportCapture capture;
            result = game->Init();
            report = capture.Text();
        }
        menu = game->GetHomeMenu();
        // Init leaves entries of its own, so the journal is emptied and tests see just what the
        // menu does afterwards.
        TestJournal::Get().calls.clear();
        return result;
    }
    // An open menu is closed while the game and its devices still exist, then the game exits, then
    // the harness goes. The null checks let this run after a test that made no game or has already
    // cleaned up.
    void TearDown() override {
        if (menu && menu->IsMenuOpen()) menu->DeleteMenu();
        if (game) game->Exit();
        delete harness;
        ZBWiiGame::StaticClearRequests();
        SCResetSettings();
        VISetTvFormat(VI_NTSC);
        HBMHostReset();
    }
    // The journal's system-menu, pause and resume entries, without owners.
    static std::vector<std::string> Freezes() {
        // Keeps the journal's order, which the tests compare. What comes before the last colon is
        // the owner and is cut off, and an entry without a colon is kept whole.
        std::vector<std::string> found;
        for (const std::string& call : TestJournal::Get().calls) {
            if (call.find("SystemMenu") == std::string::npos && call.find("AllSounds") == std::string::npos) continue;
            const size_t colon = call.rfind(':');
            found.push_back(colon == std::string::npos ? call : call.substr(colon + 1));
        }
        return found;
    }
    // The return volumes of the three auxiliary buses, A, B and C in that order. The tests take
    // 0x8000 as the running value and 0 as muted.
    static std::vector<uint16_t> Returns() {
        return {AXHostGetAuxReturnVolume(0), AXHostGetAuxReturnVolume(1), AXHostGetAuxReturnVolume(2)};
    }
    // Ticks the open menu until it closes (at most 100 frames); the frames.
    int TickUntilClosed() {
        // The cap keeps a menu that does not close from hanging the test: it returns 100, and the
        // expected frame count then fails.
        int frames = 0;
        while (menu->IsMenuOpen() && frames < 100) {
            menu->Tick(1.0f / 60.0f, 0);
            frames++;
        }
        return frames;
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    M* menu = nullptr;
    std::string report;  // the report channel during the game's Init
};

// Languages with a layout of their own get their own region number, while German and Italian fall
// back to 1, the English one. Widescreen stretches x by 416 / 304 = 1.3684211. PAL runs at 50
// frames a second, so each frame counts as 60 / 50 = 1.2 steps, but the 60 Hz European format
// counts as 1.
TEST_F(HomeMenuTest, TheDataRecordFollowsTheConsolesLanguageVideoFormatAndAspect) {
    struct Case {
        uint8_t language, aspect;
        VITVFormat format;
        int32_t region;
        float adjust, step;
    };
    const Case cases[] = {
        {SC_LANGUAGE_ENGLISH, SC_ASPECT_RATIO_4x3, VI_NTSC, 1, 1.0f, 1.0f},
        {SC_LANGUAGE_GERMAN, SC_ASPECT_RATIO_16x9, VI_NTSC, 1, 1.3684211f, 1.0f},
        {SC_LANGUAGE_FRENCH, SC_ASPECT_RATIO_4x3, VI_PAL, 3, 1.0f, 1.2f},
        {SC_LANGUAGE_SPANISH, SC_ASPECT_RATIO_16x9, VI_PAL, 4, 1.3684211f, 1.2f},
        {SC_LANGUAGE_ITALIAN, SC_ASPECT_RATIO_4x3, VI_EURGB60, 1, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        // Set before Start, because the record is filled during Init and is not expected to follow
        // later changes.
        SCSetLanguage(c.language);
        SCSetAspectRatio(c.aspect);
        VISetTvFormat(c.format);
        ASSERT_EQ(Start(), 1) << int(c.language);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->IsPrepared(), 1);
        const HBMDataInfo& info = M::m_grHbmInfo;
        EXPECT_EQ(info.region, c.region) << int(c.language);
        EXPECT_FLOAT_EQ(info.adjustX, c.adjust) << int(c.language);
        EXPECT_FLOAT_EQ(info.adjustY, 1.0f);
        EXPECT_FLOAT_EQ(info.frameDelta, c.step) << int(c.language);
        EXPECT_EQ(info.word24, 1);
        EXPECT_EQ(info.word32, 0);
        EXPECT_EQ(info.word36, 0);
        EXPECT_EQ(info.soundCallback, nullptr);
        EXPECT_EQ(info.allocator, nullptr);
        EXPECT_NE(info.mem, nullptr);
        EXPECT_EQ(info.memSize, 0x80000u);
        // The layout of the language's own storage, whole, the rest of its
        // block zero; "config" is 13 bytes, its size rounded to 32.
        const std::string layout = GameHarness::HomeMenuLayout(c.region);
        ASSERT_NE(info.layoutBuf, nullptr);
        // The layout's size is given exactly, unlike that of the config block, which is rounded
        // up. The block behind it is still a multiple of 32 long.
        EXPECT_EQ(info.layoutBufSize, layout.size());
        EXPECT_EQ(std::string(static_cast<const char*>(info.layoutBuf), layout.size()), layout);
        // Rounds up to the next multiple of 32: 13 + 31 = 44, 44 / 32 = 1, so 13 bytes take a
        // block of 32.
        const size_t rounded = (layout.size() + 31) / 32 * 32;
        for (size_t i = layout.size(); i < rounded; i++) {
            EXPECT_EQ(static_cast<const char*>(info.layoutBuf)[i], 0) << i;
        }
        // Read as a string up to the first zero byte, so this also needs a zero after the loaded
        // bytes.
        EXPECT_EQ(std::string(static_cast<const char*>(info.spkSeBuf)), "speaker");
        EXPECT_EQ(std::string(static_cast<const char*>(info.msgBuf)), "captions");
        EXPECT_EQ(info.configBufSize, 32u);
        EXPECT_EQ(std::string(static_cast<const char*>(menu->GetSoundData())), "sound");
        ASSERT_NE(menu->GetSoundBuffer(), nullptr);
        // No remote is attached until the first Tick of an open menu fills these entries.
        for (const HBMKPadData& entry : M::m_grHbmContData.wiiCon) {
            EXPECT_EQ(entry.kpad, nullptr);
            EXPECT_EQ(entry.posX, 0.0f);
            EXPECT_EQ(entry.useDevice, 0);
        }
        EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_DEFAULT, L"ZBWiiHomeMenu::Init"), 1);
        TearDown();
        // Cleared by hand because TearDown leaves the pointers as they were. The fixture's own
        // TearDown runs again at the end and would otherwise use the old game and delete the
        // harness twice.
        harness = nullptr;
        game = nullptr;
        menu = nullptr;
    }
}

// Leaves out one resource at a time, so each of the five is shown to be needed. The failure has to
// name the missing object in the log and reach the game's Init as 0.
TEST_F(HomeMenuTest, AMissingResourceFailsInitEndsTheStartAndTheMenuIsRefusedOnce) {
    for (const char* missing : {"homeBtn_ENG", "SpeakerSe", "home", "config", "HomeButtonSe"}) {
        EXPECT_EQ(Start(missing), 0) << missing;
        ASSERT_NE(menu, nullptr);
        EXPECT_NE(report.find("DVDError while ZBWiiGame::Init() -- Return to WiiMenu.\n"), std::string::npos)
            << missing;
        // Widened character by character, which is enough for these plain ASCII names.
        const std::wstring why = L"lacks \"" + std::wstring(missing, missing + std::strlen(missing)) + L"\"";
        EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, why.c_str()), 1) << missing;
        EXPECT_EQ(menu->IsPrepared(), 0);
        // Asked for twice: refused, said once, nothing frozen.
        menu->CreateMenu();
        menu->CreateMenu();
        EXPECT_EQ(menu->IsMenuOpen(), 0) << missing;
        // The menu keeps track of having said this, so a player pressing the button again does not
        // fill the log.
        EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"HOME menu: its data was not prepared"), 1);
        // The refusal comes before any device is told, so a refused menu cannot leave the game
        // frozen or its sound muted.
        EXPECT_TRUE(Freezes().empty()) << missing;
        EXPECT_EQ(Returns(), (std::vector<uint16_t>{0x8000, 0x8000, 0x8000}));
        EXPECT_EQ(HBMHostGetRecord().created, 0);
        TearDown();
        harness = nullptr;
        game = nullptr;
        menu = nullptr;
    }
    // A German console reads the English layout: its storage lacking it fails too.
    SCSetLanguage(SC_LANGUAGE_GERMAN);
    EXPECT_EQ(Start("homeBtn_ENG"), 0);
}

TEST_F(HomeMenuTest, OpeningFreezesTheGameInOrderAndClosingUndoesItInTheSameOrder) {
    ASSERT_EQ(Start(), 1);
    // Two volumes are moved off 0x8000 first, so the checks can tell a volume that is put back
    // from one that is set to a fixed value.
    AXSetAuxAReturnVolume(0x1234);
    AXSetAuxCReturnVolume(0);
    menu->CreateMenu();
    EXPECT_EQ(menu->IsMenuOpen(), 1);
    EXPECT_EQ(Freezes(), (std::vector<std::string>{"FRecordingInputDevice.EnterSystemMenu",
                                                   "FTestSoundDevice.EnterSystemMenu",
                                                   "FTestGraphicsDevice.EnterSystemMenu",
                                                   "FTestSoundDevice.PauseAllSounds"}));
    // The buses are muted too, because sound already sent into an effect would ring on after the
    // voices are paused.
    EXPECT_EQ(Returns(), (std::vector<uint16_t>{0, 0, 0}));
    HBMHostRecord record = HBMHostGetRecord();
    EXPECT_EQ(record.created, 1);
    EXPECT_EQ(record.initialised, 1);
    EXPECT_EQ(record.layoutValid, 1);
    EXPECT_EQ(record.adjust, 1);
    EXPECT_EQ(record.soundCreated, 1);
    EXPECT_EQ(record.soundBufferSize, 100096u);
    EXPECT_EQ(record.info.layoutBuf, M::m_grHbmInfo.layoutBuf);

    // Emptied so that the next comparison holds the closing calls alone.
    TestJournal::Get().calls.clear();
    menu->DeleteMenu();
    EXPECT_EQ(menu->IsMenuOpen(), 0);
    EXPECT_EQ(Freezes(), (std::vector<std::string>{"FRecordingInputDevice.LeaveSystemMenu",
                                                   "FTestSoundDevice.LeaveSystemMenu",
                                                   "FTestGraphicsDevice.LeaveSystemMenu",
                                                   "FTestSoundDevice.ResumeAllSounds"}));
    // Closing sets all three to 0x8000. The 0x1234 and 0 from before the opening do not come back.
    EXPECT_EQ(Returns(), (std::vector<uint16_t>{0x8000, 0x8000, 0x8000}));
    record = HBMHostGetRecord();
    EXPECT_EQ(record.created, 0);
    EXPECT_EQ(record.soundCreated, 0);
}

// Button 1 asks for the return to the system menu, 2 for a reset, and 3 just closes. A black-out
// needs no choice: its argument 0 ends in a reset and 1 in a power-off. In the last case a
// black-out overrides a button already chosen, so the return request stays 0 and the black-out's
// length counts.
TEST_F(HomeMenuTest, TheChoiceReachesTheGameAfterItsFadeAndEveryEndClosesTheMenu) {
    ASSERT_EQ(Start(), 1);
    struct Case {
        const char* what;
        int blackOut;     // -1 none, else StartBlackOut's argument
        int32_t button;   // chosen with the hook, 0 none
        uint32_t reset, power, returnToMenu;
        int frames;
    };
    const Case cases[] = {
        {"return", -1, 1, 0, 0, 1, HBM_FADE_FRAMES},
        {"reset", -1, 2, 1, 0, 0, HBM_FADE_FRAMES},
        {"close", -1, 3, 0, 0, 0, HBM_FADE_FRAMES},
        {"black-out for a restart", 0, 0, 1, 0, 0, HBM_BLACKOUT_FRAMES},
        {"black-out for a power-off", 1, 0, 0, 1, 0, HBM_BLACKOUT_FRAMES},
        {"power-off black-out over a chosen return", 1, 1, 0, 1, 0, HBM_BLACKOUT_FRAMES},
    };
    for (const Case& c : cases) {
        // The requests are static flags of the game, and one left from the case before would pass
        // for this one's.
        ZBWiiGame::StaticClearRequests();
        menu->CreateMenu();
        ASSERT_EQ(menu->IsMenuOpen(), 1) << c.what;
        if (c.button) HBMHostChooseButton(c.button);
        if (c.blackOut >= 0) menu->StartBlackOut(c.blackOut);
        // Drops the four opening entries, so the four counted below are those of closing.
        TestJournal::Get().calls.clear();
        // The exact number matters: the request goes out with the end of the fade, not at the
        // moment of the choice.
        EXPECT_EQ(TickUntilClosed(), c.frames) << c.what;
        EXPECT_EQ(ZBWiiGame::ms_bResetCalled.load(), c.reset) << c.what;
        EXPECT_EQ(ZBWiiGame::ms_bPowerCalled.load(), c.power) << c.what;
        EXPECT_EQ(ZBWiiGame::ms_bReturnToMenuCalled.load(), c.returnToMenu) << c.what;
        EXPECT_EQ(Freezes().size(), 4u) << c.what;
        EXPECT_EQ(Returns(), (std::vector<uint16_t>{0x8000, 0x8000, 0x8000})) << c.what;
        EXPECT_EQ(HBMHostGetRecord().created, 0) << c.what;
    }
    // The game's reset after a black-out for a power-off: the reason is the last one given.
    EXPECT_EQ(menu->GetBlackOutReason(), 1);
}

// A remote reaches the menu if a user in state 2 or above holds its id. The same menu is then
// steered with the pointer and buttons, down to the requests it makes.
TEST_F(HomeMenuTest, RemotesOfPlayingUsersReachTheMenuAndHomeClosesIt) {
    ASSERT_EQ(Start(), 1);
    FUserManager* users = FtGetUserManager();
    ASSERT_NE(users, nullptr);
    FUser* one = users->FindUser(0);
    FUser* two = users->FindUser(1);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // User one plays remote 0 (and a pointer id beyond the remotes); user two
    // has remote 2 and is not playing yet.
    one->GetDeviceIds().Empty(-1);
    one->GetDeviceIds().PushBack(0);
    // There are four entries, 0 to 3, so id 4 has to be passed over and not written past the end.
    one->GetDeviceIds().PushBack(4);
    two->GetDeviceIds().Empty(-1);
    two->GetDeviceIds().PushBack(2);
    one->SetUserState(3);
    two->SetUserState(2);
    KPADStatus* statuses = FRecordingInputDevice::ms_Statuses;
    // All four remotes report a position, x 0.1 to 0.4, so an empty entry later is due to the
    // users and not to missing data.
    for (int i = 0; i < 4; i++) {
        FRecordingInputDevice::ms_HasStatus[i] = true;
        statuses[i] = KPADStatus{};
        statuses[i].pos = {0.1f * float(i + 1), -0.5f};
    }
    menu->CreateMenu();
    menu->Tick(1.0f / 60.0f, 0);
    const HBMKPadData* entries = M::m_grHbmContData.wiiCon;
    // The menu library is given the manager's own copy of the status, not the input device's
    // record.
    EXPECT_EQ(entries[0].kpad, &M::m_grKpadLast[0]);
    EXPECT_FLOAT_EQ(entries[0].posX, 0.1f);
    EXPECT_FLOAT_EQ(entries[2].posX, 0.3f);
    EXPECT_FLOAT_EQ(M::m_grKpadLast[2].pos.y, -0.5f);
    // Remotes 1 and 3 belong to neither user, so they stay out although the device has a status
    // for them.
    EXPECT_EQ(entries[1].kpad, nullptr);
    EXPECT_EQ(entries[3].kpad, nullptr);
    // User two drops below state 2: no status for remote 2, its position kept.
    two->SetUserState(1);
    // Moved so that a position still being copied would show up as 0.9.
    statuses[2].pos = {0.9f, 0.9f};
    menu->Tick(1.0f / 60.0f, 0);
    EXPECT_EQ(entries[2].kpad, nullptr);
    EXPECT_FLOAT_EQ(entries[2].posX, 0.3f);
    // Remote 0 over the menu's reset button (layout x 344 to 544, y 150 to 270).
    statuses[0].pos = {(444.0f / 608.0f) * 2.0f - 1.0f, (210.0f / 456.0f) * 2.0f - 1.0f};
    menu->Tick(1.0f / 60.0f, 0);
    EXPECT_EQ(HBMHostGetRecord().pointed, 2);
    // HOME closes: the game runs on with no request.
    statuses[0].hold = KPAD_BUTTON_HOME;
    menu->Tick(1.0f / 60.0f, 0);
    // HOME closes within the same Tick, with no fade.
    EXPECT_EQ(menu->IsMenuOpen(), 0);
    EXPECT_EQ(ZBWiiGame::ms_bResetCalled.load() | ZBWiiGame::ms_bPowerCalled.load() |
                  ZBWiiGame::ms_bReturnToMenuCalled.load(),
              0u);
    // A over the reset button of a new menu: the reset request after the fade.
    statuses[0].hold = 0;
    menu->CreateMenu();
    menu->Tick(1.0f / 60.0f, 0);
    statuses[0].hold = KPAD_BUTTON_A;
    // One frame takes the press and starts the fade, and the fade's own frames follow.
    EXPECT_EQ(TickUntilClosed(), 1 + HBM_FADE_FRAMES);
    EXPECT_EQ(ZBWiiGame::ms_bResetCalled.load(), 1u);
}

// The formula is first checked alone on a 640 by 480 screen, then through a real Render. In the
// first case the right edge is 304 * 640 / 666, about 292.1, and the top 228 * 480 / 542, about
// 201.9.
TEST_F(HomeMenuTest, RenderProjectsTheMenuByAspectAndVideoFormat) {
    struct Case {
        uint8_t aspect;
        VITVFormat format;
        float w, h, x;
    };
    const Case cases[] = {{SC_ASPECT_RATIO_4x3, VI_PAL, 666, 542, 304},
                          {SC_ASPECT_RATIO_4x3, VI_NTSC, 670, 456, 304},
                          {SC_ASPECT_RATIO_16x9, VI_PAL, 682, 542, 416},
                          {SC_ASPECT_RATIO_16x9, VI_MPAL, 686, 456, 416}};
    for (const Case& c : cases) {
        // Just VI_PAL counts as PAL here. VI_MPAL takes the 456-line figures, as NTSC does.
        const M::Projection p = M::StaticProjection(c.aspect == SC_ASPECT_RATIO_16x9, c.format == VI_PAL, 640.0f, 480.0f);
        EXPECT_FLOAT_EQ(p.Right, c.x * 640.0f / c.w);
        EXPECT_FLOAT_EQ(p.Left, -p.Right);
        EXPECT_FLOAT_EQ(p.Top, 228.0f * 480.0f / c.h);
        EXPECT_FLOAT_EQ(p.Bottom, -p.Top);
    }
    // On the game: the projection Render hands the graphics layer, from the
    // viewport's video size, and the menu drawn.
    for (const Case& c : cases) {
        SCSetAspectRatio(c.aspect);
        VISetTvFormat(c.format);
        ASSERT_EQ(Start(), 1);
        const GXRenderModeObj* mode =
            static_cast<const GXRenderModeObj*>(game->GetMainViewport()->GetDeviceDataPtr());
        ASSERT_NE(mode, nullptr);
        std::vector<std::string> lines;
        // The hook is a plain function pointer, so the lambda captures nothing and gets the list
        // through the context. The compared 16 characters include the opening bracket, which keeps
        // out calls whose names merely begin the same way.
        GXHostSetCallLog([](const char* line, void* context) {
            if (std::strncmp(line, "GXSetProjection(", 16) == 0) static_cast<std::vector<std::string>*>(context)->push_back(line);
        }, &lines);
        menu->CreateMenu();
        menu->Render();
        // Taken off before the list it writes to goes out of scope.
        GXHostSetCallLog(nullptr, nullptr);
        ASSERT_EQ(lines.size(), 1u);
        float m[4][4];
        unsigned type = 9;
        // Thirteen values have to be read: three rows of four and the type. The last row is not in
        // the line and m[3] is left unread.
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "GXSetProjection(%g %g %g %g / %g %g %g %g / %g %g %g %g, %u)", &m[0][0],
                              &m[0][1], &m[0][2], &m[0][3], &m[1][0], &m[1][1], &m[1][2], &m[1][3], &m[2][0], &m[2][1],
                              &m[2][2], &m[2][3], &type),
                  13)
            << lines[0];
        EXPECT_EQ(type, unsigned(GX_ORTHOGRAPHIC));
        // An orthographic matrix centred on zero has 1 / half width and 1 / half height on its
        // diagonal, so the viewport's video size can be checked straight from the recorded call.
        const float halfWidth = c.x * float(mode->ViWidth) / c.w, halfHeight = 228.0f * float(mode->ViHeight) / c.h;
        EXPECT_NEAR(m[0][0], 1.0f / halfWidth, 1e-5f) << lines[0];
        EXPECT_NEAR(m[1][1], 1.0f / halfHeight, 1e-5f) << lines[0];
        EXPECT_EQ(HBMHostGetRecord().drawFrames, 1u);
        TearDown();
        // As in the other loops, cleared so the next Start and the final TearDown do not meet the
        // old objects.
        harness = nullptr;
        game = nullptr;
        menu = nullptr;
    }
}

}  // namespace zbwiihomemenutest
