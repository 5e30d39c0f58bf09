// The screen base through the screens' kit: a small screen of its own (a
// root panel with one red button carrying an element data) shown by the
// game on the scripted remotes, its states, back, timers, Reset, a
// returning remote, the root panel shown twice, the hover effect tick by
// tick and in the picture, the menu-button records, the layout choice, and
// the rules for damaged storages and absent screens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/simplemodel.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/camera.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/system/core.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/colorbrush.h"
#include "game/app/registration.h"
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
        if (State == DISPLAY_INTRO && !holdIntro) SetState(DISPLAY_SHOWN);
        if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
    }
    void Tick(float dt) override {
        ZBWiiUIContext::Tick(dt);
        if (State == DISPLAY_OUTRO_DONE) SetState(DISPLAY_HIDDEN);
    }
    void Clicked(FObject*, void*) { clicks++; }
    FButton* button = nullptr;  // held by the panel
    int clicks = 0;
    bool holdIntro = false;  // the intro runs until cleared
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

namespace zbwiiuicontexttest {

// The hover effect's scale for effect time t while hovering.
float GrowingScale(float t) { return (0.5f - t) * (0.5f + 0.5f * std::sin(30.0f * t)) + 1.0f + t; }

TEST_F(ScreenBaseTest, UnderThePointerTheButtonGrowsTickByTickToFullSizeAndShrinksBackWhenLeft) {
    ShowActive();
    FButton* button = screen->button;
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(button->GetUIElementFlags() & FUIElement::FLAG_WANTS_TICK);
    kit.Point(0, kLeft + 40.0f, kTop + 20.0f);
    // The step of the pointer's entry: 1.2 at once, then its tick; each
    // tick draws the scale of the effect time before it advances by 1.5
    // sixtieths.
    ASSERT_TRUE(kit.StepUntil([&]() { return data->m_Hovering == 1; }, 5));
    std::vector<float> scales{ScaleOf(button)};
    for (int i = 1; i < 24; i++) {
        kit.Step();
        scales.push_back(ScaleOf(button));
    }
    float t = 0.0f;
    for (int i = 0; i < 24; i++) {
        const float expected = t <= 0.5f ? GrowingScale(t) : 1.5f;
        EXPECT_NEAR(scales[size_t(i)], expected, 1e-4f) << "step " << i;
        if (t <= 0.5f) t = t + 1.5f * (1.0f / 60.0f);
    }
    EXPECT_NEAR(scales[0], 1.25f, 1e-4f);
    EXPECT_EQ(scales[21], 1.5f);
    EXPECT_EQ(data->m_Hovering, 1u);
    // Centred: the box's centre stays where it was.
    const FRect box = button->GetRect();
    EXPECT_NEAR(0.5f * (box.l + box.r), kLeft + 0.5f * kWidth, 1e-3f);
    EXPECT_NEAR(0.5f * (box.t + box.b), kTop + 0.5f * kHeight, 1e-3f);
    EXPECT_NEAR(box.r - box.l, 1.5f * kWidth, 1e-3f);

    // Left: shrinking from 1 + t by three sixtieths a step, then at rest.
    kit.Point(0, 20.0f, 20.0f);
    ASSERT_TRUE(kit.StepUntil([&]() { return data->m_Hovering == 0; }, 5));
    std::vector<float> shrinking{ScaleOf(button)};
    while (button->GetUIElementFlags() & FUIElement::FLAG_WANTS_TICK) {
        ASSERT_LT(shrinking.size(), 30u);
        kit.Step();
        shrinking.push_back(ScaleOf(button));
    }
    // t stayed at its first value past 0.5; each tick draws 1 + t, then t
    // falls by three sixtieths, until t is at or below 0.
    std::vector<float> expected;
    for (float left = t; left > 0.0f; left = left - 3.0f * (1.0f / 60.0f)) expected.push_back(1.0f + left);
    expected.push_back(1.0f);
    ASSERT_EQ(shrinking.size(), expected.size());
    for (size_t i = 0; i < shrinking.size(); i++) EXPECT_NEAR(shrinking[i], expected[i], 1e-4f) << i;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_EQ(button->RenderTransform.m[r][c], r == c ? 1.0f : 0.0f);
    }
}

TEST_F(ScreenBaseTest, AButtonAtFullSizeIsDrawnOneAndAHalfTimesItsBoxAboutItsCentre) {
    ShowActive();
    ScreenKit::Picture before = kit.Draw();
    ASSERT_GT(before.Width, 0u);
    const int left = int(kLeft), top = int(kTop), right = int(kLeft + kWidth), bottom = int(kTop + kHeight);
    const int area = int(kWidth * kHeight);
    EXPECT_GT(before.Count(left, top, right, bottom, 0xFF0000), area * 9 / 10);
    EXPECT_EQ(before.Count(0, 0, int(before.Width), int(before.Height), 0xFF0000), before.Count(left, top, right, bottom, 0xFF0000));

    kit.Point(0, kLeft + 40.0f, kTop + 20.0f);
    kit.Step(30);
    ScreenKit::Picture full = kit.Draw();
    const int grownLeft = left - 20, grownTop = top - 10, grownRight = right + 20, grownBottom = bottom + 10;
    const int red = full.Count(0, 0, int(full.Width), int(full.Height), 0xFF0000);
    EXPECT_GT(full.Count(grownLeft, grownTop, grownRight, grownBottom, 0xFF0000), area * 2 * 9 / 10);
    // Nothing red beyond a pixel around the grown box.
    EXPECT_EQ(full.Count(grownLeft - 1, grownTop - 1, grownRight + 1, grownBottom + 1, 0xFF0000), red);
    // Two drawings of the same frame give the same PNG.
    const std::string first = std::string(ORVIX_TEST_OUTPUT_DIR) + "/screenbase-hover-0.png";
    const std::string second = std::string(ORVIX_TEST_OUTPUT_DIR) + "/screenbase-hover-1.png";
    ASSERT_TRUE(kit.DrawPNG(first));
    ASSERT_TRUE(kit.DrawPNG(second));
    std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
    const std::string bytesA((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string bytesB((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytesA.empty());
    EXPECT_EQ(bytesA, bytesB);
}

TEST_F(ScreenBaseTest, ButtonsShowTheirToolTipWhileTheScreenIsActiveAndTheOutroHidesTheButtonHints) {
    RecordingToolTips* tips = kit.MakeDouble<RecordingToolTips>(59);
    ASSERT_NE(tips, nullptr);
    tips->hints = ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B;
    FButton* button = screen->button;
    ScreenJournal::Get().calls.clear();
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    // During the intro the pointer's entry grows the button but shows no tool tip.
    screen->holdIntro = true;
    kit.Show(kScreen);
    kit.Point(0, kLeft + 40.0f, kTop + 20.0f);
    ASSERT_TRUE(kit.StepUntil([&]() { return data->m_Hovering == 1; }, 5));
    EXPECT_EQ(screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    EXPECT_TRUE(ScreenJournal::Get().With("#59.").empty());
    EXPECT_GT(ScaleOf(button), 1.0f);
    // Once active, its first tick clears the pointer's hover: the button
    // hears a fresh entry, now in the active state, and shows its tool tip.
    ScreenJournal::Get().calls.clear();
    screen->holdIntro = false;
    ASSERT_TRUE(kit.StepUntil([&]() { return tips->shown[0] == 1; }, 5));
    EXPECT_EQ(screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_EQ(tips->headings[0], button->ToolTipHead);
    EXPECT_EQ(tips->texts[0], button->ToolTipText);
    kit.Point(0, 20.0f, 20.0f);
    ASSERT_TRUE(kit.StepUntil([&]() { return data->m_Hovering == 0; }, 5));
    EXPECT_EQ(tips->shown[0], 0);
    EXPECT_EQ(ScreenJournal::Get().With("#59."),
              (std::vector<std::string>{"ZBWiiUIContextToolTip#59.Enable(0 0)", "ZBWiiUIContextToolTip#59.SetToolTipText(0)",
                                        "ZBWiiUIContextToolTip#59.Enable(0 1)", "ZBWiiUIContextToolTip#59.Enable(0 0)"}));
    kit.Press(0, KPAD_BUTTON_B);
    EXPECT_EQ(tips->hints, 0u);
}

// Hover cases on elements of their own: how each kind of element answers
// a pointer's entry, its ticks and its leave.
TEST_F(ScreenBaseTest, TheHoverEffectByKindOfElement) {
    struct Case {
        const char* name;
        bool data;
        bool noGrowth;
        float enteredScale;   // right after the entry
        float tickedScale;    // after 40 ticks
        bool ticks;           // wants ticks while hovered
        float leftScale;      // right after the leave
    };
    const Case cases[] = {
        {"with element data", true, false, 1.2f, 1.5f, true, 1.0f},
        {"without element data", false, false, 1.2f, 1.2f, true, 1.0f},
        {"with no growth", true, true, 1.0f, 1.0f, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FButton* element = new (nullptr, FName("HoverButton"), FName::NONE, 0) FButton();
        element->Width = FLength(FLength::TYPE_UNITS, 50.0f);
        element->Height = FLength(FLength::TYPE_UNITS, 20.0f);
        FtMatrixTranslation(&element->LayoutTransform, 30.0f, 40.0f, 0.0f);
        ZBWiiUIElementData* data = c.data ? ZBWiiUIElementData::StaticAttach(element, 1) : nullptr;
        if (data && c.noGrowth) data->m_Flags |= ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH;
        screen->StartUIHoverFX(element);
        EXPECT_NEAR(ScaleOf(element), c.enteredScale, 1e-5f);
        EXPECT_EQ((element->GetUIElementFlags() & FUIElement::FLAG_WANTS_TICK) != 0, c.ticks);
        for (int i = 0; i < 40; i++) screen->UpdateUIHoverFX(element, 1.0f / 60.0f);
        EXPECT_NEAR(ScaleOf(element), c.tickedScale, 1e-5f);
        // The effect time runs only where the element grows.
        if (data) {
            EXPECT_EQ(data->m_Hovering, 1u);
            EXPECT_EQ(data->m_HoverTime > 0.5f, !c.noGrowth);
        }
        screen->StopUIHoverFX(element);
        EXPECT_NEAR(ScaleOf(element), c.leftScale, 1e-5f);
        if (data) {
            EXPECT_EQ(data->m_Hovering, 0u);
        }
        element->Release();
    }
}

TEST_F(ScreenBaseTest, ALayoutTransformWithoutInverseLeavesTheIdentityNeverANonFiniteMatrix) {
    FButton* element = new (nullptr, FName("FlatButton"), FName::NONE, 0) FButton();
    element->Width = FLength(FLength::TYPE_UNITS, 50.0f);
    element->Height = FLength(FLength::TYPE_UNITS, 20.0f);
    ZBWiiUIElementData::StaticAttach(element, 1);
    // Flattened to a line: no inverse.
    FtMatrixScaling(&element->LayoutTransform, 0.0f, 1.0f, 1.0f);
    element->RenderTransform.m[0][0] = 3.0f;
    screen->StartUIHoverFX(element);
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_EQ(element->RenderTransform.m[r][c], r == c ? 1.0f : 0.0f);
    }
    // A translation has one, and s = 1 gives the identity.
    FtMatrixTranslation(&element->LayoutTransform, 12.0f, 7.0f, 0.0f);
    ZBWiiUIContext::StaticSetHoverScale(element, 1.0f);
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(element->RenderTransform.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
    }
    element->Release();
}

}  // namespace zbwiiuicontexttest

namespace zbwiiuicontexttest {

// The menu-button records on the test screen's panel: "PlayButton" and
// "OptionsButton" as its direct children, "DeepButton" inside a panel of it.
class MenuButtonTest : public ScreenBaseTest {
protected:
    void SetUp() override {
        ScreenBaseTest::SetUp();
        FCanvasPanel* root = screen->GetCanvasPanel();
        options = new (root, FName("OptionsButton"), FName::NONE, 0) FButton();
        root->AddPanelElement(FRect(20.0f, 20.0f, 100.0f, 60.0f), options);
        options->Release();
        FCanvasPanel* inner = new (root, FName("InnerCanvasPanel"), FName::NONE, 0) FCanvasPanel();
        root->AddPanelElement(FRect(300.0f, 300.0f, 500.0f, 400.0f), inner);
        inner->Release();
        deep = new (inner, FName("DeepButton"), FName::NONE, 0) FButton();
        inner->AddPanelElement(FRect(0.0f, 0.0f, 80.0f, 40.0f), deep);
        deep->Release();
        this->inner = inner;
        // The play button's hover effect is not a menu button's.
        screen->UnbindButtonEvents(screen->button);
        kit.harness.log.lines.clear();
    }
    // "<button name>/<bone name>/<index>" per record, in order.
    std::vector<std::string> Records() {
        std::vector<std::string> records;
        for (int i = 0; i < screen->GetMenuButtonCount(); i++) {
            const ZBWiiUIContext::MenuButton& r = screen->GetMenuButton(i);
            records.push_back(std::string(static_cast<const char*>(r.ButtonName)) + "/" +
                              static_cast<const char*>(r.BoneName) + "/" + std::to_string(r.Index));
        }
        return records;
    }
    static int Bindings(FUIElement* element) { return element->MouseEnterHandlers.GetCount(); }

    FButton* options = nullptr;
    FButton* deep = nullptr;
    FCanvasPanel* inner = nullptr;
};

TEST_F(MenuButtonTest, AddingAndRemovingMenuButtons) {
    const std::string longest(57, 'L');
    const std::string tooLong(58, 'L');
    struct Op {
        bool add;
        std::string name;
        unsigned int index;
        bool inner;  // the inner panel, else the root panel
    };
    struct Case {
        const char* what;
        std::vector<Op> ops;
        std::vector<std::string> records;
        int playBindings;
        int errors;
    };
    const Case cases[] = {
        {"one button", {{true, "Play", 2, false}}, {"PlayButton/PlayBone/2"}, 1, 0},
        {"two buttons in order", {{true, "Options", 1, false}, {true, "Play", 0, false}},
         {"OptionsButton/OptionsBone/1", "PlayButton/PlayBone/0"}, 1, 0},
        {"no such element", {{true, "Missing", 1, false}}, {}, 0, 0},
        {"found only directly under the panel", {{true, "Deep", 1, false}}, {}, 0, 0},
        {"under the panel given", {{true, "Deep", 4, true}}, {"DeepButton/DeepBone/4"}, 0, 0},
        {"the same twice: two records, one binding", {{true, "Play", 2, false}, {true, "Play", 3, false}},
         {"PlayButton/PlayBone/2", "PlayButton/PlayBone/3"}, 1, 0},
        {"removed: the first of its records goes, its binding too",
         {{true, "Play", 2, false}, {true, "Options", 1, false}, {true, "Play", 3, false}, {false, "Play", 9, false}},
         {"OptionsButton/OptionsBone/1", "PlayButton/PlayBone/3"}, 0, 0},
        {"removing what was never added", {{false, "Play", 0, false}}, {}, 0, 0},
        {"a name of 57 characters is looked up", {{true, longest, 1, false}, {false, longest, 1, false}}, {}, 0, 0},
        {"a longer name is refused", {{true, tooLong, 1, false}, {false, tooLong, 1, false}}, {}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit.harness.log.lines.clear();
        for (const Op& op : c.ops) {
            FCanvasPanel* panel = op.inner ? inner : nullptr;
            if (op.add) {
                screen->AddMenuButton(op.name.c_str(), op.index, nullptr, panel);
            } else {
                screen->RemoveMenuButton(op.name.c_str(), op.index, nullptr, panel);
            }
        }
        EXPECT_EQ(Records(), c.records);
        EXPECT_EQ(Bindings(screen->button), c.playBindings);
        EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_ERROR, L"menu button name"), c.errors);
        for (int i = 0; i < screen->GetMenuButtonCount(); i++) {
            const ZBWiiUIContext::MenuButton& r = screen->GetMenuButton(i);
            EXPECT_EQ(r.State, 0);
            EXPECT_EQ(r.Enabled, 1);
            EXPECT_EQ(r.FirstEntryTime, 0u);
            EXPECT_EQ(r.LastEntryTime, 0u);
        }
        screen->RemoveAllMenuButtons();
        screen->RemoveMenuButton("Play", 0, nullptr, nullptr);
        screen->RemoveMenuButton("Deep", 0, nullptr, inner);
        EXPECT_EQ(screen->GetMenuButtonCount(), 0);
    }
}

TEST_F(MenuButtonTest, AMenuButtonCarriesItsIndexAndItsClickHandlerOnce) {
    const FObject::HANDLER clicked = static_cast<FObject::HANDLER>(&BaseScreen::Clicked);
    screen->AddMenuButton("Play", 6, clicked, nullptr);
    screen->AddMenuButton("Play", 6, clicked, nullptr);
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(screen->button);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetUIElementIndex(), 6);
    screen->button->OnClick(kit.User(0));
    EXPECT_EQ(screen->clicks, 1);
    // Removed: the click goes, the element data stays.
    screen->RemoveMenuButton("Play", 6, clicked, nullptr);
    screen->button->OnClick(kit.User(0));
    EXPECT_EQ(screen->clicks, 1);
    EXPECT_EQ(ZBWiiUIElementData::StaticOf(screen->button), data);
}

TEST_F(MenuButtonTest, FindMenuButtonGivesTheFirstRecordOfTheIndex) {
    screen->AddMenuButton("Options", 1, nullptr, nullptr);
    screen->AddMenuButton("Play", 2, nullptr, nullptr);
    screen->AddMenuButton("Play", 1, nullptr, nullptr);
    EXPECT_EQ(screen->FindMenuButton(1), 0);
    EXPECT_EQ(screen->FindMenuButton(2), 1);
    EXPECT_EQ(screen->FindMenuButton(3), -1);
    EXPECT_EQ(screen->FindMenuButton(-1), -1);
}

TEST_F(MenuButtonTest, RemoveAllMenuButtonsLeavesTheBindingsOfButtonsDeeperThanTheRootsChildren) {
    screen->AddMenuButton("Play", 0, nullptr, nullptr);
    screen->AddMenuButton("Deep", 1, nullptr, inner);
    ASSERT_EQ(Bindings(deep), 1);
    screen->RemoveAllMenuButtons();
    EXPECT_EQ(screen->GetMenuButtonCount(), 0);
    EXPECT_EQ(Bindings(screen->button), 0);
    EXPECT_EQ(Bindings(deep), 1);
    // Its events find no record and change nothing.
    FUIElement::MouseEventArgs args;
    args.User = kit.User(0);
    screen->MenuButtonMouseEnter(deep, &args);
    EXPECT_EQ(screen->GetMenuButtonCount(), 0);
}

TEST_F(MenuButtonTest, PointerEntryAndLeaveMoveTheRecordsByTheRunClock) {
    screen->AddMenuButton("Options", 1, nullptr, nullptr);
    screen->AddMenuButton("Play", 2, nullptr, nullptr);
    ZBWiiUIContext::MenuButton& play = screen->GetMenuButton(1);
    FUIElement::MouseEventArgs args;
    args.User = kit.User(0);
    // Entry: 0, 4 and 5 become 1; the screen's own steps 1 to 3 stay.
    const int32_t entered[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 1}};
    for (const auto& row : entered) {
        play.State = row[0];
        screen->MenuButtonMouseEnter(screen->button, &args);
        EXPECT_EQ(play.State, row[1]) << row[0];
    }
    EXPECT_EQ(screen->GetMenuButton(0).State, 0);
    // The times: the first entry's kept, the latest's renewed, both by the run clock.
    kit.Step(30);
    const uint64_t first = play.FirstEntryTime;
    screen->MenuButtonMouseEnter(screen->button, &args);
    EXPECT_EQ(play.FirstEntryTime, first);
    EXPECT_EQ(play.LastEntryTime, uint64_t(int64_t(double(kit.GetStep()) * 1000000.0 / 60.0)));
    EXPECT_GT(play.LastEntryTime, first);
    // A sender that is no button is ignored.
    play.State = 0;
    screen->MenuButtonMouseEnter(inner, &args);
    EXPECT_EQ(play.State, 0);
    // Leave: any state goes to 4.
    play.State = 2;
    screen->MenuButtonMouseLeave(screen->button, &args);
    EXPECT_EQ(play.State, 4);
}

TEST_F(MenuButtonTest, WhileAnotherPlayerHoldsTheButtonTheFirstOneLeavingLeavesItsRecord) {
    ASSERT_TRUE(kit.SignIn(2));
    ShowActive();
    FUser* first = kit.User(0);
    FUser* second = kit.User(1);
    ASSERT_TRUE(screen->HasUser(second));
    screen->AddMenuButton("Play", 2, nullptr, nullptr);
    ZBWiiUIContext::MenuButton& play = screen->GetMenuButton(0);
    play.State = 1;
    second->SetFocusElement(screen->button);
    FUIElement::MouseEventArgs args;
    args.User = first;
    screen->MenuButtonMouseLeave(screen->button, &args);
    EXPECT_EQ(play.State, 1);
    // The last one leaving.
    args.User = second;
    screen->MenuButtonMouseLeave(screen->button, &args);
    EXPECT_EQ(play.State, 4);
}

TEST_F(MenuButtonTest, SelectTheLossOfARemoteAndTheOutroMoveTheRecordsToLeaving) {
    screen->AddMenuButton("Options", 1, nullptr, nullptr);
    screen->AddMenuButton("Play", 2, nullptr, nullptr);
    auto states = [&]() {
        return std::vector<int32_t>{screen->GetMenuButton(0).State, screen->GetMenuButton(1).State};
    };
    auto set = [&](int32_t a, int32_t b) {
        screen->GetMenuButton(0).State = a;
        screen->GetMenuButton(1).State = b;
    };
    FUserManager::StateChange lost{3, 1, 0, kit.User(0)};
    // Without a menu model, select and a lost remote leave them.
    set(1, 5);
    screen->EventSelect(nullptr, nullptr);
    screen->UserStateChanged(nullptr, &lost);
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 5}));
    FModel* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
    screen->SetMenuModel(model);
    model->Release();
    screen->EventSelect(nullptr, nullptr);
    EXPECT_EQ(states(), (std::vector<int32_t>{4, 4}));
    set(0, 3);
    screen->UserStateChanged(nullptr, &lost);
    EXPECT_EQ(states(), (std::vector<int32_t>{4, 4}));
    // A remote lost again (1 to 1) is no loss.
    FUserManager::StateChange again{1, 1, 0, kit.User(0)};
    set(0, 3);
    screen->UserStateChanged(nullptr, &again);
    EXPECT_EQ(states(), (std::vector<int32_t>{0, 3}));
    // The outro: the pointer's states 1 to 3 go, the rest stay.
    const int32_t outro[][2] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 5}};
    for (const auto& row : outro) {
        set(row[0], row[0]);
        screen->PlayOutro();
        EXPECT_EQ(states(), (std::vector<int32_t>{row[1], row[1]})) << row[0];
    }
    // Exit lets go of the model.
    screen->Exit();
    EXPECT_EQ(screen->GetMenuModel(), nullptr);
}

}  // namespace zbwiiuicontexttest

namespace zbwiiuicontexttest {

TEST_F(ScreenBaseTest, InitTakesTheMainViewportsSizesAndASecondInitExitsFirst) {
    FViewport* viewport = kit.game->GetMainViewport();
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(screen->GetViewWidth(), float(viewport->GetWidth()));
    EXPECT_EQ(screen->GetViewHeight(), float(viewport->GetHeight()));
    EXPECT_EQ(screen->Width, viewport->GetOutputWidth());
    EXPECT_EQ(screen->Height, viewport->GetOutputHeight());
    EXPECT_EQ(screen->inits, 1);
    EXPECT_EQ(screen->exits, 0);
    FCanvasPanel* first = screen->GetCanvasPanel();
    FHold keep(first);
    screen->Init(kit.game);
    EXPECT_EQ(screen->exits, 1);
    EXPECT_EQ(screen->inits, 2);
    // The first tree was undone before the second was built.
    EXPECT_EQ(first->GetContext(), nullptr);
    EXPECT_EQ(first->GetChildCount(), 0);
    EXPECT_NE(screen->GetCanvasPanel(), first);
    EXPECT_EQ(screen->IsJobDone(), 1);
    // Exited, a screen is initialised afresh without another Exit.
    screen->Exit();
    EXPECT_EQ(screen->IsJobDone(), 0);
    EXPECT_EQ(screen->GetCanvasPanel(), nullptr);
    screen->Init(kit.game);
    EXPECT_EQ(screen->exits, 2);
}

TEST_F(ScreenBaseTest, TheWideLayoutExactlyWhenTheUICamerasAspectIsTheFloatSixteenNinths) {
    FCamera* camera = kit.game->GetUICamera();
    ASSERT_NE(camera, nullptr);
    const float wide = 16.0f / 9.0f;
    struct Case {
        float aspect;
        bool wide;
        const char* panel;
    };
    const Case cases[] = {
        {wide, true, "Main169CanvasPanel"},
        {std::nextafter(wide, 2.0f), false, "MainCanvasPanel"},
        {std::nextafter(wide, 1.0f), false, "MainCanvasPanel"},
        {4.0f / 3.0f, false, "MainCanvasPanel"},
        {1.7777f, false, "MainCanvasPanel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        camera->SetAspect(c.aspect);
        EXPECT_EQ(screen->IsWideLayout(), c.wide);
        EXPECT_STREQ(static_cast<const char*>(screen->GetLayoutPanelName("Main")), c.panel);
    }
    uint32_t bits;
    std::memcpy(&bits, &wide, sizeof bits);
    EXPECT_EQ(bits, 0x3FE38E39u);
}

// A screen whose storage lacks a name of its table.
class DamagedScreen : public BaseScreen {
public:
    int Init(ZBWiiGame* game) override {
        BaseScreen::Init(game);
        static const char* const kNames[] = {"BaseCanvasPanel", "MissingSpriteSet", "AlsoMissingLabel"};
        EndLoading("UI", kNames, 3, [](int i) { return i == 0; });
        return 1;
    }
};

TEST_F(ScreenBaseTest, AScreenLoadedWithLessThanItsTableLogsOneErrorReportsItsLoadingDoneAndClosesWhenShown) {
    kit.harness.log.lines.clear();
    BaseScreen* damaged = kit.MakeDouble<DamagedScreen>(14);
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->IsJobDone(), 1);
    EXPECT_EQ(damaged->IsBuilt(), 0);
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 1);
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_ERROR, L"\"UI\" lacks \"MissingSpriteSet\""), 1);
    kit.Follow(14);
    kit.Show(14);
    kit.Step(3);
    EXPECT_EQ(kit.States(14), (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_FALSE(damaged->IsInWindow());
    // The screen it was shown with is unharmed.
    EXPECT_EQ(screen->IsBuilt(), 1);
}

TEST_F(ScreenBaseTest, OpeningAnAbsentScreenIsIgnoredWithOneDevelopmentLine) {
    kit.harness.log.lines.clear();
    // Screen 14 without its class in this game: the factory cannot make it.
    const char* name = ZBWiiGame::StaticScreenClassName(14);
    int count = 0;
    const ZBGameClass* classes = ZBGetGameClasses(&count);
    for (int i = 0; i < count; i++) {
        if (classes[i].Unregister && !std::strcmp(classes[i].Name, name)) classes[i].Unregister();
    }
    ASSERT_EQ(FClass::StaticFindClass(name), nullptr);
    // The game made its screen 14 before the class went: it goes too.
    kit.game->SetUIContext(14, nullptr);
    EXPECT_EQ(kit.Make(14), nullptr);
    ASSERT_EQ(kit.game->GetUIContext(14), nullptr);
    EXPECT_EQ(screen->OpenScreen(14, 1), 0);
    EXPECT_TRUE(kit.changes.empty());
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_DEV, L"screen 14 is not in the game"), 1);
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
    // A present one is opened, this screen named as the one left.
    RecordingScreen* other = kit.MakeDouble<RecordingScreen>(9);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(screen->OpenScreen(9, 2), 1);
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kScreen, 9, 2}}));
    EXPECT_EQ(other->GetParameter(), 2);
    // An absent professor reads state 0 (the game's own is taken away).
    kit.game->SetUIContext(69, nullptr);
    EXPECT_EQ(kit.game->GetUIContext(69), nullptr);
    EXPECT_EQ(ZBWiiProfessorQueue::StaticStateOf(kit.game->GetUIContext(69)), 0);
    RecordingProfessor* professor = kit.MakeDouble<RecordingProfessor>(69);
    ASSERT_NE(professor, nullptr);
    professor->state = 5;
    EXPECT_EQ(ZBWiiProfessorQueue::StaticStateOf(kit.game->GetUIContext(69)), 5);
}

TEST(ScreenBaseRecordsTest, ANewScreenAndANewElementDataStartFromTheirInitialValues) {
    GameHarness harness;
    ZBWiiUIContext* screen = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiUIContext();
    EXPECT_EQ(screen->Width, 640u);
    EXPECT_EQ(screen->Height, 480u);
    EXPECT_EQ(screen->GetState(), 0u);
    EXPECT_EQ(screen->GetGame(), nullptr);
    EXPECT_EQ(screen->GetCanvasPanel(), nullptr);
    EXPECT_EQ(screen->IsJobDone(), 0);
    EXPECT_EQ(screen->IsBuilt(), 1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(screen->GetTimer(i), 0.0f);
    EXPECT_EQ(screen->GetMenuButtonCount(), 0);
    screen->Release();
    ZBWiiUIElementData* data = static_cast<ZBWiiUIElementData*>(FObject::StaticConstructObject(
        FClass::StaticFindClass("ZBWiiUIElementData"), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_Flags, 0u);
    EXPECT_EQ(data->GetUIElementIndex(), -1);
    EXPECT_EQ(data->m_Value, 0);
    EXPECT_EQ(data->m_HoverTime, 0.0f);
    EXPECT_EQ(data->m_Hovering, 0u);
    data->Release();
}

}  // namespace zbwiiuicontexttest

namespace zbwiiuicontexttest {

// A screen with its own select: the base binds the input events through
// the operations' slots, so an override hears them.
class SelectingScreen : public BaseScreen {
public:
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override {
        BaseScreen::EventSelect(sender, arguments);
        selects++;
        lastUser = arguments ? arguments->User : nullptr;
    }
    int selects = 0;
    FUser* lastUser = nullptr;
};

TEST_F(ScreenBaseTest, TheInputEventsReachAScreensOwnOperationsWhileItStandsInTheWindow) {
    SelectingScreen* selecting = kit.MakeDouble<SelectingScreen>(14);
    ASSERT_NE(selecting, nullptr);
    kit.Press(0, KPAD_BUTTON_A);
    EXPECT_EQ(selecting->selects, 0);
    kit.Show(14);
    kit.Step();
    kit.Press(0, KPAD_BUTTON_A);
    EXPECT_EQ(selecting->selects, 1);
    EXPECT_EQ(selecting->lastUser, kit.User(0));
    kit.Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(kit.StepUntil([&]() { return !selecting->IsInWindow(); }, 10));
    kit.Press(0, KPAD_BUTTON_A);
    EXPECT_EQ(selecting->selects, 1);
}

}  // namespace zbwiiuicontexttest

namespace zbwiiuicontexttest {

TEST_F(ScreenBaseTest, TheKitHearsTheNamedEventsOfTheScreensItListensTo) {
    ButtonErrorBox* box = kit.MakeDouble<ButtonErrorBox>(55);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(kit.Listen(box, "OkButtonPressed"));
    EXPECT_FALSE(kit.Listen(box, "NoSuchEvent"));
    EXPECT_TRUE(box->Press("ReturnToDataManagerButtonPressed"));
    EXPECT_TRUE(kit.events.empty());
    EXPECT_TRUE(box->Press("OkButtonPressed"));
    EXPECT_EQ(kit.events, (std::vector<std::string>{"55.OkButtonPressed"}));
}

}  // namespace zbwiiuicontexttest
