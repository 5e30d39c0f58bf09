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
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/colorbrush.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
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
