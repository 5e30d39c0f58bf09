// The awards screen through the screens' kit on the built "Awards": the
// places and buttons from chosen award flags, brand-new awards flying in
// one after another (the blend half way at 0.25 s, the brand-new bit
// cleared as each starts), a reopening with awards still waiting, back by
// state and to the opener, the professor's requests, the tool tips (also of
// a button whose index names no award), and the picture of one award in
// its place. The wall, the openers, the tool tips and the professor are
// doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/data/zbwiiawards.h"
#include "game/ui/zbwiiuicontextawards.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextawardstest {

constexpr uint32_t kWall = 2;
constexpr uint32_t kMain = 6;
constexpr uint32_t kPause = 11;
constexpr uint32_t kAwardsScreen = 62;
constexpr uint32_t kToolTip = 59;
constexpr uint32_t kProfessor = 69;
constexpr uint32_t kAchieved = ZBWiiAwards::Award::FLAG_ACHIEVED;
constexpr uint32_t kBrandNew = ZBWiiAwards::Award::FLAG_BRAND_NEW;

class AwardsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        awards = kit.game->GetAwards();
        ASSERT_NE(awards, nullptr);
        ASSERT_EQ(awards->GetAwardCount(), 24);
        ASSERT_TRUE(kit.StepUntil([&]() { return awards->IsReady(); }, 120));
        wall = kit.MakeDouble<RecordingScreen>(kWall);
        kit.MakeDouble<RecordingScreen>(kMain);
        kit.MakeDouble<RecordingScreen>(kPause);
        tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
        professor = kit.MakeDouble<RecordingProfessor>(kProfessor);
        screen = dynamic_cast<ZBWiiUIContextAwards*>(kit.Make(kAwardsScreen));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return screen->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(screen->IsBuilt());
        kit.Follow(kAwardsScreen);
    }
    // Every award's flags: those of the list, the others 0.
    void SetFlags(const std::vector<std::pair<int, uint32_t>>& flags) {
        for (int i = 0; i < 24; i++) awards->GetAward(i)->Flags = 0;
        for (const auto& [index, value] : flags) awards->GetAward(index)->Flags = value;
    }
    void Open(int opener = kMain) {
        kit.Show(kAwardsScreen, opener, uint32_t(opener));
        ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 120));
    }
    void Back() {
        kit.Press(0, KPAD_BUTTON_B);
        kit.Step(2);
    }
    std::vector<int> Shown() const {
        std::vector<int> shown;
        for (int i = 0; i < 24; i++) {
            if (screen->GetSlot(i).Shown) shown.push_back(i);
        }
        return shown;
    }
    std::vector<int> Enabled() const {
        std::vector<int> enabled;
        for (int i = 0; i < 24; i++) {
            if (screen->GetAwardButton(i)->HasState(FUIElement::STATE_ENABLED)) enabled.push_back(i);
        }
        return enabled;
    }
    // The translation of a slot's drawing transform.
    static FVector3 Place(const FMatrix4& m) { return FVector3(m.m[0][3], m.m[1][3], m.m[2][3]); }
    FVector3 TagPlace(int slot) { return Place(screen->GetSlot(slot).TagTransform); }

    ScreenKit kit{{"UI/ui.ovs", "UI/awards.ovs"}};
    ZBWiiAwards* awards = nullptr;
    RecordingScreen* wall = nullptr;
    RecordingToolTips* tips = nullptr;
    RecordingProfessor* professor = nullptr;
    ZBWiiUIContextAwards* screen = nullptr;
};

TEST_F(AwardsScreenTest, ItsBuildFindsTheTwentyFourTagsAndButtons) {
    for (int i = 0; i < 24; i++) {
        SCOPED_TRACE(i);
        EXPECT_GE(screen->GetSlot(i).TagIndex, 0);
        ASSERT_NE(screen->GetAwardButton(i), nullptr);
        EXPECT_EQ(ZBWiiUIElementData::StaticOf(screen->GetAwardButton(i))->GetUIElementIndex(), i);
    }
    // The tags are distinct places: six to a shelf, rows top to bottom.
    EXPECT_LT(TagPlace(0).x, TagPlace(5).x);
    EXPECT_GT(TagPlace(0).y, TagPlace(18).y);
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextAwards"), 0);
}

TEST_F(AwardsScreenTest, WithNothingWonNothingIsShownEveryButtonIsOffAndNothingFlies) {
    SetFlags({});
    Open();
    kit.Step(60);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(Enabled().empty());
    EXPECT_EQ(screen->GetFlyingAward(), -1);
    EXPECT_TRUE(screen->GetPendingAwards().empty());
}

// Award 0 won before, 2, 5 and 9 brand new: 0 stands from the intro on;
// once active 2, 5 and 9 fly one after another, each losing its brand-new
// bit as its flight starts.
TEST_F(AwardsScreenTest, BrandNewAwardsFlyInOneAfterAnother) {
    SetFlags({{0, kAchieved}, {2, kAchieved | kBrandNew}, {5, kAchieved | kBrandNew}, {9, kAchieved | kBrandNew}});
    kit.Show(kAwardsScreen, kMain, kMain);
    kit.Step(2);
    ASSERT_EQ(screen->GetState(), ZBWiiUIContext::DISPLAY_INTRO);
    EXPECT_EQ(Shown(), (std::vector<int>{0}));
    EXPECT_EQ(Enabled(), (std::vector<int>{0, 2, 5, 9}));
    EXPECT_EQ(screen->GetPendingAwards(), (std::vector<int32_t>{2, 5, 9}));
    ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 120));

    std::vector<int32_t> flights;
    for (int step = 0; step < 180 && (flights.size() < 3 || screen->GetFlyingAward() >= 0); step++) {
        const int32_t flying = screen->GetFlyingAward();
        if (flying >= 0 && (flights.empty() || flights.back() != flying)) {
            flights.push_back(flying);
            EXPECT_FALSE(awards->GetAward(flying)->IsBrandNew()) << flying;
            for (int later : {2, 5, 9}) {
                if (later > flying) {
                    EXPECT_TRUE(awards->GetAward(later)->IsBrandNew()) << later;
                }
            }
        }
        kit.Step();
    }
    EXPECT_EQ(flights, (std::vector<int32_t>{2, 5, 9}));
    EXPECT_EQ(Shown(), (std::vector<int>{0, 2, 5, 9}));
    // Each landed in its place.
    for (int i : {2, 5, 9}) {
        const FVector3 at = Place(screen->GetSlot(i).DrawTransform), tag = TagPlace(i);
        EXPECT_NEAR(at.x, tag.x, 1e-4f) << i;
        EXPECT_NEAR(at.y, tag.y, 1e-4f) << i;
        EXPECT_NEAR(at.z, tag.z, 1e-4f) << i;
    }
}

// A quarter second into its flight an award is half way from the start to its place.
TEST_F(AwardsScreenTest, AFlightIsHalfWayAtAQuarterSecond) {
    SetFlags({{3, kAchieved | kBrandNew}});
    Open();
    ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetFlyingAward() == 3; }, 10));
    ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetAnimTime() >= 0.25f - 1e-4f; }, 40));
    ASSERT_NEAR(screen->GetAnimTime(), 0.25f, 1e-4f);
    screen->PreDraw();
    const FVector3 at = Place(screen->GetSlot(3).DrawTransform), tag = TagPlace(3);
    EXPECT_NEAR(at.x, 0.5f * (10.0f + tag.x), 1e-3f);
    EXPECT_NEAR(at.y, 0.5f * (10.0f + tag.y), 1e-3f);
    EXPECT_NEAR(at.z, 0.5f * (-20.0f + tag.z), 1e-3f);
}

// Closed while two awards still wait, the screen opened again lists each once.
TEST_F(AwardsScreenTest, AwardsStillWaitingAreQueuedOnceWhenTheScreenOpensAgain) {
    SetFlags({{1, kAchieved | kBrandNew}, {4, kAchieved | kBrandNew}, {7, kAchieved | kBrandNew}});
    Open();
    ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetFlyingAward() == 1; }, 10));
    Back();
    ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120));
    EXPECT_EQ(screen->GetPendingAwards(), (std::vector<int32_t>{4, 7}));
    kit.Step(2);
    kit.Show(kAwardsScreen, kMain, kMain);
    kit.Step(2);
    ASSERT_EQ(screen->GetState(), ZBWiiUIContext::DISPLAY_INTRO);
    EXPECT_EQ(screen->GetPendingAwards(), (std::vector<int32_t>{4, 7}));
    // The interrupted flight ends at once, then the two waiting ones fly.
    std::vector<int32_t> flights;
    for (int step = 0; step < 240; step++) {
        const int32_t flying = screen->GetFlyingAward();
        if (flying >= 0 && (flights.empty() || flights.back() != flying)) flights.push_back(flying);
        kit.Step();
    }
    EXPECT_EQ(flights, (std::vector<int32_t>{1, 4, 7}));
    EXPECT_EQ(Shown(), (std::vector<int>{1, 4, 7}));
}

// The intro waits while the wall stands in the window and is not active.
TEST_F(AwardsScreenTest, TheIntroWaitsForTheWall) {
    SetFlags({});
    kit.Show(kWall);
    wall->SetState(ZBWiiUIContext::DISPLAY_WAITING);
    kit.Show(kAwardsScreen, kMain, kMain);
    kit.Step(90);
    EXPECT_EQ(screen->GetState(), ZBWiiUIContext::DISPLAY_INTRO);
    EXPECT_EQ(screen->GetAnimTime(), 0.0f);
    wall->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    EXPECT_TRUE(kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 120));
    EXPECT_EQ(tips->hints, 2u);
}

// Back in the intro does nothing; in state 5 it returns to the opener with 0.
TEST_F(AwardsScreenTest, BackReturnsToTheOpenerOnlyOnceActive) {
    SetFlags({});
    for (uint32_t opener : {kMain, kPause}) {
        SCOPED_TRACE(opener);
        kit.changes.clear();
        kit.Show(kAwardsScreen, int(opener), opener);
        kit.Step(2);
        ASSERT_EQ(screen->GetState(), ZBWiiUIContext::DISPLAY_INTRO);
        screen->EventBack(nullptr, nullptr);
        EXPECT_EQ(screen->GetState(), ZBWiiUIContext::DISPLAY_INTRO);
        ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 120));
        Back();
        EXPECT_EQ(screen->GetState(), ZBWiiUIContext::DISPLAY_OUTRO);
        screen->EventBack(nullptr, nullptr);
        EXPECT_EQ(screen->GetState(), ZBWiiUIContext::DISPLAY_OUTRO);
        ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120));
        EXPECT_EQ(kit.changes.back(), (ScreenKit::Change{kAwardsScreen, opener, 0}));
        kit.Step(2);
    }
}

TEST_F(AwardsScreenTest, OpeningAndClosingAskTheProfessorAndWithdrawTheRun) {
    SetFlags({});
    Open();
    EXPECT_EQ(professor->requests, (std::vector<int32_t>{7, 11}));
    Back();
    EXPECT_EQ(professor->requests, (std::vector<int32_t>{7, 11, 8}));
    EXPECT_EQ(ScreenJournal::Get().With("CheckQuequeSequence"),
              (std::vector<std::string>{"ZBWiiProfessor#69.CheckQuequeSequence(7,11,8)"}));
}

// Pointing at a won award's button shows its name and task; leaving hides
// them. A button whose index names no award shows nothing.
TEST_F(AwardsScreenTest, AnAwardsButtonShowsItsNameAndTask) {
    SetFlags({{7, kAchieved}});
    Open();
    FButton* button = screen->GetAwardButton(7);
    const FRect r = button->GetRect();
    kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
    kit.Step(2);
    EXPECT_EQ(tips->headings[0], awards->GetAward(7)->Name);
    EXPECT_EQ(tips->texts[0], awards->GetAward(7)->Task);
    EXPECT_NE(tips->texts[0], nullptr);
    EXPECT_EQ(tips->shown[0], 1);
    kit.Point(0, 2.0f, 2.0f);
    kit.Step(2);
    EXPECT_EQ(tips->shown[0], 0);

    tips->headings[0] = tips->texts[0] = nullptr;
    ZBWiiUIElementData::StaticOf(button)->SetUIElementIndex(24);
    kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
    kit.Step(2);
    EXPECT_EQ(tips->texts[0], nullptr);
    EXPECT_EQ(tips->shown[0], 0);
}

}  // namespace zbwiiuicontextawardstest
