// The large speech balloon through the screens' kit on the built storages:
// what it asks of the professor by his state, the OK button's way to the
// event and the follow-up screen once he has left, the condition icons
// from the level's info, the clicks it ignores, and a balloon whose loading
// found less than it needs, which lets play go on at once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/math/matrix4.h"
#include "engine/system/text.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/textblock.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/ui/zbwiiuicontextmessagelarge.h"
#include "platform/kpad/kpad.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextmessagelargetest {

using Large = ZBWiiUIContextMessageLarge;
constexpr uint32_t kCountdown = 15;
constexpr uint32_t kErrorBox = 55;
constexpr uint32_t kBalloon = 57;
constexpr uint32_t kProfessor = 69;

class LargeBalloonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        professor = kit.MakeDouble<RecordingProfessor>(kProfessor);
        ASSERT_NE(professor, nullptr);
        balloon = dynamic_cast<Large*>(kit.Make(kBalloon));
        ASSERT_NE(balloon, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return balloon->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(balloon->IsBuilt());
        kit.Follow(kBalloon);
        kit.MakeDouble<RecordingScreen>(kCountdown);
        ASSERT_TRUE(kit.Listen(balloon, "OkButtonPressed"));
    }
    void TearDown() override {
        // The game lets its level go as at a level's end; then this hold.
        if (level) {
            kit.game->ReleaseLevel();
            level->Release();
        }
    }
    // The level's info with the conditions, in a level of the game's.
    VURorAvuveDezi* Info(uint32_t gravity, uint8_t force, uint8_t step) {
        if (!level) {
            level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
            kit.game->SetLevel(level);
            info = static_cast<VURorAvuveDezi*>(level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName::NONE,
                                                                   nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1),
                                                                   -1));
        }
        if (info) {
            info->SetGravity(gravity);
            info->SetWindForceLevel(force);
            info->SetWindRotationStep(step);
        }
        return info;
    }
    void Open(int followUp) {
        balloon->SetMessageText(L"Ball Basket\n\nBring the ball into the basket.");
        balloon->SetOkPanel(1);
        kit.Show(kBalloon, followUp);
        ASSERT_TRUE(kit.StepUntil([&]() { return balloon->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 4));
        kit.Step();
    }
    FButton* Ok() const {
        return static_cast<FButton*>(balloon->GetOkPanel()->FindChild(FName("BalloonOKButton")));
    }
    void PressOk() {
        const FRect r = Ok()->GetRect();
        kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
        kit.Step(2);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step(2);
    }
    static int32_t Cell(const FUIElement* label) {
        const FControl* control = static_cast<const FControl*>(label);
        const FSpriteBrush* brush = dynamic_cast<const FSpriteBrush*>(control->BackgroundBrush);
        return brush ? brush->CellIndex : -2;
    }
    int32_t CellNamed(const char* name) const {
        const FControl* control = static_cast<const FControl*>(balloon->GetWindBaseLabel());
        FSpriteSet* set = static_cast<const FSpriteBrush*>(control->BackgroundBrush)->SpriteSet;
        return set->FindCell(FName(name));
    }

    ScreenKit kit{{"UI/ui.ovs"}};
    RecordingProfessor* professor = nullptr;
    Large* balloon = nullptr;
    FLevel* level = nullptr;
    VURorAvuveDezi* info = nullptr;
};

TEST_F(LargeBalloonTest, TheProfessorComesToExplainFromWhereHeIs) {
    const struct {
        int32_t state;
        int32_t setAtOnce;
        std::vector<int32_t> queued;
    } cases[] = {
        {0, 9, {12}},       // out of the picture: he appears in the field at once
        {6, 6, {9, 12}},    // walking out: he appears once he is out
        {1, 1, {7, 12}},    // at his resting place: he walks into the field
        {11, 11, {7, 12}},  // watching
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        professor->state = c.state;
        professor->requests.clear();
        balloon->PlayIntro();
        EXPECT_EQ(professor->state, c.setAtOnce);
        EXPECT_EQ(professor->requests, c.queued);
        balloon->SetState(ZBWiiUIContext::DISPLAY_HIDDEN);
    }
}

TEST_F(LargeBalloonTest, OkClosesTheBalloonOnceTheProfessorHasLeftThenTheEventAndTheCountdown) {
    Open(int(kCountdown));
    ASSERT_EQ(balloon->GetOkPanel()->Visibility, FUIElement::VISIBILITY_VISIBLE);
    const FTextBlock* text =
        static_cast<const FTextBlock*>(balloon->GetCanvasPanel()->FindChild(FName("BalloonLargeCanvasPanel"))
                                           ->FindChild(FName("BalloonLargeTextBlock")));
    ASSERT_TRUE(text && text->Text);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(*text->Text)), L"Ball Basket\n\nBring the ball into the basket.");
    professor->requests.clear();
    kit.changes.clear();
    PressOk();
    EXPECT_EQ(Ok()->Visibility, FUIElement::VISIBILITY_HIDDEN);
    EXPECT_EQ(professor->requests, std::vector<int32_t>{10});
    // He is still in the picture (state 9 from the intro): the balloon waits.
    kit.Step(30);
    EXPECT_EQ(balloon->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
    EXPECT_TRUE(kit.events.empty());
    EXPECT_TRUE(kit.changes.empty());
    professor->state = 0;
    ASSERT_TRUE(kit.StepUntil([&]() { return balloon->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 4));
    EXPECT_EQ(kit.events, std::vector<std::string>{"57.OkButtonPressed"});
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kBalloon, kCountdown, 0}}));
    // The professor gone, the outro ends and the balloon closes at one tick.
    EXPECT_EQ(kit.States(kBalloon), (std::vector<uint32_t>{0, 1, 5, 2, 0}));

    // Without a follow-up (single player) only the event; the button is back.
    kit.Step(2);
    kit.events.clear();
    Open(0);
    kit.changes.clear();
    EXPECT_EQ(Ok()->Visibility, FUIElement::VISIBILITY_VISIBLE);
    PressOk();
    professor->state = 0;
    ASSERT_TRUE(kit.StepUntil([&]() { return balloon->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 4));
    EXPECT_EQ(kit.events, std::vector<std::string>{"57.OkButtonPressed"});
    EXPECT_TRUE(kit.changes.empty());
}

TEST_F(LargeBalloonTest, SelectBackAndOkUnderTheErrorBoxDoNotCloseIt) {
    Open(0);
    FInputMap::EventArgs select{};
    select.User = kit.User(0);
    balloon->EventSelect(nullptr, &select);
    balloon->EventBack(nullptr, &select);
    kit.Point(0, 20.0f, 20.0f);
    kit.Step(2);
    kit.Press(0, KPAD_BUTTON_B);
    kit.Step(4);
    EXPECT_EQ(balloon->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    ZBWiiUIContext* error = kit.game->GetUIContext(kErrorBox);
    ASSERT_NE(error, nullptr);
    error->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
    PressOk();
    error->UIContextFlags &= ~uint32_t(FUIContext::FLAG_VISIBLE);
    EXPECT_EQ(balloon->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_EQ(Ok()->Visibility, FUIElement::VISIBILITY_VISIBLE);
    // The OK panel follows the option at the next tick.
    balloon->SetOkPanel(0);
    kit.Step();
    EXPECT_EQ(balloon->GetOkPanel()->Visibility, FUIElement::VISIBILITY_HIDDEN);
    EXPECT_TRUE(kit.events.empty());
}

TEST_F(LargeBalloonTest, TheIconsShowTheLevelsWindAndGravity) {
    Open(0);
    const FText* const earth = balloon->GetGravityText(0);
    const FText* const moon = balloon->GetGravityText(1);
    const FText* const space = balloon->GetGravityText(2);
    ASSERT_TRUE(earth && moon && space);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(*moon)), L"Moon gravity");
    const struct {
        uint32_t gravity;
        uint8_t force;
        uint8_t step;
        const char* forceCell;
        const char* gravityCell;  // null: a setting without a cell
        const FText* head;
        bool arrow;
        float degrees;
    } cases[] = {
        {0, 0, 9, "TaskWindPowerIcon0", "TaskGravityIcon0", earth, false, 0.0f},
        {1, 2, 18, "TaskWindPowerIcon2", "TaskGravityIcon1", moon, true, -90.0f},
        {2, 4, 1, "TaskWindPowerIcon4", "TaskGravityIcon2", space, true, -5.0f},
        {1, 1, 255, "TaskWindPowerIcon1", "TaskGravityIcon1", moon, true, -1275.0f},
        // A setting outside the three keeps its numbered cell and has no name.
        {7, 3, 0, "TaskWindPowerIcon3", nullptr, nullptr, true, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forceCell);
        ASSERT_NE(Info(c.gravity, c.force, c.step), nullptr);
        balloon->UpdateUI();
        kit.Step(2);
        EXPECT_EQ(Cell(balloon->GetWindPowerLabel()), CellNamed(c.forceCell));
        EXPECT_EQ(Cell(balloon->GetGravityLabel()), c.gravityCell ? CellNamed(c.gravityCell) : -1);
        EXPECT_EQ(static_cast<FControl*>(balloon->GetGravityLabel())->ToolTipHead, c.head);
        EXPECT_EQ(balloon->GetWindBaseLabel()->Visibility, FUIElement::VISIBILITY_VISIBLE);
        EXPECT_EQ(balloon->GetWindArrowLabel()->Visibility,
                  c.arrow ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN);
        if (!c.arrow) continue;
        FMatrix4 expected;
        FtMatrixRotationZ(&expected, c.degrees * float(M_PI) / 180.0f);
        for (int r = 0; r < 4; r++) {
            for (int k = 0; k < 4; k++) EXPECT_NEAR(balloon->GetArrowRotation().m[r][k], expected.m[r][k], 1e-5f);
        }
    }
    // Without a live level info the icons stay as they were.
    info->RaiseEntityFlags(FEntity::FLAG_DESTROYED);
    const int32_t before = Cell(balloon->GetGravityLabel());
    balloon->UpdateUI();
    EXPECT_EQ(Cell(balloon->GetGravityLabel()), before);
    info->ClearEntityFlags(FEntity::FLAG_DESTROYED);
}

TEST_F(LargeBalloonTest, ATaskOfAnyLengthIsCopiedAndTheModesTextHasItsFallback) {
    std::wstring longText(5000, L'x');
    balloon->SetMessageText(longText.c_str());
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(*balloon->GetMessage())), longText);
    balloon->SetMessageText(nullptr);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(*balloon->GetMessage())), L"");
    wchar_t out[32];
    Large::StaticTaskText(L"Name", L"Text", true, out, 32);
    EXPECT_EQ(std::wstring(out), L"Name\n\nText");
    Large::StaticTaskText(nullptr, nullptr, true, out, 32);
    EXPECT_EQ(std::wstring(out), L"\n\n");
    Large::StaticTaskText(L"Name", L"Text", false, out, 32);
    EXPECT_EQ(std::wstring(out), L"Level Description!");
    Large::StaticTaskText(L"A long name", L"and more", true, out, 8);
    EXPECT_EQ(std::wstring(out), L"A long ");
}

// A balloon whose layout is missing does not hold play up: shown, it
// raises its event and opens its follow-up at its first tick.
TEST(LargeBalloonUnbuiltTest, ABalloonLoadedIncompleteLetsPlayGoOnAtItsFirstTick) {
    ScreenKit kit{{"UI/uisounds.ovs"}};
    ASSERT_TRUE(kit.SignIn(1));
    kit.MakeDouble<RecordingScreen>(kCountdown);
    auto* balloon = dynamic_cast<Large*>(kit.Make(kBalloon));
    ASSERT_NE(balloon, nullptr);
    ASSERT_TRUE(kit.StepUntil([&]() { return balloon->IsJobDone() != 0; }, 120));
    ASSERT_FALSE(balloon->IsBuilt());
    ASSERT_TRUE(kit.Listen(balloon, "OkButtonPressed"));
    kit.Show(kBalloon, int(kCountdown));
    kit.changes.clear();
    kit.Step();
    EXPECT_EQ(kit.events, std::vector<std::string>{"57.OkButtonPressed"});
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kBalloon, kCountdown, 0}}));
    EXPECT_EQ(balloon->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
}

}  // namespace zbwiiuicontextmessagelargetest
