// The title screen through the screens' kit on the built storages: its
// intro hands the start-up steps to the game, the prompt and the gears
// follow the loader, A is taken only once the prompt shows, A and B
// together (from the first player only, and only with a profile selection
// to go to) play the outro, which opens the profile selection with the tool
// tip; its picture shows the prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/label.h"
#include "engine/ui/uielement.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextlogointro.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextlogointrotest {

constexpr uint32_t kTitle = 3;
constexpr uint32_t kProfiles = 4;
constexpr uint32_t kToolTip = 59;

class TitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(2));
        title = dynamic_cast<ZBWiiUIContextLogoIntro*>(kit.Make(kTitle));
        ASSERT_NE(title, nullptr);
        kit.Follow(kTitle);
    }
    bool Prompted() const {
        FLabel* label = title->GetPromptLabel();
        return label && label->Visibility == FUIElement::VISIBILITY_VISIBLE;
    }
    // Shown, its intro played and the loader found idle.
    void ShowReady() {
        kit.Show(kTitle);
        ASSERT_TRUE(kit.StepUntil([&]() {
            return title->IsLoadingFinished() != 0 && title->GetState() == ZBWiiUIContext::DISPLAY_SHOWN;
        }, 900));
    }

    ScreenKit kit;
    ZBWiiUIContextLogoIntro* title = nullptr;
};

TEST_F(TitleTest, ItsIntroQueuesTheStartUpAndThePromptFollowsTheLoader) {
    ASSERT_TRUE(title->IsBuilt());
    ASSERT_NE(title->GetPromptLabel(), nullptr);
    EXPECT_FALSE(Prompted());
    // Let the start-up queued by the kit's game run out first.
    kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 60);
    kit.Show(kTitle);
    EXPECT_EQ(kit.game->GetClearColor().x, 0.0f);
    ASSERT_TRUE(kit.StepUntil([&]() { return title->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 200));
    // The steps after the logos, without the profiles' (no save data yet).
    EXPECT_EQ(kit.game->GetStartUpQueueLength(), 12);
    EXPECT_EQ(kit.States(kTitle), (std::vector<uint32_t>{0, 1, 3, 5}));
    ASSERT_TRUE(kit.StepUntil([&]() { return title->IsLoadingFinished() != 0; }, 900));
    EXPECT_TRUE(Prompted());
    EXPECT_EQ(std::string(static_cast<const char*>(title->GetPromptLabel()->GetName())), "IntroLogoLabel");
}

TEST_F(TitleTest, AAndBTogetherFromTheFirstPlayerOpenTheProfilesWithTheToolTip) {
    RecordingToolTips* tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
    ASSERT_NE(tips, nullptr);
    struct Case {
        const char* What;
        bool Profiles;  // the profile selection exists
        int32_t Chan;
        bool Opens;
    };
    // One showing; the cases in turn, each releasing its buttons.
    const std::vector<Case> cases = {
        {"no profile selection", false, 0, false},
        {"another player", true, 1, false},
        {"the first player", true, 0, true},
    };
    ShowReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Profiles) {
            ASSERT_NE(kit.MakeDouble<RecordingScreen>(kProfiles), nullptr);
        }
        kit.changes.clear();
        // B first, then A as well.
        kit.Hold(c.Chan, KPAD_BUTTON_B);
        kit.Step(2);
        kit.Hold(c.Chan, KPAD_BUTTON_B | KPAD_BUTTON_A);
        const bool closed = kit.StepUntil([&]() { return title->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120);
        kit.Hold(c.Chan, 0);
        kit.Step(2);
        EXPECT_EQ(closed, c.Opens);
        if (c.Opens) {
            EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{3, kProfiles, -1}}));
            EXPECT_TRUE(tips->IsInWindow());
            EXPECT_EQ(tips->UIContextFlags & 0x486u, 0x486u);
        } else {
            EXPECT_TRUE(kit.changes.empty());
            EXPECT_EQ(title->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
            EXPECT_FALSE(tips->IsInWindow());
        }
    }
}

TEST_F(TitleTest, AIsTakenOnlyOnceThePromptShowsAndReleasingClearsIt) {
    kit.Show(kTitle);
    // Held from the intro on: the press came before loading ended and does not count.
    kit.Hold(0, KPAD_BUTTON_A);
    ASSERT_TRUE(kit.StepUntil([&]() { return title->IsLoadingFinished() != 0; }, 900));
    kit.Step(2);
    EXPECT_EQ(title->IsAHeld(), 0);
    kit.Hold(0, 0);
    kit.Step(2);
    kit.Hold(0, KPAD_BUTTON_A);
    kit.Step(2);
    EXPECT_EQ(title->IsAHeld(), 1);
    kit.Hold(0, 0);
    kit.Step(2);
    EXPECT_EQ(title->IsAHeld(), 0);
}

TEST_F(TitleTest, ThePictureShowsThePromptInWhiteAndNoGearsOnceLoaded) {
    ShowReady();
    kit.Step(4);
    const ScreenKit::Picture picture = kit.Draw();
    ASSERT_EQ(picture.Height, 456u);
    // The prompt's white text inside its label (360 to 410 of 480, scaled to 456 lines).
    EXPECT_GT(picture.Count(120, 342, 520, 390, 0xFFFFFF, 0), 200);
    EXPECT_EQ(picture.Count(0, 0, 640, 342, 0xFFFFFF, 0), 0);
}

}  // namespace zbwiiuicontextlogointrotest
