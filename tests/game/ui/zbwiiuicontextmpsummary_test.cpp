// The multiplayer result page through the screens' kit on the built storages,
// with a started Mii manager, a scratch profile and a result record made by
// the game's own ranking from four seated players: the rows it writes (places
// once per shared place, the winner in gold, "%04d" scores, nothing for an
// empty seat, and 0000 after a failure), the Miis of each source and of none,
// and each button's road: play again, the menus through the curtain after a
// disc level and after a player's level, continue without a next level
// keeping the page, and an outro held while the message box stands. The
// tool tips and the message box are doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/storage.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiisummarymp.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiimiimanager.h"
#include "game/ui/zbwiiuicontextmpsummary.h"
#include "platform/kpad/kpad.h"
#include "platform/rfl/rfl.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextmpsummarytest {

using Page = ZBWiiUIContextMPSummary;
constexpr uint32_t kMessage = 54;
constexpr uint32_t kToolTip = 59;
constexpr uint32_t kCurtain = 68;

std::string Text(FObject* content) {
    std::string text;
    if (!content || !content->IsKindOf(FText::StaticGetClass())) return text;
    for (const wchar_t* c = static_cast<const wchar_t*>(*static_cast<FText*>(content)); c && *c; c++) text += char(*c);
    return text;
}

class SummaryPageTest : public ::testing::Test {
protected:
    void TearDown() override {
        kit.reset();
        RFLHostSetDatabaseText(nullptr);
    }
    void Start() {
        // One console Mii, "Mii 0", id a0 00 00 00 00 00 00 01.
        RFLHostSetDatabaseText("0 a000000000000001 \"Mii 0\" \"Maker\" 0x00000000 f0c8a0\n");
        kit = std::make_unique<ScreenKit>(std::vector<std::string>{"UI/ui.ovs", "UI/uisummary.ovs", "Tools/rfl.ovs"});
        game = kit->game;
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(kit->SignIn(4));
        ASSERT_NE(FStorage::StaticLoadStorage(L"Tools/rfl.ovs", 1, 0), nullptr);
        game->InitFromQueue(0x400);
        ZBWiiMiiManager* manager = game->GetMiiManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(kit->StepUntil([&]() { return (manager->GetFlags() & FObject::FLAG_JOB_PENDING) == 0; }, 300));
        game->InitProfiles();
        game->SetActiveProfile(0);
        tips = kit->MakeDouble<RecordingToolTips>(kToolTip);
        box = kit->MakeDouble<RecordingScreen>(kMessage);
        ASSERT_NE(tips, nullptr);
        ASSERT_NE(box, nullptr);
        page = dynamic_cast<Page*>(kit->Make(Page::kScreenId));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(kit->StepUntil([&]() { return page->IsJobDone() != 0; }, 300));
        ASSERT_TRUE(page->IsBuilt());
        ZBWiiLevelSlotInfo* info = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
        info->category = 41;
        info->levelIndex = 3;
        info->chapterIndex = 0;
        game->SetCurrentLevelSlotInfo(info);
        info->Release();
    }
    ZBWiiUserData* Data(int chan) { return FtCast<ZBWiiUserData>(kit->User(chan)->GetUserData()); }
    // Seats 0 to 3 with these scores (below 0: an empty seat) and Mii ids;
    // the record as the mode makes it, seat 0 the winner.
    void Seat(const std::vector<int32_t>& scores, int result) {
        const RFLCreateID byDefault = RFLHostGetDefaultID(2);
        const uint8_t console[8] = {0xa0, 0, 0, 0, 0, 0, 0, 1};
        const uint8_t unknown[8] = {0xa0, 0, 0, 0, 0, 0, 0, 9};
        const uint8_t* ids[4] = {console, byDefault.data, unknown, unknown};
        for (int seat = 0; seat < 4; seat++) {
            ZBWiiUserData* data = Data(seat);
            data->SetPlayerNumber(scores[size_t(seat)] < 0 ? -1 : seat);
            data->SetScore(scores[size_t(seat)] < 0 ? 0 : scores[size_t(seat)]);
            data->SetMiiID(ids[seat]);
        }
        ZBWiiSummaryMP* summary = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiSummaryMP();
        summary->Init(game, result, 0x1, 75.5f, 0);
        page->SetLevelSummary(summary);
        summary->Release();
    }
    void Open(int layout) {
        kit->Show(Page::kScreenId, layout);
        ASSERT_TRUE(kit->StepUntil([&]() { return page->GetBoardStep() == Page::BOARD_SHOWN; }, 400));
        // The buttons' canvas is laid out at the next drawing.
        kit->Step(2);
        kit->changes.clear();
    }
    void Click(const char* name) {
        FUIElement* element = page->GetButtonCanvas(page->GetLayout())->FindChild(FName(name));
        ASSERT_NE(element, nullptr) << name;
        const FRect r = element->GetRect();
        kit->Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
        kit->Step(2);
        // The pointer stands on the button: its tool tip shows.
        EXPECT_EQ(tips->shown[0], 1) << name;
        kit->Press(0, KPAD_BUTTON_A);
        kit->Step(2);
    }

    std::unique_ptr<ScreenKit> kit;
    ZBWiiGame* game = nullptr;
    RecordingToolTips* tips = nullptr;
    RecordingScreen* box = nullptr;
    Page* page = nullptr;
};

TEST_F(SummaryPageTest, TheRowsShowPlacesMiisAndScores) {
    Start();
    const struct Case {
        const char* What;
        std::vector<int32_t> Seats;
        int Result;
        const char* Places[4];
        const char* Scores[4];
    } cases[] = {
        // Seat 0 first; the others by ascending score: 5 and 5 share place 2.
        {"places shared", {1, 5, 5, 9}, 1, {"1.", "2.", "", "3."}, {"0001", "0005", "0005", "0009"}},
        {"a failure", {1, 5, 5, 9}, 0, {"1.", "2.", "", "3."}, {"0000", "0000", "0000", "0000"}},
        {"an empty seat", {1, 7, 3, -1}, 1, {"1.", "2.", "3.", ""}, {"0001", "0003", "0007", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Seat(c.Seats, c.Result);
        Open(Page::LAYOUT_DISC);
        // The kit's mode is no play mode: no level time.
        EXPECT_EQ(Text(page->GetTimeLabel()->Content), "00:00:00");
        for (int r = 0; r < Page::kRows; r++) {
            SCOPED_TRACE("row " + std::to_string(r));
            EXPECT_EQ(Text(page->GetRowLabel(r, "Place")->Content), c.Places[r]);
            EXPECT_EQ(Text(page->GetRowLabel(r, "Scores")->Content), c.Scores[r]);
            const float green = page->GetRowLabel(r, "Name")->TextColor.g;
            EXPECT_FLOAT_EQ(green, r == 0 ? 0.86f : 1.0f);
        }
        // Seat 0's Mii is a console Mii, seat 1's a default one, seat 2's in neither.
        const ZBWiiSummaryMP* summary = page->GetLevelSummary();
        for (int r = 0; r < Page::kRows; r++) {
            const int32_t seat = summary->GetPlayers()[r].Player;
            FLabel* icon = page->GetRowLabel(r, "Icon");
            const std::string name = Text(page->GetRowLabel(r, "Name")->Content);
            SCOPED_TRACE("seat " + std::to_string(seat));
            if (seat == 0) {
                EXPECT_EQ(name, "Mii 0");
                EXPECT_NE(icon->BackgroundBrush, nullptr);
            } else if (seat == 1) {
                EXPECT_FALSE(name.empty());
                EXPECT_NE(icon->BackgroundBrush, nullptr);
            } else {
                EXPECT_EQ(name, "");
                EXPECT_EQ(icon->BackgroundBrush, nullptr);
            }
        }
        EXPECT_EQ(page->GetSyncStep(), 3);
        // Play again: the page closes, the players at rest.
        Click("MPSummaryB3PlayAgainButton");
        EXPECT_EQ(page->GetFollowUp(), Page::FOLLOW_AGAIN);
        ASSERT_TRUE(kit->StepUntil([&]() { return page->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 300));
    }
}

TEST_F(SummaryPageTest, EachButtonTakesItsRoad) {
    Start();
    Seat({4, 2, 3, -1}, 1);
    // Continue without a next level (the kit's mode names none): the page stays.
    Open(Page::LAYOUT_DISC);
    Click("MPSummaryB3ContinueButton");
    kit->Step(30);
    EXPECT_EQ(page->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_EQ(page->GetBoardStep(), Page::BOARD_SHOWN);
    // Menu after a disc level: the curtain with 13, nothing to load.
    Click("MPSummaryB3MenuButton");
    ASSERT_TRUE(kit->StepUntil([&]() { return page->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 300));
    EXPECT_NE(std::find(kit->changes.begin(), kit->changes.end(), ScreenKit::Change{Page::kScreenId, kCurtain, 13}),
              kit->changes.end());
    // Menu after a player's level, with the message box up during the outro:
    // the outro waits for it, then the curtain with 7.
    Open(Page::LAYOUT_PLAYER_LEVEL);
    EXPECT_FALSE(page->GetButtonCanvas(Page::LAYOUT_DISC)->IsVisible());
    kit->Show(kMessage);
    kit->Step(2);
    ASSERT_TRUE(box->IsInWindow());
    Click("MPSummaryB2MenuButton");
    kit->Step(120);
    EXPECT_EQ(page->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
    box->PlayOutro();
    ASSERT_TRUE(kit->StepUntil([&]() { return page->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 300));
    EXPECT_NE(std::find(kit->changes.begin(), kit->changes.end(), ScreenKit::Change{Page::kScreenId, kCurtain, 7}),
              kit->changes.end());
}

}  // namespace zbwiiuicontextmpsummarytest
