// The simulation state button through the screens' kit on the built "UI",
// with play-mode doubles that note what the button asks of them: the
// pictures by state (also set before the layout arrived), a click per play
// state and mode, the clicks refused, the buttons' samples stopped under
// the curtain or the pause menu, the button hidden and shown with the large
// balloon, and the goal badge: its flight, its end and the device switches
// it leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/graphics/scene.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiifirsttutorial.h"
#include "game/ui/zbwiiuicontextsimstate.h"
#include "game/ui/zbwiiuicontexttooltip.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"
#include "support/modules/testdevices.h"

namespace zbwiiuicontextsimstatetest {

using SimState = ZBWiiUIContextSimState;
constexpr uint32_t kPauseMenu = 11;
constexpr uint32_t kBalloon = 57;
constexpr uint32_t kCurtain = 68;

std::vector<uint32_t>& Requests() {
    static std::vector<uint32_t> requests;
    return requests;
}

// Play modes of the two kinds that note each SetPlayMode and do nothing
// else when ticked or drawn. They add no members.
template <typename Base>
class ModeDouble : public Base {
public:
    void Activate() override {}
    void Deactivate() override { ZBWiiMode::Deactivate(); }
    void Tick(float dt, uint32_t step) override { ZBWiiMode::Tick(dt, step); }
    void Render(FCanvas*) override {}
    void PostRender(FCanvas*) override {}
    void Exit() override { ZBWiiMode::Exit(); }
    void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override {
        ZBWiiMode::UIContextChangedEvent(from, to, parameter);
    }
    void SetPlayMode(uint32_t state) override { Requests().push_back(state); }
};
using SingleDouble = ModeDouble<ZBWiiSinglePlayerMode>;
using MultiDouble = ModeDouble<ZBWiiMultiPlayerMode>;
static_assert(sizeof(SingleDouble) == sizeof(ZBWiiSinglePlayerMode));
static_assert(sizeof(MultiDouble) == sizeof(ZBWiiMultiPlayerMode));

// A tutorial's controller with its start/stop flag (a static: the double adds no members).
class TutorialDouble : public ZBWiiModeController, public ZBWiiTutorialController {
public:
    int32_t IsStartStopEnabled() const override { return enabled; }
    static int32_t enabled;
};
int32_t TutorialDouble::enabled = 0;

class SimStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        Requests().clear();
        ASSERT_TRUE(kit.SignIn(1));
        ASSERT_NE(kit.Make(ZBWiiUIContextToolTip::kScreenId), nullptr);
        balloon = kit.MakeDouble<RecordingScreen>(kBalloon);
        ASSERT_NE(balloon, nullptr);
        button = dynamic_cast<SimState*>(kit.Make(SimState::kScreenId));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return button->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(button->IsBuilt());
        before = kit.game->GetCurrentMode();
        if (before) before->AddRef();
    }
    void TearDown() override {
        kit.game->InstallCurrentMode(before);
        FtSafeRelease(before);
        for (ZBWiiMode* mode : made) {
            mode->SetModeController(nullptr);
            mode->Exit();
            mode->Release();
        }
    }
    template <typename T, typename Base>
    T* Install(uint32_t playState) {
        T* mode = ::new (Base::operator new(0, kit.game, FName::NONE, FName::NONE, 0)) T();
        mode->ZBWiiMode::Init(kit.game, 0);
        mode->WritePlayState(playState, 0);
        kit.game->InstallCurrentMode(mode);
        made.push_back(mode);
        return mode;
    }
    ZBWiiPlayMode* Single(uint32_t playState) { return Install<SingleDouble, ZBWiiSinglePlayerMode>(playState); }
    ZBWiiPlayMode* Multi(uint32_t playState) { return Install<MultiDouble, ZBWiiMultiPlayerMode>(playState); }
    // Shown, active, with the balloon in the game and closed.
    void ShowActive() {
        kit.Show(SimState::kScreenId);
        ASSERT_TRUE(kit.StepUntil([&]() { return button->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 5));
        kit.Step();
    }
    void Click() {
        const FRect r = button->GetButton()->GetRect();
        kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
        kit.Step(2);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step(2);
    }
    int32_t Cell() const {
        const FSpriteBrush* brush = dynamic_cast<const FSpriteBrush*>(button->GetButton()->BackgroundBrush);
        return brush ? brush->CellIndex : -2;
    }
    int32_t CellNamed(const char* name) const { return button->GetSpriteSet()->FindCell(FName(name)); }
    static int Stops() {
        int found = 0;
        for (const std::string& call : TestJournal::Get().calls) {
            found += call.find("StopSound(UIHoverSample)") != std::string::npos ||
                     call.find("StopSound(UIClickSample)") != std::string::npos;
        }
        return found;
    }

    ScreenKit kit{{"UI/ui.ovs"}};
    SimState* button = nullptr;
    RecordingScreen* balloon = nullptr;
    ZBWiiMode* before = nullptr;
    std::vector<ZBWiiMode*> made;
};

TEST_F(SimStateTest, APictureAndABadgeSetBeforeTheLayoutArrivedAreShownWhenItDoes) {
    // A second screen of the class, told before its loading as the modes
    // may tell it on activation.
    SimState* early = static_cast<SimState*>(
        FObject::StaticConstructObject(SimState::StaticGetClass(), kit.game, FName::NONE, FName::NONE, 0));
    ASSERT_NE(early, nullptr);
    early->SetSimState(ZBWiiSimStateButton::SIM_RUNNING);
    early->StartGoalOverlay(1);
    EXPECT_EQ(early->IsOverlayOn(), 0);
    ASSERT_EQ(early->Init(kit.game), 1);
    ASSERT_TRUE(kit.StepUntil([&]() { return early->IsJobDone() != 0; }, 120));
    const FSpriteBrush* brush = dynamic_cast<const FSpriteBrush*>(early->GetButton()->BackgroundBrush);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->CellIndex, CellNamed("Mode1"));
    EXPECT_EQ(early->IsOverlayOn(), 1);
    EXPECT_EQ(early->GetOverlayCell(), CellNamed("DialogButton1"));
    const FRect r = early->GetButton()->GetRect();
    EXPECT_FLOAT_EQ(early->GetOverlayTargetX(), r.l + 15.0f);
    EXPECT_FLOAT_EQ(early->GetOverlayTargetY(), r.t + 15.0f);
    EXPECT_FLOAT_EQ(early->GetOverlayScale(), 100.0f);
    early->Exit();
    early->Release();
}

TEST_F(SimStateTest, EachSimulationStateShowsItsPictureAndAnOpenedScreenTheStoppedOne) {
    const struct {
        uint32_t state;
        const char* cell;
    } cases[] = {{0, "Mode1"}, {1, "Mode2"}, {2, "Mode0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        button->SetSimState(c.state);
        ASSERT_GE(CellNamed(c.cell), 0);
        EXPECT_EQ(Cell(), CellNamed(c.cell));
    }
    // Any other state: a brush that finds no cell.
    button->SetSimState(7);
    EXPECT_LT(Cell(), 0);
    EXPECT_NE(button->GetButton()->BackgroundBrush, nullptr);
    button->SetSimState(0);
    ShowActive();
    EXPECT_EQ(Cell(), CellNamed("Mode0"));
    // The stopped picture's green start sign on the button.
    const FRect r = button->GetButton()->GetRect();
    const ScreenKit::Picture picture = kit.Draw();
    EXPECT_GT(picture.Count(int(r.l), int(r.t), int(r.r), int(r.b), 0x28AA46, 12), 100);
}

TEST_F(SimStateTest, AClickStartsOrStopsTheSimulationByPlayStateAndMode) {
    const struct {
        bool multi;
        uint32_t playState;
        std::vector<uint32_t> asked;
    } cases[] = {
        {false, 2, {3}}, {false, 4, {7}}, {false, 7, {3}}, {true, 2, {5}},
        {true, 4, {6}},  {true, 6, {5}},  {false, 1, {}},  {true, 0, {}},
    };
    ShowActive();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.multi) + " " + std::to_string(c.playState));
        Requests().clear();
        if (c.multi) Multi(c.playState);
        else Single(c.playState);
        Click();
        EXPECT_EQ(Requests(), c.asked);
    }
}

TEST_F(SimStateTest, AClickIsRefusedWhileAPlayerIsBusyOrATutorialForbidsIt) {
    ShowActive();
    ZBWiiPlayMode* mode = Single(2);
    ZBWiiUserData* data = static_cast<ZBWiiUserData*>(kit.User(0)->GetUserData());
    data->SetUserState(ZBWiiUserData::STATE_INGAME_MENU);
    Click();
    EXPECT_TRUE(Requests().empty());
    data->SetUserState(ZBWiiUserData::STATE_IDLE);

    FClass* tutorialClass =
        RegisterScreenDoubleClass("ZBWiiTutorial1ModeController", int32_t(sizeof(TutorialDouble)),
                                  &ConstructScreenDouble<TutorialDouble>, ZBWiiModeController::StaticGetClass());
    FObject* tutorial = FObject::StaticConstructObject(tutorialClass, kit.game, FName::NONE, FName::NONE, 0);
    ASSERT_NE(dynamic_cast<TutorialDouble*>(tutorial), nullptr);
    mode->SetModeController(static_cast<ZBWiiModeController*>(tutorial));
    tutorial->Release();
    TutorialDouble::enabled = 0;
    Click();
    EXPECT_TRUE(Requests().empty());
    TutorialDouble::enabled = 1;
    Click();
    EXPECT_EQ(Requests(), std::vector<uint32_t>{3});
    // A screen that is not active takes no click.
    Requests().clear();
    button->PlayOutro();
    Click();
    EXPECT_TRUE(Requests().empty());
}

TEST_F(SimStateTest, UnderTheCurtainOrThePauseMenuTheButtonsSamplesAreStoppedAndNoTipShows) {
    ShowActive();
    Single(2);
    // The samples go to the recording device.
    FViewport* viewport = kit.game->GetMainViewport();
    viewport->SetupSoundDevice("FTestSoundDevice", 16, 2, 32000, 16);
    ASSERT_NE(dynamic_cast<FTestSoundDevice*>(viewport->GetSoundDevice()), nullptr);
    for (uint32_t cover : {kCurtain, kPauseMenu}) {
        SCOPED_TRACE(cover);
        RecordingScreen* screen = kit.MakeDouble<RecordingScreen>(cover);
        ASSERT_NE(screen, nullptr);
        screen->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
        const int stops = Stops();
        FUIElement::MouseEventArgs point;
        point.User = kit.User(0);
        button->ButtonMouseEnter(button->GetButton(), &point);
        EXPECT_EQ(Stops(), stops + 2);
        auto* tips = dynamic_cast<ZBWiiUIContextToolTip*>(kit.game->GetUIContext(ZBWiiUIContextToolTip::kScreenId));
        EXPECT_NE(tips->GetRecord(0).State, ZBWiiUIContextToolTip::RECORD_SHOWN);
        // The click is weighed as well: the samples are stopped again.
        Click();
        EXPECT_GE(Stops(), stops + 4);
        screen->SetState(ZBWiiUIContext::DISPLAY_HIDDEN);
        const int after = Stops();
        button->ButtonMouseEnter(button->GetButton(), &point);
        EXPECT_EQ(Stops(), after);
    }
}

TEST_F(SimStateTest, TheButtonGivesWayToTheLargeBalloonInAPlayMode) {
    ShowActive();
    FButton* b = button->GetButton();
    // The balloon in the game, not shown: visible.
    EXPECT_TRUE(b->IsVisible());
    Single(2);
    balloon->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
    kit.Step();
    EXPECT_FALSE(b->IsVisible());
    balloon->UIContextFlags &= ~uint32_t(FUIContext::FLAG_VISIBLE);
    kit.Step();
    EXPECT_TRUE(b->IsVisible());
    // Outside a play mode the shown balloon leaves it be.
    kit.game->InstallCurrentMode(before);
    balloon->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
    kit.Step();
    EXPECT_TRUE(b->IsVisible());
    // Without a balloon screen there is no button.
    balloon->UIContextFlags &= ~uint32_t(FUIContext::FLAG_VISIBLE);
    kit.game->SetUIContext(kBalloon, nullptr);
    kit.Step();
    EXPECT_FALSE(b->IsVisible());
}

TEST_F(SimStateTest, TheBadgeCoversAQuarterOfTheWayEachTickUntilTheStateOrTheScreenEndsIt) {
    ShowActive();
    // Ticks of the screen alone: the kit's steps would tick it too.
    auto start = [&](int32_t result) {
        button->StartGoalOverlay(result);
        EXPECT_FLOAT_EQ(button->GetOverlayX(), 800.0f);
        EXPECT_FLOAT_EQ(button->GetOverlayY(), 450.0f);
        EXPECT_FLOAT_EQ(button->GetOverlayScale(), 100.0f);
    };
    start(1);
    EXPECT_EQ(button->GetOverlayCell(), CellNamed("DialogButton1"));
    const float tx = button->GetOverlayTargetX(), ty = button->GetOverlayTargetY();
    button->Tick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(button->GetOverlayScale(), 75.25f);
    EXPECT_FLOAT_EQ(button->GetOverlayX(), 800.0f + (tx - 800.0f) * 0.25f);
    for (int n = 2; n <= 6; n++) button->Tick(1.0f / 60.0f);
    const float rest = std::pow(0.75f, 6.0f);
    EXPECT_NEAR(button->GetOverlayX() - tx, (800.0f - tx) * rest, 1e-3f);
    EXPECT_NEAR(button->GetOverlayY() - ty, (450.0f - ty) * rest, 1e-3f);
    EXPECT_NEAR(button->GetOverlayScale() - 1.0f, 99.0f * rest, 1e-3f);

    // The badge's drawing turns blending on and lighting off for itself
    // and leaves blending off and lighting on.
    FGraphicsDevice* device = kit.game->GetMainViewport()->GetGraphicsDevice();
    device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
    device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
    {
        FScene scene(device, kit.game->GetUICamera());
        button->Render(&scene);
    }
    EXPECT_FALSE(device->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND));
    EXPECT_TRUE(device->IsEnabled(FGraphicsDevice::STATE_LIGHTING));

    // Drawn near the button after a few steps.
    kit.Step(30);
    const FRect r = button->GetButton()->GetRect();
    const ScreenKit::Picture with = kit.Draw();
    button->SetSimState(2);
    const ScreenKit::Picture without = kit.Draw();
    int differ = 0;
    for (int y = int(r.t); y < int(r.b) + 40; y++) {
        for (int x = int(r.l); x < int(r.r) + 20; x++) differ += with.At(x, y) != without.At(x, y);
    }
    EXPECT_GT(differ, 100);

    // Each ends it: a failure's badge is the other cell.
    EXPECT_EQ(button->IsOverlayOn(), 0);
    start(0);
    EXPECT_EQ(button->GetOverlayCell(), CellNamed("DialogButton2"));
    button->InitParameter(0);
    EXPECT_EQ(button->IsOverlayOn(), 0);
    start(1);
    button->Reset();
    EXPECT_EQ(button->IsOverlayOn(), 0);
}

}  // namespace zbwiiuicontextsimstatetest
