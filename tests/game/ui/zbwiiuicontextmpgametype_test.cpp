// The multiplayer game type through the screens' kit on the built storages:
// the groups, layout and buttons for one to four players on both aspects
// (and the remembered count), the box codes and the bones, a click opening
// the level choice at once while the other boxes leave, back with a box
// open (no sound, the intro again) and with none (the back sound, the login
// with -1), the level choice closing the box, the pulse of a hovered box,
// counts outside 1 to 4 and the boxes' colours in the picture. The scroll,
// the login, the level choice and the tool tips are doubles.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "engine/system/textdevice.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/ui/zbwiiplayercountreceiver.h"
#include "game/ui/zbwiiuicontextmpgametype.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"
#include "support/game/soundcalls.h"

namespace zbwiiuicontextmpgametypetest {

using Screen = ZBWiiUIContextMPGameType;
constexpr uint32_t kScroll = 5;
constexpr uint32_t kLogin = 12;
constexpr uint32_t kGameType = 13;
constexpr uint32_t kLevels = 14;
constexpr uint32_t kToolTip = 59;

const std::vector<std::string> kDisc = {"UI/ui.ovs", "UI/uimultiplayer.ovs", "UI/uisounds.ovs"};

// A box: its group, its box in the group, its menu-button name.
struct Box {
    int Group;
    int Index;
    const char* Name;
    int32_t Code() const { return 10 * Group + Index; }
};
const Box kBoxes[] = {{0, 0, "MPX1"}, {0, 1, "MPX2"}, {1, 0, "MP21"}, {1, 1, "MP22"}, {2, 0, "MP3"}};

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

// The kit with the doubles and the game type built, on the aspect given.
class GameTypeKit {
public:
    explicit GameTypeKit(float aspect = 4.0f / 3.0f) {
        // The aspect first: the game may make and load the screen as it starts up.
        kit.game->GetUICamera()->SetAspect(aspect);
        if (!kit.SignIn(2)) return;
        kit.game->GetMainViewport()->SetupSoundDevice("FTestSoundDevice", 16, 2, 32000, 16);
        scroll = kit.MakeDouble<RecordingScreen>(kScroll);
        login = kit.MakeDouble<RecordingScreen>(kLogin);
        levels = kit.MakeDouble<LevelChoiceDouble>(kLevels);
        tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
        screen = dynamic_cast<Screen*>(kit.Make(kGameType));
        if (!screen || !kit.StepUntil([&]() { return screen->IsJobDone() != 0; }, 120)) return;
        kit.Show(kScroll, 0, kLogin);
        kit.Follow(kGameType);
        ready = screen->IsBuilt() != 0;
    }
    bool Active() const { return screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }
    // Opened from the login with the argument; steps until it is active and
    // its layout has been placed.
    bool Open(int argument) {
        kit.Show(kGameType, argument, kLogin);
        if (!kit.StepUntil([&]() { return Active(); }, 240)) return false;
        kit.Step();
        return true;
    }
    // Back with no box open; steps until the screen has closed.
    bool Leave() {
        kit.Press(0, KPAD_BUTTON_B);
        return kit.StepUntil([&]() { return screen->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN && !screen->IsInWindow(); },
                             240);
    }
    FUIElement* Button(const char* name) {
        FCanvasPanel* panel = screen->GetCanvasPanel();
        return panel ? panel->FindChild(FName((std::string(name) + "Button").c_str())) : nullptr;
    }
    FVector2 Centre(const char* name) {
        const FRect r = Button(name)->GetRect();
        return FVector2((r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
    }
    void Click(const char* name) {
        const FVector2 c = Centre(name);
        kit.Point(0, c.x, c.y);
        kit.Step(2);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step();
    }
    // The box's instance is posed by the clip's own skeleton.
    bool Shows(const Box& box, Screen::CLIP clip) {
        FSkeletalAnimation* animation = screen->GetClip(box.Group, box.Index, clip);
        return animation && screen->GetBoxSkeleton(box.Group, box.Index) == animation->GetSkeleton();
    }
    bool PanelAttached() { return screen->GetCanvasPanel() && screen->GetCanvasPanel()->GetContext() == screen; }
    std::string PanelName() {
        return screen->GetCanvasPanel() ? static_cast<const char*>(screen->GetCanvasPanel()->GetName()) : "";
    }

    ScreenKit kit{kDisc};
    RecordingScreen* scroll = nullptr;
    RecordingScreen* login = nullptr;
    LevelChoiceDouble* levels = nullptr;
    RecordingToolTips* tips = nullptr;
    Screen* screen = nullptr;
    bool ready = false;
};

class GameTypeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.ready); }
    GameTypeKit t;
};

TEST(GameTypeNamesTest, BoxCodesMenuNamesAndGroupLists) {
    for (const Box& box : kBoxes) {
        char name[64];
        Screen::StaticMenuName(box.Group, box.Index, name, sizeof(name));
        EXPECT_STREQ(name, box.Name);
        EXPECT_TRUE(Screen::StaticIsBoxCode(box.Code())) << box.Code();
    }
    for (int32_t code : {-1, 2, 9, 12, 21, 30, 100}) EXPECT_FALSE(Screen::StaticIsBoxCode(code)) << code;
    char name[64] = "x";
    Screen::StaticMenuName(2, 1, name, sizeof(name));
    EXPECT_STREQ(name, "");
    struct Case {
        int32_t Players;
        std::vector<int32_t> Groups;
    };
    for (const Case& c : {Case{1, {0, 1, 2}}, Case{2, {0, 1, 2}}, Case{3, {0, 2}}, Case{4, {0}}, Case{0, {0}},
                          Case{5, {0}}, Case{-1, {0}}}) {
        int32_t groups[Screen::kGroups] = {};
        const int count = Screen::StaticGroupList(c.Players, groups);
        EXPECT_EQ(std::vector<int32_t>(groups, groups + count), c.Groups) << c.Players;
    }
    EXPECT_FLOAT_EQ(Screen::StaticPulseScale(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(Screen::StaticPulseScale(3.14159265f / 20.0f), 1.1f);
    // Far along the run clock the angle is taken modulo a turn.
    EXPECT_NEAR(Screen::StaticPulseScale(1000.0f * 3.14159265f / 5.0f + 3.14159265f / 20.0f), 1.1f, 1e-3f);
}

// For each count the groups, the layout (by aspect), the menu buttons with
// their box codes and the saved matrices of their bones; -1 takes the count
// remembered from the last opening or the login's note.
TEST(GameTypeLayoutTest, TheNumberOfPlayersChoosesGroupsLayoutAndButtonsOnBothAspects) {
    struct Case {
        int32_t Argument;
        int32_t Players;
        std::vector<int32_t> Groups;
        const char* Layout;
        std::vector<std::string> Buttons;
    };
    const std::vector<Case> cases = {
        {1, 1, {0, 1, 2}, "MP2Chapter", {"MPX1", "MPX2", "MP21", "MP22", "MP3"}},
        {2, 2, {0, 1, 2}, "MP2Chapter", {"MPX1", "MPX2", "MP21", "MP22", "MP3"}},
        {3, 3, {0, 2}, "MP3Chapter", {"MPX1", "MPX2", "MP3"}},
        {-1, 3, {0, 2}, "MP3Chapter", {"MPX1", "MPX2", "MP3"}},
        {4, 4, {0}, "MP4Chapter", {"MPX1", "MPX2"}},
    };
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16:9" : "4:3");
        GameTypeKit t(wide ? 16.0f / 9.0f : 4.0f / 3.0f);
        ASSERT_TRUE(t.ready);
        // The one-player holder has a layout of its own, of the two players' name.
        ASSERT_NE(t.screen->GetPanel(0), nullptr);
        EXPECT_STREQ(static_cast<const char*>(t.screen->GetPanel(0)->GetName()),
                     wide ? "MP2Chapter169CanvasPanel" : "MP2ChapterCanvasPanel");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Argument);
            ASSERT_TRUE(t.Open(c.Argument));
            EXPECT_EQ(t.screen->GetPlayerCount(), c.Players);
            EXPECT_EQ(t.screen->GetRememberedPlayerCount(), c.Players);
            const FTArray<int32_t>& list = t.screen->GetGroupList();
            EXPECT_EQ(std::vector<int32_t>(&list[0], &list[0] + list.GetCount()), c.Groups);
            EXPECT_EQ(t.PanelName(), std::string(c.Layout) + (wide ? "169CanvasPanel" : "CanvasPanel"));
            EXPECT_EQ(t.screen->GetCanvasPanel(), t.screen->GetPanel(c.Players - 1));
            EXPECT_TRUE(t.PanelAttached());
            EXPECT_EQ(t.tips->hints, 3u);
            ASSERT_EQ(t.screen->GetMenuButtonCount(), int(c.Buttons.size()));
            for (const Box& box : kBoxes) {
                const bool shown = std::find(c.Buttons.begin(), c.Buttons.end(), box.Name) != c.Buttons.end();
                const int at = t.screen->FindMenuButton(box.Code());
                EXPECT_EQ(at >= 0, shown) << box.Name;
                if (!shown) continue;
                const ZBWiiUIContext::MenuButton& record = t.screen->GetMenuButton(at);
                EXPECT_EQ(std::string(static_cast<const char*>(record.BoneName)), std::string(box.Name) + "Bone");
                EXPECT_EQ(ZBWiiUIElementData::StaticOf(t.Button(box.Name))->GetUIElementIndex(), box.Code());
                // The box carries the bone, and the record its matrix at rest.
                FBone* bone = t.screen->FindBoxBone(record.BoneName);
                ASSERT_NE(bone, nullptr) << box.Name;
                FSkeleton* skeleton = t.screen->GetBoxSkeleton(box.Group, box.Index);
                EXPECT_EQ(bone, skeleton->GetBone(skeleton->FindBone(record.BoneName)));
                for (int r = 0; r < 4; r++) {
                    for (int k = 0; k < 4; k++) EXPECT_EQ(record.BoneMatrix.m[r][k], bone->Transform.m[r][k]);
                }
                EXPECT_TRUE(t.Shows(box, Screen::CLIP_INTRO)) << box.Name;
            }
            t.kit.changes.clear();
            ASSERT_TRUE(t.Leave());
            EXPECT_EQ(t.kit.changes, (std::vector<ScreenKit::Change>{{kGameType, kLogin, -1}}));
        }
        // The login's note of the players who went straight into a level.
        ZBWiiPlayerCountReceiver* receiver = ZBWiiPlayerCountReceiver::StaticOf(t.screen);
        ASSERT_NE(receiver, nullptr);
        receiver->SetRememberedPlayerCount(4);
        ASSERT_TRUE(t.Open(-1));
        EXPECT_EQ(t.PanelName(), std::string("MP4Chapter") + (wide ? "169CanvasPanel" : "CanvasPanel"));
        EXPECT_EQ(t.screen->GetMenuButtonCount(), 2);
    }
}

TEST_F(GameTypeTest, EveryBoxHasItsOwnClipSkeletonsAndArrivesOnlyWithAnActiveScroll) {
    for (const Box& box : kBoxes) {
        SCOPED_TRACE(box.Name);
        ASSERT_NE(t.screen->GetBoxInstance(box.Group, box.Index), nullptr);
        for (int clip = 0; clip < Screen::CLIP_COUNT; clip++) {
            FSkeletalAnimation* animation = t.screen->GetClip(box.Group, box.Index, Screen::CLIP(clip));
            ASSERT_NE(animation, nullptr) << clip;
            FSkeleton* copy = animation->GetSkeleton();
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy, t.screen->GetBoxModel(box.Group, box.Index)->GetSkeleton());
            // Deep: the bones are the copy's own.
            for (int other = 0; other < clip; other++) {
                FSkeleton* earlier = t.screen->GetClip(box.Group, box.Index, Screen::CLIP(other))->GetSkeleton();
                EXPECT_NE(copy, earlier);
                EXPECT_NE(copy->GetBone(0), earlier->GetBone(0));
            }
            EXPECT_EQ(animation->ClipFlags, 1u);
        }
    }
    // Without an active scroll the intro waits, its clips long finished.
    t.scroll->SetState(ZBWiiUIContext::DISPLAY_OUTRO_DONE);
    t.kit.Step(2);
    t.kit.Show(kGameType, 2, kLogin);
    t.kit.Step(90);
    EXPECT_EQ(t.screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    EXPECT_FALSE(t.PanelAttached());
    for (const Box& box : kBoxes) {
        EXPECT_EQ(t.screen->GetClip(box.Group, box.Index, Screen::CLIP_INTRO)->ClipState, FAnimation::CLIPSTATE_DEAD);
    }
    t.kit.Show(kScroll, 0, kLogin);
    ASSERT_TRUE(t.kit.StepUntil([&]() { return t.Active(); }, 60));
    EXPECT_EQ(t.kit.States(kGameType), (std::vector<uint32_t>{0, 1, 3, 5}));
}

TEST_F(GameTypeTest, EachBoxStandsInItsOwnColourAtItsButton) {
    ASSERT_TRUE(t.Open(2));
    const ScreenKit::Picture picture = t.kit.Draw();
    for (const Box& box : kBoxes) {
        SCOPED_TRACE(box.Name);
        // Left of the front plate, below the lid: the body.
        const FRect r = t.Button(box.Name)->GetRect();
        const uint32_t rgb = picture.At(uint32_t(r.l + (r.r - r.l) * 0.12f), uint32_t(r.t + (r.b - r.t) * 0.6f));
        const int red = int(rgb >> 16), green = int((rgb >> 8) & 0xFF), blue = int(rgb & 0xFF);
        switch (box.Code()) {
            case 0: EXPECT_TRUE(green > red + 40 && blue > red + 40) << std::hex << rgb; break;
            case 1: EXPECT_TRUE(red > blue + 60 && green > blue + 40) << std::hex << rgb; break;
            case 10: EXPECT_TRUE(red > green + 60 && red > blue + 50) << std::hex << rgb; break;
            case 11: EXPECT_TRUE(green > red + 40 && green > blue + 40) << std::hex << rgb; break;
            case 20: EXPECT_TRUE(blue > green + 40 && red > green + 20) << std::hex << rgb; break;
        }
    }
}

// A click opens the level choice at once with the box code; the other
// boxes leave and the chosen one opens; back there closes it without a
// sound and brings every box in again with the buttons.
TEST_F(GameTypeTest, AClickOpensTheLevelChoiceAtOnceAndBackThereClosesTheBoxAndBringsAllIn) {
    for (const Box& chosen : {kBoxes[3], kBoxes[0], kBoxes[4]}) {
        SCOPED_TRACE(chosen.Name);
        if (!t.Active()) {
            ASSERT_TRUE(t.Open(2));
        }
        t.kit.changes.clear();
        TestJournal::Get().calls.clear();
        t.Click(chosen.Name);
        EXPECT_EQ(t.kit.changes, (std::vector<ScreenKit::Change>{{kGameType, kLevels, chosen.Code()}}));
        EXPECT_EQ(t.screen->GetChosenBox(), chosen.Code());
        EXPECT_EQ(t.screen->GetPaperState(), Screen::PAPER_OPENING);
        EXPECT_EQ(t.screen->GetNextScreen(), Screen::NEXT_LEVELS);
        EXPECT_EQ(t.screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
        EXPECT_EQ(t.kit.game->GetRunningTime() < 0.1f, true);
        EXPECT_FALSE(t.PanelAttached());
        for (const Box& box : kBoxes) {
            EXPECT_TRUE(t.Shows(box, box.Code() == chosen.Code() ? Screen::CLIP_OPEN : Screen::CLIP_OUTRO)) << box.Name;
        }
        for (int i = 0; i < t.screen->GetMenuButtonCount(); i++) EXPECT_EQ(t.screen->GetMenuButton(i).State, 0);
        // A click while the boxes leave does nothing.
        t.Click(kBoxes[1].Name);
        EXPECT_EQ(t.kit.changes.size(), 1u);
        ASSERT_TRUE(t.kit.StepUntil([&]() { return t.Active() && t.screen->GetPaperState() == Screen::PAPER_OPEN; }, 120));
        EXPECT_FALSE(t.PanelAttached());
        EXPECT_TRUE(t.Shows(chosen, Screen::CLIP_OPEN));
        for (const Box& box : kBoxes) {
            EXPECT_EQ(t.screen->GetClip(box.Group, box.Index, Screen::CLIP_OUTRO)->ClipState, FAnimation::CLIPSTATE_DEAD);
        }
        // Back while the level choice comes or goes is not taken.
        t.levels->hold = ZBWiiUIContext::DISPLAY_INTRO;
        t.kit.Step();
        t.kit.Press(1, KPAD_BUTTON_B);
        t.kit.Step(3);
        EXPECT_EQ(t.screen->GetPaperState(), Screen::PAPER_OPEN);
        // The level choice active: back from any player closes the box, silently.
        t.levels->hold = ZBWiiUIContext::DISPLAY_SHOWN;
        t.kit.Press(1, KPAD_BUTTON_B);
        t.kit.Step(2);
        EXPECT_EQ(t.screen->GetPaperState(), Screen::PAPER_CLOSING);
        EXPECT_EQ(t.screen->GetNextScreen(), Screen::NEXT_NONE);
        EXPECT_TRUE(t.Shows(chosen, Screen::CLIP_CLOSE));
        EXPECT_EQ(Plays("BackSample"), 0);
        ASSERT_TRUE(t.kit.StepUntil([&]() { return t.screen->GetState() == ZBWiiUIContext::DISPLAY_INTRO; }, 120));
        EXPECT_EQ(t.screen->GetChosenBox(), -1);
        EXPECT_EQ(t.screen->GetPaperState(), Screen::PAPER_NONE);
        for (const Box& box : kBoxes) EXPECT_TRUE(t.Shows(box, Screen::CLIP_INTRO)) << box.Name;
        ASSERT_TRUE(t.kit.StepUntil([&]() { return t.Active(); }, 120));
        EXPECT_TRUE(t.PanelAttached());
        EXPECT_EQ(t.screen->GetMenuButtonCount(), 5);
        EXPECT_EQ(t.kit.changes.size(), 1u);
        t.levels->hold = -1;
        t.levels->PlayOutro();
        t.kit.Step(3);
    }
}

TEST_F(GameTypeTest, BackWithNoBoxOpenPlaysTheBackSoundAndOpensTheLoginWithMinusOneOnceAllHaveLeft) {
    ASSERT_TRUE(t.Open(3));
    t.kit.changes.clear();
    TestJournal::Get().calls.clear();
    t.kit.Press(0, KPAD_BUTTON_B);
    t.kit.Step(2);
    EXPECT_EQ(t.screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
    EXPECT_EQ(t.screen->GetNextScreen(), Screen::NEXT_LOGIN);
    EXPECT_EQ(Plays("BackSample"), 1);
    EXPECT_EQ(t.tips->hints, 0u);
    EXPECT_FALSE(t.PanelAttached());
    for (const Box& box : {kBoxes[0], kBoxes[1], kBoxes[4]}) EXPECT_TRUE(t.Shows(box, Screen::CLIP_OUTRO)) << box.Name;
    EXPECT_TRUE(t.kit.changes.empty());
    ASSERT_TRUE(t.kit.StepUntil([&]() { return t.screen->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120));
    EXPECT_EQ(t.kit.changes, (std::vector<ScreenKit::Change>{{kGameType, kLogin, -1}}));
    const std::vector<uint32_t>& states = t.kit.States(kGameType);
    EXPECT_EQ(std::vector<uint32_t>(states.end() - 3, states.end()), (std::vector<uint32_t>{2, 4, 0}));
}

// The level choice starts a level: the box closes, no intro follows, and
// the level choice resets the screen.
TEST_F(GameTypeTest, PlayCloseClosesTheOpenBoxWithoutANewIntro) {
    ASSERT_TRUE(t.Open(1));
    // Nothing open: nothing to close.
    t.screen->PlayClose();
    EXPECT_EQ(t.screen->GetPaperState(), Screen::PAPER_NONE);
    t.Click("MP21");
    ASSERT_TRUE(t.kit.StepUntil([&]() { return t.Active() && t.screen->GetPaperState() == Screen::PAPER_OPEN; }, 120));
    const size_t states = t.kit.States(kGameType).size();
    t.screen->PlayClose();
    EXPECT_EQ(t.screen->GetPaperState(), Screen::PAPER_CLOSING);
    EXPECT_TRUE(t.Shows(kBoxes[2], Screen::CLIP_CLOSE));
    ASSERT_TRUE(t.kit.StepUntil([&]() { return t.screen->GetPaperState() == Screen::PAPER_NONE; }, 120));
    EXPECT_EQ(t.screen->GetChosenBox(), -1);
    EXPECT_EQ(t.screen->GetNextScreen(), Screen::NEXT_LEVELS);
    t.kit.Step(10);
    EXPECT_EQ(t.kit.States(kGameType).size(), states);
    EXPECT_TRUE(t.Active());
    t.screen->Reset();
    t.kit.Step(2);
    EXPECT_FALSE(t.screen->IsInWindow());
}

TEST_F(GameTypeTest, AHoveredBoxShowsItsTipAndPulsesBetweenOneAndATenthMore) {
    ASSERT_TRUE(t.Open(2));
    const FVector2 c = t.Centre("MP22");
    t.kit.Point(0, c.x, c.y);
    t.kit.Step(2);
    const int at = t.screen->FindMenuButton(11);
    ASSERT_GE(at, 0);
    EXPECT_EQ(t.screen->GetMenuButton(at).State, 3);
    EXPECT_EQ(t.tips->shown[0], 1);
    auto* button = static_cast<FButton*>(t.Button("MP22"));
    EXPECT_EQ(t.tips->headings[0], button->ToolTipHead);
    EXPECT_EQ(t.tips->texts[0], button->ToolTipText);
    ASSERT_NE(button->ToolTipHead, nullptr);
    // The button itself does not grow.
    EXPECT_EQ(button->RenderTransform.m[0][0], 1.0f);
    FBone* bone = t.screen->FindBoxBone(FName("MP22Bone"));
    ASSERT_NE(bone, nullptr);
    const FMatrix4 rest = t.screen->GetMenuButton(at).BoneMatrix;
    float low = 2.0f, high = 0.0f;
    for (int step = 0; step < 60; step++) {
        t.kit.Step();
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
    t.kit.Point(0, 5.0f, 5.0f);
    t.kit.Step(3);
    EXPECT_EQ(t.screen->GetMenuButton(at).State, 0);
    EXPECT_EQ(t.tips->shown[0], 0);
    for (int r = 0; r < 4; r++) {
        for (int k = 0; k < 4; k++) EXPECT_EQ(bone->Transform.m[r][k], rest.m[r][k]);
    }
}

// Without a count from 1 to 4 (none given yet, or a wrong one) there is no
// layout to show: the login opens again with -1, and the count is logged.
TEST_F(GameTypeTest, ACountOutsideOneToFourOpensTheLoginWithMinusOneAtOnce) {
    for (int32_t argument : {-1, 0, 5}) {
        SCOPED_TRACE(argument);
        t.kit.changes.clear();
        t.kit.harness.log.lines.clear();
        t.kit.Show(kGameType, argument, kLogin);
        ASSERT_TRUE(t.kit.StepUntil([&]() { return !t.screen->IsInWindow(); }, 30));
        EXPECT_EQ(t.kit.changes,
                  (std::vector<ScreenKit::Change>{{kLogin, kGameType, argument}, {kGameType, kLogin, -1}}));
        EXPECT_EQ(t.kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"have no game types"), 1);
        EXPECT_EQ(t.screen->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
        EXPECT_EQ(t.screen->GetMenuButtonCount(), 0);
        EXPECT_EQ(t.screen->GetCanvasPanel(), nullptr);
    }
    // A good count afterwards shows the boxes as usual.
    ASSERT_TRUE(t.Open(2));
    EXPECT_EQ(t.screen->GetMenuButtonCount(), 5);
}

}  // namespace zbwiiuicontextmpgametypetest
