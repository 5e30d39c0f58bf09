// The second tutorial on its own level (content/levels/sp/c1/01.json, read
// through the game's level reader with the disc's parts): a play mode, the
// real message box and balloon, and a player who takes and lays the rope,
// the belt and the cable as the play mode's hand-over and the mode logic's
// marks and joins do. The whole lesson walks every state to its level end;
// the belt's detour, the cable refused while the script wants another part
// and the cable test are tables of their own; once the lesson is done the
// machine runs the ventilator.
#include "game/tutorials/zbwiitutorial2modecontroller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimodeinput.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiiballon.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiibeltwheel.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiielectricmotor.h"
#include "game/parts/zbwiigenerator.h"
#include "game/parts/zbwiihint.h"
#include "game/parts/zbwiimodelogic.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/parts/zbwiiventilator.h"
#include "game/parts/zbwiiweight.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuicontextmessagesmall.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"

namespace zbwiitutorial2modecontrollertest {

using T = ZBWiiTutorialModeController;
using Tutorial = ZBWiiTutorial2ModeController;

// What the mode's level end hears.
std::vector<int32_t>& Results() {
    static std::vector<int32_t> results;
    return results;
}
// Made as a plain object (no fields of its own).
class LevelEndListener : public FObject {
public:
    void Hear(FObject*, void* arguments) {
        const auto* args = static_cast<const ZBWiiPlayMode::LevelEndArgs*>(arguments);
        Results().push_back(args ? args->Result : -1);
    }
};
static_assert(sizeof(LevelEndListener) == sizeof(FObject));

std::string LevelSource() {
    std::ifstream in(std::string(ORVIX_SOURCE_DIR) + "/content/levels/sp/c1/01.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first slot of the part with that name (and kind, unless -1), or -1.
int SlotOf(const ZBWiiPart* part, const char* name, int kind = -1) {
    for (int i = 0; part && i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) != FName(name)) continue;
        if (kind < 0 || part->GetConnectSlotType(i) == uint32_t(kind)) return i;
    }
    return -1;
}

class SecondTutorialTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = std::make_unique<PartScene>();
        for (const char* path :
             {"Parts/powersocket.ovs", "Parts/cable.ovs", "Parts/electricmotor.ovs", "Parts/generator.ovs",
              "Parts/beltwheel.ovs", "Parts/belt.ovs", "Parts/ventilator.ovs", "Parts/logiclevelend.ovs",
              "Parts/logicwire.ovs", "Parts/balloon.ovs", "Parts/weight.ovs", "Parts/hint.ovs", "Parts/rope.ovs",
              "Parts/partscommon.ovs", "Parts/partdesc.ovs", "Systems/electricity.ovs", "Systems/wind.ovs",
              "UI/uisounds.ovs"}) {
            scene->UseDiscStorage(path);
        }
        // The level reader finds a record's class only once the class is made.
        for (FClass* cls : {ZBWiiBalloon::StaticGetClass(), ZBWiiWeight::StaticGetClass(), ZBWiiHint::StaticGetClass(),
                            ZBWiiRope::StaticGetClass()}) {
            ASSERT_NE(cls, nullptr);
        }
        ASSERT_TRUE(scene->LoadLevelJson(Source()));
        game = scene->game;
        level = scene->level;
        mode = static_cast<ZBWiiPlayMode*>(
            FObject::StaticConstructObject(ZBWiiPlayMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        // Its mode logic marks and joins the connectors' slots: the game and the level's info.
        mode->Init(game, 0);
        mode->SetLevelInfo(scene->Info());
        game->InstallCurrentMode(mode);
        // The real message box and balloon, unloaded.
        for (const auto& [id, cls] : {std::pair<uint32_t, FClass*>{T::kScreenMessage, ZBWiiUIContextMessage::StaticGetClass()},
                                      {T::kScreenMessageSmall, ZBWiiUIContextMessageSmall::StaticGetClass()}}) {
            FObject* screen = FObject::StaticConstructObject(cls, game, FName::NONE, FName::NONE, 0);
            ASSERT_NE(screen, nullptr);
            game->SetUIContext(id, static_cast<ZBWiiUIContext*>(screen));
            screen->Release();
        }
        box = dynamic_cast<ZBWiiUIContextMessage*>(game->GetUIContext(T::kScreenMessage));
        balloon = dynamic_cast<ZBWiiUIContextMessageSmall*>(game->GetUIContext(T::kScreenMessageSmall));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(balloon, nullptr);
        FEventManager* events = game->GetEventManager();
        for (const char* name : {"GrabStart", "GrabStop", "SpecialDown", "Shake", "StartStop", "Menu", "Minus", "Plus",
                                 "Steer", "SpecialDirectDown", "SpecialDirectUp", "Pause", "CursorChange"}) {
            bool bound = false;
            for (int i = 0; i < events->GetBindings().GetCount(); i++) bound |= events->GetBindings()[i].Name == FName(name);
            if (!bound) events->AddBinding(FName(name), FName(name));
        }
        player = AttachUserData(game, 0);
        second = AttachUserData(game, 1);
        ASSERT_NE(player, nullptr);
        ASSERT_NE(second, nullptr);
        // The level's parts the lesson joins.
        belt = static_cast<ZBWiiBelt*>(scene->Find("ZBWiiBelt"));
        wheel = static_cast<ZBWiiBeltWheel*>(scene->Find("ZBWiiBeltWheel"));
        motor = static_cast<ZBWiiElectricMotor*>(scene->Find("ZBWiiElectricMotor"));
        generator = static_cast<ZBWiiGenerator*>(scene->Find("ZBWiiGenerator"));
        fan = static_cast<ZBWiiVentilator*>(scene->Find("ZBWiiVentilator"));
        weight = scene->Find("ZBWiiWeight");
        lift = scene->Find("ZBWiiBalloon");
        for (ZBWiiPart* part : scene->Parts()) {
            if (part->GetClass() == ZBWiiCable::StaticGetClass() && part->GetConnectSlotPart(0) == fan) {
                fanCable = static_cast<ZBWiiCable*>(part);
            }
        }
        const char* names[] = {"belt", "belt wheel", "motor", "generator", "ventilator", "weight", "balloon",
                               "ventilator's cable"};
        int index = 0;
        for (ZBWiiPart* part : {static_cast<ZBWiiPart*>(belt),
                                static_cast<ZBWiiPart*>(wheel), static_cast<ZBWiiPart*>(motor),
                                static_cast<ZBWiiPart*>(generator), static_cast<ZBWiiPart*>(fan), weight, lift,
                                static_cast<ZBWiiPart*>(fanCable)}) {
            ASSERT_NE(part, nullptr) << names[index];
            index++;
        }

        tutorial = static_cast<Tutorial*>(
            FObject::StaticConstructObject(Tutorial::StaticGetClass(), game, FName::NONE, FName::NONE, 4));
        tutorial->Init(game, 0);
        // The texts' job, after the mode's: the harness's "Intro" has none of
        // them, so each slot reads empty.
        FObjectLoader* loader = FtGetObjectLoader();
        for (int i = 0; i < 500 && !tutorial->AreTextsLoaded(); i++) {
            if (loader) loader->Tick(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(tutorial->AreTextsLoaded(), 1);
        mode->SetModeController(tutorial);
        mode->AddEventHandler(ZBWiiMode::EventIDLevelEnd, tutorial,
                              static_cast<FObject::HANDLER>(&ZBWiiModeController::EventLevelEnd));
        Results().clear();
        listener = new (nullptr, FName::NONE, FName::NONE, 0) LevelEndListener();
        mode->AddEventHandler(ZBWiiMode::EventIDLevelEnd, listener,
                              static_cast<FObject::HANDLER>(&LevelEndListener::Hear));
        level->EnableEditor(1);
    }
    void TearDown() override {
        if (scene && scene->IsRunning()) scene->Stop();
        for (ZBWiiUserData* data : {player, second}) {
            if (data) {
                data->SetUserState(0);
                data->SetPartCurrent(nullptr, -1);
            }
        }
        if (tutorial) {
            mode->RemoveAllEventHandlersWithReceiver(tutorial);
            tutorial->Exit();
            mode->SetModeController(nullptr);
            FtSafeRelease(tutorial);
        }
        if (listener) {
            mode->RemoveAllEventHandlersWithReceiver(listener);
            listener->Release();
        }
        if (game) {
            game->GetEventManager()->RemoveAllEventHandlerWithReceiver(mode);
            game->InstallCurrentMode(nullptr);
        }
        if (mode) mode->Exit();
        FtSafeRelease(mode);
        DetachUserData();
        scene.reset();
    }

    // The level the scene reads.
    virtual std::string Source() { return LevelSource(); }

    // The events the mode is bound to, each with how many times.
    std::map<std::string, int> Bound() {
        std::map<std::string, int> bound;
        const auto& bindings = game->GetEventManager()->GetBindings();
        for (int i = 0; i < bindings.GetCount(); i++) {
            for (int h = 0; h < bindings[i].Handlers.GetCount(); h++) {
                if (bindings[i].Handlers[h].Receiver == mode) bound[static_cast<const char*>(bindings[i].Name)]++;
            }
        }
        return bound;
    }
    void PressOk() {
        FObject* event = FObject::StaticGetObject(ZBWiiUIContextMessage::EventIDOkButtonPressed);
        ASSERT_NE(event, nullptr);
        box->HandleEvent(static_cast<FEvent*>(event), box, nullptr);
    }
    bool HintShown(float x, float y) {
        ZBWiiPart* hint = tutorial->GetPartByClassAndPos(ZBWiiHint::StaticGetClass(), x, y);
        EXPECT_NE(hint, nullptr) << "no hint marker at " << x << ", " << y;
        return hint && hint->IsVisible();
    }
    // The state given at its waiting step, the part held by the player recorded.
    void At(int32_t state, int32_t step, ZBWiiUserData* holder, ZBWiiPart* part) {
        holder->SetPartCurrent(part, -1);
        tutorial->GetCurrentPartAndUserData();
        tutorial->SetState(state);
        tutorial->SetStepState(step);
    }

    // ---- the player, as the play mode hands parts over ----
    // The rope out of the parts menu, made from the bin's record as the menu
    // makes it: its rope points marked.
    void TakeRope(ZBWiiUserData* data) {
        if (!rope) rope = static_cast<ZBWiiRope*>(scene->Spawn("ZBWiiRope", 0, 0));
        ASSERT_NE(rope, nullptr);
        data->SetPartCurrent(rope, -1);
        mode->MarkConnections(FName("Rope"), data->GetUser()->GetUserIndex(), ZBWiiPart::SLOT_SOCKET, nullptr);
        data->SetUserState(28);
    }
    // A loose connector picked up: its ends come off, the free slots marked.
    void PickUp(ZBWiiUserData* data, ZBWiiPart* part, int type) {
        ASSERT_TRUE(part->IsLoose());
        data->SetPartCurrent(part, -1);
        zbwiimodeinput::TakeUp(*mode, part, type, data->GetUser()->GetUserIndex(), data, 38);
    }
    // The ventilator's cable picked up by its plug (the fed end stays).
    void PickCable(ZBWiiUserData* data) {
        ASSERT_TRUE(fanCable->IsLoose());
        data->SetPartCurrent(fanCable, -1);
        zbwiimodeinput::DetachNamed(fanCable, FName("Cable"), ZBWiiPart::SLOT_SOCKET);
        mode->MarkConnections(FName("Cable"), data->GetUser()->GetUserIndex(), ZBWiiPart::SLOT_PLUG, nullptr);
        data->SetUserState(Tutorial::kUserLayingCable);
    }
    // The connector's next end on the part's slot of that name, as the mode logic joins a marked slot.
    int Lay(ZBWiiUserData* data, ZBWiiPart* connector, ZBWiiPart* target, const char* name) {
        const int player = data->GetUser()->GetUserIndex();
        const uint32_t kind = connector == fanCable ? ZBWiiPart::SLOT_PLUG : ZBWiiPart::SLOT_SOCKET;
        mode->MarkConnections(FName(name), player, kind, nullptr);
        return mode->GenerateConnection(target, SlotOf(target, name, int(kind)), connector, ZBWiiPart::SLOT_CONNECTED,
                                        player);
    }
    void LetGo(ZBWiiUserData* data) {
        mode->UnMarkAll(FName::NONE, data->GetUser()->GetUserIndex());
        data->SetUserState(0);
        data->SetPartCurrent(nullptr, -1);
    }

    std::unique_ptr<PartScene> scene;
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;
    ZBWiiPlayMode* mode = nullptr;
    ZBWiiUIContextMessage* box = nullptr;
    ZBWiiUIContextMessageSmall* balloon = nullptr;
    ZBWiiUserData* player = nullptr;
    ZBWiiUserData* second = nullptr;
    Tutorial* tutorial = nullptr;
    LevelEndListener* listener = nullptr;
    ZBWiiRope* rope = nullptr;
    ZBWiiBelt* belt = nullptr;
    ZBWiiBeltWheel* wheel = nullptr;
    ZBWiiElectricMotor* motor = nullptr;
    ZBWiiGenerator* generator = nullptr;
    ZBWiiVentilator* fan = nullptr;
    ZBWiiCable* fanCable = nullptr;
    ZBWiiPart* weight = nullptr;
    ZBWiiPart* lift = nullptr;
};

// The whole lesson as a player meets it: every state in order, the belt
// once on the belt wheel (13, 14, 13), no input event bound twice to the
// mode at any tick, the level ended solved by the script with the mode's own
// controls back; then the machine as the lesson leaves it runs the ventilator.
TEST_F(SecondTutorialTest, TheLessonWalksEveryStateToItsLevelEndAndLeavesAWorkingMachine) {
    std::vector<int32_t> visited;
    int ticks = 0;
    bool detour = false;
    auto tick = [&](float dt = 0.01f) {
        tutorial->Tick(dt, 0);
        ticks++;
        for (const auto& [name, count] : Bound()) EXPECT_LE(count, 1) << name << " at state " << tutorial->GetState();
        if (visited.empty() || visited.back() != tutorial->GetState()) visited.push_back(tutorial->GetState());
    };
    // Nothing before the level has loaded, however long.
    tick(5.0f);
    EXPECT_EQ(tutorial->GetState(), 0);
    EXPECT_EQ(tutorial->GetDialogState(), T::DIALOG_NONE);
    visited.clear();
    tutorial->EventLoadLevelDone(nullptr, nullptr);
    for (int guard = 0; guard < 300 && Results().empty(); guard++) {
        const int32_t state = tutorial->GetState();
        const int32_t step = tutorial->GetStepState();
        if (step == 0 || step == 3) {
            tick(state == 19 && step == 0 ? 4.1f : 0.01f);
            continue;
        }
        switch (state) {
            case 1: case 2: case 6: case 15: case 19: PressOk(); break;
            case 3: case 9: case 18: level->EnableEditor(0); tick(); break;
            case 4: case 10: tick(3.0f); break;
            case 5: case 11: level->EnableEditor(1); tick(); break;
            case 7: TakeRope(player); tick(); break;
            case 8:
                if (step == 2) {
                    EXPECT_TRUE(HintShown(-5.4f, 7.7f));
                    EXPECT_TRUE(HintShown(-5.4f, 7.0f));
                    EXPECT_EQ(Lay(player, rope, lift, "Rope"), 1);
                } else {
                    EXPECT_EQ(Lay(player, rope, weight, "Rope"), 1);
                    LetGo(player);
                }
                tick();
                if (tutorial->GetState() == 9) {
                    EXPECT_FALSE(HintShown(-5.4f, 7.7f));
                    EXPECT_FALSE(HintShown(-5.4f, 7.0f));
                }
                break;
            case 12:
                EXPECT_TRUE(HintShown(-4.1f, 3.6f));
                PickUp(player, belt, ZBWiiModeLogic::PARTTYPE_BELT);
                tick();
                break;
            case 13:
                EXPECT_TRUE(HintShown(-6.7f, 6.2f));
                EXPECT_TRUE(HintShown(-4.8f, 6.3f));
                if (!detour) {
                    // First onto the belt wheel: straight to the detour.
                    detour = true;
                    EXPECT_EQ(Lay(player, belt, wheel, "Belt"), 1);
                } else if (step == 2) {
                    EXPECT_EQ(Lay(player, belt, motor, "Belt"), 1);
                } else {
                    EXPECT_EQ(Lay(player, belt, generator, "Belt"), 1);
                    LetGo(player);
                }
                tick();
                break;
            case 14: tick(step == 1 ? 2.1f : 0.01f); break;
            case 16:
                EXPECT_TRUE(HintShown(-1.8f, 4.7f));
                PickCable(player);
                tick();
                EXPECT_FALSE(HintShown(-1.8f, 4.7f));
                break;
            case 17:
                EXPECT_TRUE(HintShown(-3.2f, 3.3f));
                EXPECT_EQ(Lay(player, fanCable, generator, "Cable"), 1);
                LetGo(player);
                tick();
                break;
            default: tick(); break;
        }
    }
    std::vector<int32_t> expected;
    for (int32_t state = 1; state <= 19; state++) {
        if (state == 14) continue;
        expected.push_back(state);
        if (state == 13) expected.insert(expected.end(), {14, 13});
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(Results(), (std::vector<int32_t>{1}));
    EXPECT_EQ(tutorial->GetState(), 19);
    EXPECT_EQ(tutorial->GetStepState(), 2);
    EXPECT_LT(ticks, 300);
    // The mode's own controls are back, each once.
    EXPECT_EQ(Bound().count("Pause"), 1u);
    EXPECT_EQ(Bound().count("CursorChange"), 1u);
    EXPECT_EQ(Bound().count("SpecialDirectDown"), 1u);
    // Every hint is hidden again.
    for (ZBWiiPart* part : scene->Parts()) {
        if (part->IsKindOf(ZBWiiHint::StaticGetClass())) {
            EXPECT_FALSE(part->IsVisible());
        }
    }
    // The machine as the lesson leaves it: the rope ties the balloon to the
    // weight, the motor drives the generator, the generator feeds the ventilator.
    EXPECT_EQ(Tutorial::StaticConnectedEnds(rope), 2);
    EXPECT_EQ(belt->GetConnectSlotPart(0) == motor || belt->GetConnectSlotPart(1) == motor, true);
    EXPECT_EQ(belt->GetConnectSlotPart(0) == generator || belt->GetConnectSlotPart(1) == generator, true);
    EXPECT_EQ(fan->IsRunning(), false);
    level->EnableEditor(1);
    scene->Start();
    bool ran = false;
    for (int i = 0; i < 180 && !ran; i++) {
        scene->Step();
        ran = fan->IsRunning();
    }
    EXPECT_TRUE(ran) << "the ventilator never ran";
    scene->Stop();
}

// The runs: a start leaves only the menu bound; the stop comes back once
// the professor has watched for his time (1 s in state 4, 3 s in state 10,
// counted from the start), and the last dialog waits more than 4 s after
// the last start.
TEST_F(SecondTutorialTest, TheStopComesBackOnlyAfterTheProfessorHasWatched) {
    const struct {
        int32_t Start;
        float Watch;
    } runs[] = {{3, 1.0f}, {9, 3.0f}};
    const std::map<std::string, int> menu = {{"Menu", 1}};
    const std::map<std::string, int> startStop = {{"Menu", 1}, {"StartStop", 1}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.Start);
        level->EnableEditor(1);
        tutorial->SetState(run.Start);
        tutorial->SetStepState(0);
        tutorial->Tick(0.01f, 0);
        EXPECT_EQ(Bound(), startStop);
        EXPECT_EQ(tutorial->IsStartStopEnabled(), 1);
        level->EnableEditor(0);
        tutorial->Tick(0.01f, 0);
        EXPECT_EQ(Bound(), menu);
        EXPECT_EQ(tutorial->IsStartStopEnabled(), 0);
        tutorial->Tick(0.01f, 0);
        tutorial->Tick(0.01f, 0);
        ASSERT_EQ(tutorial->GetState(), run.Start + 1);
        ASSERT_EQ(tutorial->GetStepState(), 2);
        tutorial->Tick(run.Watch - 0.25f, 0);
        EXPECT_EQ(Bound(), menu);
        tutorial->Tick(0.25f, 0);
        EXPECT_EQ(Bound(), startStop);
        tutorial->Tick(0.01f, 0);
        tutorial->Tick(0.01f, 0);
        ASSERT_EQ(tutorial->GetState(), run.Start + 2);
        // Stopped: on to the next lesson with only the menu.
        level->EnableEditor(1);
        tutorial->Tick(0.01f, 0);
        EXPECT_EQ(Bound(), menu);
        tutorial->Tick(0.01f, 0);
        EXPECT_EQ(tutorial->GetState(), run.Start + 3);
    }
    tutorial->SetState(19);
    tutorial->SetStepState(0);
    tutorial->Tick(2.0f, 0);
    tutorial->Tick(2.0f, 0);
    EXPECT_EQ(tutorial->GetDialogState(), T::DIALOG_SMALL);
    tutorial->Tick(0.01f, 0);
    EXPECT_EQ(tutorial->GetDialogState(), T::DIALOG_BIG);
    EXPECT_EQ(tutorial->GetStepState(), 2);
}

// State 13's belt: where its ends go decides the way on; a belt wheel among
// them sends it back (14), where the belt comes off both parts, returns to
// the player's hand and only the view stays enabled for two seconds.
TEST_F(SecondTutorialTest, ABeltOnABeltWheelIsTakenOffAndHandedBack) {
    const struct {
        const char* Name;
        std::vector<ZBWiiPart*> Ends;
        int32_t State, Step;
    } cases[] = {
        {"nothing laid", {}, 13, 2},
        {"first end on the motor", {motor}, 13, 1},
        {"first end on the belt wheel", {wheel}, 14, 0},
        {"motor, then the generator", {motor, generator}, 13, 3},
        {"motor, then the belt wheel", {motor, wheel}, 14, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        zbwiimodeinput::DetachNamed(belt, FName("Belt"));
        belt->RaisePartFlags(ZBWiiPart::PART_LOOSE);
        PickUp(player, belt, ZBWiiModeLogic::PARTTYPE_BELT);
        At(13, 2, player, belt);
        for (ZBWiiPart* end : c.Ends) {
            EXPECT_EQ(Lay(player, belt, end, "Belt"), 1);
            tutorial->Tick(0.01f, 0);
        }
        if (c.Ends.empty()) tutorial->Tick(0.01f, 0);
        EXPECT_EQ(tutorial->GetState(), c.State);
        EXPECT_EQ(tutorial->GetStepState(), c.Step);
    }
    // The detour: off the wheel and the motor, in the player's hand, laying again.
    player->SetUserState(0);
    player->SetPartCurrent(nullptr, -1);
    tutorial->Tick(0.01f, 0);
    EXPECT_EQ(tutorial->GetStepState(), 2);
    EXPECT_EQ(Bound(), (std::map<std::string, int>{{"Minus", 1}, {"Plus", 1}, {"Steer", 1}}));
    tutorial->Tick(0.01f, 0);
    EXPECT_EQ(tutorial->GetStepState(), 1);
    EXPECT_EQ(Tutorial::StaticConnectedEnds(belt), 0);
    EXPECT_EQ(wheel->GetConnectSlotPart(SlotOf(wheel, "Belt")), nullptr);
    EXPECT_EQ(motor->GetConnectSlotPart(SlotOf(motor, "Belt")), nullptr);
    EXPECT_EQ(player->GetPartCurrent(), belt);
    EXPECT_EQ(player->GetUserState(), Tutorial::kUserLayingBelt);
    tutorial->Tick(1.0f, 0);
    tutorial->Tick(1.0f, 0);
    EXPECT_EQ(tutorial->GetState(), 14);
    tutorial->Tick(0.01f, 0);
    tutorial->Tick(0.01f, 0);
    tutorial->Tick(0.01f, 0);
    EXPECT_EQ(tutorial->GetState(), 13);
    EXPECT_EQ(tutorial->GetStepState(), 2);
}

// While the script waits for the rope (7) or the belt (12), a cable being
// laid is dropped by the player laying it, whoever signed in first; any
// other part held, or the cable held otherwise, is left alone.
TEST_F(SecondTutorialTest, ACableLaidWhileAnotherPartIsWantedIsDroppedByItsOwnPlayer) {
    enum HELD { CABLE, BELT, ROPE };
    const struct {
        const char* Name;
        int32_t State;
        HELD Held;
        int32_t HolderState;
        int32_t After, NextStep;
    } cases[] = {
        {"the rope wanted, a cable laid", 7, CABLE, 36, 0, 2},
        {"the belt wanted, a cable laid", 12, CABLE, 36, 0, 2},
        {"the rope wanted, a cable only held", 7, CABLE, 13, 13, 2},
        {"the rope wanted, the belt laid", 7, BELT, 30, 30, 2},
        {"the rope wanted and held", 7, ROPE, 28, 28, 3},
        {"the belt wanted and held", 12, BELT, 30, 30, 3},
    };
    TakeRope(second);
    LetGo(second);
    ZBWiiPart* const held[] = {fanCable, belt, rope};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        player->SetUserState(20);
        player->SetPartCurrent(nullptr, -1);
        At(c.State, 2, second, held[c.Held]);
        second->SetUserState(c.HolderState);
        tutorial->Tick(0.01f, 0);
        EXPECT_EQ(tutorial->GetState(), c.State);
        EXPECT_EQ(tutorial->GetStepState(), c.NextStep);
        EXPECT_EQ(second->GetUserState(), c.After);
        // The first player is a spectator here: untouched.
        EXPECT_EQ(player->GetUserState(), 20);
        second->SetUserState(0);
        second->SetPartCurrent(nullptr, -1);
    }
}

// State 17 moves on once some ventilator's cable ends at a generator, not
// at any other source.
TEST_F(SecondTutorialTest, OnlyACableFromTheVentilatorToAGeneratorCounts) {
    ZBWiiPart* socket = scene->Find("ZBWiiPowerSocket");
    ASSERT_NE(socket, nullptr);
    // The socket's own cable feeds the motor: take it off so the plug is free.
    zbwiimodeinput::DetachNamed(socket, FName("Cable"));
    tutorial->SetState(17);
    tutorial->SetStepState(0);
    tutorial->Tick(0.01f, 0);
    ASSERT_EQ(tutorial->GetStepState(), 2);
    EXPECT_TRUE(HintShown(-3.2f, 3.3f));
    PickCable(player);
    EXPECT_EQ(Lay(player, fanCable, socket, "Cable"), 1);
    LetGo(player);
    for (int i = 0; i < 3; i++) tutorial->Tick(0.5f, 0);
    EXPECT_EQ(tutorial->GetState(), 17);
    EXPECT_EQ(tutorial->GetStepState(), 2);
    PickCable(player);
    EXPECT_EQ(Lay(player, fanCable, generator, "Cable"), 1);
    LetGo(player);
    tutorial->Tick(0.01f, 0);
    EXPECT_EQ(tutorial->GetStepState(), 3);
    tutorial->Tick(0.01f, 0);
    EXPECT_EQ(tutorial->GetState(), 18);
    EXPECT_FALSE(HintShown(-3.2f, 3.3f));
}

// The rope counts by its ends: one end shows the next text and waits, both
// at once move on a frame later, an end taken off again keeps it waiting.
TEST_F(SecondTutorialTest, TheRopeMovesOnOnlyWithBothEndsTied) {
    TakeRope(player);
    At(8, 0, player, rope);
    tutorial->Tick(0.01f, 0);
    ASSERT_EQ(tutorial->GetStepState(), 2);
    tutorial->Tick(0.01f, 0);
    EXPECT_EQ(tutorial->GetStepState(), 2);
    EXPECT_EQ(Lay(player, rope, lift, "Rope"), 1);
    EXPECT_EQ(Lay(player, rope, weight, "Rope"), 1);
    tutorial->Tick(0.01f, 0);
    EXPECT_EQ(tutorial->GetStepState(), 1);
    // One end off again before the next frame: waiting.
    zbwiimodeinput::DetachNamed(weight, FName("Rope"));
    tutorial->Tick(0.01f, 0);
    EXPECT_EQ(tutorial->GetStepState(), 1);
    EXPECT_EQ(Lay(player, rope, weight, "Rope"), 1);
    tutorial->Tick(0.01f, 0);
    EXPECT_EQ(tutorial->GetStepState(), 3);
    tutorial->Tick(0.01f, 0);
    EXPECT_EQ(tutorial->GetState(), 9);
}

// The level without its hint markers: the states that show and hide them
// run as before.
class BareSecondTutorialTest : public SecondTutorialTest {
protected:
    std::string Source() override {
        std::string kept;
        const std::string source = LevelSource();
        size_t begin = 0;
        while (begin < source.size()) {
            size_t end = source.find('\n', begin);
            end = end == std::string::npos ? source.size() : end + 1;
            const std::string line = source.substr(begin, end - begin);
            if (line.find("\"ZBWiiHint\"") == std::string::npos) kept += line;
            begin = end;
        }
        return kept;
    }
};

TEST_F(BareSecondTutorialTest, TheStatesWithHintsRunWithoutThem) {
    EXPECT_EQ(scene->Find("ZBWiiHint"), nullptr);
    for (int32_t state : {1, 8, 12, 13, 16, 17}) {
        tutorial->SetState(state);
        tutorial->SetStepState(0);
        tutorial->Tick(0.01f, 0);
        EXPECT_EQ(tutorial->GetState(), state);
        EXPECT_EQ(tutorial->GetStepState(), 2);
        tutorial->SetStepState(3);
        tutorial->Tick(0.01f, 0);
        EXPECT_EQ(tutorial->GetStepState(), 0) << state;
    }
}

}  // namespace zbwiitutorial2modecontrollertest
