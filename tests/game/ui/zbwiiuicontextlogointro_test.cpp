// The title screen through the screens' kit on the built storages: its
// intro hands the start-up steps to the game, the prompt and the gears
// follow the loader, A is taken only once the prompt shows, A and B
// together (from the first player only, and only with a profile selection
// to go to) play the outro, which opens the profile selection with the tool
// tip; its picture shows the prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/system/textdevice.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/uielement.h"
#include "game/data/zbwiibanner.h"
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
        } else {
            kit.game->SetUIContext(kProfiles, nullptr);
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

// The steps the title's intro queues follow the save banner: without save
// data the profiles' step is left out; a banner of the wrong size or
// checksum is written anew and the profiles load as with a valid one.
TEST(TitleQueueTest, TheQueueFollowsTheFourBannerResults) {
    struct Case {
        const char* What;
        int Banner;  // the check's result the save folder gives
        int Queued;  // steps queued by the intro
        bool Rewrite;
    };
    const std::vector<Case> cases = {
        {"a valid banner", ZBWiiBanner::CHECK_VALID, 13, false},
        {"no save data", ZBWiiBanner::CHECK_NO_FILE, 12, false},
        {"a banner of the wrong size", ZBWiiBanner::CHECK_WRONG_SIZE, 13, true},
        {"a wrong checksum", ZBWiiBanner::CHECK_WRONG_CRC, 13, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScreenKit kit;
        ZBWiiBanner* banner = kit.game ? kit.game->GetBanner() : nullptr;
        ASSERT_NE(banner, nullptr);
        // Let the start-up queued by the kit's game run out first.
        kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 60);
        const std::filesystem::path data = kit.harness.roots.Save() / "title/zbwii/data";
        if (c.Banner != ZBWiiBanner::CHECK_NO_FILE) {
            banner->CreateBannerFile();
            for (int i = 0; i < 20; i++) banner->Tick(0.25f, 0);
            ASSERT_EQ(banner->CheckBannerFile(), ZBWiiBanner::CHECK_VALID);
        }
        if (c.Banner == ZBWiiBanner::CHECK_WRONG_SIZE) std::filesystem::resize_file(data / "banner.bin", 100);
        if (c.Banner == ZBWiiBanner::CHECK_WRONG_CRC) std::filesystem::remove(data / "banner_crc");
        ASSERT_EQ(banner->CheckBannerFile(), c.Banner);
        auto* title = dynamic_cast<ZBWiiUIContextLogoIntro*>(kit.Make(kTitle));
        ASSERT_NE(title, nullptr);
        kit.Show(kTitle);
        ASSERT_TRUE(kit.StepUntil([&]() { return title->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 200));
        EXPECT_EQ(kit.game->GetStartUpQueueLength(), c.Queued);
        EXPECT_EQ(banner->IsWriteRequested(), c.Rewrite);
    }
}

// A title panel without the prompt's label: one error, the title builds
// without a prompt, and the start-up, the loader's test and A and B work.
TEST(TitleWithoutLabelTest, ItBuildsWithoutAPromptAndStartUpGoesOn) {
    ScreenKit kit;
    ASSERT_TRUE(kit.SignIn(1));
    // The panel the title will load, its label taken out while the test runs.
    FObject* loaded = FStorage::StaticLoadObject("Intro", ZBWiiUIContextLogoIntro::kNames[1], uint32_t(-1), 0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsKindOf(FCanvasPanel::StaticGetClass()));
    auto* panel = static_cast<FCanvasPanel*>(loaded);
    FUIElement* label = panel->FindChild(FName(ZBWiiUIContextLogoIntro::kPromptLabel));
    ASSERT_NE(label, nullptr);
    label->AddRef();
    const FRect rect = panel->GetRect(label);
    panel->RemoveChild(label);
    kit.harness.log.lines.clear();

    auto* title = dynamic_cast<ZBWiiUIContextLogoIntro*>(kit.Make(kTitle));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetPromptLabel(), nullptr);
    EXPECT_TRUE(title->IsJobDone());
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 1);
    EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_ERROR, L"\"IntroLogoLabel\""), 1);
    kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 60);
    kit.Show(kTitle);
    ASSERT_TRUE(kit.StepUntil([&]() { return title->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 200));
    EXPECT_EQ(kit.game->GetStartUpQueueLength(), 12);
    ASSERT_TRUE(kit.StepUntil([&]() { return title->IsLoadingFinished() != 0; }, 900));
    ASSERT_NE(kit.MakeDouble<RecordingScreen>(kProfiles), nullptr);
    kit.changes.clear();
    kit.Hold(0, KPAD_BUTTON_B | KPAD_BUTTON_A);
    EXPECT_TRUE(kit.StepUntil([&]() { return title->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120));
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{3, kProfiles, -1}}));
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 1);

    panel->AddPanelElement(rect, label);
    label->Release();
    loaded->Release();
}

}  // namespace zbwiiuicontextlogointrotest
