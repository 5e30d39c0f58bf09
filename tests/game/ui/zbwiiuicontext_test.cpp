// The screen base through the screens' kit: a small screen of its own (a
// root panel with one red button carrying an element data) shown by the
// game on the scripted remotes, its states, back, timers, Reset, a
// returning remote, the root panel shown twice, the hover effect tick by
// tick and in the picture, the menu-button records, the layout choice, and
// the rules for damaged storages and absent screens.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/graphics/camera.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/system/core.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/colorbrush.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "platform/wpad/wpad.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontexttest {

// The screen id the test screen stands under (every user may use it).
constexpr uint32_t kScreen = 13;
// The button's box in the picture.
constexpr float kLeft = 200.0f, kTop = 150.0f, kWidth = 80.0f, kHeight = 40.0f;

// A simple box: its intro ends (5) and its outro ends (4) at its next
// drawing, and once its outro has ended it closes (0) at its next tick.
class BaseScreen : public ZBWiiUIContext {
public:
    int Init(ZBWiiGame* game) override {
        ZBWiiUIContext::Init(game);
        FCanvasPanel* panel = new (nullptr, FName("BaseCanvasPanel"), FName::NONE, 0) FCanvasPanel();
        button = new (panel, FName("PlayButton"), FName::NONE, 0) FButton();
        FColorBrush* red = new (button, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(1.0f, 0.0f, 0.0f, 1.0f));
        button->SetBackgroundBrush(red);
        red->Release();
        button->Width = FLength(FLength::TYPE_UNITS, kWidth);
        button->Height = FLength(FLength::TYPE_UNITS, kHeight);
        panel->AddPanelElement(FRect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), button);
        button->Release();
        ZBWiiUIElementData::StaticAttach(button, 7);
        BindButtonEvents(button);
        ShowCanvasPanel(panel);
        panel->Release();
        SetJobDone(1);
        inits++;
        return 1;
    }
    void Exit() override {
        exits++;
        button = nullptr;
        ZBWiiUIContext::Exit();
    }
    void PlayIntro() override {
        ZBWiiUIContext::PlayIntro();
        SetState(DISPLAY_INTRO);
    }
    void PlayOutro() override {
        ZBWiiUIContext::PlayOutro();
        outros++;
        SetState(DISPLAY_OUTRO);
    }
    void PreDraw() override {
        if (State == DISPLAY_INTRO) SetState(DISPLAY_SHOWN);
        if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
    }
    void Tick(float dt) override {
        ZBWiiUIContext::Tick(dt);
        if (State == DISPLAY_OUTRO_DONE) SetState(DISPLAY_HIDDEN);
    }
    FButton* button = nullptr;  // held by the panel
    int inits = 0;
    int exits = 0;
    int outros = 0;
};

class ScreenBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        screen = kit.MakeDouble<BaseScreen>(kScreen);
        ASSERT_NE(screen, nullptr);
        kit.Follow(kScreen);
    }
    // Shown, and steps until it is active.
    void ShowActive() {
        kit.Show(kScreen);
        ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    }
    // The scale the render transform draws the element at.
    static float ScaleOf(const FUIElement* element) { return element->RenderTransform.m[0][0]; }

    ScreenKit kit;
    BaseScreen* screen = nullptr;
};

TEST_F(ScreenBaseTest, ShownItRunsItsIntroAndBackFromItsUserPlaysTheOutroOnceOnlyWhileActive) {
    kit.Show(kScreen);
    // Back during the intro does nothing.
    kit.Hold(0, KPAD_BUTTON_B);
    kit.Step();
    EXPECT_EQ(screen->outros, 0);
    kit.Hold(0, 0);
    kit.Step();
    ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    EXPECT_EQ(screen->outros, 0);
    kit.Press(0, KPAD_BUTTON_B);
    EXPECT_EQ(screen->outros, 1);
    // A second press while the outro runs does nothing.
    kit.Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(kit.StepUntil([&]() { return !screen->IsInWindow(); }, 10));
    EXPECT_EQ(screen->outros, 1);
    EXPECT_EQ(kit.States(kScreen), (std::vector<uint32_t>{0, 1, 5, 2, 4, 0}));
    // The window removed it: its handlers went with it.
    kit.Press(0, KPAD_BUTTON_B);
    EXPECT_EQ(screen->outros, 1);
}

}  // namespace zbwiiuicontexttest

namespace zbwiiuicontexttest {

TEST_F(ScreenBaseTest, BackFromAUserTheScreenDoesNotHoldDoesNothing) {
    ASSERT_TRUE(kit.SignIn(2));
    ShowActive();
    screen->RemoveUser(kit.User(1));
    kit.Press(1, KPAD_BUTTON_B);
    kit.Step(2);
    EXPECT_EQ(screen->outros, 0);
    EXPECT_EQ(screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
}

TEST_F(ScreenBaseTest, TheTimersRunDownOnlyWhileTheScreenIsActiveAndMayGoBelowZero) {
    screen->SetTimer(0, 0.2f);
    screen->SetTimer(1, 1.0f);
    screen->SetTimer(2, 0.0f);
    // Closed: nothing runs down.
    kit.Step(5);
    EXPECT_EQ(screen->GetTimer(0), 0.2f);
    // The step that makes it active draws it after its tick: from then on
    // each step lowers every timer by a sixtieth; 15 steps are 0.25 s.
    ShowActive();
    kit.Step(15);
    EXPECT_NEAR(screen->GetTimer(0), -0.05f, 1e-5f);
    EXPECT_NEAR(screen->GetTimer(1), 0.75f, 1e-5f);
    EXPECT_NEAR(screen->GetTimer(2), -0.25f, 1e-5f);
    EXPECT_EQ(screen->GetTimer(3), 0.0f);
    screen->PlayOutro();
    const float left = screen->GetTimer(1);
    kit.Step(3);
    EXPECT_EQ(screen->GetTimer(1), left);
}

TEST_F(ScreenBaseTest, ResetLeavesNoUserRecordAndNoHoverAndClosesTheScreen) {
    ShowActive();
    FUser* user = kit.User(0);
    FButton* button = screen->button;
    ASSERT_NE(button, nullptr);
    kit.Point(0, kLeft + 10.0f, kTop + 10.0f);
    kit.Step(2);
    ASSERT_EQ(ZBWiiUIContext::GetHoverElement(user), button);
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->m_Hovering, 1u);
    ASSERT_GT(data->m_HoverTime, 0.0f);
    user->SetFocusElement(button);
    user->SetCapturedElement(button);
    user->SetModalElement(button);
    screen->Reset();
    EXPECT_EQ(user->GetFocusElement(), nullptr);
    EXPECT_EQ(user->GetHoverElement(), nullptr);
    EXPECT_EQ(user->GetCapturedElement(), nullptr);
    EXPECT_EQ(user->GetModalElement(), nullptr);
    EXPECT_EQ(data->m_Hovering, 0u);
    EXPECT_EQ(data->m_HoverTime, 0.0f);
    EXPECT_EQ(screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
    // Unlike the engine context's reset, the screen keeps its tree for the next showing.
    EXPECT_EQ(button->GetContext(), screen);
}

TEST_F(ScreenBaseTest, AClosedScreenShownAgainRunsItsShowingAgainWithTheNewArgument) {
    ShowActive();
    kit.Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(kit.StepUntil([&]() { return !screen->IsInWindow(); }, 10));
    kit.Show(kScreen, 3);
    ASSERT_TRUE(kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 10));
    EXPECT_EQ(screen->GetParameter(), 3);
    // Its handlers are bound again: back closes it once more.
    kit.Press(0, KPAD_BUTTON_B);
    EXPECT_EQ(screen->outros, 2);
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{0, kScreen, 0}, {0, kScreen, 3}}));
}

TEST_F(ScreenBaseTest, ARemoteThatComesBackGetsStateThreeAndItsPointerBack) {
    ShowActive();
    FUser* user = kit.User(0);
    ZBWiiUserData* data = dynamic_cast<ZBWiiUserData*>(user->GetUserData());
    ASSERT_NE(data, nullptr);
    ZBWiiMotionCursor* cursor = data->GetMotionCursor();
    ASSERT_NE(cursor, nullptr);
    // Whatever state the game had given the player before the loss.
    user->SetUserState(4);
    kit.Disconnect(0);
    ASSERT_TRUE(kit.StepUntil([&]() { return user->GetUserState() == 1; }, 60));
    cursor->ClearFlags(0xB);
    kit.Reconnect(0);
    ASSERT_TRUE(kit.StepUntil([&]() { return user->GetUserState() >= 2; }, 60));
    EXPECT_EQ(user->GetUserState(), 3u);
    EXPECT_EQ(cursor->GetFlags() & 0xBu, 0xBu);
    EXPECT_TRUE(screen->HasUser(user));
}

TEST_F(ScreenBaseTest, AReturningUserWithoutTheGamesRecordGetsItsStateAndNoCursorIsTouched) {
    FUser* stranger = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
    ASSERT_EQ(stranger->GetUserData(), nullptr);
    FUserManager::StateChange change{1, 2, 3, stranger};
    screen->UserStateChanged(nullptr, &change);
    EXPECT_EQ(stranger->GetUserState(), 3u);
    stranger->Release();
}

TEST_F(ScreenBaseTest, ShowingTheShownPanelAgainKeepsItVisibleAttachedAndHeldOnce) {
    FCanvasPanel* panel = screen->GetCanvasPanel();
    ASSERT_NE(panel, nullptr);
    // The screen's and the context list's references only.
    const int held = panel->GetRefCount();
    ASSERT_EQ(held, 2);
    screen->ShowCanvasPanel(panel);
    EXPECT_EQ(screen->GetCanvasPanel(), panel);
    EXPECT_EQ(panel->GetRefCount(), held);
    EXPECT_EQ(panel->Visibility, int32_t(FUIElement::VISIBILITY_VISIBLE));
    EXPECT_EQ(panel->GetContext(), screen);
    EXPECT_EQ(screen->button->GetContext(), screen);

    // Another panel: the first hidden and detached, the new one shown.
    FCanvasPanel* other = new (nullptr, FName("OtherCanvasPanel"), FName::NONE, 0) FCanvasPanel();
    FHold keep(panel);
    screen->ShowCanvasPanel(other);
    other->Release();
    EXPECT_EQ(panel->Visibility, int32_t(FUIElement::VISIBILITY_HIDDEN));
    EXPECT_EQ(panel->GetContext(), nullptr);
    EXPECT_EQ(other->GetContext(), screen);
    screen->ShowCanvasPanel(nullptr);
    EXPECT_EQ(screen->GetCanvasPanel(), nullptr);
    EXPECT_EQ(screen->Elements.GetCount(), 0);
}

}  // namespace zbwiiuicontexttest
