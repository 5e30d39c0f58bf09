// The coin display through the screens' kit on the built "UI": shown and
// hidden by the game, the active profile's total score written once per
// refresh at an active tick, no profile, the number's position, the tool
// tip of the coin, and the coin and its number in the picture.
#include <gtest/gtest.h>

#include <string>

#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/label.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontextscore.h"
#include "game/ui/zbwiiuicontexttooltip.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextscoretest {

using Score = ZBWiiUIContextScore;

// A dark screen behind, standing for the level: the number is white.
constexpr uint32_t kBackdrop = 13;
class Backdrop : public ZBWiiUIContext {
public:
    int Init(ZBWiiGame* game) override {
        ZBWiiUIContext::Init(game);
        FCanvasPanel* panel = new (nullptr, FName("BackdropCanvasPanel"), FName::NONE, 0) FCanvasPanel();
        FColorBrush* dark = new (panel, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(0.1f, 0.1f, 0.2f, 1.0f));
        panel->SetBackgroundBrush(dark);
        dark->Release();
        panel->Width = FLength(FLength::TYPE_UNITS, 640.0f);
        panel->Height = FLength(FLength::TYPE_UNITS, 480.0f);
        panel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        ShowCanvasPanel(panel);
        panel->Release();
        SetJobDone(1);
        return 1;
    }
    void PlayIntro() override { SetState(DISPLAY_SHOWN); }
};

std::wstring Written(const FLabel* label) {
    const FObject* content = label ? label->Content : nullptr;
    if (!content || !content->IsKindOf(FText::StaticGetClass())) return L"<none>";
    const FText* text = static_cast<const FText*>(content);
    const wchar_t* chars = static_cast<const wchar_t*>(*text);
    return chars ? std::wstring(chars) : std::wstring();
}

class ScoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        tip = dynamic_cast<ZBWiiUIContextToolTip*>(kit.Make(ZBWiiUIContextToolTip::kScreenId));
        score = dynamic_cast<Score*>(kit.Make(Score::kScreenId));
        ASSERT_NE(tip, nullptr);
        ASSERT_NE(score, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return score->IsJobDone() && tip->IsJobDone(); }, 120));
        ASSERT_TRUE(score->IsBuilt());
        ZBWiiUIContextToolTip::StaticEnterWindow(kit.game);
        kit.game->InitProfiles();
        kit.game->SetActiveProfile(0);
        profile = kit.game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        kit.Follow(Score::kScreenId);
    }
    // The first level's score of the first chapter: the profile's total.
    void SetTotal(int total) {
        ZBWiiProfile::Data& data = profile->EditData();
        data.Packs.assign(3, ZBWiiProfile::PackProgress());
        data.Packs[0].Chapters.assign(1, ZBWiiProfile::ChapterProgress());
        data.Packs[0].Chapters[0].Levels.assign(1, {});
        data.Packs[0].Chapters[0].Levels[0].Score = total;
        ASSERT_EQ(profile->GetTotalScore(), total);
    }
    void ShowActive() {
        kit.game->SetScoresVisible(1);
        ASSERT_TRUE(kit.StepUntil([&]() { return score->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
        kit.Step();
    }

    ScreenKit kit;
    ZBWiiUIContextToolTip* tip = nullptr;
    Score* score = nullptr;
    ZBWiiProfile* profile = nullptr;
};

TEST_F(ScoreTest, ShownItWritesTheActiveProfilesTotalAtItsFirstActiveTick) {
    const struct {
        int total;
        const wchar_t* written;
    } cases[] = {{0, L"0"}, {12345, L"12345"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        SetTotal(c.total);
        ShowActive();
        EXPECT_EQ(Written(score->GetNumberLabel()), c.written);
        EXPECT_EQ(score->GetRefreshPending(), 0);
        EXPECT_TRUE(score->UIContextFlags & 0x40u);
        kit.game->SetScoresVisible(0);
        ASSERT_TRUE(kit.StepUntil([&]() { return !score->IsInWindow(); }, 10));
    }
    // Intro and outro take no time (the outro's 2 becomes 4 within its
    // step); the window removes it after 0.
    EXPECT_EQ(kit.States(Score::kScreenId), (std::vector<uint32_t>{0, 1, 5, 4, 0, 1, 5, 4, 0}));
}

TEST_F(ScoreTest, ARefreshAskedForTwiceIsWrittenOnceAndOnlyWhileActive) {
    SetTotal(7);
    ShowActive();
    const int written = score->GetWriteCount();
    SetTotal(40);
    score->SetRefreshPending(1);
    score->SetRefreshPending(1);
    kit.Step(3);
    EXPECT_EQ(score->GetWriteCount(), written + 1);
    EXPECT_EQ(Written(score->GetNumberLabel()), L"40");
    // Closed, a refresh waits for the next showing.
    kit.game->SetScoresVisible(0);
    ASSERT_TRUE(kit.StepUntil([&]() { return !score->IsInWindow(); }, 10));
    SetTotal(41);
    score->SetRefreshPending(1);
    kit.Step(3);
    EXPECT_EQ(Written(score->GetNumberLabel()), L"40");
    EXPECT_EQ(score->GetRefreshPending(), 1);
    ShowActive();
    EXPECT_EQ(Written(score->GetNumberLabel()), L"41");
    // Shown again while shown, it stays in the window once.
    kit.game->SetScoresVisible(1);
    kit.Step(2);
    int listed = 0;
    for (auto it = kit.game->GetWindow()->GetContexts().Begin(); it.IsValid(); ++it) listed += *it == score;
    EXPECT_EQ(listed, 1);
}

TEST_F(ScoreTest, WithoutAnActiveProfileTheNumberIsEmptiedAndTheRefreshCleared) {
    SetTotal(99);
    ShowActive();
    ASSERT_EQ(Written(score->GetNumberLabel()), L"99");
    // The game closes the display when the profile goes; shown again
    // without one, it asks no profile for a score.
    kit.game->SetActiveProfile(-1);
    ASSERT_TRUE(kit.StepUntil([&]() { return !score->IsInWindow(); }, 10));
    ShowActive();
    EXPECT_EQ(Written(score->GetNumberLabel()), L"<none>");
    EXPECT_EQ(score->GetRefreshPending(), 0);
}

TEST_F(ScoreTest, TheAccountPositionIsTheNumbersRightAndTopEdgeOnTheScreen) {
    ShowActive();
    const FRect rect = score->GetNumberLabel()->GetRect();
    const FVector2 at = score->GetAccountPosition();
    EXPECT_FLOAT_EQ(at.x, rect.r);
    EXPECT_FLOAT_EQ(at.y, rect.t);
    // The layout's label (492, 30, 590, 62) in the game's render transform.
    const float sy = kit.game->GetRenderTransform().m[1][1];
    EXPECT_NEAR(at.x, 590.0f, 0.01f);
    EXPECT_NEAR(at.y, 30.0f * sy, 0.01f);
}

TEST_F(ScoreTest, PointingAtTheCoinShowsItsToolTipAndTheNumberStandsRightAligned) {
    SetTotal(0);
    ShowActive();
    ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(kit.User(0)->GetUserData())->GetMotionCursor();
    cursor->RaiseFlags(ZBWiiMotionCursor::FLAG_WRITTEN_WITH_TAKES | ZBWiiMotionCursor::FLAG_DRAWN |
                       ZBWiiMotionCursor::FLAG_TAKES_POINTER);
    if (cursor->GetMotionCursorType() == ZBWiiMotionCursor::TYPE_NONE) {
        cursor->SetMotionCursorType(ZBWiiMotionCursor::TYPE_ARROW);
    }
    ASSERT_NE(kit.MakeDouble<Backdrop>(kBackdrop), nullptr);
    kit.Show(kBackdrop);
    kit.Step(2);
    const FRect coin = score->GetIconLabel()->GetRect();
    kit.Point(0, (coin.l + coin.r) * 0.5f, (coin.t + coin.b) * 0.5f);
    ASSERT_TRUE(kit.StepUntil([&]() { return tip->GetRecord(0).State == ZBWiiUIContextToolTip::RECORD_SHOWN; }, 120));
    EXPECT_NE(tip->GetRecord(0).Text->Content, nullptr);
    // Off the coin: the leave hides it.
    kit.Point(0, 100.0f, 300.0f);
    ASSERT_TRUE(kit.StepUntil([&]() { return tip->GetRecord(0).State == ZBWiiUIContextToolTip::RECORD_HIDDEN; }, 5));

    const ScreenKit::Picture picture = kit.Draw();
    // The coin's fill inside its label.
    EXPECT_GT(picture.Count(int(coin.l), int(coin.t), int(coin.r), int(coin.b), 0xECB824, 12), 200);
    // "0" in white: in the right part of the number label only.
    const FRect number = score->GetNumberLabel()->GetRect();
    const int mid = int((number.l + number.r) * 0.5f);
    EXPECT_GT(picture.Count(mid, int(number.t), int(number.r), int(number.b), 0xFFFFFF, 40), 10);
    EXPECT_EQ(picture.Count(int(number.l), int(number.t), mid, int(number.b), 0xFFFFFF, 40), 0);
}

}  // namespace zbwiiuicontextscoretest
