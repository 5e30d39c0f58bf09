// The chapter selection through the screens' kit on the built storages: the
// five signs coming in behind the scroll, a chapter clicked (the level
// choice opened with its index, the open and outro clips), back with a
// chapter open and back while browsing, the level choice closing the
// chapter and the next opening going straight back to it (and, for a last
// chapter outside 0-4, opening as a first opening), the refused inputs, the
// pulse of a hovered sign and the signs' colours in the picture. The scroll,
// the main menu, the level choice and the tool tips are doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/skeleton.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/ui/zbwiiuicontextspchapterselect.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"
#include "support/game/soundcalls.h"

namespace zbwiiuicontextspchapterselecttest {

using Screen = ZBWiiUIContextSPChapterSelect;
constexpr uint32_t kScroll = 5;
constexpr uint32_t kMain = 6;
constexpr uint32_t kChapters = 17;
constexpr uint32_t kLevels = 18;
constexpr uint32_t kToolTip = 59;

const std::vector<std::string> kDisc = {"UI/ui.ovs", "UI/uichapterlevelselect.ovs", "UI/uisounds.ovs"};

// The level choice: shown and closed as a screen is, or held in one state.
class LevelChoiceDouble : public RecordingScreen {
public:
    void Tick(float dt) override {
        if (hold >= 0) {
            SetState(uint32_t(hold));
            ZBWiiUIContext::Tick(dt);
            return;
        }
        RecordingScreen::Tick(dt);
    }
    int32_t hold = -1;
};

class ChapterSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        FViewport* viewport = kit.game->GetMainViewport();
        viewport->SetupSoundDevice("FTestSoundDevice", 16, 2, 32000, 16);
        scroll = kit.MakeDouble<RecordingScreen>(kScroll);
        kit.MakeDouble<RecordingScreen>(kMain);
        levels = kit.MakeDouble<LevelChoiceDouble>(kLevels);
        tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
        chapters = dynamic_cast<Screen*>(kit.Make(kChapters));
        ASSERT_NE(chapters, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return chapters->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(chapters->IsBuilt());
        kit.Show(kScroll, 0, kMain);
        kit.Follow(kChapters);
    }
    // The chapter selection opened from the main menu; steps until it is active.
    void Open(int argument = 0) {
        kit.Show(kChapters, argument, kMain);
        ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 240));
    }
    bool Active() const { return chapters->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }
    FUIElement* Button(int chapter) {
        const std::string name = "ChapterSelect" + std::to_string(chapter + 1) + "Button";
        return chapters->GetCanvasPanel()->FindChild(FName(name.c_str()));
    }
    FVector2 Centre(int chapter) {
        const FRect r = Button(chapter)->GetRect();
        return FVector2((r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
    }
    void Click(int chapter) {
        const FVector2 c = Centre(chapter);
        kit.Point(0, c.x, c.y);
        kit.Step(2);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step();
    }
    // Clicks the chapter and steps until it stands open.
    void OpenChapter(int chapter) {
        Click(chapter);
        ASSERT_TRUE(kit.StepUntil([&]() { return Active() && chapters->GetChapterPhase() == Screen::PHASE_OPEN; }, 240));
    }
    // The skeleton the chapter's instance is posed by is the clip's own.
    bool Shows(int chapter, Screen::CLIP clip) {
        FSkeletalAnimation* animation = chapters->GetClip(chapter, clip);
        return animation && chapters->GetChapterSkeleton(chapter) == animation->GetSkeleton();
    }
    bool PanelAttached() { return chapters->GetCanvasPanel()->GetContext() == chapters; }
    // The game's last level as a level load of the chapter records it.
    void LoadLevelOfChapter(int32_t group) {
        const std::filesystem::path target = kit.harness.roots.Disc() / "levels/sp/c1/03.zbl";
        if (!std::filesystem::exists(target)) {
            std::ifstream in(std::filesystem::path(ORVIX_DISC_DIR) / "Levels/sp/c1/03.zbl", std::ios::binary);
            const std::vector<char> level((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_FALSE(level.empty());
            std::filesystem::create_directories(target.parent_path());
            std::ofstream out(target, std::ios::binary);
            out.write(level.data(), std::streamsize(level.size()));
        }
        ZBWiiGame::LoadLevelInfo record;
        record.Path = L"Levels/sp/c1/03.zbl";
        record.Group = group;
        record.Level = 3;
        // No mode of its own: the menus stay as they stand.
        record.ModeId = 0;
        kit.game->LoadLevel(&record);
        kit.Step(30);
        ASSERT_EQ(kit.game->GetLastLevelGroup(), group);
    }
    // A chapter opened, the level choice starting a level from it (the
    // chapter closed), the screens leaving for the level and built again,
    // and the level of the group loaded.
    void LeaveForALevel(int chapter, int32_t group) {
        OpenChapter(chapter);
        chapters->PlayClose();
        EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_CLOSING);
        EXPECT_TRUE(Shows(chapter, Screen::CLIP_CLOSE));
        ASSERT_TRUE(kit.StepUntil([&]() { return chapters->GetChapterPhase() == Screen::PHASE_BROWSING; }, 120));
        // Closed without a new intro, the chapter kept.
        EXPECT_EQ(chapters->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
        EXPECT_EQ(chapters->GetChosenChapter(), chapter);
        levels->PlayOutro();
        chapters->SetState(ZBWiiUIContext::DISPLAY_HIDDEN);
        ASSERT_TRUE(kit.StepUntil([&]() { return !chapters->IsInWindow() && !levels->IsInWindow(); }, 30));
        // The menu screens let go of and built again, as the menu mode's
        // leaving and return do.
        chapters->Exit();
        chapters->Init(kit.game);
        ASSERT_TRUE(kit.StepUntil([&]() { return chapters->IsJobDone() != 0; }, 120));
        ASSERT_EQ(chapters->GetMenuButtonCount(), Screen::kChapters);
        LoadLevelOfChapter(group);
        kit.changes.clear();
    }

    ScreenKit kit{kDisc};
    RecordingScreen* scroll = nullptr;
    LevelChoiceDouble* levels = nullptr;
    RecordingToolTips* tips = nullptr;
    Screen* chapters = nullptr;
};

TEST_F(ChapterSelectTest, AFirstOpeningBringsTheFiveSignsInOnceTheScrollIsActive) {
    ASSERT_EQ(chapters->GetMenuButtonCount(), Screen::kChapters);
    for (int i = 0; i < Screen::kChapters; i++) {
        SCOPED_TRACE(i);
        const ZBWiiUIContext::MenuButton& record = chapters->GetMenuButton(chapters->FindMenuButton(i));
        // Chapter n carries the bone of its record.
        ASSERT_NE(chapters->GetChapterSkeleton(i), nullptr);
        EXPECT_GE(chapters->GetChapterSkeleton(i)->FindBone(record.BoneName), 0);
        EXPECT_EQ(ZBWiiUIElementData::StaticOf(Button(i))->GetUIElementIndex(), i);
        for (int clip = 0; clip < Screen::CLIP_COUNT; clip++) {
            FSkeletalAnimation* animation = chapters->GetClip(i, Screen::CLIP(clip));
            ASSERT_NE(animation, nullptr) << clip;
            // Each clip poses a copy of its own.
            EXPECT_NE(animation->GetSkeleton(), nullptr);
            EXPECT_NE(animation->GetSkeleton(), chapters->GetChapterModel(i)->GetSkeleton());
            EXPECT_LT(animation->Duration, 1.0f);
        }
    }
    // Without an active scroll the intro waits, its clips long finished.
    scroll->SetState(ZBWiiUIContext::DISPLAY_OUTRO_DONE);
    kit.Step(2);
    ASSERT_FALSE(scroll->IsInWindow());
    kit.Show(kChapters, 0, kMain);
    kit.Step(90);
    EXPECT_EQ(chapters->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    for (int i = 0; i < Screen::kChapters; i++) {
        EXPECT_EQ(chapters->GetCurrentAnimation(i), chapters->GetClip(i, Screen::CLIP_INTRO));
        EXPECT_TRUE(Shows(i, Screen::CLIP_INTRO));
        EXPECT_EQ(chapters->GetCurrentAnimation(i)->ClipState, FAnimation::CLIPSTATE_DEAD);
    }
    kit.Show(kScroll, 0, kMain);
    ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 60));
    EXPECT_EQ(kit.States(kChapters), (std::vector<uint32_t>{0, 1, 3, 5}));
    EXPECT_EQ(tips->hints, 3u);
    EXPECT_TRUE(PanelAttached());
    EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_BROWSING);
    EXPECT_EQ(chapters->GetChosenChapter(), -1);
}

TEST_F(ChapterSelectTest, EachSignStandsInItsOwnColourAtItsButton) {
    Open();
    const ScreenKit::Picture picture = kit.Draw();
    // Red, orange, green, blue, violet: the board beside the lighter plate.
    for (int i = 0; i < Screen::kChapters; i++) {
        SCOPED_TRACE(i);
        const FRect r = Button(i)->GetRect();
        const uint32_t rgb = picture.At(uint32_t(r.l + (r.r - r.l) * 0.1f), uint32_t((r.t + r.b) * 0.5f));
        const int red = int(rgb >> 16), green = int((rgb >> 8) & 0xFF), blue = int(rgb & 0xFF);
        switch (i) {
            case 0: EXPECT_TRUE(red > green + 60 && red > blue + 60) << std::hex << rgb; break;
            case 1: EXPECT_TRUE(red > blue + 60 && green > blue + 30 && red > green) << std::hex << rgb; break;
            case 2: EXPECT_TRUE(green > red + 40 && green > blue + 40) << std::hex << rgb; break;
            case 3: EXPECT_TRUE(blue > red + 60 && blue > green + 30) << std::hex << rgb; break;
            case 4: EXPECT_TRUE(red > green + 40 && blue > green + 40) << std::hex << rgb; break;
        }
    }
}

TEST_F(ChapterSelectTest, AClickedChapterOpensWhileTheOthersLeaveAndTheLevelChoiceGetsItsIndex) {
    for (int chapter : {2, 0, 4}) {
        SCOPED_TRACE(chapter);
        if (!Active()) Open();
        kit.changes.clear();
        Click(chapter);
        EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kChapters, kLevels, chapter}}));
        EXPECT_EQ(chapters->GetChosenChapter(), chapter);
        EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_OPENING);
        EXPECT_EQ(chapters->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
        EXPECT_EQ(chapters->GetNextScreen(), kLevels);
        EXPECT_FALSE(PanelAttached());
        for (int i = 0; i < Screen::kChapters; i++) {
            EXPECT_TRUE(Shows(i, i == chapter ? Screen::CLIP_OPEN : Screen::CLIP_OUTRO)) << i;
        }
        ASSERT_TRUE(kit.StepUntil([&]() { return Active() && chapters->GetChapterPhase() == Screen::PHASE_OPEN; }, 120));
        EXPECT_EQ(chapters->GetClip(chapter, Screen::CLIP_OPEN)->ClipState, FAnimation::CLIPSTATE_DEAD);
        EXPECT_TRUE(kit.changes.size() == 1);
        // Back: the chapter closes and all five come in again.
        kit.Press(0, KPAD_BUTTON_B);
        kit.Step(2);
        EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_CLOSING);
        EXPECT_TRUE(Shows(chapter, Screen::CLIP_CLOSE));
        ASSERT_TRUE(kit.StepUntil([&]() { return chapters->GetState() == ZBWiiUIContext::DISPLAY_INTRO; }, 120));
        EXPECT_EQ(chapters->GetChosenChapter(), -1);
        EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_BROWSING);
        EXPECT_TRUE(PanelAttached());
        for (int i = 0; i < Screen::kChapters; i++) EXPECT_TRUE(Shows(i, Screen::CLIP_INTRO)) << i;
        ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 120));
        EXPECT_EQ(kit.changes.size(), 1u);
        levels->PlayOutro();
        kit.Step(3);
    }
}

TEST_F(ChapterSelectTest, BackWhileBrowsingReturnsToTheMainMenuWithTheBackSound) {
    Open();
    kit.changes.clear();
    TestJournal::Get().calls.clear();
    kit.Press(0, KPAD_BUTTON_B);
    kit.Step(2);
    EXPECT_EQ(chapters->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
    EXPECT_EQ(Plays("BackSample"), 1);
    for (int i = 0; i < Screen::kChapters; i++) EXPECT_TRUE(Shows(i, Screen::CLIP_OUTRO)) << i;
    // The main menu only once every sign has left.
    EXPECT_TRUE(kit.changes.empty());
    ASSERT_TRUE(kit.StepUntil([&]() { return chapters->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120));
    for (int i = 0; i < Screen::kChapters; i++) {
        EXPECT_EQ(chapters->GetClip(i, Screen::CLIP_OUTRO)->ClipState, FAnimation::CLIPSTATE_DEAD) << i;
    }
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kChapters, kMain, 0}}));
    const std::vector<uint32_t>& states = kit.States(kChapters);
    EXPECT_EQ(std::vector<uint32_t>(states.end() - 3, states.end()), (std::vector<uint32_t>{2, 4, 0}));
}

// Back is taken only while the level choice is closed or active; while it
// comes or goes the open chapter stays.
TEST_F(ChapterSelectTest, BackWaitsWhileTheLevelChoiceMoves) {
    Open();
    OpenChapter(1);
    for (int32_t moving : {1, 2, 4}) {
        levels->hold = moving;
        kit.Step();
        kit.Press(0, KPAD_BUTTON_B);
        kit.Step(3);
        EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_OPEN) << moving;
    }
    levels->hold = ZBWiiUIContext::DISPLAY_SHOWN;
    kit.Press(0, KPAD_BUTTON_B);
    kit.Step(2);
    EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_CLOSING);
}

TEST_F(ChapterSelectTest, AfterALevelOfAChapterTheNextOpeningGoesStraightToItsLevelChoice) {
    Open();
    // The level choice starts a level of chapter 5, reached through chapter 2.
    LeaveForALevel(1, 4);
    kit.Show(kChapters, -1, kScroll);
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kScroll, kChapters, -1}, {kChapters, kLevels, 4}}));
    EXPECT_EQ(chapters->GetChosenChapter(), 4);
    EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_OPEN);
    EXPECT_EQ(chapters->GetNextScreen(), kLevels);
    EXPECT_FALSE(PanelAttached());
    ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 120));
    // Only the chapter's own intro2 ran; the others stand at its start.
    for (int i = 0; i < Screen::kChapters; i++) {
        SCOPED_TRACE(i);
        FSkeletalAnimation* clip = chapters->GetClip(i, Screen::CLIP_INTRO2);
        EXPECT_EQ(chapters->GetCurrentAnimation(i), clip);
        EXPECT_TRUE(Shows(i, Screen::CLIP_INTRO2));
        if (i == 4) {
            EXPECT_EQ(clip->ClipState, FAnimation::CLIPSTATE_DEAD);
        } else {
            EXPECT_EQ(clip->ClipTime, 0.0f);
        }
    }
    EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_OPEN);
    // Back from there: the chapter closes and the five come in.
    kit.Press(0, KPAD_BUTTON_B);
    ASSERT_TRUE(kit.StepUntil([&]() { return chapters->GetChapterPhase() == Screen::PHASE_BROWSING; }, 120));
    ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 120));
    EXPECT_EQ(chapters->GetChosenChapter(), -1);
    EXPECT_TRUE(PanelAttached());
}

// A last level outside the five chapters (a slot level, a chapter the
// screen has not got) would index past the arrays: the screen opens as a
// first opening instead.
TEST_F(ChapterSelectTest, ALastChapterOutsideTheFiveMakesAFirstOpening) {
    Open();
    for (int32_t group : {-1, 7}) {
        SCOPED_TRACE(group);
        LeaveForALevel(2, group);
        kit.Show(kChapters, -1, kScroll);
        EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kScroll, kChapters, -1}}));
        EXPECT_EQ(chapters->GetChosenChapter(), -1);
        EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_BROWSING);
        EXPECT_TRUE(PanelAttached());
        ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 120));
        for (int i = 0; i < Screen::kChapters; i++) EXPECT_TRUE(Shows(i, Screen::CLIP_INTRO)) << i;
    }
}

TEST_F(ChapterSelectTest, ClicksItCannotFollowAndACloseWithoutAChapterChangeNothing) {
    Open();
    // PlayClose with no chapter chosen: no closing, no new intro.
    const size_t states = kit.States(kChapters).size();
    chapters->PlayClose();
    EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_BROWSING);
    kit.Step(30);
    EXPECT_EQ(kit.States(kChapters).size(), states);
    EXPECT_EQ(chapters->GetChosenChapter(), -1);
    // A button whose index is no chapter.
    ZBWiiUIElementData::StaticOf(Button(3))->SetUIElementIndex(7);
    kit.changes.clear();
    Click(3);
    kit.Step(30);
    EXPECT_TRUE(Active());
    EXPECT_TRUE(kit.changes.empty());
    EXPECT_EQ(chapters->GetChosenChapter(), -1);
    ZBWiiUIElementData::StaticOf(Button(3))->SetUIElementIndex(3);
    // Without the level choice.
    levels->PlayOutro();
    kit.Step(3);
    kit.game->SetUIContext(kLevels, nullptr);
    Click(3);
    kit.Step(30);
    EXPECT_TRUE(Active());
    EXPECT_TRUE(kit.changes.empty());
    EXPECT_EQ(chapters->GetChapterPhase(), Screen::PHASE_BROWSING);
    EXPECT_TRUE(PanelAttached());
}

TEST_F(ChapterSelectTest, AHoveredSignPulsesBetweenOneAndATenthMoreInXAndY) {
    Open();
    const FVector2 c = Centre(1);
    kit.Point(0, c.x, c.y);
    kit.Step(2);
    const int at = chapters->FindMenuButton(1);
    ASSERT_GE(at, 0);
    EXPECT_EQ(chapters->GetMenuButton(at).State, 3);
    EXPECT_EQ(tips->shown[0], 1);
    EXPECT_EQ(tips->headings[0], static_cast<FButton*>(Button(1))->ToolTipHead);
    FSkeleton* skeleton = chapters->GetChapterSkeleton(1);
    FBone* bone = skeleton->GetBone(skeleton->FindBone(chapters->GetMenuButton(at).BoneName));
    const FMatrix4 rest = chapters->GetMenuButton(at).BoneMatrix;
    float low = 2.0f, high = 0.0f;
    for (int step = 0; step < 60; step++) {
        kit.Step();
        const float sx = bone->Transform.m[0][0] / rest.m[0][0];
        const float sy = bone->Transform.m[1][1] / rest.m[1][1];
        EXPECT_FLOAT_EQ(sx, sy);
        EXPECT_FLOAT_EQ(bone->Transform.m[2][2], rest.m[2][2]);
        low = std::min(low, sx);
        high = std::max(high, sx);
    }
    EXPECT_GE(low, 1.0f);
    EXPECT_LT(low, 1.01f);
    EXPECT_LE(high, 1.1f + 1e-6f);
    EXPECT_GT(high, 1.099f);
    // Leaving: the bone back at rest, the tool tip gone.
    kit.Point(0, 5.0f, 5.0f);
    kit.Step(3);
    EXPECT_EQ(chapters->GetMenuButton(at).State, 0);
    EXPECT_EQ(tips->shown[0], 0);
    for (int r = 0; r < 4; r++) {
        for (int k = 0; k < 4; k++) EXPECT_EQ(bone->Transform.m[r][k], rest.m[r][k]);
    }
    EXPECT_FLOAT_EQ(Screen::StaticPulseScale(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(Screen::StaticPulseScale(3.14159265f / 20.0f), 1.1f);
}

// The layout by the UI camera's aspect: exactly 16:9 takes the twin made
// with "169", any other aspect, however close, the 4:3 one; both hold the
// five buttons.
TEST(ChapterSelectLayoutTest, TheWideTwinOnlyForAnExactSixteenByNine) {
    struct Case {
        float Aspect;
        const char* Panel;
    };
    for (const Case& c : {Case{16.0f / 9.0f, "ChapterSelect169CanvasPanel"}, Case{1.7777f, "ChapterSelectCanvasPanel"},
                          Case{4.0f / 3.0f, "ChapterSelectCanvasPanel"}}) {
        SCOPED_TRACE(c.Panel);
        ScreenKit kit{kDisc};
        kit.game->GetUICamera()->SetAspect(c.Aspect);
        auto* chapters = dynamic_cast<Screen*>(kit.Make(kChapters));
        ASSERT_NE(chapters, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return chapters->IsJobDone() != 0; }, 120));
        EXPECT_TRUE(chapters->IsBuilt());
        ASSERT_NE(chapters->GetCanvasPanel(), nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(chapters->GetCanvasPanel()->GetName())), c.Panel);
        EXPECT_EQ(chapters->GetMenuButtonCount(), Screen::kChapters);
    }
}

}  // namespace zbwiiuicontextspchapterselecttest
