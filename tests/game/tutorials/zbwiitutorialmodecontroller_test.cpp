// The tutorials' step machine on a play mode: the control groups bound and
// restored, the dialogs on the real message box and balloon with the last
// one restored, the part helpers' strict tolerance and first-only rules,
// the professor's queue, the level end it raises, the part and player it
// follows once they are gone, the play mode's hand-over around the in-game
// menu, and the first tutorial's judging of places and refusals.
#include "game/tutorials/zbwiitutorialmodecontroller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiihint.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiitutorial1modecontroller.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuicontextmessagesmall.h"
#include "support/game/gameharness.h"
#include "support/game/playworld.h"
#include "support/game/userdouble.h"

namespace zbwiitutorialmodecontrollertest {

using T = ZBWiiTutorialModeController;

// The professor: his state as the test sets it, and the states queued.
class ProfessorDouble : public RecordingScreen, public ZBWiiProfessorQueue {
public:
    // Requests pile up in call order and the double takes none out, so a test that wants the
    // result of a single call has to clear the queue first.
    void AppendRequest(int32_t state) override { queue.push_back(state); }
    int32_t GetRequestCount() const override { return int32_t(queue.size()); }
    // An index outside the queue, negative or too large, gives 0 instead of reading past the
    // vector.
    int32_t GetRequest(int32_t index) const override {
        return index >= 0 && index < int32_t(queue.size()) ? queue[size_t(index)] : 0;
    }
    void SetProfessorState(int32_t value) override { state = value; }
    int32_t GetProfessorState() const override { return state; }
    // Left empty so that the queue holds exactly what AppendRequest was given, in that order.
    void CheckQuequeSequence(const int32_t*, int32_t) override {}
    int32_t state = 1;
    std::vector<int32_t> queue;
};

// What the play mode's level end hears: its sender, result and player mask.
struct LevelEnds {
    // The three vectors grow together, one entry per event heard, so the same index in each
    // belongs to the same level end.
    std::vector<FObject*> senders;
    std::vector<int32_t> results, masks;
};
// The record is a function static because the listener may have no fields. It outlives a single
// test, so a test that reads it first assigns a fresh LevelEnds.
LevelEnds& Heard() {
    static LevelEnds heard;
    return heard;
}
// Made as a plain object (no fields of its own).
class LevelEndListener : public FObject {
public:
    // Missing arguments are recorded as -1, which keeps them apart from the result 1 and mask 0
    // the tests expect.
    void Hear(FObject* sender, void* arguments) {
        const auto* args = static_cast<const ZBWiiPlayMode::LevelEndArgs*>(arguments);
        Heard().senders.push_back(sender);
        Heard().results.push_back(args ? args->Result : -1);
        Heard().masks.push_back(args ? args->PlayerMask : -1);
    }
};
// A field added to the listener stops the build here; what it hears belongs in Heard() instead.
static_assert(sizeof(LevelEndListener) == sizeof(FObject));

// The fixture owns the world and one reference to the controller. The other pointers are borrowed
// from the world or the game and are not released here.
class TutorialStepTest : public ::testing::Test {
protected:
    // The order matters: the professor's double is registered before screen 69 is created, and the
    // controller is made last, when the screens and the input bindings already exist.
    void SetUp() override {
        world = new PlayWorld();
        game = world->game;
        level = world->level;
        mode = world->mode;
        RegisterScreenDouble<ProfessorDouble>("ZBWiiProfessor");
        // The real message box and balloon, unloaded; the professor's double.
        const std::pair<uint32_t, FClass*> screens[] = {
            {T::kScreenMessage, ZBWiiUIContextMessage::StaticGetClass()},
            {T::kScreenMessageSmall, ZBWiiUIContextMessageSmall::StaticGetClass()},
            {69u, nullptr},
        };
        // A row with a class is constructed directly, while the null row goes through the game's
        // creation by id and so yields the registered double. Once SetUIContext has put the screen
        // in its slot, the construction reference is released and the game's slot keeps it alive.
        for (const auto& [id, cls] : screens) {
            FObject* screen = cls ? FObject::StaticConstructObject(cls, game, FName::NONE, FName::NONE, 0)
                                  : game->CreateUIContext(id);
            ASSERT_NE(screen, nullptr) << id;
            game->SetUIContext(id, static_cast<ZBWiiUIContext*>(screen));
            screen->Release();
        }
        // The casts also check the slots: a screen of another class gives null, and the asserts
        // below then stop the test before its body runs.
        box = dynamic_cast<ZBWiiUIContextMessage*>(game->GetUIContext(T::kScreenMessage));
        balloon = dynamic_cast<ZBWiiUIContextMessageSmall*>(game->GetUIContext(T::kScreenMessageSmall));
        professor = dynamic_cast<ProfessorDouble*>(game->GetUIContext(69));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(balloon, nullptr);
        ASSERT_NE(professor, nullptr);
        // Every input event the groups name has a binding.
        FEventManager* events = game->GetEventManager();
        // Only a name without a binding is added, so one that already exists is not made a second
        // time.
        for (const char* name : {"GrabStart", "GrabStop", "SpecialDown", "Shake", "StartStop", "Menu", "Minus", "Plus",
                                 "Steer", "SpecialDirectDown", "SpecialDirectUp", "Pause", "CursorChange"}) {
            bool bound = false;
            for (int i = 0; i < events->GetBindings().GetCount(); i++) bound |= events->GetBindings()[i].Name == FName(name);
            if (!bound) events->AddBinding(FName(name), FName(name));
        }
        controller = Make(ZBWiiTutorialModeController::StaticGetClass());
    }
    // Taken apart from the outside in: players let go of their parts, the mode drops its
    // controller, our reference goes, and the handlers that point at the mode are removed while it
    // still exists. Only then is the world deleted, and the screen doubles are unregistered last.
    void TearDown() override {
        // Four player slots are tried; Data gives null for the ones nobody has signed on to, and
        // these are skipped.
        for (int i = 0; i < 4; i++) {
            if (ZBWiiUserData* data = Data(i)) data->SetPartCurrent(nullptr, -1);
        }
        if (mode->GetModeController()) mode->SetModeController(nullptr);
        FtSafeRelease(controller);
        game->GetEventManager()->RemoveAllEventHandlerWithReceiver(mode);
        delete world;
        UnregisterScreenDoubles();
    }
    template <class C = ZBWiiTutorialModeController>
    C* Make(FClass* cls) {
        // The cast is unchecked, so the class passed must be C or derived from it. The caller gets
        // the construction reference and has to release it.
        auto* made = static_cast<C*>(FObject::StaticConstructObject(cls, game, FName::NONE, FName::NONE, 4));
        made->Init(game, 0);
        return made;
    }
    // Gives null for a missing user manager, an index past the user count, a user without data, or
    // data of another kind, so callers need only one check.
    ZBWiiUserData* Data(int index) {
        FUserManager* users = FtGetUserManager();
        FUser* user = users && index < users->GetUserCount() ? users->GetUser(index) : nullptr;
        FObject* data = user ? user->GetUserData() : nullptr;
        return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
    }
    // The events the mode is bound to, each with how many times.
    std::map<std::string, int> Bound() {
        std::map<std::string, int> bound;
        const auto& bindings = game->GetEventManager()->GetBindings();
        for (int i = 0; i < bindings.GetCount(); i++) {
            // Handlers are counted one by one, so an event bound twice reads as 2. An event
            // without a handler for the mode gets no entry at all, which is why an empty map means
            // that nothing is bound.
            for (int h = 0; h < bindings[i].Handlers.GetCount(); h++) {
                if (bindings[i].Handlers[h].Receiver == mode) bound[static_cast<const char*>(bindings[i].Name)]++;
            }
        }
        return bound;
    }
    // Hands the OK event straight to the message box, with no input and no tick. Whatever is
    // subscribed on the box reacts before this returns, so tests can check the dialog state on the
    // next line.
    void PressOk() {
        FObject* event = FObject::StaticGetObject(ZBWiiUIContextMessage::EventIDOkButtonPressed);
        ASSERT_NE(event, nullptr);
        box->HandleEvent(static_cast<FEvent*>(event), box, nullptr);
    }
    // The place is written after the spawn, so the position helpers compare against exactly the x
    // and y given here.
    ZBWiiTestPart* PartAt(const char* name, float x, float y) {
        ZBWiiTestPart* part = world->Spawn(name, FVector2(0.0f, 0.0f));
        part->SetPosition(FVector3(x, y, 0.0f));
        return part;
    }
    // The hint is made visible by hand, so that a later hiding has something to change.
    ZBWiiHint* HintAt(float x, float y) {
        FEntity* entity = level->SpawnEntity(ZBWiiHint::StaticGetClass(), FName("Hint"), nullptr, FVector3(x, y, 0.0f),
                                             FQuaternion(0, 0, 0, 1), -1);
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        return static_cast<ZBWiiHint*>(entity);
    }

    PlayWorld* world = nullptr;
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;
    TestPlayMode* mode = nullptr;
    ZBWiiUIContextMessage* box = nullptr;
    ZBWiiUIContextMessageSmall* balloon = nullptr;
    ProfessorDouble* professor = nullptr;
    ZBWiiTutorialModeController* controller = nullptr;
};

TEST_F(TutorialStepTest, EachControlGroupBindsItsEventsOnceAndTheMaskBindsThemAgain) {
    // Each row lists the full set of events expected, so a group that binds one too many fails as
    // well. The value 3 names no group: it binds nothing and leaves the mask at 0.
    const struct {
        int32_t Control;
        std::map<std::string, int> Events;
        int32_t StartStop;
    } groups[] = {
        {T::CONTROL_GRAB, {{"GrabStart", 1}, {"GrabStop", 1}}, 0},
        {T::CONTROL_SPECIAL, {{"SpecialDown", 1}, {"Shake", 1}}, 0},
        {T::CONTROL_START_STOP, {{"StartStop", 1}}, 1},
        {T::CONTROL_MENU, {{"Menu", 1}}, 0},
        {T::CONTROL_STEER, {{"Minus", 1}, {"Plus", 1}, {"Steer", 1}}, 0},
        {3, {}, 0},
    };
    // The mode's own handlers are bound first, so the first DisableControls has something to
    // remove and the empty check after it means something.
    mode->AddDefaultEventHandler();
    for (const auto& group : groups) {
        controller->DisableControls(1);
        EXPECT_TRUE(Bound().empty()) << group.Control;
        controller->EnableControl(group.Control);
        EXPECT_EQ(Bound(), group.Events) << group.Control;
        EXPECT_EQ(controller->IsStartStopEnabled(), group.StartStop) << group.Control;
        EXPECT_EQ(controller->GetControlMask(), group.Events.empty() ? 0 : group.Control);
    }
    // Menu and steering: the mask binds the same again, start/stop stays off.
    controller->DisableControls(1);
    controller->EnableControl(T::CONTROL_STEER);
    controller->EnableControl(T::CONTROL_MENU);
    // Both groups are already bound when the mask is applied, so the counts of 1 show that
    // applying it does not stack a second handler on the first.
    controller->EnableControlsFromMask();
    const std::map<std::string, int> menuAndSteer = {{"Menu", 1}, {"Minus", 1}, {"Plus", 1}, {"Steer", 1}};
    EXPECT_EQ(Bound(), menuAndSteer);
    EXPECT_EQ(controller->IsStartStopEnabled(), 0);
    // Disabled without clearing, the mask keeps the groups; cleared, it forgets them.
    controller->EnableControl(T::CONTROL_START_STOP);
    controller->DisableControls(0);
    EXPECT_TRUE(Bound().empty());
    // Start/stop reads as off although its group is still in the mask; the flag follows what is
    // bound now, and the mask only what is to be bound again.
    EXPECT_EQ(controller->IsStartStopEnabled(), 0);
    controller->EnableControlsFromMask();
    std::map<std::string, int> withStartStop = menuAndSteer;
    withStartStop["StartStop"] = 1;
    EXPECT_EQ(Bound(), withStartStop);
    EXPECT_EQ(controller->IsStartStopEnabled(), 1);
    controller->DisableControls(1);
    controller->EnableControlsFromMask();
    EXPECT_TRUE(Bound().empty());
}

TEST_F(TutorialStepTest, TheDialogsShowTheirScreensAndTheLastOneComesBack) {
    controller->OpenDialogBig(L"first");
    EXPECT_EQ(controller->GetDialogState(), T::DIALOG_BIG);
    EXPECT_EQ(box->m_Parts.m_ButtonMask, 1u);
    EXPECT_NE(box->m_Parts.m_ChangeFlags & 2u, 0u);
    EXPECT_NE(box->UIContextFlags & FUIContext::FLAG_ACTIVE, 0u);
    EXPECT_EQ(std::wstring(controller->GetLastDialogText()), L"first");
    // OK closes it; a second press reaches no handler of the controller.
    box->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    // The box was put in its shown state by hand because no screen ticks run here; closing it can
    // then be seen as a change away from that state.
    PressOk();
    EXPECT_EQ(controller->GetDialogState(), T::DIALOG_NONE);
    EXPECT_NE(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    // A dialog closed by OK is finished, so there is nothing to bring back and the state stays at
    // none.
    controller->RestoreLastDialog();
    EXPECT_EQ(controller->GetDialogState(), T::DIALOG_NONE);

    // The small dialog: its text changes without a screen change and is what comes back.
    controller->OpenDialogSmall(L"balloon");
    // A null text is taken as an empty one: the balloon stays open and the last text reads back as
    // an empty string, not as null.
    controller->SetDialogSmallText(nullptr);
    EXPECT_EQ(controller->GetDialogState(), T::DIALOG_SMALL);
    EXPECT_EQ(std::wstring(controller->GetLastDialogText()), L"");
    controller->SetDialogSmallText(L"changed");
    balloon->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    controller->CloseDialogSmall();
    // State 2 is the balloon on its way out. The controller already reports no dialog, without
    // waiting for the screen to finish leaving.
    EXPECT_EQ(balloon->GetState(), uint32_t(2));
    EXPECT_EQ(controller->GetDialogState(), T::DIALOG_NONE);

    // A big dialog covered by another screen comes back with its text and OK handler once.
    controller->OpenDialogBig(L"again");
    // Clearing the flags and the state stands in for another screen having taken the box's place,
    // while the controller still counts its dialog as open.
    box->UIContextFlags = 0;
    box->SetState(0);
    controller->RestoreLastDialog();
    // Restoring a second time must be harmless: the single OK press below still closes the dialog,
    // with the text and handler set up once.
    controller->RestoreLastDialog();
    EXPECT_NE(box->UIContextFlags & FUIContext::FLAG_ACTIVE, 0u);
    EXPECT_EQ(controller->GetDialogState(), T::DIALOG_BIG);
    PressOk();
    EXPECT_EQ(controller->GetDialogState(), T::DIALOG_NONE);
    controller->OpenDialogSmall(L"small");
    // The big box's OK handler went with its dialog, so a press on the box while only the balloon
    // is open must leave the small dialog alone.
    PressOk();
    EXPECT_EQ(controller->GetDialogState(), T::DIALOG_SMALL);
}

TEST_F(TutorialStepTest, ThePartHelpersMatchStrictlyInsideTheToleranceAndChangeTheFirstOnly) {
    FClass* cls = ZBWiiTestPart::StaticGetClass();
    ZBWiiTestPart* exact = PartAt("exact", 1.0f, 2.0f);
    ZBWiiTestPart* offX = PartAt("offX", 1.0f + 0.05f, 5.0f);
    ZBWiiTestPart* offY = PartAt("offY", 3.0f, 5.0f - 0.05f);
    // A match needs both axes to be less than 0.05 away. The part at 1.05 is not found from 1.0,
    // which is the full tolerance away, but is found from 1.051. One query at 1.04, 1.96 is 0.04
    // off on each axis and still finds the part at 1, 2.
    const struct {
        float X, Y;
        ZBWiiPart* Found;
    } cases[] = {
        {1.0f, 2.0f, exact},      {1.04f, 1.96f, exact}, {1.0f, 5.0f, nullptr},
        {3.0f, 5.0f, nullptr},    {1.051f, 5.0f, offX},  {3.0f, 4.949f, offY},
    };
    for (const auto& c : cases) EXPECT_EQ(controller->GetPartByClassAndPos(cls, c.X, c.Y), c.Found) << c.X << ", " << c.Y;
    // Without a class nothing matches, even at a place where a part stands.
    EXPECT_EQ(controller->GetPartByClassAndPos(nullptr, 1.0f, 2.0f), nullptr);

    const uint32_t loose = ZBWiiPart::PART_LOOSE;
    // The names come out in the fixed order exact, offX, offY, whatever order the flags were
    // changed in, so the lists can be compared directly.
    auto looseOnes = [&]() {
        std::vector<std::string> names;
        for (ZBWiiTestPart* part : {exact, offX, offY}) {
            if (part->GetPartFlags() & loose) names.push_back(static_cast<const char*>(part->GetName()));
        }
        return names;
    };
    controller->LosenPartByClass(cls);
    EXPECT_EQ(looseOnes(), (std::vector<std::string>{"exact"}));
    controller->LosenPartByClassAll(cls);
    EXPECT_EQ(looseOnes(), (std::vector<std::string>{"exact", "offX", "offY"}));
    // This place is the full 0.05 away from offX, so no part is fixed. The next call is 0.01 away
    // from offY and fixes that one alone.
    controller->FixPartByClassAndPos(cls, 1.0f, 5.0f);
    EXPECT_EQ(looseOnes(), (std::vector<std::string>{"exact", "offX", "offY"}));
    controller->FixPartByClassAndPos(cls, 3.0f, 4.96f);
    EXPECT_EQ(looseOnes(), (std::vector<std::string>{"exact", "offX"}));
    controller->FixAllParts();
    EXPECT_TRUE(looseOnes().empty());
    offX->SetGridCell(7, 9);
    // Both parts now share cell 7, 9, and only the one spawned first is loosened.
    offY->SetGridCell(7, 9);
    controller->LosenPartByGridPos(7, 9);
    EXPECT_EQ(looseOnes(), (std::vector<std::string>{"offX"}));
    // A destroyed part is no longer found.
    level->DestroyEntity(exact, 1);
    EXPECT_EQ(controller->GetPartByClassAndPos(cls, 1.0f, 2.0f), nullptr);
    // A hint shown and hidden by its place; none at a place does nothing.
    ZBWiiHint* hint = HintAt(-3.7f, 8.3f);
    controller->ShowHint(-3.7f, 8.3f, false);
    EXPECT_EQ(hint->IsVisible(), 0);
    // The place asked for is 0.1 away from the hint, outside the tolerance, so the hint stays
    // hidden until the exact place is given.
    controller->ShowHint(-3.6f, 8.3f, true);
    EXPECT_EQ(hint->IsVisible(), 0);
    controller->ShowHint(-3.7f, 8.3f, true);
    EXPECT_EQ(hint->IsVisible(), 1);
}

TEST_F(TutorialStepTest, TheProfessorIsTurnedToThePlayfieldAndBackByHisState) {
    // Asking for 11 queues 7 ahead of it unless he is already at 7 or 11. Asking for 1 queues 8
    // only from 7 or 11, and from 1 or 2 there is nothing to undo. The last row shows that another
    // request, here 5, queues nothing.
    const struct {
        int32_t Now;
        int32_t Asked;
        std::vector<int32_t> Queued;
    } cases[] = {
        {1, 11, {7, 11}}, {2, 11, {7, 11}}, {8, 11, {7, 11}}, {11, 11, {11}}, {7, 11, {11}},
        {11, 1, {8}},     {7, 1, {8}},      {1, 1, {}},       {2, 1, {}},     {11, 5, {}},
    };
    for (const auto& c : cases) {
        professor->queue.clear();
        // The double's state does not follow its queue, so each row sets its own starting state
        // and does not depend on the row before.
        professor->state = c.Now;
        controller->SetProfessorState(c.Asked);
        EXPECT_EQ(professor->queue, c.Queued) << c.Now << " asked " << c.Asked;
    }
}

TEST_F(TutorialStepTest, TheLevelEndIsRaisedSolvedAndTheTimersRunOnlyInTicks) {
    Heard() = LevelEnds();
    LevelEndListener* listener = new (nullptr, FName::NONE, FName::NONE, 0) LevelEndListener();
    ASSERT_GE(ZBWiiMode::EventIDLevelEnd, 0);
    mode->AddEventHandler(ZBWiiMode::EventIDLevelEnd, listener, static_cast<FObject::HANDLER>(&LevelEndListener::Hear));
    controller->ReleaseLevelEndEvent();
    // The event goes through the mode's handlers, but its sender is the controller that raised it.
    EXPECT_EQ(Heard().senders, (std::vector<FObject*>{controller}));
    EXPECT_EQ(Heard().results, (std::vector<int32_t>{1}));
    EXPECT_EQ(Heard().masks, (std::vector<int32_t>{0}));
    // The handler is taken off the mode before the listener is released, so no later level end is
    // sent to an object that is gone.
    mode->RemoveAllEventHandlersWithReceiver(listener);
    listener->Release();

    controller->SetState(3);
    controller->Tick(0.5f, 0);
    // Changing the step restarts only the step's timer: the state's reads 0.5 + 0.25 = 0.75 after
    // both ticks, the step's just 0.25.
    controller->SetStepState(2);
    controller->Tick(0.25f, 0);
    EXPECT_FLOAT_EQ(controller->GetStateTime(), 0.75f);
    EXPECT_FLOAT_EQ(controller->GetStepStateTime(), 0.25f);
    // Through the mode: a paused level ticks no controller.
    mode->SetModeController(controller);
    level->Pause();
    // A whole second passes through the mode here, so a controller ticked in spite of the pause
    // would read 1.25 below.
    mode->Tick(1.0f, 0);
    EXPECT_FLOAT_EQ(controller->GetStepStateTime(), 0.25f);
    level->Resume();
}

TEST_F(TutorialStepTest, APartThatLeftTheLevelOrAPlayerWhoSignedOffReadsAsNone) {
    ZBWiiUserData* first = world->Player(0);
    ZBWiiUserData* second = world->Player(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(controller->GetCurrentPartAndUserData(), 0);
    EXPECT_EQ(controller->GetCurrentPart(), nullptr);
    ZBWiiTestPart* part = PartAt("held", 0.0f, 5.0f);
    // The part is given to the second player, which shows that the search goes on past a first
    // player who holds nothing.
    second->SetPartCurrent(part, -1);
    EXPECT_EQ(controller->GetCurrentPartAndUserData(), 1);
    EXPECT_EQ(controller->GetCurrentPart(), part);
    EXPECT_EQ(controller->GetCurrentUserData(), second);
    // Let go: none found, the last ones kept.
    second->SetPartCurrent(nullptr, -1);
    // The return value says whether somebody holds a part now, while the remembered part and
    // player stay readable. That lets a part be judged just after it was dropped.
    EXPECT_EQ(controller->GetCurrentPartAndUserData(), 0);
    EXPECT_EQ(controller->GetCurrentPart(), part);
    EXPECT_EQ(controller->GetCurrentUserData(), second);
    level->DestroyEntity(part, 1);
    // The remembered part is looked up again on each read, so a destroyed one comes back as null
    // and not as a stale pointer.
    EXPECT_EQ(controller->GetCurrentPart(), nullptr);
    second->GetUser()->SetUserData(nullptr);
    EXPECT_EQ(controller->GetCurrentUserData(), nullptr);
    EXPECT_EQ(T::IsUserDragging(nullptr), 0);
    // Dragging is states 20 and 21, building is 13 and 14. The neighbours 19 and 22 are there to
    // catch a range that is one too wide at the dragging end.
    const struct {
        int32_t State;
        int32_t Dragging, Building;
    } states[] = {{0, 0, 0}, {13, 0, 1}, {14, 0, 1}, {19, 0, 0}, {20, 1, 0}, {21, 1, 0}, {22, 0, 0}};
    for (const auto& s : states) {
        first->SetUserState(s.State);
        EXPECT_EQ(T::IsUserDragging(first), s.Dragging) << s.State;
        EXPECT_EQ(T::IsUserBuilding(first), s.Building) << s.State;
    }
    first->SetUserState(0);
}

TEST_F(TutorialStepTest, TheInGameMenuTakesTheControlsAndTheDialogsAndGivesThemBack) {
    mode->SetModeController(controller);
    // The mode is put into building first, so the step to the in-game menu below is a change from
    // a running build and the way back leads to the same mode.
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
    controller->DisableControls(1);
    controller->EnableControl(T::CONTROL_MENU);
    controller->OpenDialogSmall(L"wait");
    balloon->SetState(ZBWiiUIContext::DISPLAY_SHOWN);
    mode->SetPlayMode(ZBWiiPlayMode::PLAY_INGAME_MENU);
    // The mode's own handlers, each once; the balloon on its way out; the dialog remembered.
    const std::map<std::string, int> defaults = {
        {"CursorChange", 1}, {"GrabStart", 1}, {"GrabStop", 1},  {"Menu", 1},  {"Minus", 1},
        {"Pause", 1},        {"Plus", 1},      {"Shake", 1},     {"SpecialDirectDown", 1},
        {"SpecialDirectUp", 1}, {"SpecialDown", 1}, {"StartStop", 1}, {"Steer", 1}};
    EXPECT_EQ(Bound(), defaults);
    EXPECT_EQ(balloon->GetState(), uint32_t(2));
    // The balloon is leaving but the controller still reports its dialog; this remembered state is
    // what lets it be restored when the menu closes.
    EXPECT_EQ(controller->GetDialogState(), T::DIALOG_SMALL);
    // The balloon's exit is finished by hand, so the active flag checked below can only come from
    // the dialog being opened again.
    balloon->SetState(0);
    balloon->UIContextFlags = 0;
    mode->SetPlayMode(ZBWiiPlayMode::PLAY_BUILDING);
    // Coming back, the mode's full set is replaced by what the controller's mask holds, which is
    // the menu group alone.
    EXPECT_EQ(Bound(), (std::map<std::string, int>{{"Menu", 1}}));
    EXPECT_NE(balloon->UIContextFlags & FUIContext::FLAG_ACTIVE, 0u);
    EXPECT_EQ(std::wstring(controller->GetLastDialogText()), L"wait");
}

// The first tutorial's judging, each state entered at its waiting step.
class FirstTutorialTest : public TutorialStepTest {
protected:
    void SetUp() override {
        TutorialStepTest::SetUp();
        first = Make<ZBWiiTutorial1ModeController>(ZBWiiTutorial1ModeController::StaticGetClass());
        // The texts' job: the harness's "Intro" has none of them, so each slot reads empty.
        for (int i = 0; i < 500 && !first->AreTextsLoaded(); i++) {
            // Loading needs both game ticks and real time, hence the short sleep. With 500 tries
            // of 2 ms the wait lasts at least a second before the assert gives up.
            game->Tick(1.0f / 60.0f, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(first->AreTextsLoaded(), 1);
        mode->SetModeController(first);
        player = world->Player(0);
        // The part is held by the second player on purpose: a script that acted on the first
        // player instead of the holder would be caught.
        holder = world->Player(1);
        ASSERT_NE(holder, nullptr);
    }
    void TearDown() override {
        // The pointer is null when a test has given the controller away. Otherwise it is ended,
        // detached and released here, before the base class deletes the world it works on.
        if (first) {
            first->Exit();
            if (mode->GetModeController() == first) mode->SetModeController(nullptr);
            FtSafeRelease(first);
        }
        TutorialStepTest::TearDown();
    }
    // The state at the step given, the held part recorded.
    void At(int32_t state, int32_t step, ZBWiiPart* part) {
        holder->SetPartCurrent(part, -1);
        // This call records the part and its holder, so it has to come while the part is in hand;
        // a test may then let go and still have the part judged.
        first->GetCurrentPartAndUserData();
        first->SetState(state);
        first->SetStepState(step);
    }
    ZBWiiTutorial1ModeController* first = nullptr;
    ZBWiiUserData* player = nullptr;
    ZBWiiUserData* holder = nullptr;
};

TEST_F(FirstTutorialTest, APartIsPlacedOnlyOnItsMarkOrOneStepBelowTurnedUpsideDown) {
    ZBWiiTestPart* part = PartAt("board", 0.0f, 0.0f);
    // With a grid of 15 degrees, step 12 is 180 degrees, upside down, and step 24 is a full turn.
    part->SetRotationGridSize(15.0f);
    // The mark is -2.75, 8.0 at step 0, or 0.25 lower at step 12; each height takes only its own
    // rotation. An offset of 0.09 passes, as -2.66 shows, while 8.1 and 7.64 are 0.1 and 0.11 off
    // and fail. Step 24 is refused here although it looks like step 0.
    const struct {
        float X, Y;
        uint32_t Step;
        bool Placed;
    } cases[] = {
        {-2.75f, 8.0f, 0, true},    {-2.75f, 8.0f, 12, false}, {-2.75f, 7.75f, 12, true}, {-2.75f, 7.75f, 0, false},
        {-2.66f, 8.0f, 0, true},    {-2.75f, 8.1f, 0, false},  {-2.75f, 7.64f, 12, false}, {-2.75f, 8.0f, 24, false},
    };
    for (const auto& c : cases) {
        part->RotateToGrid(c.Step);
        part->SetPosition(FVector3(c.X, c.Y, 0.0f));
        // The state and step are set again for each row, because a row that counts as placed has
        // moved the step on to 1.
        At(15, 2, part);
        first->Tick(0.01f, 0);
        EXPECT_EQ(first->GetStepState(), c.Placed ? 1 : 2) << c.X << ", " << c.Y << " step " << c.Step;
    }
    // Placed, the part let go ends the state.
    part->RotateToGrid(0);
    part->SetPosition(FVector3(-2.75f, 8.0f, 0.0f));
    At(15, 2, part);
    first->Tick(0.01f, 0);
    ASSERT_EQ(first->GetStepState(), 1);
    holder->SetPartCurrent(nullptr, -1);
    // Two ticks are needed: the first sees the empty hand and moves step 1 to 3, the second leaves
    // the state for 16.
    first->Tick(0.01f, 0);
    EXPECT_EQ(first->GetStepState(), 3);
    first->Tick(0.01f, 0);
    EXPECT_EQ(first->GetState(), 16);
}

TEST_F(FirstTutorialTest, TheBellowsIsAcceptedUprightOrTurnedRoundAndOtherwiseTakenAgain) {
    ZBWiiTestPart* bellows = PartAt("bellows", 0.0f, 0.0f);
    bellows->SetRotationGridSize(15.0f);
    // Step 3 means accepted, step 1 wait for another drag. Unlike the board, the bellows is taken
    // at step 24 as well as 0, but not upside down at 12. In height 0.25 off still passes and 0.26
    // does not; sideways 0.3 is too far.
    const struct {
        float X, Y;
        uint32_t Step;
        int32_t NextStep;
    } cases[] = {
        {1.0f, 5.5f, 0, 3},  {1.0f, 5.5f, 24, 3}, {1.0f, 5.5f, 12, 1}, {1.0f, 5.75f, 0, 3},
        {1.0f, 5.76f, 0, 1}, {1.3f, 5.5f, 0, 1},
    };
    for (const auto& c : cases) {
        bellows->RotateToGrid(c.Step);
        bellows->SetPosition(FVector3(c.X, c.Y, 0.0f));
        At(26, 2, bellows);
        // The part is let go before the tick, since the bellows is judged on release from the part
        // remembered by At.
        holder->SetPartCurrent(nullptr, -1);
        first->Tick(0.01f, 0);
        EXPECT_EQ(first->GetStepState(), c.NextStep) << c.X << ", " << c.Y << " step " << c.Step;
    }
    // Waiting for the next drag: a player dragging it goes back to judging.
    holder->SetPartCurrent(bellows, -1);
    // The last row above was refused and left the script at step 1, which is where this check
    // begins; 20 is one of the dragging states.
    holder->SetUserState(20);
    first->Tick(0.01f, 0);
    EXPECT_EQ(first->GetStepState(), 2);
    holder->SetUserState(0);
}

TEST_F(FirstTutorialTest, ARefusedDragSendsItsOwnPlayerBackAndTheScriptWaits) {
    ZBWiiTestPart* part = PartAt("loose", -2.75f, 7.75f);
    // The first player is also in a dragging state but holds nothing. He is the bystander whose
    // state must survive the refusal.
    player->SetUserState(20);
    At(8, 2, part);
    // State 21 is the precise move, which the script refuses at state 8, whereas 20 is accepted
    // there.
    holder->SetUserState(21);
    first->Tick(0.01f, 0);
    EXPECT_EQ(first->GetState(), 8);
    EXPECT_EQ(first->GetStepState(), 2);
    // The holder, not the first player, is sent back.
    EXPECT_EQ(holder->GetUserState(), 0);
    EXPECT_EQ(player->GetUserState(), 20);
    // Taken again without the precise move, the drag counts.
    player->SetUserState(0);
    holder->SetPartCurrent(part, -1);
    holder->SetUserState(20);
    first->Tick(0.01f, 0);
    EXPECT_EQ(first->GetStepState(), 3);
    // Accepting the drag also changes the controls: only the steering group is bound now.
    EXPECT_EQ(Bound(), (std::map<std::string, int>{{"Minus", 1}, {"Plus", 1}, {"Steer", 1}}));
    holder->SetUserState(0);
    // A state that needs the holder waits when he has signed off.
    At(11, 1, part);
    // The part is dropped before the data is detached, because TearDown finds players through
    // their user and can no longer reach this one afterwards.
    holder->SetPartCurrent(nullptr, -1);
    holder->GetUser()->SetUserData(nullptr);
    first->Tick(0.01f, 0);
    EXPECT_EQ(first->GetState(), 11);
    EXPECT_EQ(first->GetStepState(), 1);
}

TEST_F(FirstTutorialTest, NothingRunsBeforeTheLevelHasLoadedAndTheDialogsOkMovesOn) {
    // A full second goes by without effect: until the level reports that it has loaded, the script
    // stays at state 0 and opens no dialog.
    first->Tick(1.0f, 0);
    EXPECT_EQ(first->GetState(), 0);
    EXPECT_EQ(first->GetDialogState(), 0);
    HintAt(-3.7f, 8.3f);
    // The handler is called directly with no sender and no arguments, and the first tick after it
    // starts the script.
    first->EventLoadLevelDone(nullptr, nullptr);
    first->Tick(0.01f, 0);
    EXPECT_EQ(first->GetState(), 1);
    EXPECT_EQ(first->GetStepState(), 2);
    EXPECT_EQ(first->GetDialogState(), T::DIALOG_BIG);
    // Every hint is hidden at the start; only grabbing and the menu are bound.
    EXPECT_EQ(first->GetPartByClassAndPos(ZBWiiHint::StaticGetClass(), -3.7f, 8.3f)->IsVisible(), 0);
    EXPECT_EQ(Bound(), (std::map<std::string, int>{{"GrabStart", 1}, {"GrabStop", 1}, {"Menu", 1}}));
    // Time alone does not close the big dialog.
    for (int i = 0; i < 10; i++) first->Tick(1.0f, 0);
    EXPECT_EQ(first->GetState(), 1);
    PressOk();
    // The OK handler itself moves the step to 3; the script does not wait for a tick to notice the
    // press.
    EXPECT_EQ(first->GetStepState(), 3);
    first->Tick(0.01f, 0);
    first->Tick(0.01f, 0);
    EXPECT_EQ(first->GetState(), 2);
    EXPECT_EQ(first->GetStepState(), 2);
    // A level end raised by a part puts the state at its waiting step.
    first->SetStepState(0);
    first->EventLevelEnd(nullptr, nullptr);
    EXPECT_EQ(first->GetStepState(), 2);
    // The parts menu's back button is held at state 25.
    first->SetState(25);
    EXPECT_EQ(ZBWiiFirstTutorial::StaticOf(first)->GetTutorialStep(), ZBWiiFirstTutorial::kPartsMenuStep);
    EXPECT_TRUE(ZBWiiTutorialController::StaticIsTutorial(first));
}

TEST_F(FirstTutorialTest, AControllerKeptThroughAHelpLevelEndsWithTheGame) {
    // Kept by the game while a help level plays, the controller holds the
    // game in turn: the game's exit ends it (a leak otherwise).
    game->BackupModeController();
    ASSERT_EQ(game->GetBackupModeController(), first);
    // The mode gives up its hold on the controller, leaving the game's backup and the fixture's
    // own reference.
    mode->SetModeController(nullptr);
    ASSERT_EQ(first->GetGame(), game);
    ZBWiiTutorial1ModeController* kept = first;
    // Cleared so that TearDown neither calls Exit nor releases a second time. After the release
    // below, the controller lives on only through the game's backup.
    first = nullptr;
    kept->Release();
}

// The whole lesson walked through its conditions, as the play mode and a
// player would meet them: every state in order (13 goes on to 15), no input
// event bound twice to the mode at any tick, and the level ended solved by
// the script with the mode's own controls back.
TEST_F(FirstTutorialTest, TheLessonWalksEveryStateToItsLevelEndWithNoHandlerBoundTwice) {
    ZBWiiTestPart* board = PartAt("board", -2.75f, 7.75f);
    board->SetGridCell(21, 31);
    board->SetRotationGridSize(15.0f);
    ZBWiiTestPart* bellows = PartAt("bellows", 5.0f, 10.0f);
    bellows->SetRotationGridSize(15.0f);
    // The parts menu stands in as any screen at its place.
    FObject* menu = FObject::StaticConstructObject(ZBWiiUIContextMessageSmall::StaticGetClass(), game, FName::NONE,
                                                   FName::NONE, 0);
    game->SetUIContext(21, static_cast<ZBWiiUIContext*>(menu));
    menu->Release();
    // The controller is subscribed before the listener, so it also hears the level end it raises
    // itself. That puts it back at its waiting step, which the step check at the end depends on.
    mode->AddEventHandler(ZBWiiMode::EventIDLevelEnd, first,
                          static_cast<FObject::HANDLER>(&ZBWiiModeController::EventLevelEnd));
    Heard() = LevelEnds();
    LevelEndListener* listener = new (nullptr, FName::NONE, FName::NONE, 0) LevelEndListener();
    mode->AddEventHandler(ZBWiiMode::EventIDLevelEnd, listener, static_cast<FObject::HANDLER>(&LevelEndListener::Hear));
    // The walk starts with the editor on; some states below wait for it to be switched off and
    // others for it to come back.
    level->EnableEditor(1);

    std::vector<int32_t> visited;
    int ticks = 0;
    float turn = 0.0f;
    // Ticks the script and checks the bindings after each tick, so a doubled handler is reported
    // with the state it appeared in. A state is noted only when it differs from the last one, so
    // staying in it for many ticks adds one entry.
    auto tick = [&](float dt = 0.01f) {
        first->Tick(dt, 0);
        ticks++;
        for (const auto& [name, count] : Bound()) EXPECT_LE(count, 1) << name << " at state " << first->GetState();
        if (visited.empty() || visited.back() != first->GetState()) visited.push_back(first->GetState());
    };
    auto hold = [&](ZBWiiPart* part, int32_t state) {
        holder->SetPartCurrent(part, -1);
        holder->SetUserState(state);
    };
    auto letGo = [&]() {
        holder->SetUserState(0);
        holder->SetPartCurrent(nullptr, -1);
    };
    // The quaternion turns about z by twice the angle held in turn, so each call adds 0.2 radians,
    // about 11.5 degrees. The angle is kept between states, and state 13 carries on where state 10
    // stopped.
    auto turnOnce = [&]() {
        turn += 0.1f;
        board->SetRotation(FQuaternion(0.0f, 0.0f, std::sin(turn), std::cos(turn)));
    };
    first->EventLoadLevelDone(nullptr, nullptr);
    // The walk ends when the listener hears a level end. The limit of 400 passes makes a script
    // that gets stuck fail the checks below instead of looping for ever.
    for (int guard = 0; guard < 400 && Heard().results.empty(); guard++) {
        const int32_t state = first->GetState();
        const int32_t step = first->GetStepState();
        // Steps 0 and 3 are entering and leaving a state and need nothing but time, so they are
        // handled here and the switch sees only the waiting steps.
        if (step == 0 || step == 3) {
            // The leaving steps of states 28, 10 and 11 get one long tick of 4.1 or 3.1 seconds to
            // cover their delay; everywhere else a hundredth of a second is enough.
            tick(state == 28 ? 4.1f : (state == 10 || state == 11) && step == 3 ? 3.1f : 0.01f);
            continue;
        }
        switch (state) {
            // No tick here: the press moves the step to 3, and the next pass of the loop ticks the
            // script out of the state.
            case 1: case 2: case 6: case 7: case 23: case 28: PressOk(); break;
            case 3: case 16: case 20: case 27: level->EnableEditor(0); tick(); break;
            case 4: case 17: case 21: tick(3.0f); break;
            case 5: case 18: case 22: level->EnableEditor(1); tick(); break;
            // The board is taken with state 20, the plain drag, since 21 would be refused at this
            // state.
            case 8: hold(board, 20); tick(); break;
            case 9: case 12:
                // Step 2 only has to wait out its time. In the step after it the player acts, here
                // by carrying the board 4 units sideways on each pass until the script is
                // satisfied.
                if (step == 2) {
                    tick(3.1f);
                } else {
                    board->SetPosition(FVector3(board->GetPosition().x + 4.0f, 7.75f, 0.0f));
                    tick();
                }
                break;
            // The same two parts as for moving, but the board is turned in small amounts over
            // several passes if one is not enough.
            case 10: case 13:
                if (step == 2) {
                    tick(3.1f);
                } else {
                    turnOnce();
                    tick();
                }
                break;
            case 11:
                if (step == 2) {
                    tick(3.1f);
                } else {
                    // Here the precise move, refused at state 8, is the very thing the script
                    // waits for.
                    holder->SetUserState(21);
                    tick();
                }
                break;
            case 15:
                // First the board is put on its mark at step 0 while still held, then, once that
                // counts as placed, it is let go.
                if (step == 2) {
                    board->RotateToGrid(0);
                    board->SetPosition(FVector3(-2.75f, 8.0f, 0.0f));
                } else {
                    letGo();
                }
                tick();
                break;
            case 19:
                if (step == 2) hold(board, 20);
                else letGo();
                tick();
                break;
            case 24: static_cast<ZBWiiUIContext*>(menu)->SetState(ZBWiiUIContext::DISPLAY_SHOWN); tick(); break;
            // Held with user state 13, which counts as building and not as dragging.
            case 25: hold(bellows, 13); tick(); break;
            case 26:
                // A full turn is used, the accepted rotation that is not step 0, and the bellows
                // is let go only after it stands in its place.
                bellows->RotateToGrid(24);
                bellows->SetPosition(FVector3(1.0f, 5.5f, 0.0f));
                letGo();
                tick();
                break;
            default: tick(); break;
        }
    }
    std::vector<int32_t> expected;
    // State 14 is left out because 13 goes straight to 15, which makes 27 states in rising order
    // with no repeats.
    for (int32_t state = 1; state <= 28; state++) {
        if (state != 14) expected.push_back(state);
    }
    EXPECT_EQ(visited, expected);
    // One entry means that the level ended once, and the 1 that it ended solved.
    EXPECT_EQ(Heard().results, (std::vector<int32_t>{1}));
    EXPECT_EQ(first->GetState(), 28);
    EXPECT_EQ(first->GetStepState(), 2);
    // The mode's own controls are back, each once; pausing among them.
    EXPECT_EQ(Bound().count("Pause"), 1u);
    // CursorChange and Pause belong to the mode's default set and to none of the controller's
    // groups, so finding them shows that the defaults are back.
    EXPECT_EQ(Bound().count("CursorChange"), 1u);
    // A pass ticks at most once, so this number also stays below the limit only if the loop ended
    // before using up its passes.
    EXPECT_LT(ticks, 400);
    mode->RemoveAllEventHandlersWithReceiver(listener);
    // The controller was subscribed to the mode by this test and not by the fixture, so the test
    // removes it again before TearDown releases it.
    mode->RemoveAllEventHandlersWithReceiver(first);
    listener->Release();
}

}  // namespace zbwiitutorialmodecontrollertest
