// The first two screens through the screens' kit on the built storages: the
// wrist-strap notice (its timeline with and without presses, its bound
// inputs, the first player only, the clock standing while the error box is
// on screen, the picture by language, the fade in the picture) and the logo
// sequence (its phases, presses in stands and fades, the wall opened before
// the title).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/system/textdevice.h"
#include "engine/ui/brush.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/label.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextintro.h"
#include "game/ui/zbwiiuicontextstrapusage.h"
#include "platform/kpad/kpad.h"
#include "platform/sc/sc.h"
#include "support/game/gameharness.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextstarttest {

constexpr uint32_t kNotice = 1;
constexpr uint32_t kLogos = 67;
// The notice's ground colour, which its picture shows along its edges.
constexpr uint32_t kNoticeGround = 0x2060A0;

// Presses by step (counted from the showing): the remote, its buttons.
struct Press {
    int Step;
    int32_t Chan;
    uint32_t Buttons;
};

// Shows the screen and steps until it is closed again (or limit steps),
// pressing as told; returns the steps the showing took and, through
// outroAt, the step at which the outro started (-1 when it did not).
int RunShowing(ScreenKit& kit, uint32_t id, const std::vector<Press>& presses, int limit, int* outroAt = nullptr) {
    ZBWiiUIContext* screen = kit.game->GetUIContext(id);
    if (!screen) return -1;
    kit.Show(id);
    if (outroAt) *outroAt = -1;
    for (int step = 0; step < limit; step++) {
        bool held = false;
        for (const Press& press : presses) {
            if (press.Step == step) {
                kit.Hold(press.Chan, press.Buttons);
                held = true;
            }
        }
        kit.Step();
        if (held) {
            for (const Press& press : presses) {
                if (press.Step == step) kit.Hold(press.Chan, 0);
            }
        }
        if (outroAt && *outroAt < 0 && screen->GetState() == ZBWiiUIContext::DISPLAY_OUTRO) *outroAt = step;
        if (screen->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN) return step + 1;
    }
    return limit;
}

class StrapUsageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(2));
        notice = dynamic_cast<ZBWiiUIContextStrapUsage*>(kit.Make(kNotice));
        ASSERT_NE(notice, nullptr);
        kit.Follow(kNotice);
    }
    void TearDown() override { SCResetSettings(); }

    ScreenKit kit;
    ZBWiiUIContextStrapUsage* notice = nullptr;
};

TEST_F(StrapUsageTest, WithoutInputItFadesInStandsTwentySecondsFadesOutAndOpensTheLogos) {
    ASSERT_NE(kit.Make(kLogos), nullptr);
    int outro = 0;
    const int steps = RunShowing(kit, kNotice, {}, 1400, &outro);
    // 0.5 s of fade in (30 steps), 20 s (1200 steps), 0.5 s of fade out, one step to open the logos.
    EXPECT_NEAR(outro, 1230, 1);
    EXPECT_NEAR(steps, 1261, 2);
    EXPECT_EQ(kit.States(kNotice), (std::vector<uint32_t>{0, 1, 5, 2, 4, 0}));
    EXPECT_EQ(kit.changes.back(), (ScreenKit::Change{1, kLogos, 0}));
}

TEST_F(StrapUsageTest, ABoundButtonOfTheFirstPlayerEndsItFromItsFirstActiveSecondOn) {
    // Active from step 30; the first second of it runs to step 90.
    struct Case {
        const char* What;
        std::vector<Press> Presses;
        int OutroAt;  // -1: still standing at step 300
    };
    const std::vector<Case> cases = {
        {"A in the fade in", {{10, 0, KPAD_BUTTON_A}}, -1},
        {"A in the first second", {{80, 0, KPAD_BUTTON_A}}, -1},
        {"A held from the fade in", {{10, 0, KPAD_BUTTON_A}, {11, 0, KPAD_BUTTON_A}}, -1},
        {"A after a second", {{100, 0, KPAD_BUTTON_A}}, 100},
        {"B", {{100, 0, KPAD_BUTTON_B}}, 100},
        {"1", {{100, 0, KPAD_BUTTON_1}}, 100},
        {"2", {{100, 0, KPAD_BUTTON_2}}, 100},
        {"plus", {{100, 0, KPAD_BUTTON_PLUS}}, 100},
        {"minus", {{100, 0, KPAD_BUTTON_MINUS}}, 100},
        {"the cross pad", {{100, 0, KPAD_BUTTON_UP}}, 100},
        {"HOME", {{100, 0, KPAD_BUTTON_HOME}}, -1},
        {"A of the second player", {{100, 1, KPAD_BUTTON_A}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        int outro = 0;
        const int steps = RunShowing(kit, kNotice, c.Presses, 300, &outro);
        if (c.OutroAt < 0) {
            EXPECT_EQ(outro, -1);
            EXPECT_EQ(notice->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
            // Closed by hand for the next case.
            notice->PlayOutro();
            kit.StepUntil([&]() { return notice->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 60);
            // The clock was left where it stood: the outro ran on from it.
            continue;
        }
        // The press reaches the screen within the step after it; then 0.5 s of fade out.
        EXPECT_GE(outro, c.OutroAt);
        EXPECT_LE(outro, c.OutroAt + 2);
        EXPECT_NEAR(steps - outro, 31, 2);
        kit.Step(2);
    }
}

TEST_F(StrapUsageTest, ItsClockStandsStillWhileTheErrorBoxIsOnScreen) {
    RecordingErrorBox* box = kit.MakeDouble<RecordingErrorBox>(55);
    ASSERT_NE(box, nullptr);
    kit.Show(kNotice);
    kit.Step(10);
    const float before = notice->GetClock();
    box->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
    kit.Step(120);
    EXPECT_EQ(notice->GetClock(), before);
    EXPECT_EQ(notice->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    box->UIContextFlags &= ~uint32_t(FUIContext::FLAG_VISIBLE);
    EXPECT_TRUE(kit.StepUntil([&]() { return notice->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 40));
    EXPECT_GT(kit.GetStep(), 0);
}

TEST_F(StrapUsageTest, ThePictureFollowsTheConsoleLanguageEnglishForAnyOther) {
    const std::map<uint8_t, std::string> cases = {
        {SC_LANGUAGE_JAPANESE, "StrapUsageBrushEN"}, {SC_LANGUAGE_ENGLISH, "StrapUsageBrushEN"},
        {SC_LANGUAGE_GERMAN, "StrapUsageBrushEN"},   {SC_LANGUAGE_FRENCH, "StrapUsageBrushFR"},
        {SC_LANGUAGE_SPANISH, "StrapUsageBrushESP"}, {SC_LANGUAGE_DUTCH, "StrapUsageBrushEN"},
    };
    for (const auto& [language, brush] : cases) {
        SCSetLanguage(language);
        notice->Init(kit.game);
        ASSERT_NE(notice->GetNoticeBrush(), nullptr) << int(language);
        EXPECT_EQ(std::string(static_cast<const char*>(notice->GetNoticeBrush()->GetName())), brush) << int(language);
    }
}

TEST_F(StrapUsageTest, TheCoverFadesOverTheWholeOutputAndEndsClear) {
    kit.Show(kNotice);
    kit.Step(10);
    // Part way into the fade: the ground lies between white and its colour,
    // in the middle and in the output's bottom rows, which the 480-line
    // picture reaches on the 456-line output.
    const ScreenKit::Picture fading = kit.Draw();
    ASSERT_EQ(fading.Height, 456u);
    for (uint32_t y : {300u, 450u, 455u}) {
        const uint32_t c = fading.At(40, y);
        for (int shift : {16, 8, 0}) {
            const int channel = int((c >> shift) & 0xFF), ground = int((kNoticeGround >> shift) & 0xFF);
            EXPECT_GT(channel, ground) << y;
            EXPECT_LT(channel, 255) << y;
        }
    }
    // Once active, the picture's own colour, exactly; the cover stays clear.
    kit.Step(40);
    const ScreenKit::Picture shown = kit.Draw();
    EXPECT_EQ(shown.At(40, 300), kNoticeGround);
    EXPECT_EQ(shown.At(40, 455), kNoticeGround);
    EXPECT_EQ(shown.At(5, 5), kNoticeGround);
}

TEST_F(StrapUsageTest, TheFadesEndOnTheirEndValuesWithoutADrawing) {
    auto alpha = [&]() { return static_cast<FColorBrush*>(notice->GetCover()->BackgroundBrush)->Color.a; };
    ASSERT_NE(notice->GetCover(), nullptr);
    ASSERT_TRUE(notice->GetCover()->BackgroundBrush->IsKindOf(FColorBrush::StaticGetClass()));
    kit.Show(kNotice);
    ASSERT_TRUE(kit.StepUntil([&]() { return notice->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 40));
    EXPECT_EQ(alpha(), 0.0f);
    notice->PlayOutro();
    ASSERT_TRUE(kit.StepUntil([&]() { return notice->GetState() != ZBWiiUIContext::DISPLAY_OUTRO; }, 40));
    EXPECT_EQ(alpha(), 1.0f);
    // The cover spans the output, not the picture's area moved into it.
    EXPECT_EQ(notice->GetCover()->Width.Value, 640.0f);
    EXPECT_EQ(notice->GetCover()->Height.Value, 456.0f);
}

class LogoSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        logos = dynamic_cast<ZBWiiUIContextIntro*>(kit.Make(kLogos));
        ASSERT_NE(logos, nullptr);
        kit.Follow(kLogos);
    }

    ScreenKit kit;
    ZBWiiUIContextIntro* logos = nullptr;
};

TEST_F(LogoSequenceTest, SelectShortensTheStandsOnlyAndTheWallOpensBeforeTheTitle) {
    ASSERT_NE(kit.MakeDouble<RecordingScreen>(2), nullptr);
    ASSERT_NE(kit.MakeDouble<RecordingScreen>(3), nullptr);
    // Active from the first step; the stands and fades run 2 s, 0.5 s, 2 s,
    // 0.5 s, twice (121 and 31 steps, the clocks summing sixtieths), then
    // the outro and its end take three steps. A press ends the stand
    // running in the step after it.
    struct Case {
        const char* What;
        std::vector<Press> Presses;
        int Steps;
    };
    const std::vector<Case> cases = {
        {"no press", {}, 608},
        {"presses in the four stands", {{5, 0, KPAD_BUTTON_A}, {40, 0, KPAD_BUTTON_A}, {75, 0, KPAD_BUTTON_A},
                                         {110, 0, KPAD_BUTTON_A}}, 145},
        {"presses in the fades only", {{130, 0, KPAD_BUTTON_A}, {275, 0, KPAD_BUTTON_A}}, 608},
        {"A held through the first stand", {{5, 0, KPAD_BUTTON_A}, {6, 0, KPAD_BUTTON_A}, {7, 0, KPAD_BUTTON_A}},
         493},
        {"back", {{5, 0, KPAD_BUTTON_B}}, 608},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        kit.changes.clear();
        logos->Init(kit.game);
        const int steps = RunShowing(kit, kLogos, c.Presses, 700);
        EXPECT_NEAR(steps, c.Steps, 1);
        EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{0, kLogos, 0}, {1, 2, 0}, {2, 3, 0}}));
        kit.Step(2);
    }
}

TEST_F(LogoSequenceTest, ThePhasesShowWhiteThePartnerPictureWhiteAndTheMakerPicture) {
    kit.Show(kLogos);
    std::vector<uint32_t> phases;
    std::vector<std::string> brushes;
    for (int step = 0; step < 620 && logos->GetState() != ZBWiiUIContext::DISPLAY_HIDDEN; step++) {
        kit.Step();
        if (phases.empty() || phases.back() != logos->GetPhase()) {
            phases.push_back(logos->GetPhase());
            FBrush* brush = logos->GetLogoLabel()->BackgroundBrush;
            brushes.push_back(brush ? static_cast<const char*>(brush->GetName()) : "");
        }
    }
    EXPECT_EQ(phases, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(brushes, (std::vector<std::string>{"", "LogoHalvernBrush", "LogoHalvernBrush", "LogoHalvernBrush",
                                                 "LogoHalvernBrush", "LogoQARNBrush", "LogoQARNBrush",
                                                 "LogoQARNBrush", "LogoQARNBrush"}));
}

}  // namespace zbwiiuicontextstarttest

namespace zbwiiuicontextstarttest {

// The game's start: with its front end the first screens are made and the
// notice shown, and the start-up steps wait for the title; without it (a
// level run, a chosen profile) only the error box is made, nothing is shown
// and the steps are queued at once, as before the front end existed.
TEST(FrontEndStartTest, InitOpensTheNoticeOnlyWithTheFrontEnd) {
    for (int frontEnd : {1, 0}) {
        SCOPED_TRACE(frontEnd);
        GameHarness harness{GameHarness::BuiltInIntro()};
        RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextLogoIntro");
        ZBWiiGame* game = harness.MakeGame();
        ASSERT_NE(game, nullptr);
        game->SetFrontEnd(frontEnd);
        ASSERT_EQ(harness.Init(game), 1);
        ZBWiiUIContext* notice = game->GetUIContext(kNotice);
        if (frontEnd) {
            ASSERT_NE(notice, nullptr);
            EXPECT_NE(game->GetUIContext(kLogos), nullptr);
            EXPECT_NE(game->GetUIContext(3), nullptr);
            EXPECT_TRUE(notice->IsInWindow());
            EXPECT_EQ(notice->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
            EXPECT_EQ(game->GetStartUpQueueLength(), 0);
        } else {
            EXPECT_EQ(notice, nullptr);
            EXPECT_EQ(game->GetUIContext(kLogos), nullptr);
            EXPECT_EQ(game->GetUIContext(3), nullptr);
            EXPECT_GT(game->GetStartUpQueueLength(), 0);
        }
        EXPECT_EQ(harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
        game->Exit();
        UnregisterScreenDoubles();
    }
}

}  // namespace zbwiiuicontextstarttest
