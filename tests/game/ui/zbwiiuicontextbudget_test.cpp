// The part-budget gauge through the screens' kit on the built "UI" and
// "UIEditor": its layout and slider, the thumb at both ends of the range,
// presses that change nothing, the pulse (its scale per tick, a restart, a
// request dropped while closed, the normal size after the outro), back and
// select ignored, and the shared button samples stopped under the curtain
// or the pause menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/dragbutton.h"
#include "engine/ui/slider.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontextbudget.h"
#include "game/ui/zbwiiuicontexttooltip.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"
#include "support/modules/testdevices.h"

namespace zbwiiuicontextbudgettest {

using Budget = ZBWiiUIContextBudget;
constexpr uint32_t kGauge = 64;

class BudgetGaugeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        ASSERT_NE(kit.Make(ZBWiiUIContextToolTip::kScreenId), nullptr);
        gauge = dynamic_cast<Budget*>(kit.Make(kGauge));
        ASSERT_NE(gauge, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return gauge->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(gauge->IsBuilt());
    }
    void ShowActive() {
        kit.Show(kGauge);
        ASSERT_TRUE(kit.StepUntil([&]() { return gauge->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 5));
    }
    // Writes the cost as the play mode does: limited to the slider's range.
    void WriteCost(float cost) {
        FRangeControl* slider = gauge->GetSlider();
        slider->Value = std::clamp(cost, slider->Minimum, slider->Maximum);
        slider->InvalidateArrange();
        kit.Step();
    }
    float Scale() const { return gauge->GetBudgetSlider()->RenderTransform.m[0][0]; }
    static int Stops() {
        int found = 0;
        for (const std::string& call : TestJournal::Get().calls) {
            found += call.find("StopSound(UIHoverSample)") != std::string::npos ||
                     call.find("StopSound(UIClickSample)") != std::string::npos;
        }
        return found;
    }

    ScreenKit kit{{"UI/ui.ovs", "UI/uieditor.ovs"}};
    Budget* gauge = nullptr;
};

// The 4:3 layout with its slider from 0 to the budget, a tenth of it wide,
// step 1, its brushes, the thumb out of hit tests and the slider out of the
// hover growth; the 16:9 twin is in the storage too.
TEST_F(BudgetGaugeTest, TheSliderRunsFromZeroToThePartBudget) {
    EXPECT_EQ(std::string(static_cast<const char*>(gauge->GetCanvasPanel()->GetName())), "EditorBudgetCanvasPanel");
    FObject* wide = FStorage::StaticLoadObject("UIEditor", "EditorBudget169CanvasPanel", 0xFFFFFFFFu, 0);
    EXPECT_NE(wide, nullptr);
    if (wide) wide->Release();
    FSlider* slider = gauge->GetBudgetSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(static_cast<FRangeControl*>(slider), gauge->GetSlider());
    const float budget = float(kit.game->GetPartBudget());
    EXPECT_GT(budget, 0.0f);
    EXPECT_EQ(slider->Minimum, 0.0f);
    EXPECT_EQ(slider->Maximum, budget);
    EXPECT_EQ(slider->StepSize, 1.0f);
    EXPECT_EQ(slider->SliderSize, budget / 10.0f);
    EXPECT_EQ(slider->Orientation, FUIElement::ORIENTATION_HORIZONTAL);
    FSpriteSet* set = dynamic_cast<FSpriteBrush*>(slider->BackgroundBrush)->SpriteSet;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(dynamic_cast<FSpriteBrush*>(slider->BackgroundBrush)->CellIndex, set->FindCell(FName("EditorBudgetSlider0")));
    FDragButton* thumb = slider->GetDragButton();
    EXPECT_EQ(dynamic_cast<FSpriteBrush*>(thumb->BackgroundBrush)->CellIndex,
              set->FindCell(FName("EditorBudgetDragButton0")));
    EXPECT_GE(set->FindCell(FName("EditorBudgetDragButton0")), 0);
    EXPECT_TRUE(thumb->GetUIElementFlags() & FUIElement::FLAG_IGNORE_HIT_TEST);
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(slider);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->m_Flags & ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH);
}

// Cost 0 puts the thumb at the left end, a cost at or over the budget at
// the right end; pressing and moving on the gauge changes nothing; back and
// select leave it open.
TEST_F(BudgetGaugeTest, TheThumbMarksTheCostAndNoPressMovesIt) {
    ShowActive();
    FSlider* slider = gauge->GetBudgetSlider();
    FDragButton* thumb = slider->GetDragButton();
    const float budget = float(kit.game->GetPartBudget());
    for (float cost : {0.0f, budget, budget * 3.0f}) {
        SCOPED_TRACE(cost);
        WriteCost(cost);
        const FRect track = slider->GetRect();
        const FRect knob = thumb->GetRect();
        if (cost == 0.0f) {
            EXPECT_NEAR(knob.l, track.l, 0.5f);
        } else {
            EXPECT_NEAR(knob.r, track.r, 0.5f);
        }
        EXPECT_NEAR(knob.r - knob.l, (track.r - track.l) / 10.0f, 0.5f);
    }
    WriteCost(budget / 2.0f);
    const FRect knob = thumb->GetRect();
    kit.Point(0, (knob.l + knob.r) * 0.5f, (knob.t + knob.b) * 0.5f);
    kit.Step(2);
    kit.Hold(0, KPAD_BUTTON_A);
    kit.Step(2);
    kit.Point(0, knob.r + 60.0f, (knob.t + knob.b) * 0.5f);
    kit.Step(3);
    kit.Hold(0, 0);
    kit.Step(2);
    EXPECT_EQ(slider->Value, budget / 2.0f);
    kit.Press(0, KPAD_BUTTON_B);
    kit.Step(3);
    EXPECT_EQ(gauge->GetState(), ZBWiiUIContext::DISPLAY_SHOWN);
}

// A request pulses from 1.25 to the normal size in half a second, a new one
// restarts it at full scale, one made while the gauge is away is dropped,
// and the outro leaves it at its normal size.
TEST_F(BudgetGaugeTest, ARefusedPartPulsesTheGauge) {
    ShowActive();
    gauge->SetFlash(1, 0.0f);
    kit.Step();
    const float first = Scale();
    EXPECT_GT(first, 1.2f);
    EXPECT_LT(first, 1.25f);
    EXPECT_NEAR(first, Budget::StaticPulseScale(gauge->GetFlashTime()), 1e-4f);
    kit.Step(5);
    EXPECT_LT(Scale(), first);
    EXPECT_GT(Scale(), 1.0f);
    // Restarted at full scale.
    gauge->SetFlash(1, 0.0f);
    kit.Step();
    EXPECT_NEAR(Scale(), first, 1e-3f);
    ASSERT_TRUE(kit.StepUntil([&]() { return gauge->GetFlash() == 0; }, 40));
    EXPECT_EQ(Scale(), 1.0f);
    EXPECT_EQ(gauge->GetBudgetSlider()->RenderTransform.m[0][3], 0.0f);

    // Cut short by the outro: shown again at the normal size.
    gauge->SetFlash(1, 0.0f);
    kit.Step(3);
    EXPECT_GT(Scale(), 1.0f);
    gauge->PlayOutro();
    ASSERT_TRUE(kit.StepUntil([&]() { return !gauge->IsInWindow(); }, 10));
    EXPECT_EQ(Scale(), 1.0f);
    // A request while away is dropped by the next opening.
    gauge->SetFlash(1, 0.0f);
    ShowActive();
    kit.Step(2);
    EXPECT_EQ(gauge->GetFlash(), 0);
    EXPECT_EQ(Scale(), 1.0f);
}

// Pointing at the gauge shows its tool tip; under the curtain or the pause
// menu the shared button samples are stopped and no tip shows.
TEST_F(BudgetGaugeTest, UnderTheCurtainOrThePauseMenuTheSamplesAreStoppedAndNoTipShows) {
    ShowActive();
    FViewport* viewport = kit.game->GetMainViewport();
    viewport->SetupSoundDevice("FTestSoundDevice", 16, 2, 32000, 16);
    auto* tips = dynamic_cast<ZBWiiUIContextToolTip*>(kit.game->GetUIContext(ZBWiiUIContextToolTip::kScreenId));
    FUIElement::MouseEventArgs point;
    point.User = kit.User(0);
    for (uint32_t cover : {68u, 11u}) {
        SCOPED_TRACE(cover);
        RecordingScreen* screen = kit.MakeDouble<RecordingScreen>(cover);
        ASSERT_NE(screen, nullptr);
        screen->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
        const int stops = Stops();
        gauge->ButtonMouseEnter(gauge->GetBudgetSlider(), &point);
        EXPECT_EQ(Stops(), stops + 2);
        EXPECT_EQ(tips->GetRecord(0).State, ZBWiiUIContextToolTip::RECORD_HIDDEN);
        screen->SetState(ZBWiiUIContext::DISPLAY_HIDDEN);
    }
    const int stops = Stops();
    gauge->ButtonMouseEnter(gauge->GetBudgetSlider(), &point);
    EXPECT_EQ(Stops(), stops);
    // Asked to show.
    EXPECT_EQ(tips->GetRecord(0).State, ZBWiiUIContextToolTip::RECORD_SHOW);
    // The gauge keeps its size under the pointer.
    EXPECT_EQ(Scale(), 1.0f);
}

// Without its layout the gauge stays unbuilt, logged with what it lacks,
// offers no slider to write and closes at once when shown.
TEST(BudgetGaugeLoadingTest, WithoutItsSliderTheGaugeOffersNone) {
    ScreenKit kit({"UI/ui.ovs"});
    auto* gauge = dynamic_cast<Budget*>(kit.Make(kGauge));
    ASSERT_NE(gauge, nullptr);
    ASSERT_TRUE(kit.StepUntil([&]() { return gauge->IsJobDone() != 0; }, 120));
    EXPECT_FALSE(gauge->IsBuilt());
    EXPECT_EQ(gauge->GetSlider(), nullptr);
    EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIEditor\" lacks"), 1);
    gauge->SetFlash(1, 0.0f);
    kit.Show(kGauge);
    EXPECT_TRUE(kit.StepUntil([&]() { return !gauge->IsInWindow(); }, 10));
}

}  // namespace zbwiiuicontextbudgettest
