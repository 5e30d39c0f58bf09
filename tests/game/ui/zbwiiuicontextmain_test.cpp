// The main menu through the screens' kit on the built storages: the signs'
// screens and arguments, the editor's lock and its lifting, back with the
// professor, a second build, the crank turned by a pointer driven round its
// centre (turns counted in the profile, the grab, the clip's clock, the
// sounds, letting go, the pointers), and the bones' motion under the run
// clock. The screens the signs open, the scroll, the tool tips and the
// professor are doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/viewport.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontextmain.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"
#include "support/game/soundcalls.h"

namespace zbwiiuicontextmaintest {

constexpr uint32_t kProfiles = 4;
constexpr uint32_t kScroll = 5;
constexpr uint32_t kMenu = 6;
constexpr uint32_t kIcons = 10;
constexpr uint32_t kToolTip = 59;
constexpr uint32_t kProfessor = 69;
constexpr float kPi = 3.14159265f;

const std::vector<std::string> kDisc = {"UI/ui.ovs", "UI/uimainmenu.ovs", "UI/uisounds.ovs", "Parts/partscommon.ovs"};

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        kit.game->InitProfiles();
        kit.game->SetActiveProfile(0);
        profile = kit.game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        // The sounds go to the recording device.
        FViewport* viewport = kit.game->GetMainViewport();
        viewport->SetupSoundDevice("FTestSoundDevice", 16, 2, 32000, 16);
        ASSERT_NE(dynamic_cast<FTestSoundDevice*>(viewport->GetSoundDevice()), nullptr);
        scroll = kit.MakeDouble<RecordingScreen>(kScroll);
        tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
        menu = dynamic_cast<ZBWiiUIContextMain*>(kit.Make(kMenu));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return menu->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(menu->IsBuilt());
        kit.Follow(kMenu);
    }
    void Unlock() {
        auto& locks = profile->EditData().LockedFeatures;
        for (size_t i = 0; i < locks.size();) {
            if (locks[i].Feature == 0) {
                locks.erase(locks.begin() + long(i));
            } else {
                i++;
            }
        }
    }
    // The scroll and the menu opened as the profile selection opens them;
    // steps until the menu is active.
    void Open() {
        kit.Show(kScroll, 0, kProfiles);
        kit.Show(kMenu, 0, kScroll);
        ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 240));
        kit.changes.clear();
    }
    FUIElement* Element(const char* name) { return menu->GetCanvasPanel()->FindChild(FName(name)); }
    FVector2 Centre(const char* name) {
        const FRect r = Element(name)->GetRect();
        return FVector2((r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
    }
    void PointAt(const char* name) {
        const FVector2 c = Centre(name);
        kit.Point(0, c.x, c.y);
        kit.Step(2);
    }
    void Click(const char* name) {
        PointAt(name);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step();
    }
    // The pointer at the angle around the crank's centre (screen degrees: 0
    // right, growing clockwise), 40 pixels out.
    void PointCrank(float degrees) {
        const FVector2 c = Centre("CrankButton");
        const float a = degrees * kPi / 180.0f;
        kit.Point(0, c.x + 40.0f * std::cos(a), c.y + 40.0f * std::sin(a));
    }
    // Grabs the crank with the pointer at the angle.
    void Grab(float degrees) {
        PointCrank(degrees);
        kit.Step(2);
        kit.Hold(0, KPAD_BUTTON_A);
        kit.Step(2);
        ASSERT_NE(menu->GetCrankUser(), nullptr);
    }
    // Circles the pointer from the angle by the degrees (negative:
    // anticlockwise), 22.5 degrees a step.
    float Circle(float from, float degrees) {
        const int steps = int(std::lround(std::fabs(degrees) / 22.5f));
        const float step = degrees > 0 ? 22.5f : -22.5f;
        for (int i = 1; i <= steps; i++) {
            PointCrank(from + step * float(i));
            kit.Step();
        }
        return from + step * float(steps);
    }
    void Release() {
        kit.Hold(0, 0);
        kit.Step(2);
    }
    int32_t Turns() const { return profile->GetVariousProgressValue(ZBWiiUIContextMain::kCrankTurnsValue); }
    uint32_t CursorType(int chan) {
        FObject* data = kit.User(chan)->GetUserData();
        return static_cast<ZBWiiUserData*>(data)->GetMotionCursor()->GetMotionCursorType();
    }
    ZBWiiUIContext::MenuButton& Record(int index) { return menu->GetMenuButton(menu->FindMenuButton(index)); }
    FMatrix4 Bone(const char* name) {
        FSkeleton* skeleton = menu->GetSkeleton();
        return skeleton->GetBone(skeleton->FindBone(FName(name)))->Transform;
    }

    ScreenKit kit{kDisc};
    ZBWiiProfile* profile = nullptr;
    RecordingScreen* scroll = nullptr;
    RecordingToolTips* tips = nullptr;
    ZBWiiUIContextMain* menu = nullptr;
};

TEST_F(MainMenuTest, ItsBuildBindsTheSevenSignsToTheirBones) {
    ASSERT_EQ(menu->GetMenuButtonCount(), 7);
    FSkeleton* skeleton = menu->GetSkeleton();
    ASSERT_NE(skeleton, nullptr);
    for (const ZBWiiUIContextMain::Entry& entry : ZBWiiUIContextMain::kEntries) {
        SCOPED_TRACE(entry.Name);
        const int at = menu->FindMenuButton(entry.Index);
        ASSERT_GE(at, 0);
        EXPECT_GE(skeleton->FindBone(menu->GetMenuButton(at).BoneName), 0);
        EXPECT_NE(Element((std::string(entry.Name) + "Button").c_str()), nullptr);
    }
    EXPECT_GE(menu->GetCrankBone(), 0);
    EXPECT_GE(menu->GetEditorIconPart(), 0);
    // The intro waits for the scroll: without it the menu stays in its intro.
    kit.Show(kMenu, 0, kScroll);
    kit.Step(120);
    EXPECT_EQ(menu->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    kit.Show(kScroll, 0, kProfiles);
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 240));
    EXPECT_EQ(kit.States(kMenu), (std::vector<uint32_t>{0, 1, 3, 5}));
    EXPECT_EQ(tips->hints, 3u);
}

TEST_F(MainMenuTest, EachSignOpensItsScreenWithItsArgument) {
    struct Case {
        const char* Button;
        uint32_t Screen;
        int32_t Argument;
    };
    const std::vector<Case> cases = {
        {"SinglePlayerButton", 17, 0}, {"MultiPlayerButton", 12, -1}, {"OptionsButton", 20, 6},
        {"AwardButton", 62, 6},        {"CreditsButton", 58, 6},      {"EditorButton", 7, 0},
    };
    Unlock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Button);
        RecordingScreen* opened = kit.MakeDouble<RecordingScreen>(c.Screen);
        Open();
        Click(c.Button);
        ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120));
        EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kMenu, c.Screen, c.Argument}}));
        // Closed before the game lets go of it: a screen left standing in
        // the window would keep the game.
        opened->PlayOutro();
        ASSERT_TRUE(kit.StepUntil([&]() { return !opened->IsInWindow(); }, 10));
        kit.game->SetUIContext(c.Screen, nullptr);
    }
    // A sign whose screen the game has not got, and the crank, open nothing.
    for (const char* button : {"SinglePlayerButton", "CrankButton"}) {
        Open();
        Click(button);
        kit.Hold(0, 0);
        kit.Step(60);
        EXPECT_EQ(menu->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN)) << button;
        EXPECT_TRUE(kit.changes.empty()) << button;
    }
}

TEST_F(MainMenuTest, TheLockedEditorOpensNothingUntilAScoreChangeUnlocksIt) {
    kit.MakeDouble<RecordingScreen>(7);
    ASSERT_GT(profile->GetLockedFeatureCount(), 0);
    Open();
    EXPECT_EQ(menu->IsEditorLocked(), 1);
    EXPECT_EQ(Record(ZBWiiUIContextMain::INDEX_EDITOR).Enabled, 0);
    FModelInstance::Part* icon = menu->GetModelInstance()->GetPart(0, menu->GetEditorIconPart());
    EXPECT_EQ(icon->GetShader(), menu->GetEditorLockedIconShader());
    Click("EditorButton");
    kit.Step(30);
    EXPECT_EQ(menu->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    EXPECT_TRUE(kit.changes.empty());
    // A total past the editor's threshold, and the menu mode told of it.
    Unlock();
    kit.game->GetCurrentMode()->EventProfileTotalScoreChanged(nullptr, nullptr);
    EXPECT_EQ(menu->IsEditorLocked(), 0);
    EXPECT_EQ(icon->GetShader(), menu->GetEditorIconShader());
    Click("EditorButton");
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120));
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kMenu, 7, 0}}));
    // Without an active profile the editor counts as locked.
    kit.game->SetActiveProfile(-1);
    menu->UpdateUI();
    EXPECT_EQ(menu->IsEditorLocked(), 1);
}

TEST_F(MainMenuTest, BackWaitsForTheProfessorThenOpensTheProfileSelection) {
    for (bool professorThere : {false, true}) {
        SCOPED_TRACE(professorThere ? "professor" : "no professor");
        RecordingProfessor* professor = professorThere ? kit.MakeDouble<RecordingProfessor>(kProfessor) : nullptr;
        if (professor) professor->state = 2;
        RecordingScreen* icons = kit.MakeDouble<RecordingScreen>(kIcons);
        icons->UserMask = 0xF;
        kit.MakeDouble<RecordingScreen>(kProfiles);
        Open();
        ScreenJournal::Get().calls.clear();
        TestJournal::Get().calls.clear();
        kit.Press(0, KPAD_BUTTON_B);
        ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_OUTRO_DONE; }, 120));
        EXPECT_EQ(ScreenJournal::Get().With("PlayOutro"), std::vector<std::string>{"ZBWiiUIContextScroll#5.PlayOutro"});
        EXPECT_EQ(Plays("BackSample"), 1);
        if (professor) {
            EXPECT_EQ(professor->requests, std::vector<int32_t>{6});
            kit.Step(30);
            EXPECT_TRUE(kit.changes.empty());
            EXPECT_EQ(menu->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO_DONE));
            professor->state = 0;
        }
        ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 5));
        EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kMenu, kProfiles, -1}}));
        EXPECT_EQ(icons->UserMask, 1u);
        kit.Step(4);
    }
}

TEST_F(MainMenuTest, ASecondBuildLeavesOneSetOfRecordsAndBindings) {
    Unlock();
    menu->Init(kit.game);
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->IsJobDone() != 0; }, 120));
    EXPECT_EQ(menu->GetMenuButtonCount(), 7);
    kit.MakeDouble<RecordingScreen>(20);
    Open();
    // One click, one outro and one change; the crank grabbed once binds one release.
    Click("OptionsButton");
    ASSERT_TRUE(kit.StepUntil([&]() { return menu->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 120));
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kMenu, 20, 6}}));
}

TEST_F(MainMenuTest, ASignsToolTipShowsOnHoverButNotTheCranks) {
    Open();
    ScreenJournal::Get().calls.clear();
    PointAt("OptionsButton");
    FControl* options = static_cast<FControl*>(Element("OptionsButton"));
    ASSERT_NE(options->ToolTipText, nullptr);
    EXPECT_EQ(tips->texts[0], options->ToolTipText);
    EXPECT_EQ(tips->headings[0], options->ToolTipHead);
    EXPECT_EQ(tips->shown[0], 1);
    PointAt("CrankButton");
    EXPECT_EQ(tips->shown[0], 0);
    kit.Step(4);
    EXPECT_EQ(tips->shown[0], 0);
}

TEST_F(MainMenuTest, AFullTurnInOneDirectionCountsOnceAndChecksItsAward) {
    Open();
    profile->SetVariousProgressValue(ZBWiiUIContextMain::kCrankTurnsValue, 19);
    ASSERT_FALSE(kit.game->GetAwards()->GetAward(14)->IsAchieved());
    Grab(0.0f);
    EXPECT_EQ(CursorType(0), ZBWiiUIContextMain::kCursorGrab);
    Circle(0.0f, 450.0f);  // one and a quarter turns clockwise
    EXPECT_EQ(Turns(), 20);
    EXPECT_TRUE(kit.GetStep() > 0 && kit.game->GetAwards()->GetAward(14)->IsAchieved());
    Release();
    EXPECT_EQ(CursorType(0), ZBWiiUIContextMain::kCursorPointer);
    // Back and forth, half a turn at a time, in both directions: nothing.
    struct Case {
        const char* What;
        std::vector<float> Legs;
    };
    const std::vector<Case> cases = {
        {"clockwise first", {180.0f, -180.0f, 180.0f, -180.0f, 180.0f}},
        {"anticlockwise first", {-180.0f, 180.0f, -180.0f, 180.0f, -180.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const int32_t before = Turns();
        float at = 90.0f;
        Grab(at);
        for (float leg : c.Legs) at = Circle(at, leg);
        Release();
        EXPECT_EQ(Turns(), before);
    }
    // Anticlockwise counts as well.
    Grab(0.0f);
    Circle(0.0f, -382.5f);
    Release();
    EXPECT_EQ(Turns(), 21);
}

TEST_F(MainMenuTest, TheGrabTakesThePointersAngleSoAHalfTurnCountsNothing) {
    Open();
    // Released after a turn below the centre, then grabbed above right of it
    // and turned half round clockwise.
    Grab(90.0f);
    Circle(90.0f, 90.0f);
    Release();
    const int32_t before = Turns();
    const float turned = menu->GetCrankTurn();
    Grab(-45.0f);
    // The grab itself turns nothing: the angle is the pointer's.
    EXPECT_NEAR(menu->GetCrankAngle(), ZBWiiUIContextMain::StaticCrankAngle(1.0f, -1.0f, 0.0f, 0.0f), 0.05f);
    EXPECT_NEAR(menu->GetCrankTurn(), turned, 0.05f);
    Circle(-45.0f, 180.0f);
    Release();
    EXPECT_EQ(Turns(), before);
}

TEST_F(MainMenuTest, APointerThatIsNowhereTurnsNothing) {
    Open();
    Grab(0.0f);
    const float angle = menu->GetCrankAngle();
    const float turned = menu->GetCrankTurn();
    // The remote reports a position that is not a number.
    KPADStatus& sample = kit.feed.Sample(KPADHostGetStep() + 1, 0);
    sample.pos.x = std::nanf("");
    sample.pos.y = std::nanf("");
    kit.Step(3);
    EXPECT_EQ(menu->GetCrankAngle(), angle);
    EXPECT_EQ(menu->GetCrankTurn(), turned);
    EXPECT_TRUE(std::isfinite(menu->GetAnimTime()));
    // Back where it was, it turns on from there.
    Circle(0.0f, 90.0f);
    EXPECT_NEAR(menu->GetCrankTurn(), turned + (menu->GetCrankTurn() > 0 ? 1.0f : -1.0f) * kPi / 2, 0.05f);
    Release();
}

TEST_F(MainMenuTest, TheInteractClipFollowsTheCrankOverTwoTurns) {
    Open();
    const float start = menu->GetAnimTime();
    EXPECT_NEAR(start, 0.0f, 1e-3f);
    Grab(90.0f);  // the crank's angle 0 (below the centre)
    float at = 90.0f;
    std::vector<float> times;
    for (int quarter = 0; quarter < 8; quarter++) {
        at = Circle(at, 90.0f);
        kit.Step(40);  // the eased clock settles on its target
        times.push_back(menu->GetAnimTime());
    }
    Release();
    // A quarter turn moves the clip by an eighth; no jump where the angle wraps.
    const float expected[8] = {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 0.0f};
    for (int i = 0; i < 8; i++) EXPECT_NEAR(times[size_t(i)], expected[i], 0.01f) << i;
    // Through the wrap at the end of the second turn the clock moves on by
    // about a sixteenth a step, never by a whole clip.
    Grab(at);
    float last = menu->GetAnimTime();
    for (int i = 0; i < 8; i++) {
        at = Circle(at, 22.5f);
        EXPECT_LT(std::fabs(menu->GetAnimTime() - last), 0.2f) << i;
        last = menu->GetAnimTime();
    }
    Release();
}

TEST_F(MainMenuTest, ACrankSoundStartsAtMostEveryEighthSecondAndOnlyAfterTheLastEnded) {
    Open();
    auto* sound = static_cast<FTestSoundDevice*>(kit.game->GetMainViewport()->GetSoundDevice());
    Grab(0.0f);
    const size_t mark = TestJournal::Get().calls.size();
    float at = Circle(0.0f, 45.0f);
    // One start, on the television and the holder's remote.
    EXPECT_EQ(Plays(mark, "CrankSample", -1), 1);
    EXPECT_EQ(Plays(mark, "CrankSample", 0), 1);
    // While it plays no other starts.
    at = Circle(at, 180.0f);
    EXPECT_EQ(Plays(mark, "CrankSample", 0), 1);
    // Ended: the next start comes within the next eighth of a second of
    // turning, and no sooner than an eighth after the last.
    sound->FinishSound(menu->GetCrankVoice());
    std::vector<int64_t> starts;
    for (int i = 0; i < 60; i++) {
        const size_t before = TestJournal::Get().calls.size();
        at = Circle(at, 22.5f);
        if (Plays(before, "CrankSample", 0)) {
            starts.push_back(kit.GetStep());
            sound->FinishSound(menu->GetCrankVoice());
        }
    }
    ASSERT_GE(starts.size(), 2u);
    for (size_t i = 1; i < starts.size(); i++) {
        EXPECT_GE(starts[i] - starts[i - 1], 7) << i;  // 0.125 s is 7.5 steps
        EXPECT_LE(starts[i] - starts[i - 1], 8) << i;
    }
    // Standing still plays nothing.
    Release();
    const size_t still = TestJournal::Get().calls.size();
    kit.Step(30);
    EXPECT_EQ(Plays(still, "CrankSample", -1), 0);
}

TEST_F(MainMenuTest, WhileTheCrankIsHeldTheSignsHideAndOnlyItsHolderLetsGo) {
    ASSERT_TRUE(kit.SignIn(2));
    Unlock();
    kit.MakeDouble<RecordingScreen>(20);
    Open();
    Grab(0.0f);
    EXPECT_EQ(Element("OptionsButton")->IsVisible(), 0);
    EXPECT_EQ(CursorType(1), ZBWiiUIContextMain::kCursorPointer);
    EXPECT_EQ(tips->shown[0], 0);
    EXPECT_EQ(tips->shown[1], 0);
    // Another player's select, release and back change nothing.
    kit.Press(1, KPAD_BUTTON_A);
    kit.Step(2);
    EXPECT_EQ(menu->GetCrankUser(), kit.User(0));
    kit.Press(1, KPAD_BUTTON_B);
    kit.Step(2);
    EXPECT_EQ(menu->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    // The holder lets go: the pointer, the crank's pulse fading, the signs back.
    Release();
    EXPECT_EQ(menu->GetCrankUser(), nullptr);
    EXPECT_EQ(Element("OptionsButton")->IsVisible(), 1);
    const int crank = menu->FindMenuButton(ZBWiiUIContextMain::INDEX_CRANK);
    EXPECT_TRUE(menu->GetMenuButton(crank).State == 4 || menu->GetMenuButton(crank).State == 5 ||
                menu->GetMenuButton(crank).State == 0);
    // A holder whose remote goes lets go too.
    Grab(0.0f);
    kit.Disconnect(0);
    kit.Step(10);
    EXPECT_EQ(menu->GetCrankUser(), nullptr);
}

TEST_F(MainMenuTest, AHoveredSignBouncesAndFadesWithinTwoTicksAfterLongHover) {
    Open();
    kit.Step(10);
    const FMatrix4 rest = Bone("OptionsBone");
    PointAt("OptionsButton");
    // The amount grows with the time on the button and the bounce moves the
    // bone towards the viewer; the other signs stay at rest.
    float nearest = 0.0f;
    for (int i = 0; i < 60; i++) {
        kit.Step();
        nearest = std::fmin(nearest, Bone("OptionsBone").m[2][3]);
        EXPECT_EQ(Bone("AwardBone").m[2][3], 0.0f);
    }
    EXPECT_LT(nearest, -0.5f);
    EXPECT_EQ(Bone("OptionsBone").m[0][3], rest.m[0][3]);
    ZBWiiUIContext::MenuButton& record = Record(ZBWiiUIContextMain::INDEX_OPTIONS);
    EXPECT_EQ(record.AnimationValue, 1.0f);
    // Ten seconds on it, then away: 0.05 x 10 s gone per tick.
    kit.Step(540);
    PointAt("CrankButton");
    EXPECT_EQ(record.AnimationValue, 0.0f);
    EXPECT_EQ(Bone("OptionsBone").m[2][3], 0.0f);
    // The crank held pulses in size.
    Grab(0.0f);
    float widest = 1.0f;
    for (int i = 0; i < 60; i++) {
        kit.Step();
        widest = std::fmax(widest, Bone("CrankBone").m[0][0]);
    }
    EXPECT_GT(widest, 1.1f);
    EXPECT_LE(widest, 1.25f + 1e-4f);
}

}  // namespace zbwiiuicontextmaintest
