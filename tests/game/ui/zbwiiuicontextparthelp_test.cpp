// The part help box through the screens' kit on the built "UI", with a
// play mode that records its play states, a professor double and a
// tutorial's controller double: what it asks of the professor by his
// state, the way back to building or to the encyclopedia in its order, the
// professor's leaving with and without a tutorial, the help text's request
// once the demonstration is in, the clicks it refuses, the cancel button's
// clickability through the modes' logic, and a box without its layout,
// which leaves the demonstration at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/input/eventmanager.h"
#include "engine/math/quaternion.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/textblock.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiifirsttutorial.h"
#include "game/ui/zbwiiuicontextparthelp.h"
#include "platform/kpad/kpad.h"
#include "support/game/partdouble.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextparthelptest {

using Help = ZBWiiUIContextPartHelp;
// The expected logs and events spell these numbers out, as in "Screen(60>53)" or
// "60.CancelButtonPressed", so a changed screen number must be changed in those strings too. Their
// 0 stands for no screen.
constexpr uint32_t kEncyclopedia = 53;
constexpr uint32_t kPartHelp = 60;
constexpr uint32_t kProfessor = 69;

// A play mode that records the play states it is set to (and takes them at
// once) and the box's event, with what stood when it came; it ticks and
// draws nothing.
class HelpPlayModeDouble : public ZBWiiPlayMode {
    FDECLARE_CLASS(HelpPlayModeDouble, ZBWiiPlayMode)

public:
    HelpPlayModeDouble() {}
    // The state is written with the task left as it is. The tests' own calls of WritePlayState go
    // past this override, so the log holds only the states that the game's code asks for.
    void SetPlayMode(uint32_t state) override {
        log.push_back("SetPlayMode(" + std::to_string(state) + ")");
        WritePlayState(state, GetTaskState());
    }
    void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override {
        // Logged before the base class handles the change, so a play state set during that call
        // comes after its "Screen" entry.
        log.push_back("Screen(" + std::to_string(from) + ">" + std::to_string(to) + ")");
        ZBWiiPlayMode::UIContextChangedEvent(from, to, parameter);
    }
    // Without a tick the mode makes no progress of its own. The box waits on the play state, and
    // each test decides when that state is reached.
    void Tick(float, uint32_t) override {}
    void Render(FCanvas*) override {}
    void PostRender(FCanvas*) override {}
    void OnCancel(FObject* sender, void*) {
        log.push_back("CancelButtonPressed");
        senderIsBox = sender && sender->IsKindOf(Help::StaticGetClass());
    }
    std::vector<std::string> log;
    bool senderIsBox = false;
};
FIMPLEMENT_CLASS(HelpPlayModeDouble, ZBWiiPlayMode)

// A tutorial's controller.
class HelpTutorialDouble : public ZBWiiModeController, public ZBWiiTutorialController {
    // Being a tutorial comes from the second C++ base. The class declared to the engine derives
    // from ZBWiiModeController alone.
    FDECLARE_CLASS(HelpTutorialDouble, ZBWiiModeController)

public:
    HelpTutorialDouble() {}
};
FIMPLEMENT_CLASS(HelpTutorialDouble, ZBWiiModeController)

// The first tutorial's controller, which counts as a tutorial's.
class HelpFirstTutorialDouble : public ZBWiiModeController, public ZBWiiFirstTutorial {
    // There is no ZBWiiTutorialController among the bases named here. The tutorial test checks
    // that ZBWiiFirstTutorial is enough to count as one.
    FDECLARE_CLASS(HelpFirstTutorialDouble, ZBWiiModeController)

public:
    HelpFirstTutorialDouble() {}
    int32_t GetTutorialStep() const override { return 0; }
};
FIMPLEMENT_CLASS(HelpFirstTutorialDouble, ZBWiiModeController)

class PartHelpTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test's body but not TearDown, which therefore checks mode
    // and part for null before it uses them.
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        professor = kit.MakeDouble<RecordingProfessor>(kProfessor);
        ASSERT_NE(professor, nullptr);
        encyclopedia = kit.MakeDouble<RecordingScreen>(kEncyclopedia);
        ASSERT_NE(encyclopedia, nullptr);
        box = dynamic_cast<Help*>(kit.Make(kPartHelp));
        ASSERT_NE(box, nullptr);
        // The start-up's screen groups initialise the box once more.
        ASSERT_TRUE(kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 300));
        // Waited for only after the start-up queue is empty, because that queue initialises the
        // box again. IsBuilt says something about the layout only once this last load has ended.
        ASSERT_TRUE(kit.StepUntil([&]() { return box->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(box->IsBuilt());
        kit.Follow(kPartHelp);
        ASSERT_TRUE(kit.Listen(box, "CancelButtonPressed"));
        // The test owns the reference from this construction and gives it back at the end of
        // TearDown, after the game has its earlier mode again.
        mode = static_cast<HelpPlayModeDouble*>(
            FObject::StaticConstructObject(HelpPlayModeDouble::StaticGetClass(), kit.game, FName::NONE, FName::NONE, 0));
        ASSERT_NE(mode, nullptr);
        ASSERT_EQ(mode->Init(kit.game, 0), 1);
        before = kit.game->GetCurrentMode();
        // The test takes a reference of its own so that the earlier mode outlasts its replacement.
        // TearDown installs it again and then releases this reference. There may be no earlier
        // mode.
        if (before) before->AddRef();
        kit.game->InstallCurrentMode(mode);
        // Each test starts as if a demonstration were running. Written directly, this state leaves
        // the log empty.
        mode->WritePlayState(ZBWiiPlayMode::PLAY_HELP_RUNNING, ZBWiiPlayMode::TASK_HELP);
        box->AddEventHandler(Help::EventIDCancelButtonPressed, mode,
                             static_cast<FObject::HANDLER>(&HelpPlayModeDouble::OnCancel));
    }
    // The order matters: the user data lets go of the part before the part is released, the
    // handler goes while its receiver still exists, and the mode is replaced in the game before it
    // is ended and released.
    void TearDown() override {
        if (ZBWiiUserData* data = Player()) data->SetPartCurrent(nullptr, -1);
        if (part) part->Release();
        if (kit.game->GetHelpLevel()) kit.game->ReleaseHelpLevel();
        if (mode) {
            mode->SetModeController(nullptr);
            // A test that stopped halfway may have left its tutorial's controller in the game's
            // backup, so both places that can hold one are emptied.
            kit.game->ReleaseBackupModeController();
            box->RemoveEventHandler(Help::EventIDCancelButtonPressed, mode,
                                    static_cast<FObject::HANDLER>(&HelpPlayModeDouble::OnCancel));
            kit.game->InstallCurrentMode(before);
            if (before) before->Release();
            mode->Exit();
            mode->Release();
        }
        // The classes are unregistered last, when the mode and the part made from them have been
        // released.
        ZBWiiTestPart::StaticUnregisterClass();
        HelpTutorialDouble::StaticUnregisterClass();
        HelpFirstTutorialDouble::StaticUnregisterClass();
        HelpPlayModeDouble::StaticUnregisterClass();
    }
    // Gives null when nobody is signed in as user 0 or when the user's data is of another class.
    ZBWiiUserData* Player() const {
        FUser* user = kit.User(0);
        FObject* data = user ? user->GetUserData() : nullptr;
        return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
    }
    // The demonstration of the balloon loaded, and the theme. (The game
    // keeps the class: one of the game's own, which outlives the test.)
    void LoadDemonstration(bool theme = true) {
        FLevel* level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        kit.game->SetHelpLevel(level, FClass::StaticFindClass("ZBWiiBalloon"));
        // This gives up the test's own reference. The level lives on through the game, which hands
        // it out by GetHelpLevel until ReleaseHelpLevel.
        level->Release();
        // The loaders' completion handlers are called by hand, so the demonstration counts as
        // loaded at once, without anything read from the disc.
        kit.game->EventLoadHelpLevelDone(nullptr, nullptr);
        // Passing false only leaves the theme's event out. It does not unload a theme that came in
        // before.
        if (theme) kit.game->EventLoadThemeDone(nullptr, nullptr);
    }
    // The box must be shown within four steps; the further step gives it a tick in that state. A
    // failed assertion in here leaves only this helper, and the calling test goes on.
    void Open(int argument) {
        kit.Show(kPartHelp, argument);
        ASSERT_TRUE(kit.StepUntil([&]() { return box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }, 4));
        kit.Step();
    }
    // Points at the middle of the button and lets two steps pass before the press, so the pointer
    // is there when A comes, and two after it, so the click has been handled. Nothing is asserted,
    // since several tests expect the click to be refused.
    void PressCancel() {
        const FRect r = box->GetCancelButton()->GetRect();
        kit.Point(0, (r.l + r.r) * 0.5f, (r.t + r.b) * 0.5f);
        kit.Step(2);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step(2);
    }
    ZBWiiRenderer* Renderer() const {
        FRenderer* renderer = kit.game->GetRenderer();
        return renderer && renderer->IsKindOf(ZBWiiRenderer::StaticGetClass()) ? static_cast<ZBWiiRenderer*>(renderer)
                                                                                : nullptr;
    }

    // Declared first and so destroyed last, after the other members. "UI/ui.ovs" is needed for a
    // built box; the test at the end leaves it out.
    ScreenKit kit{{"UI/ui.ovs"}};
    RecordingProfessor* professor = nullptr;
    RecordingScreen* encyclopedia = nullptr;
    Help* box = nullptr;
    // TearDown releases mode, before and part. The three pointers above belong to objects made
    // through the kit, and the fixture does not release them.
    HelpPlayModeDouble* mode = nullptr;
    ZBWiiMode* before = nullptr;
    ZBWiiPart* part = nullptr;
};

// Two things are told apart for each starting state: what PlayIntro sets on the professor directly
// and what it puts in his requests. From state 0 he is set to 9 and asked for 11; from state 6 he
// keeps 6 and is asked for 9, then 11.
TEST_F(PartHelpTest, TheProfessorComesIntoTheFieldByHisStateAndWatches) {
    const struct {
        int32_t state;
        int32_t setAtOnce;
        std::vector<int32_t> queued;
    } cases[] = {
        {0, 9, {11}},       // out of the picture: he appears in the field at once
        {6, 6, {9, 11}},    // walking out: he appears once he is out
        {1, 1, {7, 11}},    // at his resting place: he walks into the field
        {11, 11, {7, 11}},  // watching already
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        professor->state = c.state;
        professor->requests.clear();
        // The intro is called directly, without the window, so no step of the game can change the
        // professor before the checks.
        box->PlayIntro();
        EXPECT_EQ(professor->state, c.setAtOnce);
        EXPECT_EQ(professor->requests, c.queued);
        EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
        // Closes the box by hand so that the next case starts its intro from the hidden state.
        box->SetState(ZBWiiUIContext::DISPLAY_HIDDEN);
    }
}

// Closing has two waits. The outro lasts until the professor is out of the picture (state 0), and
// the done outro lasts until the play mode is building again. Only then come the event and, for
// argument 53, the change of screen.
TEST_F(PartHelpTest, CancelReturnsToBuildingOrToTheEncyclopediaOnceThePlayModeBuildsAgain) {
    ZBWiiRenderer* renderer = Renderer();
    ASSERT_NE(renderer, nullptr);
    const struct {
        int argument;
        std::vector<std::string> log;
        bool encyclopediaShown;
        uint32_t darkAfter;
    } cases[] = {
        {0, {"Screen(0>60)", "SetPlayMode(13)", "CancelButtonPressed", "SetPlayMode(2)"}, false, 0},
        {53,
         {"Screen(0>60)", "SetPlayMode(13)", "CancelButtonPressed", "Screen(60>53)", "SetPlayMode(10)"},
         true,
         ZBWiiPlayMode::RENDER_DARK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        LoadDemonstration();
        // Set anew for each case, because the one before ended in the building state.
        mode->WritePlayState(ZBWiiPlayMode::PLAY_HELP_RUNNING, ZBWiiPlayMode::TASK_HELP);
        mode->log.clear();
        kit.events.clear();
        professor->state = 0;
        professor->requests.clear();
        renderer->ClearFlags(ZBWiiPlayMode::RENDER_FROZEN);
        // Dark is raised beforehand so that the end of the case shows who clears it: a return to
        // building does and starts brightening, while a return to the encyclopedia leaves it
        // raised.
        renderer->RaiseFlags(ZBWiiPlayMode::RENDER_DARK);
        Open(c.argument);
        EXPECT_EQ(box->GetReturnArgument(), c.argument);
        EXPECT_EQ(kit.game->IsShowRemoteModel(), 1);
        EXPECT_EQ(box->GetCancelButton()->Visibility, FUIElement::VISIBILITY_VISIBLE);
        // The play mode puts the player in the help box's state.
        ASSERT_NE(Player(), nullptr);
        EXPECT_EQ(Player()->GetUserState(), 10);

        PressCancel();
        EXPECT_EQ(box->GetCancelButton()->Visibility, FUIElement::VISIBILITY_HIDDEN);
        EXPECT_EQ(box->GetPendingTarget(), c.argument);
        EXPECT_EQ(kit.game->IsShowRemoteModel(), 0);
        // The 11 is from the intro, which found him in state 0, set 9 directly and queued only 11.
        // The 10 is the cancel button's request that he leave.
        EXPECT_EQ(professor->requests, (std::vector<int32_t>{11, 10}));
        // The click has set play state 13, but the mode's handler has not been called: the event
        // waits for the end of the outro.
        EXPECT_EQ(mode->log, (std::vector<std::string>{"Screen(0>60)", "SetPlayMode(13)"}));
        // He is still in the field: the box waits.
        kit.Step(10);
        EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
        // The double does not act on its requests, so the test writes the state he would have
        // after walking out.
        professor->state = 0;
        kit.Step();
        EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO_DONE));
        // Until the mode has left the demonstration, nothing more.
        kit.Step(10);
        EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO_DONE));
        EXPECT_TRUE(kit.events.empty());
        EXPECT_FALSE(encyclopedia->IsInWindow());
        // Stands for the mode having left the demonstration. It is not logged, so the entries that
        // follow in the log come from the box's closing.
        mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
        kit.Step();
        // One event per closing, although the box has been stepped many times since the click.
        EXPECT_EQ(kit.events, std::vector<std::string>{"60.CancelButtonPressed"});
        EXPECT_TRUE(mode->senderIsBox);
        EXPECT_EQ(mode->log, c.log);
        EXPECT_EQ(encyclopedia->IsInWindow(), c.encyclopediaShown);
        if (c.encyclopediaShown) {
            // The encyclopedia is opened with 0; the box does not pass its own argument on.
            EXPECT_EQ(encyclopedia->GetParameter(), 0);
        }
        EXPECT_EQ(renderer->GetFlags() & ZBWiiPlayMode::RENDER_DARK, c.darkAfter);
        EXPECT_EQ((renderer->GetFlags() & ZBWiiPlayMode::RENDER_BRIGHTENING) != 0, c.argument == 0);
        EXPECT_EQ(Player()->GetUserState(), 0);
        EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
        ASSERT_TRUE(kit.StepUntil([&]() { return !box->IsInWindow(); }, 4));
        if (c.encyclopediaShown) {
            encyclopedia->SetState(ZBWiiUIContext::DISPLAY_HIDDEN);
            ASSERT_TRUE(kit.StepUntil([&]() { return !encyclopedia->IsInWindow(); }, 4));
        }
        kit.game->ReleaseHelpLevel();
    }
    // Each showing runs hidden, intro, shown, outro, outro done and hidden, which is 0, 1, 5, 2,
    // 4, 0. The 0 in the middle ends the first showing and begins the second, so it stands there
    // once.
    EXPECT_EQ(kit.States(kPartHelp), (std::vector<uint32_t>{0, 1, 5, 2, 4, 0, 1, 5, 2, 4, 0}));
}

TEST_F(PartHelpTest, DuringATutorialTheProfessorGoesBackToHisPlaceAndTheBoxDoesNotWaitForHim) {
    const struct {
        const char* what;
        bool tutorial;
        int32_t leaving;
        uint32_t stateAfterAStep;
    } cases[] = {
        {"without a tutorial", false, 10, ZBWiiUIContext::DISPLAY_OUTRO},
        {"during a tutorial", true, 8, ZBWiiUIContext::DISPLAY_OUTRO_DONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadDemonstration();
        mode->WritePlayState(ZBWiiPlayMode::PLAY_HELP_RUNNING, ZBWiiPlayMode::TASK_HELP);
        // The controller is installed, copied to the game's backup and taken out of the mode
        // again. During the demonstration the mode thus has no controller, and the tutorial can be
        // found only through the backup.
        if (c.tutorial) {
            HelpTutorialDouble* tutorial = new (nullptr, FName::NONE, FName::NONE, 0) HelpTutorialDouble();
            mode->SetModeController(tutorial);
            tutorial->Release();
            kit.game->BackupModeController();
            mode->SetModeController(nullptr);
        }
        professor->state = 0;
        Open(0);
        // Cleared after the intro, so only the request made on leaving remains: 10 without a
        // tutorial, 8 during one.
        professor->requests.clear();
        PressCancel();
        EXPECT_EQ(professor->requests, std::vector<int32_t>{c.leaving});
        // He stays in the field (state 9 since the intro).
        kit.Step();
        EXPECT_EQ(box->GetState(), c.stateAfterAStep);
        // Lets the case without a tutorial finish as well, since its box is still waiting for him
        // in the outro.
        professor->state = 0;
        mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
        ASSERT_TRUE(kit.StepUntil([&]() { return !box->IsInWindow(); }, 6));
        // Must be done before another case runs, or that case would find this tutorial in the
        // backup.
        kit.game->ReleaseBackupModeController();
        kit.game->ReleaseHelpLevel();
    }
    // The first tutorial's controller is a tutorial's; without a tutorial's
    // controller the rules never apply.
    HelpFirstTutorialDouble* first = new (nullptr, FName::NONE, FName::NONE, 0) HelpFirstTutorialDouble();
    EXPECT_TRUE(ZBWiiTutorialController::StaticIsTutorial(first));
    first->Release();
    EXPECT_FALSE(ZBWiiTutorialController::StaticIsTutorial(nullptr));
    // Having a controller is not enough; an ordinary mode controller does not count as a
    // tutorial's.
    ZBWiiModeController* plain = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiModeController();
    EXPECT_FALSE(ZBWiiTutorialController::StaticIsTutorial(plain));
    plain->Release();
}

// Three entities get the same binding and differ in one respect each: a live part, a part flagged
// as destroyed and an entity of another class. Only the first may lose its binding in the outro.
TEST_F(PartHelpTest, LeavingTakesTheDemonstrationsLivePartsOffThePlayersInputAndNothingElse) {
    LoadDemonstration();
    FLevel* level = kit.game->GetHelpLevel();
    ASSERT_NE(level, nullptr);
    auto spawn = [&](FClass* entityClass) {
        return level->SpawnEntity(entityClass, FName::NONE, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    };
    FEntity* live = spawn(ZBWiiTestPart::StaticGetClass());
    FEntity* destroyed = spawn(ZBWiiTestPart::StaticGetClass());
    FEntity* info = spawn(VURorAvuveDezi::StaticGetClass());
    ASSERT_TRUE(live && destroyed && info);
    FEventManager* events = kit.game->GetEventManager();
    ASSERT_NE(events, nullptr);
    // Bound only to be counted: no "Steer" arrives while they are.
    const auto handler = static_cast<FObject::HANDLER>(&FEntity::HandleContact);
    for (FEntity* entity : {live, destroyed, info}) {
        ASSERT_TRUE(events->AddEventHandler(FName("Steer"), entity, handler));
    }
    destroyed->RaiseEntityFlags(FEntity::FLAG_DESTROYED);
    box->PlayOutro();
    // The call returns how many bindings it removed, so 0 means the outro had already taken the
    // binding away and 1 means it was still there. It also clears up the two that are left.
    EXPECT_EQ(events->RemoveAllEventHandlerWithReceiver(live), 0);
    EXPECT_EQ(events->RemoveAllEventHandlerWithReceiver(destroyed), 1);
    EXPECT_EQ(events->RemoveAllEventHandlerWithReceiver(info), 1);
    // The flag was raised by hand with no destruction behind it, so it is taken back before
    // TearDown releases the level.
    destroyed->ClearEntityFlags(FEntity::FLAG_DESTROYED);
}

// The name comes from the class of the demonstrated part: "ZBWiiBalloon" loses "ZBWii" and becomes
// "UI" + "Balloon" + "HelpText". It is made once per opening, so the class present at that moment
// counts.
TEST_F(PartHelpTest, TheHelpTextIsRequestedOnceAfterTheDemonstrationHasLoadedAtEachOpening) {
    professor->state = 0;
    Open(0);
    // Not loaded yet: nothing requested, and the cancel button does nothing.
    EXPECT_EQ(box->IsHelpTextRequested(), 0);
    EXPECT_STREQ(box->GetTextName(), "");
    PressCancel();
    // Still shown: without a loaded demonstration the click does not start the outro.
    EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    LoadDemonstration();
    kit.Step();
    EXPECT_EQ(box->IsHelpTextRequested(), 1);
    EXPECT_STREQ(box->GetTextName(), "UIBalloonHelpText");
    // "Intro" holds the text: the box's text block shows it.
    kit.Step(5);
    ASSERT_NE(box->GetHelpText(), nullptr);
    EXPECT_EQ(box->GetTextBlock()->Text, box->GetHelpText());
    FText* held = FText::StaticLoadSafe("Intro", "Award00NameText", -1);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetFlags() & FObject::FLAG_TRANSIENT, 0u);
    held->Release();
    // Another class now: no second request in this opening.
    FLevel* other = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
    kit.game->SetHelpLevel(other, FClass::StaticFindClass("ZBWiiBoxingGlove"));
    other->Release();
    kit.game->EventLoadHelpLevelDone(nullptr, nullptr);
    kit.Step(3);
    // The name stays the balloon's although the game now demonstrates the boxing glove, because
    // the request of this opening has been made.
    EXPECT_STREQ(box->GetTextName(), "UIBalloonHelpText");
    // The next opening requests again.
    box->InitParameter(0);
    // InitParameter is what starts a new opening: it clears the request, and the next step makes
    // one for the class then set.
    EXPECT_EQ(box->IsHelpTextRequested(), 0);
    kit.Step();
    EXPECT_STREQ(box->GetTextName(), "UIBoxingGloveHelpText");
}

TEST_F(PartHelpTest, ClicksBeforeTheThemeIsInByAPlayerHoldingAPartOrOnADisabledButtonAreRefused) {
    // Kept in the fixture's member so that TearDown releases it even when an assertion ends the
    // test early.
    part = static_cast<ZBWiiPart*>(
        FObject::StaticConstructObject(ZBWiiTestPart::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(part, nullptr);
    const struct {
        const char* what;
        bool theme;
        bool holding;
        bool clickable;
        bool closes;
    } cases[] = {
        // (The kit's game has loaded no theme before this case.)
        {"no theme", false, false, true, false},
        {"a part held", true, true, true, false},
        {"not clickable", true, false, false, false},
        {"everything in", true, false, true, true},
    };
    professor->state = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case without a theme has to stay first in the table, since a theme once loaded
        // remains for the cases after it.
        LoadDemonstration(c.theme);
        ASSERT_EQ(kit.game->GetThemeLoaded() != 0, c.theme);
        mode->WritePlayState(ZBWiiPlayMode::PLAY_HELP_RUNNING, ZBWiiPlayMode::TASK_HELP);
        mode->log.clear();
        Open(0);
        if (c.holding) Player()->SetPartCurrent(part, -1);
        // Done after the opening for two reasons: the intro makes the button clickable again, and
        // the mode's call has no effect while the box is not shown.
        if (!c.clickable) mode->EnablePartHelpCancelButton(0);
        PressCancel();
        // The part is taken away again at once, or the following cases would be refused for the
        // wrong reason.
        Player()->SetPartCurrent(nullptr, -1);
        EXPECT_EQ(box->GetState() != ZBWiiUIContext::DISPLAY_SHOWN, c.closes);
        EXPECT_EQ(mode->log.size() > 1, c.closes);  // the opening's screen change, then the outro's state
        // A refused click leaves the box open, so it is closed here by its outro, and all cases
        // then leave the window in the same way.
        if (!c.closes) box->PlayOutro();
        // The intro put him in state 9; the outro would wait for him without this.
        professor->state = 0;
        mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
        ASSERT_TRUE(kit.StepUntil([&]() { return !box->IsInWindow(); }, 6));
        if (kit.game->GetHelpLevel()) kit.game->ReleaseHelpLevel();
    }
}

TEST_F(PartHelpTest, TheModesLogicSetsTheCancelButtonsClickabilityOnlyWhileTheBoxIsShown) {
    FUIElement* cancel = box->GetCancelButton();
    ASSERT_NE(cancel, nullptr);
    // Not in the window: the button keeps what it has.
    mode->EnablePartHelpCancelButton(0);
    EXPECT_TRUE(cancel->HasState(FUIElement::STATE_ENABLED));
    professor->state = 0;
    Open(0);
    // Goes 0, 1, 0 so that the button is seen switching off, on and off again, which one value
    // alone would not show.
    for (int value : {0, 1, 0}) {
        SCOPED_TRACE(value);
        mode->EnablePartHelpCancelButton(value);
        EXPECT_EQ(cancel->HasState(FUIElement::STATE_ENABLED), value != 0);
    }
    // The next opening's intro makes it clickable again.
    box->PlayOutro();
    professor->state = 0;
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
    ASSERT_TRUE(kit.StepUntil([&]() { return !box->IsInWindow(); }, 6));
    // The box's own SetClickable works while it is hidden. That gives a disabled button, on which
    // the mode's refused call to enable it can be seen.
    box->SetClickable(0);
    EXPECT_FALSE(cancel->HasState(FUIElement::STATE_ENABLED));
    mode->EnablePartHelpCancelButton(1);
    EXPECT_FALSE(cancel->HasState(FUIElement::STATE_ENABLED));
    mode->WritePlayState(ZBWiiPlayMode::PLAY_HELP_RUNNING, ZBWiiPlayMode::TASK_HELP);
    Open(0);
    EXPECT_TRUE(cancel->HasState(FUIElement::STATE_ENABLED));
}

// The name must fit its room with the terminator, and the cut takes the end first. 80 letters
// would give 2 + 80 + 8 = 90 characters; of these 63 remain, "UI" and 61 times x, and the
// "HelpText" is lost.
TEST(PartHelpNameTest, TheHelpTextsNameIsCutAt63CharactersAndAClassWithoutANameAfterThePrefixHasNone) {
    const std::string longName = "ZBWii" + std::string(80, 'x');
    const std::string longText = ("UI" + std::string(80, 'x')).substr(0, 63);
    const struct {
        const char* className;
        bool named;
        std::string text;
    } cases[] = {
        {"ZBWiiBalloon", true, "UIBalloonHelpText"},
        {"ZBWiiA", true, "UIAHelpText"},
        {"ZBWii", false, ""},
        {"Zb", false, ""},
        {nullptr, false, ""},
        {longName.c_str(), true, longText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className ? c.className : "null");
        char out[Help::kTextNameRoom];
        // Filled with question marks so that an unwritten buffer cannot pass for an empty string.
        // The refused names (no name, "Zb" and the bare prefix) must still write a terminator.
        std::memset(out, '?', sizeof(out));
        EXPECT_EQ(Help::StaticHelpTextName(c.className, out, sizeof(out)), c.named);
        EXPECT_EQ(std::string(out), c.text);
    }
}

// A box whose layout is missing does not keep the player in the
// demonstration: shown, it leaves it at once as if cancelled.
TEST(PartHelpUnbuiltTest, ABoxLoadedIncompleteLeavesTheDemonstrationAtOnce) {
    // Only the sounds are mounted, so the box finds no layout.
    ScreenKit kit{{"UI/uisounds.ovs"}};
    ASSERT_TRUE(kit.SignIn(1));
    auto* box = dynamic_cast<Help*>(kit.Make(kPartHelp));
    ASSERT_NE(box, nullptr);
    // An incomplete load still finishes: the job is done, yet the box is not built.
    ASSERT_TRUE(kit.StepUntil([&]() { return box->IsJobDone() != 0; }, 120));
    ASSERT_FALSE(box->IsBuilt());
    HelpPlayModeDouble* mode = static_cast<HelpPlayModeDouble*>(
        FObject::StaticConstructObject(HelpPlayModeDouble::StaticGetClass(), kit.game, FName::NONE, FName::NONE, 0));
    ASSERT_EQ(mode->Init(kit.game, 0), 1);
    ZBWiiMode* before = kit.game->GetCurrentMode();
    if (before) before->AddRef();
    kit.game->InstallCurrentMode(mode);
    mode->WritePlayState(ZBWiiPlayMode::PLAY_HELP_RUNNING, ZBWiiPlayMode::TASK_HELP);
    ASSERT_TRUE(kit.Listen(box, "CancelButtonPressed"));
    // Shown through the kit directly, because the box does not stay open without a layout. One
    // step later play state 13 is set without any click.
    kit.Show(kPartHelp, 0);
    kit.Step();
    EXPECT_EQ(mode->log, (std::vector<std::string>{"Screen(0>60)", "SetPlayMode(13)"}));
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
    ASSERT_TRUE(kit.StepUntil([&]() { return !box->IsInWindow(); }, 6));
    EXPECT_EQ(kit.events, std::vector<std::string>{"60.CancelButtonPressed"});
    // No "CancelButtonPressed" stands in this log, since the mode's handler is not registered
    // here; the kit alone hears the event.
    EXPECT_EQ(mode->log, (std::vector<std::string>{"Screen(0>60)", "SetPlayMode(13)", "SetPlayMode(2)"}));
    // The same order as in the fixture's TearDown: the earlier mode goes back in before this one
    // is ended, released and its class unregistered.
    kit.game->InstallCurrentMode(before);
    if (before) before->Release();
    mode->Exit();
    mode->Release();
    HelpPlayModeDouble::StaticUnregisterClass();
}

}  // namespace zbwiiuicontextparthelptest
