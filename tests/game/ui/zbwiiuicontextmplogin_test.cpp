// The multiplayer login board through the screens' kit on the built
// storages, with a started Mii manager and a scratch profile: the allowed
// lists of the entries and the places, planes and shaders they show; the
// quick start's candidates and its draw; sign-ins by the remotes' own
// clicks, a player leaving and the one above sliding down and changing
// colour; refused sign-ins; the roads out (the game type and back, the
// main menu, a level through the curtain) and an icon click opening the
// icon choice for its player alone. The scroll, the tool tips and the
// curtain are doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/storage.h"
#include "engine/math/random.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiimiimanager.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextmplogin.h"
#include "platform/dvd/dvd.h"
#include "platform/kpad/kpad.h"
#include "platform/rfl/rfl.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextmplogintest {

using Login = ZBWiiUIContextMPLogin;
constexpr uint32_t kScroll = 5;
constexpr uint32_t kMain = 6;
constexpr uint32_t kIcons = 10;
constexpr uint32_t kGameType = 13;
constexpr uint32_t kToolTip = 59;
constexpr uint32_t kCurtain = 68;
const char* const kPlanes[4] = {"BluePlane", "RedPlane", "GreenPlane", "YellowPlane"};

// The loading curtain keeping the record it is given; shown, it stands and does nothing.
class CurtainDouble : public ZBWiiUIContextCurtain {
public:
    void PlayIntro() override { SetState(DISPLAY_INTRO); }
    void Tick(float) override {
        if (State == DISPLAY_INTRO) SetState(DISPLAY_SHOWN);
    }
};

class LoginTest : public ::testing::Test {
protected:
    void TearDown() override {
        kit.reset();
        RFLHostSetDatabaseText(nullptr);
        DVDHostMapFile(nullptr, nullptr);
    }
    // The kit with remotes 0 to players - 1 signed in, the Mii manager
    // started on an empty database, a profile, the doubles and the board built.
    void Start(int players) {
        RFLHostSetDatabaseText("");
        kit = std::make_unique<ScreenKit>(std::vector<std::string>{"UI/ui.ovs", "UI/uimultiplayer.ovs", "Tools/rfl.ovs"});
        game = kit->game;
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(kit->SignIn(players));
        ASSERT_NE(FStorage::StaticLoadStorage(L"Tools/rfl.ovs", 1, 0), nullptr);
        game->InitFromQueue(0x400);
        ZBWiiMiiManager* manager = game->GetMiiManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(kit->StepUntil([&]() { return (manager->GetFlags() & FObject::FLAG_JOB_PENDING) == 0; }, 300));
        game->InitProfiles();
        game->SetActiveProfile(0);
        ASSERT_NE(game->GetActiveProfile(), nullptr);
        scroll = kit->MakeDouble<RecordingScreen>(kScroll);
        tips = kit->MakeDouble<RecordingToolTips>(kToolTip);
        ASSERT_NE(scroll, nullptr);
        ASSERT_NE(tips, nullptr);
        ASSERT_NE(kit->Make(kIcons), nullptr);
        curtain = kit->MakeDouble<CurtainDouble>(kCurtain);
        ASSERT_NE(curtain, nullptr);
        login = dynamic_cast<Login*>(kit->Make(Login::kScreenId));
        ASSERT_NE(login, nullptr);
        ASSERT_TRUE(kit->StepUntil([&]() { return login->IsJobDone() != 0; }, 300));
        ASSERT_TRUE(login->IsBuilt());
    }
    // The scroll and the board shown with the argument; steps until the board is active.
    void Open(int argument) {
        kit->Show(kScroll, 0, kMain);
        kit->Show(Login::kScreenId, argument, kMain);
        ASSERT_TRUE(kit->StepUntil([&]() { return login->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 300));
        kit->changes.clear();
    }
    void Click(int chan, const char* name) {
        FUIElement* element = login->GetCanvasPanel()->FindChild(FName(name));
        ASSERT_NE(element, nullptr) << name;
        const FRect r = element->GetRect();
        kit->Point(chan, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
        kit->Step(2);
        kit->Press(chan, KPAD_BUTTON_A);
        kit->Step(2);
    }
    ZBWiiUserData* Data(int chan) {
        FObject* data = kit->User(chan) ? kit->User(chan)->GetUserData() : nullptr;
        return FtCast<ZBWiiUserData>(data);
    }
    bool AllIdle() {
        for (int r = 0; r < 4; r++) {
            const Login::Record& record = login->GetRecord(r);
            if (record.State != Login::RECORD_FREE && record.State != Login::RECORD_IDLE) return false;
        }
        return !login->IsShifting();
    }
    // The player's number, and its colour in the player's record and cursor.
    void ExpectPlayer(int chan, int32_t number) {
        SCOPED_TRACE("remote " + std::to_string(chan));
        ZBWiiUserData* data = Data(chan);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetPlayerNumber(), number);
        const FVector4 colour = Login::StaticPlayerColor(number);
        ExpectColour(data->GetColor(), colour);
        ASSERT_NE(data->GetMotionCursor(), nullptr);
        ExpectColour(data->GetMotionCursor()->GetColor(), colour);
    }
    static void ExpectColour(const FVector4& seen, const FVector4& wanted) {
        EXPECT_EQ(seen.x, wanted.x);
        EXPECT_EQ(seen.y, wanted.y);
        EXPECT_EQ(seen.z, wanted.z);
        EXPECT_EQ(seen.w, wanted.w);
    }
    void SetSlotLevel(uint32_t flags, int32_t folder) {
        ZBWiiLevelSlotInfo* info = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
        info->header.levelFlags = flags;
        info->category = folder;
        info->levelIndex = folder < 0 ? -1 : 2;
        game->SetCurrentLevelSlotInfo(info);
        info->Release();
    }

    std::unique_ptr<ScreenKit> kit;
    ZBWiiGame* game = nullptr;
    RecordingScreen* scroll = nullptr;
    RecordingToolTips* tips = nullptr;
    ZBWiiUIContextCurtain* curtain = nullptr;
    Login* login = nullptr;
};

// Which players may take part, and the places that show them: place s shows
// allowed entry s with that player's plane shader; the other places, their
// planes and their icon buttons are off.
TEST_F(LoginTest, TheEntryChoosesThePlayersAndThePlacesShowThem) {
    Start(1);
    const struct Case {
        const char* What;
        int Argument;
        uint32_t Flags;
        int32_t Folder;  // of the current slot info; -2 none
        std::vector<int32_t> Allowed;
    } cases[] = {
        {"the main menu", -1, 0, -2, {0, 1, 2, 3}},
        {"a slot level for blue and green", 3, 0x105, -1, {0, 2}},
        {"a slot level for yellow alone", 0, 0x8, -1, {3}},
        // A level of the disc carries no slot's player mask.
        {"a disc level", 4, 0x1, 41, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Folder == -2) {
            game->SetCurrentLevelSlotInfo(nullptr);
        } else {
            SetSlotLevel(c.Flags, c.Folder);
        }
        login->InitParameter(c.Argument);
        login->UpdateBoard();
        ASSERT_EQ(login->GetAllowedCount(), int32_t(c.Allowed.size()));
        for (int s = 0; s < 4; s++) {
            SCOPED_TRACE("place " + std::to_string(s));
            const bool shown = s < int(c.Allowed.size());
            EXPECT_EQ(login->GetAllowed(s), shown ? c.Allowed[size_t(s)] : -1);
            EXPECT_EQ(login->IsBoardPartShown(kPlanes[s]), shown);
            EXPECT_EQ(login->IsBoardPartShown(("Icon" + std::to_string(s)).c_str()), shown);
            EXPECT_EQ(login->IsBoardPartShown(("IconBack" + std::to_string(s)).c_str()), shown);
            if (shown) {
                EXPECT_EQ(login->GetBoardPartShader(kPlanes[s]), login->GetColorShader(c.Allowed[size_t(s)]));
            }
            FUIElement* icon = login->GetCanvasPanel()->FindChild(FName(("MPLoginIcon" + std::to_string(s) + "Button").c_str()));
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->HasState(FUIElement::STATE_ENABLED), shown);
        }
        // A slot's level is the one to play: no quick start is drawn for it.
        if (c.Argument != -1) {
            EXPECT_EQ(login->GetQuickStartLevel().Folder, -1);
            EXPECT_EQ(login->IsLevelInfoReady(), 1);
        }
    }
    ASSERT_NE(login->GetColorShader(2), nullptr);
    EXPECT_NE(login->GetColorShader(2), login->GetColorShader(0));
}

// The candidates by the previous game's players, without the profile's
// locked levels; the draw is FtRand's, so a reseeded generator draws the
// same level; with every candidate locked nothing is drawn.
TEST_F(LoginTest, TheQuickStartDrawsAnUnlockedLevelOfTheFoldersThePlayersSuit) {
    Start(1);
    ZBWiiProfile* profile = game->GetActiveProfile();
    auto& locked = profile->EditData().LockedMultiLevels;
    locked.clear();
    locked.push_back({41, 0, 0});
    locked.push_back({3, 9, 0});
    locked.push_back({21, 4, 0});
    const struct Case {
        int Previous;
        std::vector<int32_t> Folders;
        int Count;
    } cases[] = {
        {0, {41, 42}, 19},
        {1, {41, 42, 21, 22, 3}, 47},
        {2, {41, 42, 21, 22, 3}, 47},
        {3, {41, 42, 3}, 28},
        {4, {41, 42}, 19},
    };
    Login::UnlockedLevel all[50];
    for (const Case& c : cases) {
        SCOPED_TRACE("previous " + std::to_string(c.Previous));
        const int n = Login::StaticQuickStartCandidates(c.Previous, profile, all, 50);
        ASSERT_EQ(n, c.Count);
        std::vector<int32_t> folders;
        for (int i = 0; i < n; i++) {
            if (folders.empty() || folders.back() != all[i].Folder) folders.push_back(all[i].Folder);
            for (const auto& l : locked) EXPECT_FALSE(l.Chapter == all[i].Folder && l.Level == all[i].Level);
        }
        EXPECT_EQ(folders, c.Folders);
        FtSeedRand(77);
        Login::UnlockedLevel first, second;
        ASSERT_TRUE(login->GetRandomQuickStartLevel(c.Previous, &first));
        FtSeedRand(77);
        ASSERT_TRUE(login->GetRandomQuickStartLevel(c.Previous, &second));
        EXPECT_EQ(first.Folder, second.Folder);
        EXPECT_EQ(first.Level, second.Level);
        EXPECT_NE(std::find(c.Folders.begin(), c.Folders.end(), first.Folder), c.Folders.end());
    }
    // Without a profile nothing is locked.
    EXPECT_EQ(Login::StaticQuickStartCandidates(3, nullptr, all, 50), 30);
    // Every level locked: no draw.
    locked.clear();
    for (uint8_t folder : {41, 42}) {
        for (uint8_t level = 0; level < 10; level++) locked.push_back({folder, level, 0});
    }
    Login::UnlockedLevel none;
    EXPECT_FALSE(login->GetRandomQuickStartLevel(0, &none));
    EXPECT_EQ(none.Folder, -1);
}

// One player signs in by the button and plays a quick start: refused while
// the level's file is missing and while the remote still flies in; then the
// remote flies out, the board closes, the scroll closes and the curtain gets
// the level's record. The next visit from the shelf plays the profile slot.
TEST_F(LoginTest, QuickStartAndPlayLeaveThroughTheCurtain) {
    Start(1);
    // Every level of the first game's folders but one is locked: the draw has one candidate.
    auto& locked = game->GetActiveProfile()->EditData().LockedMultiLevels;
    locked.clear();
    for (uint8_t folder : {41, 42}) {
        for (uint8_t level = 0; level < 10; level++) {
            if (folder != 41 || level != 3) locked.push_back({folder, level, 0});
        }
    }
    // The level's file is missing: its slot info does not load and the quick start refuses (logged).
    Open(-1);
    ASSERT_TRUE(kit->StepUntil([&]() { return login->IsLevelInfoReady() != 0; }, 300));
    EXPECT_EQ(login->GetQuickStartSlotInfo(), nullptr);
    Click(0, "MPLoginLoginButton");
    ASSERT_TRUE(kit->StepUntil([&]() { return AllIdle(); }, 120));
    Click(0, "MPLoginQuickStartButton");
    EXPECT_EQ(login->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_EQ(kit->harness.log.Count(FTextDevice::FORMAT_WARNING, L"no quick-start level to play"), 1);
    kit->Press(0, KPAD_BUTTON_B);
    kit->Step(2);
    ASSERT_TRUE(kit->StepUntil([&]() { return login->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 300));
    std::string reason;
    ASSERT_TRUE(DVDHostMapFile("/Levels/mp/41/03.zbl", (std::string(ORVIX_DISC_DIR) + "/Levels/mp/41/03.zbl").c_str(),
                               &reason))
        << reason;
    Open(-1);
    ASSERT_TRUE(kit->StepUntil([&]() { return login->IsLevelInfoReady() != 0; }, 300));
    const Login::UnlockedLevel level = login->GetQuickStartLevel();
    ASSERT_EQ(level.Folder, 41);
    ASSERT_EQ(level.Level, 3);
    ASSERT_NE(login->GetQuickStartSlotInfo(), nullptr);
    EXPECT_EQ(tips->hints, uint32_t(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B));

    Click(0, "MPLoginLoginButton");
    EXPECT_EQ(login->GetSignedInCount(), 1);
    EXPECT_EQ(login->GetRecord(0).State, Login::RECORD_INTRO);
    ExpectPlayer(0, 0);
    EXPECT_TRUE(login->IsRemotePartShown(login->GetRecord(0).Remote, "LED00"));
    EXPECT_FALSE(login->IsRemotePartShown(login->GetRecord(0).Remote, "LED01"));
    // Still flying in: the quick start waits.
    Click(0, "MPLoginQuickStartButton");
    EXPECT_EQ(login->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    ASSERT_TRUE(kit->StepUntil([&]() { return AllIdle(); }, 120));
    Click(0, "MPLoginQuickStartButton");
    EXPECT_EQ(login->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
    EXPECT_EQ(login->GetRecord(0).State, Login::RECORD_OUTRO);
    EXPECT_EQ(login->GetPlayerCount(), 1);
    ASSERT_TRUE(kit->StepUntil([&]() { return login->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 300));
    EXPECT_EQ(scroll->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
    ASSERT_NE(curtain->GetLoadLevelInfo(), nullptr);
    const ZBWiiGame::LoadLevelInfo& record = *curtain->GetLoadLevelInfo();
    wchar_t path[64];
    std::swprintf(path, 64, L"Levels/mp/%i/%02i.zbl", level.Folder, level.Level);
    EXPECT_EQ(record.Path, FString(path));
    EXPECT_EQ(record.Group, level.Folder);
    EXPECT_EQ(record.Level, level.Level);
    EXPECT_EQ(record.PlayerCount, 1);
    EXPECT_EQ(record.ModeId, uint32_t(ZBWiiGame::MODE_MULTI_PLAYER));
    EXPECT_EQ(record.LastContextId, Login::kScreenId);
    ZBWiiLevelSlotInfo* current = game->GetCurrentLevelSlotInfo();
    ASSERT_EQ(current, login->GetQuickStartSlotInfo());
    EXPECT_EQ(current->category, level.Folder);
    EXPECT_EQ(current->levelIndex, level.Level);
    EXPECT_EQ(current->chapterIndex, 0);
    EXPECT_NE(std::find(kit->changes.begin(), kit->changes.end(), ScreenKit::Change{Login::kScreenId, kCurtain, -1}),
              kit->changes.end());
    // The remembered player comes back; the shelf's slot level is played.
    curtain->SetLoadLevelInfo(nullptr);
    SetSlotLevel(0x3, -1);
    Open(6);
    ExpectPlayer(0, 0);
    ASSERT_TRUE(kit->StepUntil([&]() { return AllIdle(); }, 120));
    Click(0, "MPLoginPlayButton");
    ASSERT_TRUE(kit->StepUntil([&]() { return login->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 300));
    ASSERT_NE(curtain->GetLoadLevelInfo(), nullptr);
    EXPECT_EQ(curtain->GetLoadLevelInfo()->Group, -1);
    EXPECT_EQ(curtain->GetLoadLevelInfo()->Level, 6);
    EXPECT_EQ(curtain->GetLoadLevelInfo()->LastContextId, 7u);
    // A level for green alone: blue's remembered number has no place there,
    // so nobody comes back (logged).
    curtain->SetLoadLevelInfo(nullptr);
    SetSlotLevel(0x4, -1);
    Open(5);
    EXPECT_EQ(login->GetSignedInCount(), 0);
    EXPECT_EQ(Data(0)->GetPlayerNumber(), -1);
    EXPECT_EQ(kit->harness.log.Count(FTextDevice::FORMAT_WARNING, L"has no place on this board"), 1);
}

// From the shelf with a level for two, a third player finds the board full
// and a second press changes nothing; back clears the players. From the main
// menu three players sign in (blue, red, green); red leaves, and green slides
// down and turns red. Play goes to the game type with two players, who sign
// in again on their numbers when it comes back; an icon click opens the
// choice for its player alone, and the board takes no clicks while it stands.
TEST_F(LoginTest, PlayersSignInLeaveAndCloseUp) {
    Start(3);
    SetSlotLevel(0x3, -1);
    Open(2);
    for (int chan = 0; chan < 3; chan++) Click(chan, "MPLoginLoginButton");
    Click(0, "MPLoginLoginButton");
    EXPECT_EQ(login->GetSignedInCount(), 2);
    EXPECT_EQ(Data(2)->GetPlayerNumber(), -1);
    ASSERT_TRUE(kit->StepUntil([&]() { return AllIdle(); }, 120));
    kit->Press(0, KPAD_BUTTON_B);
    kit->Step(2);
    ASSERT_TRUE(kit->StepUntil([&]() { return login->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 300));
    EXPECT_EQ(kit->changes.back(), (ScreenKit::Change{Login::kScreenId, kMain, 0}));
    for (int chan = 0; chan < 2; chan++) {
        SCOPED_TRACE("remote " + std::to_string(chan));
        EXPECT_EQ(Data(chan)->GetPlayerNumber(), -1);
        ExpectColour(Data(chan)->GetColor(), FVector4(0.0f, 0.0f, 0.0f, 0.0f));
    }

    Open(-1);
    EXPECT_EQ(login->GetSignedInCount(), 0);
    ASSERT_EQ(login->GetRemotePool().GetCount(), 4);
    for (int chan = 0; chan < 3; chan++) Click(chan, "MPLoginLoginButton");
    ASSERT_TRUE(kit->StepUntil([&]() { return AllIdle(); }, 120));
    for (int chan = 0; chan < 3; chan++) ExpectPlayer(chan, chan);
    EXPECT_EQ(login->GetRemotePool().GetCount(), 1);
    const int32_t redRemote = login->GetRecord(1).Remote;
    const int32_t greenRemote = login->GetRecord(2).Remote;

    Click(1, "MPLoginLogoutButton");
    EXPECT_EQ(login->GetRecord(1).State, Login::RECORD_OUTRO);
    ExpectPlayer(1, -1);
    EXPECT_FALSE(login->IsRemotePartShown(redRemote, "LED01"));
    // No one signs in while a remote leaves.
    Click(1, "MPLoginLoginButton");
    EXPECT_EQ(Data(1)->GetPlayerNumber(), -1);
    ASSERT_TRUE(kit->StepUntil([&]() { return login->GetRecord(2).State == Login::RECORD_SHIFT; }, 120));
    EXPECT_EQ(login->GetRecord(1).State, Login::RECORD_FREE);
    ExpectPlayer(2, 2);
    ASSERT_TRUE(kit->StepUntil([&]() { return AllIdle(); }, 120));
    ExpectPlayer(2, 1);
    EXPECT_EQ(login->GetRecord(1).Remote, greenRemote);
    EXPECT_EQ(login->GetRecord(1).Position, 1);
    EXPECT_EQ(login->GetRecord(2).State, Login::RECORD_FREE);
    ASSERT_EQ(login->GetRemotePool().GetCount(), 2);
    EXPECT_EQ(login->GetRemotePool()[1], redRemote);
    EXPECT_TRUE(login->IsRemotePartShown(greenRemote, "LED02"));
    kit->changes.clear();

    // Play goes to the game type with the players; back from it, they stand where they stood.
    Click(0, "MPLoginPlayButton");
    ASSERT_TRUE(kit->StepUntil([&]() { return login->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 300));
    EXPECT_EQ(kit->changes.back(), (ScreenKit::Change{Login::kScreenId, kGameType, 2}));
    EXPECT_EQ(login->GetRememberedPlayer(0), 0);
    EXPECT_EQ(login->GetRememberedPlayer(2), 1);
    // The game type has left (as back from it does), so its boxes' buttons
    // do not lie under the board's.
    if (ZBWiiUIContext* type = game->GetUIContext(kGameType)) type->Reset();
    Open(-1);
    EXPECT_EQ(login->GetSignedInCount(), 2);
    ExpectPlayer(0, 0);
    ExpectPlayer(2, 1);
    ExpectPlayer(1, -1);

    ASSERT_TRUE(kit->StepUntil([&]() { return AllIdle(); }, 120));
    kit->changes.clear();

    // Only its own player's click on an icon opens the choice.
    Click(0, "MPLoginIcon1Button");
    EXPECT_EQ(kit->changes.size(), 0u);
    Click(2, "MPLoginIcon1Button");
    ASSERT_FALSE(kit->changes.empty());
    EXPECT_EQ(kit->changes[0], (ScreenKit::Change{4, kIcons, 1}));
    EXPECT_EQ(game->GetUIContext(kIcons)->UserMask, 1u << 2);
    EXPECT_EQ(login->GetIconOwner(), 1);
    // The board takes no clicks while the choice stands.
    ZBWiiUIContext* icons = game->GetUIContext(kIcons);
    ASSERT_TRUE(kit->StepUntil([&]() { return icons->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 300));
    Click(0, "MPLoginLogoutButton");
    ExpectPlayer(0, 0);
}


}  // namespace zbwiiuicontextmplogintest
