// The award pop-up through the screens' kit on the built "UI" and "Awards",
// on the kit's clock: awards raised together shown one after another
// through the slide in, the stay and the slide out; the model's viewport
// on a 4:3 and a 16:9 picture; award indices outside the awards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/app/viewport.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "game/data/zbwiiawards.h"
#include "game/ui/zbwiiuicontextawardpopup.h"
#include "platform/sc/sc.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextawardpopuptest {

using PopUp = ZBWiiUIContextAwardPopUp;
constexpr float kStep = 1.0f / 60.0f;

class AwardPopUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        awards = kit.game->GetAwards();
        ASSERT_NE(awards, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return awards->IsReady(); }, 120));
        popup = dynamic_cast<PopUp*>(kit.Make(PopUp::kScreenId));
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return popup->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(popup->IsBuilt());
    }
    void TearDown() override { SCSetAspectRatio(SC_ASPECT_RATIO_4x3); }
    // Steps until the pop-up shows the award and has slid in (false after limit steps).
    bool ShowAward(int index) {
        awards->RaiseAward(index);
        return kit.StepUntil(
            [&]() { return popup->GetAwardIndex() == index && popup->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; },
            120);
    }

    ScreenKit kit;
    ZBWiiAwards* awards = nullptr;
    PopUp* popup = nullptr;
};

std::wstring Written(const FLabel* label) {
    const FObject* content = label ? label->Content : nullptr;
    if (!content || !content->IsKindOf(FText::StaticGetClass())) return L"<none>";
    const wchar_t* chars = static_cast<const wchar_t*>(*static_cast<const FText*>(content));
    return chars ? std::wstring(chars) : std::wstring();
}

TEST_F(AwardPopUpTest, AwardsRaisedTogetherAreShownInOrderEachThroughItsPhases) {
    EXPECT_TRUE(popup->UIContextFlags & 0x40u);
    const PopUp::DISPLAY kIdle = PopUp::DISPLAY_HIDDEN;
    // A phase: the award, the state and the steps it lasted.
    struct Phase {
        int32_t award;
        uint32_t state;
        int steps;
        bool operator==(const Phase& o) const { return award == o.award && state == o.state && steps == o.steps; }
    };
    std::vector<Phase> phases;
    // The lowest and highest slide offset of each phase.
    std::vector<std::pair<float, float>> slides;
    awards->RaiseAward(2);
    awards->RaiseAward(9);
    awards->RaiseAward(17);
    float turnedAtEnd = 0.0f;
    for (int step = 0; step < 60 * 17; step++) {
        kit.Step();
        const uint32_t state = popup->GetState();
        if (phases.empty() || phases.back().state != state || phases.back().award != popup->GetAwardIndex()) {
            phases.push_back({popup->GetAwardIndex(), state, 0});
            slides.push_back({0.0f, -1000.0f});
        }
        phases.back().steps++;
        slides.back().first = std::min(slides.back().first, popup->GetSlideOffset());
        slides.back().second = std::max(slides.back().second, popup->GetSlideOffset());
        // The model's turn at the end of the first showing, and as the second begins.
        if (phases.size() == 4 && popup->GetAwardIndex() == 2) turnedAtEnd = popup->GetModelRotation().m[0][0];
        if (phases.size() == 6 && phases.back().steps == 1) {
            EXPECT_GT(popup->GetModelRotation().m[0][0], 0.999f);
        }
        if (awards->GetPending().empty() && state == kIdle && phases.size() > 1) break;
    }
    // Each phase lasts its time and one frame (the comparisons are strict):
    // 31 steps sliding in, 241 shown, 31 sliding out; the step that ends the
    // outro leaves 4, which the next tick closes.
    std::vector<Phase> expected;
    for (int32_t award : {2, 9, 17}) {
        expected.push_back({award, PopUp::DISPLAY_INTRO, 31});
        expected.push_back({award, PopUp::DISPLAY_SHOWN, 241});
        expected.push_back({award, PopUp::DISPLAY_OUTRO, 31});
        expected.push_back({award, PopUp::DISPLAY_OUTRO_DONE, 1});
        expected.push_back({award, kIdle, 1});
    }
    ASSERT_GE(phases.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(phases[i].award, expected[i].award);
        EXPECT_EQ(phases[i].state, expected[i].state);
        EXPECT_NEAR(phases[i].steps, expected[i].steps, 1);
    }
    // It slides in from 100 above its place, stays near it (the slide's
    // last frame leaves it a few units above) and slides out 100 up.
    EXPECT_LT(slides[0].first, -90.0f);
    EXPECT_GT(slides[0].second, -10.0f);
    EXPECT_GT(slides[1].first, -10.0f);
    EXPECT_LE(slides[1].second, 0.0f);
    EXPECT_LT(slides[2].first, -90.0f);
    EXPECT_GT(slides[2].second, -10.0f);
    // The model turns at a radian a second through the first showing (its
    // cosine, within two frames' turn).
    const float turned = (31 + 241 + 31 + 1) * kStep;
    EXPECT_NEAR(turnedAtEnd, std::cos(turned), 0.05f);
    EXPECT_TRUE(awards->GetPending().empty());
}

TEST_F(AwardPopUpTest, TheModelIsDrawnLeftOfTheCentreInAViewportScaledToTheFrameBuffer) {
    const struct {
        uint32_t output;
        uint32_t frameBuffer;
        uint32_t x, width;
    } cases[] = {{640, 640, 169, 133}, {853, 640, 206, 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const FGraphicsDevice::Viewport v = PopUp::StaticModelViewport(c.output, c.frameBuffer);
        EXPECT_EQ(v.X, c.x);
        EXPECT_EQ(v.Y, 0u);
        EXPECT_EQ(v.Width, c.width);
        EXPECT_EQ(v.Height, 100u);
    }
    // Drawn: the viewport of the picture's width, the device's own restored.
    ASSERT_TRUE(ShowAward(5));
    ASSERT_NE(popup->GetAwardModel(), nullptr);
    FViewport* viewport = kit.game->GetMainViewport();
    FGraphicsDevice* device = viewport->GetGraphicsDevice();
    for (uint8_t aspect : {uint8_t(SC_ASPECT_RATIO_4x3), uint8_t(SC_ASPECT_RATIO_16x9)}) {
        SCSetAspectRatio(aspect);
        const uint32_t output = viewport->GetOutputWidth();
        SCOPED_TRACE(output);
        kit.Draw();
        FGraphicsDevice::Viewport after{};
        device->GetViewport(&after);
        const FGraphicsDevice::Viewport& drawn = popup->GetModelViewport();
        const uint32_t frameBuffer = after.Width;
        const FGraphicsDevice::Viewport wanted = PopUp::StaticModelViewport(output, frameBuffer);
        EXPECT_EQ(drawn.X, wanted.X);
        EXPECT_EQ(drawn.Width, wanted.Width);
        EXPECT_EQ(drawn.Height, 100u);
        EXPECT_FLOAT_EQ(drawn.MaxZ, 1.0f);
        EXPECT_NE(after.Height, 100u);
    }
    // The panel: centred on the 640 picture it was built for, 20 below the top.
    const FRect r = popup->GetPopupPanel()->GetRect();
    EXPECT_NEAR((r.l + r.r) * 0.5f, 320.0f, 0.5f);
    EXPECT_NEAR(r.t - popup->GetSlideOffset(), 20.0f, 0.5f);
}

TEST_F(AwardPopUpTest, AnIndexOutsideTheAwardsKeepsTheAwardShownBefore) {
    ASSERT_TRUE(ShowAward(5));
    FModel* model = popup->GetAwardModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model, awards->GetAward(5)->Model);
    const std::wstring name = Written(popup->GetNameLabel());
    const std::wstring prize = Written(popup->GetPrizeLabel());
    const struct {
        int index;
        int warnings;
    } cases[] = {{-1, 0}, {24, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const int before = kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextAwardPopUp");
        popup->InitParameter(c.index);
        EXPECT_EQ(popup->GetAwardIndex(), 5);
        EXPECT_EQ(popup->GetAwardModel(), model);
        EXPECT_EQ(Written(popup->GetNameLabel()), name);
        EXPECT_EQ(Written(popup->GetPrizeLabel()), prize);
        EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextAwardPopUp") - before,
                  c.warnings);
    }
    // Shown with such an index, it still slides in and out.
    kit.Step(60 * 6);
    ASSERT_EQ(popup->GetState(), PopUp::DISPLAY_HIDDEN);
    ASSERT_NE(kit.game->GetWindow(), nullptr);
    popup->InitParameter(24);
    popup->PlayIntro();
    EXPECT_EQ(popup->GetState(), PopUp::DISPLAY_INTRO);
    EXPECT_EQ(popup->GetAwardIndex(), 5);
}

}  // namespace zbwiiuicontextawardpopuptest

namespace zbwiiuicontextawardpopuptest {

// Without the "Awards" storage's panel and camera the pop-up is drawn
// without crashing and closes at once, so the queue goes on.
TEST(AwardPopUpUnbuiltTest, WithoutItsPanelAndCameraItClosesAndTheQueueGoesOn) {
    ScreenKit kit{{"UI/ui.ovs"}};
    ASSERT_TRUE(kit.SignIn(1));
    ZBWiiAwards* awards = kit.game->GetAwards();
    ASSERT_NE(awards, nullptr);
    PopUp* popup = dynamic_cast<PopUp*>(kit.Make(PopUp::kScreenId));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(kit.StepUntil([&]() { return popup->IsJobDone() != 0; }, 120));
    EXPECT_FALSE(popup->IsBuilt());
    EXPECT_EQ(popup->GetCamera(), nullptr);
    awards->RaiseAward(1);
    awards->RaiseAward(2);
    ASSERT_TRUE(kit.StepUntil([&]() { return awards->GetPending().empty(); }, 30));
    kit.Draw();
    ASSERT_TRUE(kit.StepUntil([&]() { return !popup->IsInWindow(); }, 30));
    EXPECT_EQ(popup->GetAwardIndex(), 2);
}

}  // namespace zbwiiuicontextawardpopuptest
