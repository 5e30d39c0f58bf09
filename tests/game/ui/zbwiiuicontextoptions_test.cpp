// The options screen through the screens' kit on the built "UI": the
// slider's values reaching the game's volumes, the music's channel, the
// interface sounds and the active profile through the game's own
// subscription; a real drag of the thumb; the slider's place at opening;
// back, select and OK by state; the return to the opener with the profile
// saved at the closing; the thumb's and the OK button's tool tips and
// growth; a layout that lacks the slider. The opening screens and the tool
// tips are doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "engine/system/user.h"
#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/textdevice.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/dragbutton.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "engine/ui/spriteset.h"
#include "game/data/zbwiiprofile.h"
#include "game/ui/zbwiiuicontextoptions.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "platform/nand/nand.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"
#include "support/game/soundcalls.h"
#include "support/storagebuilder.h"

namespace zbwiiuicontextoptionstest {

constexpr uint32_t kMain = 6;
constexpr uint32_t kPause = 11;
constexpr uint32_t kOptions = 20;
constexpr uint32_t kToolTip = 59;

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        kit.game->InitProfiles();
        kit.game->SetActiveProfile(0);
        profile = kit.game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        kit.MakeDouble<RecordingScreen>(kMain);
        kit.MakeDouble<RecordingScreen>(kPause);
        tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
        options = dynamic_cast<ZBWiiUIContextOptions*>(kit.Make(kOptions));
        ASSERT_NE(options, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return options->IsJobDone() != 0; }, 120));
        ASSERT_NE(options->GetSlider(), nullptr);
        kit.Follow(kOptions);
    }
    void Open(int argument = kMain) {
        kit.Show(kOptions, argument, uint32_t(argument));
        ASSERT_TRUE(kit.StepUntil([&]() { return options->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 60));
        kit.changes.clear();
    }
    FVector2 Centre(FUIElement* element) {
        const FRect r = element->GetRect();
        return FVector2((r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
    }
    void PointAt(FUIElement* element) {
        const FVector2 c = Centre(element);
        kit.Point(0, c.x, c.y);
        kit.Step(2);
    }

    ScreenKit kit{{"UI/ui.ovs", "UI/uisounds.ovs"}};
    ZBWiiProfile* profile = nullptr;
    RecordingToolTips* tips = nullptr;
    ZBWiiUIContextOptions* options = nullptr;
};

TEST_F(OptionsTest, ItsBuildSetsTheSliderTheTitleAndTheOkButton) {
    FSlider* slider = options->GetSlider();
    EXPECT_EQ(slider->Minimum, 0.0f);
    EXPECT_EQ(slider->Maximum, 20.0f);
    EXPECT_EQ(slider->StepSize, 1.0f);
    EXPECT_EQ(slider->Orientation, FUIElement::ORIENTATION_HORIZONTAL);
    EXPECT_NE(slider->UIElementFlags & FUIElement::FLAG_IGNORE_HIT_TEST, 0u);
    EXPECT_NE(options->GetTitleText(), nullptr);
    ASSERT_NE(options->GetOkButton(), nullptr);
    EXPECT_EQ(ZBWiiUIElementData::StaticOf(options->GetOkButton())->GetUIElementIndex(), 1);
    EXPECT_EQ(ZBWiiUIElementData::StaticOf(slider->GetDragButton())->GetUIElementIndex(), -1);
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextOptions"), 0);
}

// Each slider value, raised as the slider raises its drag, reaches the game,
// the interface sounds and the active profile.
TEST_F(OptionsTest, EachSliderValueSetsBothVolumesInTheGameTheMusicAndTheProfile) {
    FViewport* viewport = kit.game->GetMainViewport();
    viewport->SetupSoundDevice("FTestSoundDevice", 16, 2, 32000, 16);
    auto* sound = dynamic_cast<FTestSoundDevice*>(viewport->GetSoundDevice());
    ASSERT_NE(sound, nullptr);
    kit.game->StartMusic(1);
    ASSERT_TRUE(kit.StepUntil([&]() { return kit.game->GetMusicChannel() >= 0; }, 120));
    const size_t channel = size_t(kit.game->GetMusicChannel());
    Open();
    struct Case {
        float value, music, effects;
    };
    const Case cases[] = {{0, 1.0f, 0.0f}, {5, 1.0f, 0.5f}, {10, 1.0f, 1.0f}, {15, 0.5f, 1.0f}, {20, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        options->GetSlider()->Value = c.value;
        options->GetSlider()->OnDrag(kit.User(0));
        EXPECT_FLOAT_EQ(kit.game->GetMusicVolume(), c.music);
        EXPECT_FLOAT_EQ(kit.game->GetEffectsVolume(), c.effects);
        EXPECT_FLOAT_EQ(FUIElement::ms_fSoundVolume, c.effects);
        EXPECT_FLOAT_EQ(sound->m_Channels[channel].volume, 0.6f * c.music);
        EXPECT_FLOAT_EQ(profile->GetMusicVolume(), c.music);
        EXPECT_FLOAT_EQ(profile->GetEffectsVolume(), c.effects);
    }
}

// The pointer grabs the thumb and drags it to the right end: the volumes
// follow the drag, before the screen closes.
TEST_F(OptionsTest, DraggingTheThumbTurnsTheMusicDown) {
    kit.game->ApplySoundVolume(0.5f);
    Open();
    FDragButton* thumb = options->GetSlider()->GetDragButton();
    PointAt(thumb);
    kit.Hold(0, KPAD_BUTTON_A);
    kit.Step(2);
    const FRect track = options->GetSlider()->GetRect();
    kit.Point(0, track.r + 40.0f, Centre(thumb).y);
    kit.Step(3);
    kit.Hold(0, 0);
    kit.Step(2);
    EXPECT_EQ(options->GetSlider()->Value, 20.0f);
    EXPECT_FLOAT_EQ(kit.game->GetMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(profile->GetMusicVolume(), 0.0f);
    EXPECT_EQ(options->GetState(), ZBWiiUIContext::DISPLAY_SHOWN);
}

TEST_F(OptionsTest, TheSliderOpensAtTheGamesBalance) {
    struct Case {
        float balance;  // sets music and effects as the slider would
        float music, effects, value;
    };
    const Case cases[] = {{0.5f, 1.0f, 1.0f, 10.0f}, {0.8f, 0.4f, 1.0f, 16.0f}, {0.15f, 1.0f, 0.3f, 3.0f},
                          {0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f, 20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balance);
        kit.game->ApplySoundVolume(c.balance);
        ASSERT_FLOAT_EQ(kit.game->GetMusicVolume(), c.music);
        ASSERT_FLOAT_EQ(kit.game->GetEffectsVolume(), c.effects);
        options->PlayIntro();
        EXPECT_NEAR(options->GetSlider()->Value, c.value, 1e-4f);
        options->SetState(ZBWiiUIContext::DISPLAY_HIDDEN);
    }
}

// Back closes the screen only while it is active; select never does.
TEST_F(OptionsTest, BackClosesOnlyInStateFiveAndSelectNever) {
    Open();
    struct Case {
        uint32_t state, after;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {4, 4}, {5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        options->SetState(c.state);
        options->EventSelect(nullptr, nullptr);
        EXPECT_EQ(options->GetState(), c.state);
        options->EventBack(nullptr, nullptr);
        EXPECT_EQ(options->GetState(), c.after);
    }
}

// True when profile 0's file holds music and effects as the two floats in a row.
bool FileHoldsVolumes(float music, float effects) {
    std::ifstream in(NANDHostPath("prfl00.zbp"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint8_t want[8];
    uint32_t m, e;
    std::memcpy(&m, &music, 4);
    std::memcpy(&e, &effects, 4);
    for (int i = 0; i < 4; i++) {
        want[i] = uint8_t(m >> (24 - 8 * i));
        want[4 + i] = uint8_t(e >> (24 - 8 * i));
    }
    return std::search(bytes.begin(), bytes.end(), want, want + 8) != bytes.end();
}

// OK by the pointer returns to the opener with the argument 0, and the
// closing has the profile saved: volumes set in it alone reach its file.
TEST_F(OptionsTest, OkReturnsToItsOpenerAndHasTheProfileSaved) {
    for (uint32_t opener : {kMain, kPause}) {
        SCOPED_TRACE(opener);
        Open(int(opener));
        ASSERT_TRUE(kit.StepUntil([&]() { return !profile->IsSavePending(); }, 600));
        const float music = opener == kMain ? 0.25f : 0.375f;
        profile->SetVolumes(music, 0.75f);
        kit.Step(30);
        ASSERT_FALSE(FileHoldsVolumes(music, 0.75f));
        PointAt(options->GetOkButton());
        kit.Press(0, KPAD_BUTTON_A);
        ASSERT_TRUE(kit.StepUntil([&]() { return options->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 10));
        EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kOptions, opener, 0}}));
        ASSERT_TRUE(kit.StepUntil([&]() { return !profile->IsSavePending(); }, 600));
        EXPECT_TRUE(FileHoldsVolumes(music, 0.75f));
        kit.Step(2);
    }
}

TEST_F(OptionsTest, TheOkButtonIsIgnoredUntilTheScreenIsActive) {
    Open();
    PointAt(options->GetOkButton());
    options->SetState(ZBWiiUIContext::DISPLAY_WAITING);
    kit.Press(0, KPAD_BUTTON_A);
    kit.Step(3);
    EXPECT_EQ(options->GetState(), ZBWiiUIContext::DISPLAY_WAITING);
    EXPECT_TRUE(kit.changes.empty());
}

// The thumb shows the slider's tool tip and keeps its size; the OK button
// shows its own and grows.
TEST_F(OptionsTest, TheThumbShowsTheSlidersToolTipWithoutGrowing) {
    Open();
    FSlider* slider = options->GetSlider();
    FDragButton* thumb = slider->GetDragButton();
    PointAt(thumb);
    kit.Step(10);
    EXPECT_EQ(tips->headings[0], slider->ToolTipHead);
    EXPECT_EQ(tips->texts[0], slider->ToolTipText);
    EXPECT_NE(tips->texts[0], nullptr);
    EXPECT_EQ(tips->shown[0], 1);
    EXPECT_EQ(std::memcmp(&thumb->RenderTransform, &FMatrix4::IDENTITY, sizeof(FMatrix4)), 0);

    FButton* ok = options->GetOkButton();
    PointAt(ok);
    kit.Step(10);
    EXPECT_EQ(tips->texts[0], ok->ToolTipText);
    EXPECT_EQ(tips->shown[0], 1);
    EXPECT_GT(ok->RenderTransform.m[0][0], 1.01f);
    kit.Point(0, 4.0f, 4.0f);
    kit.Step(2);
    EXPECT_EQ(tips->shown[0], 0);
}

// A "UI" whose options layout lacks the slider: one error naming it, the
// loading counts as finished, and shown the screen closes at once.
std::vector<uint8_t> UIWithoutSlider() {
    StorageBuilder ui("UI");
    ui.Add<FSpriteSet>("UISpriteSet");
    FCanvasPanel* root = ui.Add<FCanvasPanel>("MenuOptionsCanvasPanel");
    FCanvasPanel* box = ui.Add<FCanvasPanel>("MenuOptionsCanvasPanel.MenuOptionsBoxCanvasPanel");
    FLabel* title = ui.Add<FLabel>("MenuOptionsCanvasPanel.MenuOptionsBoxCanvasPanel.MenuOptionsTitleLabel");
    FLabel* label = ui.Add<FLabel>("MenuOptionsCanvasPanel.MenuOptionsBoxCanvasPanel.MenuOptionsVolumeLabel");
    root->AddPanelElement(FRect(120, 110, 520, 370), box);
    box->AddPanelElement(FRect(0, 12, 400, 64), title);
    box->AddPanelElement(FRect(40, 80, 360, 112), label);
    return ui.Build();
}

TEST(OptionsLayoutTest, ALayoutWithoutTheSliderLogsOneErrorAndClosesAtOnce) {
    ScreenKit kit({"UI/uisounds.ovs"});
    kit.harness.files->Add(L"UI/ui.ovs", UIWithoutSlider());
    ASSERT_NE(FStorage::StaticLoadStorage(L"UI/ui.ovs", 1, 0), nullptr);
    ASSERT_TRUE(kit.SignIn(1));
    kit.MakeDouble<RecordingScreen>(kMain);
    auto* options = dynamic_cast<ZBWiiUIContextOptions*>(kit.Make(kOptions));
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(kit.StepUntil([&]() { return !options->IsBuilt(); }, 60));
    EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_ERROR, L"lacks \"MenuOptionsVolumeSlider\""), 1);
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextOptions"), 1);
    EXPECT_EQ(options->GetSlider(), nullptr);
    kit.Show(kOptions, int(kMain));
    kit.Step(2);
    EXPECT_EQ(options->GetState(), ZBWiiUIContext::DISPLAY_HIDDEN);
    EXPECT_TRUE(kit.changes.empty() || kit.changes.back().To == kOptions);
}

}  // namespace zbwiiuicontextoptionstest
