// The third tutorial on its own level, chapter 1's third: the level's parts
// read from its source through the game's level reader onto the Box2D device,
// the single-player mode current with the tutorial attached, the real
// message box and balloon (OK pressed as the player presses it) and the
// program's own texts. Parts are taken from the bin, carried, turned and put
// down as the mode's logic does it; the runs are the level's own, so the
// last one shows the machine working once the lesson is done. Walked state
// by state to the final dialog and the level end, with no input handler
// bound twice at any step; the detours (a wrong part, a misplaced or turned
// part, a cable being laid) as tables.
#include "game/tutorials/zbwiitutorial3modecontroller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/storage.h"
#include "engine/graphics/camera.h"
#include "engine/input/eventmanager.h"
#include "engine/sound/sample.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/parts/zbwiiaxle.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiiform.h"
#include "game/parts/zbwiigravitymachine.h"
#include "game/parts/zbwiihint.h"
#include "game/parts/zbwiimodelogic.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipowersocketbutton.h"
#include "game/parts/zbwiitubecurved.h"
#include "game/parts/zbwiitubestraight.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuicontextmessagesmall.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/screendoubles.h"
#include "support/game/userdouble.h"
#include "support/memoryfiles.h"
#include "support/storagebuilder.h"

// The storage image linked into the program: the game's own texts.
extern const unsigned char g_IntroImage[];
extern const std::size_t g_IntroImageSize;

namespace zbwiitutorial3modecontrollertest {

using T = ZBWiiTutorial3ModeController;

// The professor: his state as the test sets it, and the states queued.
class ProfessorDouble : public RecordingScreen, public ZBWiiProfessorQueue {
public:
    void AppendRequest(int32_t state) override { queue.push_back(state); }
    int32_t GetRequestCount() const override { return int32_t(queue.size()); }
    int32_t GetRequest(int32_t index) const override {
        return index >= 0 && index < int32_t(queue.size()) ? queue[size_t(index)] : 0;
    }
    void SetProfessorState(int32_t value) override { state = value; }
    int32_t GetProfessorState() const override { return state; }
    void CheckQuequeSequence(const int32_t*, int32_t) override {}
    int32_t state = 1;
    std::vector<int32_t> queue;
};

// What the mode's level end hears: its sender and result.
struct LevelEnds {
    std::vector<FObject*> senders;
    std::vector<int32_t> results;
};
LevelEnds& Heard() {
    static LevelEnds heard;
    return heard;
}
class LevelEndListener : public FObject {
public:
    void Hear(FObject* sender, void* arguments) {
        const auto* args = static_cast<const ZBWiiPlayMode::LevelEndArgs*>(arguments);
        Heard().senders.push_back(sender);
        Heard().results.push_back(args ? args->Result : -1);
    }
};
static_assert(sizeof(LevelEndListener) == sizeof(FObject));

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr float kDt = 1.0f / 60.0f;

class ThirdTutorialTest : public ::testing::Test {
protected:
    void SetUp() override {
        Heard() = LevelEnds();
        scene = std::make_unique<PartScene>();
        game = scene->game;
        level = scene->level;
        for (const char* path :
             {"Parts/partdesc.ovs", "Parts/partscommon.ovs", "Parts/form.ovs", "Parts/axle.ovs",
              "Parts/tubestraight.ovs", "Parts/tubecurved.ovs", "Parts/gravitymachine.ovs",
              "Parts/powersocketbutton.ovs", "Parts/cable.ovs", "Parts/nitro.ovs", "Parts/board.ovs",
              "Parts/bowlingball.ovs", "Parts/hint.ovs", "Parts/logiclevelend.ovs", "Parts/logicwire.ovs",
              "Systems/explosion.ovs"}) {
            scene->UseDiscStorage(path);
        }
        // The program's own texts, the tutorial's among them.
        scene->harness->files->Add(L"UI/intro.ovs",
                                   std::vector<uint8_t>(g_IntroImage, g_IntroImage + g_IntroImageSize));
        FStorage::StaticLoadStorage(L"UI/intro.ovs", 1, 0);
        // The play mode's sounds and test-box camera.
        {
            StorageBuilder sounds("UISounds");
            for (const char* name : ZBWiiModeLogic::kSampleNames) sounds.Add<FSample>(name);
            sounds.Add<FSample>("LevelCompleteSample");
            sounds.Add<FSample>("LevelFailSample");
            scene->harness->files->Add(L"UI/uisounds.ovs", sounds.Build());
            StorageBuilder ui("UI");
            ui.Add<FCamera>("TestBoxCamera");
            scene->harness->files->Add(L"UI/ui.ovs", ui.Build());
        }
        FStorage::StaticLoadStorage(L"UI/uisounds.ovs", 1, 0);
        FStorage::StaticLoadStorage(L"UI/ui.ovs", 1, 0);
        ASSERT_TRUE(scene->LoadLevelJson(
            ReadText(std::filesystem::path(ORVIX_SOURCE_DIR) / "content/levels/sp/c1/02.json")));

        RegisterScreenDouble<ProfessorDouble>("ZBWiiProfessor");
        const std::pair<uint32_t, FClass*> screens[] = {
            {T::kScreenMessage, ZBWiiUIContextMessage::StaticGetClass()},
            {T::kScreenMessageSmall, ZBWiiUIContextMessageSmall::StaticGetClass()},
            {69u, nullptr},
        };
        for (const auto& [id, cls] : screens) {
            FObject* screen = cls ? FObject::StaticConstructObject(cls, game, FName::NONE, FName::NONE, 0)
                                  : game->CreateUIContext(id);
            ASSERT_NE(screen, nullptr) << id;
            game->SetUIContext(id, static_cast<ZBWiiUIContext*>(screen));
            screen->Release();
        }
        box = dynamic_cast<ZBWiiUIContextMessage*>(game->GetUIContext(T::kScreenMessage));
        balloon = dynamic_cast<ZBWiiUIContextMessageSmall*>(game->GetUIContext(T::kScreenMessageSmall));
        professor = dynamic_cast<ProfessorDouble*>(game->GetUIContext(69));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(balloon, nullptr);
        ASSERT_NE(professor, nullptr);
        FEventManager* events = game->GetEventManager();
        for (const char* name : {"GrabStart", "GrabStop", "SpecialDown", "Shake", "StartStop", "Menu", "Minus", "Plus",
                                 "Steer", "SpecialDirectDown", "SpecialDirectUp", "Pause", "CursorChange"}) {
            bool bound = false;
            for (int i = 0; i < events->GetBindings().GetCount(); i++) bound |= events->GetBindings()[i].Name == FName(name);
            if (!bound) events->AddBinding(FName(name), FName(name));
        }

        // The single-player mode with the level loaded into it: the bin's parts out of sight.
        FObject* made =
            FObject::StaticConstructObject(ZBWiiSinglePlayerMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0);
        ASSERT_NE(made, nullptr);
        mode = static_cast<ZBWiiSinglePlayerMode*>(made);
        mode->Init(game, 0);
        game->InstallCurrentMode(mode);
        mode->EventLoadLevelDone(nullptr, nullptr);
        mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
        player = AttachUserData(game, 0);
        ASSERT_NE(player, nullptr);
        player->SetPlayerNumber(0);
        player->GetUser()->SetUserState(3);
        second = AttachUserData(game, 1);
        ASSERT_NE(second, nullptr);
        second->SetPlayerNumber(1);
        second->GetUser()->SetUserState(3);

        tutorial = static_cast<T*>(FObject::StaticConstructObject(T::StaticGetClass(), game, FName::NONE, FName::NONE, 4));
        ASSERT_NE(tutorial, nullptr);
        tutorial->Init(game, 0);
        FObjectLoader* loader = FtGetObjectLoader();
        for (int i = 0; loader && !tutorial->AreTextsLoaded() && i < 2000; i++) {
            loader->Tick(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(tutorial->AreTextsLoaded(), 1);
        mode->SetModeController(tutorial);
        mode->AddEventHandler(ZBWiiMode::EventIDLevelEnd, tutorial,
                              static_cast<FObject::HANDLER>(&ZBWiiModeController::EventLevelEnd));
        listener = new (nullptr, FName::NONE, FName::NONE, 0) LevelEndListener();
        mode->AddEventHandler(ZBWiiMode::EventIDLevelEnd, listener, static_cast<FObject::HANDLER>(&LevelEndListener::Hear));
    }
    void TearDown() override {
        if (scene && scene->IsRunning()) scene->Stop();
        for (ZBWiiUserData* data : {player, second}) {
            if (data) data->SetPartCurrent(nullptr, -1);
        }
        if (mode) {
            if (listener) mode->RemoveAllEventHandlersWithReceiver(listener);
            if (tutorial) mode->RemoveAllEventHandlersWithReceiver(tutorial);
            if (mode->GetModeController()) mode->SetModeController(nullptr);
        }
        if (tutorial) {
            tutorial->Exit();
            FtSafeRelease(tutorial);
        }
        FtSafeRelease(listener);
        if (mode) {
            game->GetEventManager()->RemoveAllEventHandlerWithReceiver(mode);
            game->InstallCurrentMode(nullptr);
            mode->Exit();
            mode->Release();
        }
        DetachUserData();
        scene.reset();
        UnregisterScreenDoubles();
    }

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
    static std::map<std::string, int> Groups(std::initializer_list<int32_t> controls) {
        std::map<std::string, int> bound;
        for (int32_t control : controls) {
            const std::vector<const char*> names =
                control == T::CONTROL_GRAB         ? std::vector<const char*>{"GrabStart", "GrabStop"}
                : control == T::CONTROL_SPECIAL    ? std::vector<const char*>{"SpecialDown", "Shake"}
                : control == T::CONTROL_START_STOP ? std::vector<const char*>{"StartStop"}
                : control == T::CONTROL_MENU       ? std::vector<const char*>{"Menu"}
                                                   : std::vector<const char*>{"Minus", "Plus", "Steer"};
            for (const char* name : names) bound[name] = 1;
        }
        return bound;
    }
    void PressOk() {
        FObject* event = FObject::StaticGetObject(ZBWiiUIContextMessage::EventIDOkButtonPressed);
        ASSERT_NE(event, nullptr);
        box->HandleEvent(static_cast<FEvent*>(event), box, nullptr);
    }
    std::wstring Shown() const { return std::wstring(tutorial->GetLastDialogText()); }
    std::wstring Text(int n) const { return tutorial->Text(n); }

    // The level's part of the class standing within 0.05 of (x, y), or the
    // bin's (out of sight until it is taken).
    ZBWiiPart* At(FClass* cls, float x, float y) { return tutorial->GetPartByClassAndPos(cls, x, y); }
    ZBWiiPart* InBin(FClass* cls) {
        for (ZBWiiPart* part : scene->Parts()) {
            if (part->GetClass() == cls && !(part->GetEntityFlags() & FEntity::FLAG_VISIBLE)) {
                return part;
            }
        }
        return nullptr;
    }
    ZBWiiPart* First(FClass* cls) {
        for (ZBWiiPart* part : scene->Parts()) {
            if (part->GetClass() == cls) return part;
        }
        return nullptr;
    }
    // Taken from the parts menu and the button let go: carried (an axle: handled).
    void Take(ZBWiiPart* part, ZBWiiUserData* who = nullptr) {
        who = who ? who : player;
        mode->SpawnPart(part, who->GetUser());
        mode->HandleNewPart(part, who->GetUser());
        if (who->GetUserState() == 12) who->SetUserState(13);
    }
    // Carried to (x, y) and turned by grid steps from upright.
    static void Carry(ZBWiiPart* part, float x, float y, uint32_t step = 0) {
        const float turn = float(step) * part->GetRotationGridSize() * 3.14159265f / 180.0f;
        part->RotateTo(-turn);
        part->MoveTo(FVector2(x, y));
    }
    // Put down where it is: an axle joins the form under it.
    void PutDown(ZBWiiPart* part, ZBWiiUserData* who = nullptr) {
        who = who ? who : player;
        if (part->GetClass() == ZBWiiAxle::StaticGetClass()) {
            ZBWiiPart* form = First(ZBWiiForm::StaticGetClass());
            if (form && !form->GetConnectSlotPart(0) &&
                static_cast<ZBWiiForm*>(form)->IsInside(part->GetPosition(), 0.1f)) {
                form->Connect(0, 0, part, ZBWiiPart::SLOT_CONNECTED);
                part->Connect(0, 0, form, ZBWiiPart::SLOT_CONNECTED);
            }
        } else {
            mode->ConnectTubes(part);
        }
        who->SetUserState(ZBWiiUserData::STATE_IDLE);
    }
    // Picked up again where it lies.
    void PickUp(ZBWiiPart* part, int32_t state, ZBWiiUserData* who = nullptr) {
        who = who ? who : player;
        who->SetPartCurrent(part, -1);
        who->SetUserState(state);
    }
    // The cable's free end plugged into the gravity machine, as laying it ends.
    void PlugIntoMachine() {
        ZBWiiPart* cable = First(ZBWiiCable::StaticGetClass());
        ZBWiiPart* machine = First(ZBWiiGravityMachine::StaticGetClass());
        ASSERT_NE(cable, nullptr);
        ASSERT_NE(machine, nullptr);
        int end = -1, input = -1;
        for (int i = 0; i < cable->GetConnectSlotCount() && end < 0; i++) {
            if (!cable->GetConnectSlotPart(i)) end = i;
        }
        for (int i = 0; i < machine->GetConnectSlotCount() && input < 0; i++) {
            if (machine->GetConnectSlotSystem(i) == FName("Cable")) input = i;
        }
        ASSERT_GE(end, 0);
        ASSERT_GE(input, 0);
        machine->Connect(input, end, cable, ZBWiiPart::SLOT_CONNECTED);
        cable->Connect(end, input, machine, ZBWiiPart::SLOT_CONNECTED);
    }
    // A hint marker at (x, y) is shown.
    int Visible(float x, float y) {
        ZBWiiPart* hint = At(ZBWiiHint::StaticGetClass(), x, y);
        EXPECT_NE(hint, nullptr) << "no hint at " << x << ", " << y;
        return hint ? hint->IsVisible() : -1;
    }
    // The script brought to the state's waiting step.
    void Enter(int32_t state) {
        tutorial->SetState(state);
        tutorial->SetStepState(0);
        tutorial->Tick(kDt, 0);
    }
    void Tick(float dt = kDt) {
        tutorial->Tick(dt, 0);
        for (const auto& [name, count] : Bound()) {
            EXPECT_LE(count, 1) << name << " at state " << tutorial->GetState() << ", step " << tutorial->GetStepState();
        }
    }

    std::unique_ptr<PartScene> scene;
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;
    ZBWiiSinglePlayerMode* mode = nullptr;
    ZBWiiUIContextMessage* box = nullptr;
    ZBWiiUIContextMessageSmall* balloon = nullptr;
    ProfessorDouble* professor = nullptr;
    ZBWiiUserData* player = nullptr;
    ZBWiiUserData* second = nullptr;
    T* tutorial = nullptr;
    LevelEndListener* listener = nullptr;
};

TEST_F(ThirdTutorialTest, TheLevelHoldsWhatTheScriptNamesAndTheTextsAreTheGames) {
    for (int n = 1; n <= T::kTextCount; n++) EXPECT_FALSE(Text(n).empty()) << "text " << n;
    EXPECT_TRUE(Text(0).empty());
    EXPECT_TRUE(Text(33).empty());
    // The tubes in place and the form, fixed; the gravity machine, the
    // socket with the switch and the cable plugged into it.
    EXPECT_NE(At(ZBWiiTubeStraight::StaticGetClass(), T::kUpperTubeX, T::kUpperTubeY), nullptr);
    EXPECT_NE(At(ZBWiiTubeStraight::StaticGetClass(), T::kLowerTubeX, T::kLowerTubeY), nullptr);
    EXPECT_NE(At(ZBWiiTubeCurved::StaticGetClass(), T::kElbowX, T::kElbowY), nullptr);
    ZBWiiPart* form = First(ZBWiiForm::StaticGetClass());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(static_cast<ZBWiiForm*>(form)->IsInside(T::kAxlePlace, 0.1f));
    ASSERT_NE(First(ZBWiiGravityMachine::StaticGetClass()), nullptr);
    ZBWiiPart* cable = First(ZBWiiCable::StaticGetClass());
    ASSERT_NE(cable, nullptr);
    bool plugged = false;
    for (int i = 0; i < cable->GetConnectSlotCount(); i++) {
        plugged |= cable->GetConnectSlotPart(i) && cable->GetConnectSlotPart(i)->IsKindOf(ZBWiiPowerSocketButton::StaticGetClass());
    }
    EXPECT_TRUE(plugged);
    EXPECT_FALSE(tutorial->IsGravityMachinePowered());
    // The bin: the axle and the two tubes, out of sight.
    for (FClass* cls : {ZBWiiAxle::StaticGetClass(), ZBWiiTubeStraight::StaticGetClass(),
                        ZBWiiTubeCurved::StaticGetClass()}) {
        EXPECT_NE(InBin(cls), nullptr) << static_cast<const char*>(cls->GetName());
    }
    // Every hint marker the script names.
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{
             {-5.0f, 11.0f}, {-3.8f, 9.9f}, {-5.0f, 8.5f}, {-1.3f, 4.4f}, {-0.6f, 4.5f},
             {-1.3f, 6.6f},  {-0.5f, 6.6f}, {-2.1f, 6.0f}, {1.4f, 6.3f},  {1.1f, 5.1f},
             {0.6f, 4.8f},   {1.5f, 5.6f},  {-0.3f, 6.5f}, {0.1f, 4.5f},  {-2.8f, 7.2f}}) {
        EXPECT_GE(Visible(x, y), 0);
    }
}

// The whole lesson: every state in order, each condition met as the player
// meets it, the runs on the level's own parts; the last run ends the level
// by the machine, and the final dialog's OK releases the tutorial's end.
TEST_F(ThirdTutorialTest, TheLessonWalksEveryStateToTheFinalDialogAndTheLevelEnd) {
    FClass* axleClass = ZBWiiAxle::StaticGetClass();
    ZBWiiPart* axle = InBin(axleClass);
    ZBWiiPart* straight = InBin(ZBWiiTubeStraight::StaticGetClass());
    ZBWiiPart* curved = InBin(ZBWiiTubeCurved::StaticGetClass());
    ASSERT_NE(axle, nullptr);
    ASSERT_NE(straight, nullptr);
    ASSERT_NE(curved, nullptr);
    std::vector<int32_t> visited;
    std::vector<int32_t> bigDialogs;
    auto tick = [&](float dt = kDt) {
        Tick(dt);
        if (visited.empty() || visited.back() != tutorial->GetState()) visited.push_back(tutorial->GetState());
    };
    // Runs step the level's parts as the level runs them; the tutorial is
    // ticked as the mode ticks it.
    auto run = [&](int steps) {
        for (int i = 0; i < steps; i++) {
            scene->Step(kDt);
            tick();
        }
    };

    tutorial->EventLoadLevelDone(nullptr, nullptr);
    tick();
    EXPECT_EQ(tutorial->GetDialogState(), T::DIALOG_BIG);
    EXPECT_EQ(Shown(), Text(1));
    EXPECT_EQ(Bound(), Groups({T::CONTROL_STEER, T::CONTROL_GRAB, T::CONTROL_MENU}));
    EXPECT_EQ(Visible(-2.8f, 7.2f), 0);
    bool done = false;
    int lastRun = 0;
    for (int guard = 0; guard < 3000 && !done; guard++) {
        const int32_t state = tutorial->GetState();
        const int32_t step = tutorial->GetStepState();
        if (step == 0 || step == 3) {
            // State 28 shows its dialog after four seconds of the last run.
            if (state == 28 && step == 0) {
                run(1);
            } else {
                tick();
            }
            continue;
        }
        switch (state) {
            case 1: case 2: case 6: case 7: case 24: case 25: case 28:
                ASSERT_EQ(tutorial->GetDialogState(), T::DIALOG_BIG) << state;
                if (bigDialogs.empty() || bigDialogs.back() != state) bigDialogs.push_back(state);
                if (state == 24 || state == 25) {
                    EXPECT_EQ(Bound(), Groups({T::CONTROL_MENU})) << state;
                }
                // The machine runs on behind the final dialog until it ends the level.
                if (state == 28 && Heard().results.empty() && lastRun < 600) {
                    run(1);
                    lastRun++;
                    break;
                }
                PressOk();
                if (state == 28) {
                    tick();
                    done = true;
                }
                break;
            case 3: case 11: case 21: case 27:
                EXPECT_EQ(tutorial->IsStartStopEnabled(), 1) << state;
                scene->Start();
                run(1);
                break;
            case 4: case 12: case 22: run(30); break;
            case 5: case 13: case 23:
                scene->Stop();
                tick();
                break;
            case 8:
                Take(axle);
                EXPECT_EQ(player->GetUserState(), 38);
                tick();
                break;
            case 10:
                EXPECT_EQ(Visible(-5.0f, 11.0f), 1);
                Carry(axle, T::kAxlePlace.x, T::kAxlePlace.y);
                PutDown(axle);
                tick();
                break;
            case 14:
                Take(straight);
                tick();
                break;
            case 16:
                EXPECT_EQ(Visible(-0.6f, 4.5f), 1);
                Carry(straight, T::kStraightTubePlace.x, T::kStraightTubePlace.y, 1);
                PutDown(straight);
                tick();
                break;
            case 17: tick(0.5f); break;
            case 18:
                Take(curved);
                tick();
                break;
            case 20:
                Carry(curved, T::kCurvedTubePlace.x, T::kCurvedTubePlace.y, 2);
                PutDown(curved);
                tick();
                break;
            case 26:
                EXPECT_EQ(Visible(-2.8f, 7.2f), 1);
                EXPECT_TRUE(First(ZBWiiCable::StaticGetClass())->IsLoose());
                PlugIntoMachine();
                tick();
                EXPECT_EQ(Visible(-2.8f, 7.2f), 0);
                break;
            default: tick(); break;
        }
    }
    std::vector<int32_t> expected;
    for (int32_t state = 1; state <= 28; state++) {
        if (state != 9 && state != 15 && state != 19) expected.push_back(state);
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(bigDialogs, (std::vector<int32_t>{1, 2, 6, 7, 24, 25, 28}));
    // The axle holds the form; the tubes stand at their places, turned as asked.
    EXPECT_EQ(axle->GetConnectSlotPart(0), First(ZBWiiForm::StaticGetClass()));
    EXPECT_EQ(straight->GetRotationStep(), 1u);
    EXPECT_EQ(curved->GetRotationStep(), 2u);
    // The machine's level end, then the tutorial's own: both solved; the
    // script rests in state 28, step 2, with the mode's own controls back.
    ASSERT_GE(Heard().senders.size(), 1u);
    EXPECT_STREQ(static_cast<const char*>(Heard().senders.front()->GetClass()->GetName()), "ZBWiiLogicLevelEnd");
    ASSERT_FALSE(Heard().results.empty()) << "state " << tutorial->GetState() << ", step " << tutorial->GetStepState()
                                          << ", running " << scene->IsRunning() << ", level time "
                                          << mode->GetLevelTime() << ", play state " << mode->GetPlayState();
    for (int32_t result : Heard().results) EXPECT_EQ(result, 1);
    EXPECT_EQ(Heard().senders.back(), tutorial);
    EXPECT_GE(Heard().senders.size(), 2u) << "the machine did not end the level itself";
    EXPECT_EQ(tutorial->GetState(), 28);
    EXPECT_EQ(tutorial->GetStepState(), 2);
    EXPECT_EQ(Bound().count("Pause"), 1u);
    EXPECT_EQ(Bound().count("CursorChange"), 1u);
}

// A part of the wrong class goes back into the bin: two seconds of text,
// then the choice again with its controls.
TEST_F(ThirdTutorialTest, AWrongPartGoesBackToTheBinAndTheChoiceStartsOver) {
    const struct {
        int32_t Choice;
        FClass* Wrong;
        int32_t Detour;
        int32_t Text;
        std::map<std::string, int> During;
    } cases[] = {
        {8, ZBWiiTubeStraight::StaticGetClass(), 9, 8, {}},
        {8, ZBWiiTubeCurved::StaticGetClass(), 9, 8, {}},
        {14, ZBWiiTubeCurved::StaticGetClass(), 15, 15, {}},
        {18, ZBWiiTubeStraight::StaticGetClass(), 19, 20,
         Groups({T::CONTROL_STEER, T::CONTROL_GRAB, T::CONTROL_SPECIAL, T::CONTROL_MENU})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Choice);
        player->SetUserState(0);
        Enter(c.Choice);
        ASSERT_EQ(tutorial->GetStepState(), 2);
        EXPECT_EQ(Bound(), Groups({T::CONTROL_STEER, T::CONTROL_GRAB, T::CONTROL_SPECIAL, T::CONTROL_MENU}));
        ZBWiiPart* part = InBin(c.Wrong);
        ASSERT_NE(part, nullptr);
        Take(part);
        Tick();
        EXPECT_EQ(tutorial->GetState(), c.Detour);
        Tick();
        EXPECT_EQ(Shown(), Text(c.Text));
        EXPECT_EQ(Bound(), c.During);
        // Taken back: out of sight in the bin again, the player free.
        EXPECT_EQ(part->IsVisible(), 0);
        EXPECT_EQ(player->GetPartCurrent(), nullptr);
        EXPECT_EQ(player->GetUserState(), 0);
        Tick(2.0f);
        EXPECT_EQ(tutorial->GetState(), c.Detour);
        Tick(0.01f);
        Tick();
        EXPECT_EQ(tutorial->GetState(), c.Choice);
        Tick();
        EXPECT_EQ(tutorial->GetStepState(), 2);
        EXPECT_EQ(Bound(), Groups({T::CONTROL_STEER, T::CONTROL_GRAB, T::CONTROL_SPECIAL, T::CONTROL_MENU}));
    }
    // An axle handled during a tube's choice is no choice: the script waits.
    player->SetUserState(0);
    Enter(14);
    ZBWiiPart* axle = InBin(ZBWiiAxle::StaticGetClass());
    ASSERT_NE(axle, nullptr);
    Take(axle);
    ASSERT_EQ(player->GetUserState(), T::kUserAxle);
    Tick();
    Tick();
    EXPECT_EQ(tutorial->GetState(), 14);
    EXPECT_EQ(tutorial->GetStepState(), 2);
    EXPECT_EQ(player->GetPartCurrent(), axle);
}

// A part put down off its place, or turned the wrong way, is loosened again
// (with the tubes the level starts with fixed) and judged anew once taken again.
TEST_F(ThirdTutorialTest, APlacementIsJudgedByDistanceAndTurnAndAMisplacedPartIsTakenAgain) {
    const struct {
        int32_t State;
        FClass* Class;
        float X, Y, Z;
        uint32_t Step;
        int32_t Text;  // 0: accepted
    } cases[] = {
        {10, ZBWiiAxle::StaticGetClass(), -5.25f, 10.0f, 0.0f, 0, 0},
        {10, ZBWiiAxle::StaticGetClass(), -5.25f, 10.0f, 0.1f, 0, 10},
        {10, ZBWiiAxle::StaticGetClass(), -5.0f, 10.0f, 0.0f, 0, 10},
        {16, ZBWiiTubeStraight::StaticGetClass(), -1.0f, 5.5f, 0.0f, 1, 0},
        {16, ZBWiiTubeStraight::StaticGetClass(), -1.0f, 5.5f, 0.0f, 3, 0},
        {16, ZBWiiTubeStraight::StaticGetClass(), -1.0f, 5.5f, 0.0f, 0, 17},
        {16, ZBWiiTubeStraight::StaticGetClass(), -1.0f, 5.5f, 0.0f, 2, 17},
        {16, ZBWiiTubeStraight::StaticGetClass(), -1.0f, 5.5f, 0.1f, 1, 17},
        {20, ZBWiiTubeCurved::StaticGetClass(), 0.75f, 5.5f, 0.1f, 2, 0},
        {20, ZBWiiTubeCurved::StaticGetClass(), 0.75f, 5.5f, 0.0f, 1, 23},
        {20, ZBWiiTubeCurved::StaticGetClass(), 0.75f, 5.75f, 0.0f, 2, 22},
        {20, ZBWiiTubeCurved::StaticGetClass(), 0.75f, 5.75f, 0.0f, 3, 22},
    };
    FClass* straightClass = ZBWiiTubeStraight::StaticGetClass();
    FClass* curvedClass = ZBWiiTubeCurved::StaticGetClass();
    // The bin's part of each class, taken again case after case.
    std::map<FClass*, ZBWiiPart*> binParts;
    for (FClass* cls : {ZBWiiAxle::StaticGetClass(), straightClass, curvedClass}) binParts[cls] = InBin(cls);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.State) + " at " + std::to_string(c.X) + ", " + std::to_string(c.Y) + ", " +
                     std::to_string(c.Z) + " step " + std::to_string(c.Step));
        ZBWiiPart* part = binParts[c.Class];
        ASSERT_NE(part, nullptr);
        tutorial->FixAllParts();
        Enter(c.State - 2);
        Take(part);
        Tick();
        ASSERT_EQ(tutorial->GetStepState(), 3);
        Tick();
        Tick();
        ASSERT_EQ(tutorial->GetState(), c.State);
        // Carried: the grab control, and the view's while held precisely.
        Tick();
        EXPECT_EQ(Bound(), Groups({T::CONTROL_GRAB}));
        player->SetUserState(c.State == 10 ? 39 : 14);
        Tick();
        EXPECT_EQ(Bound(), Groups({T::CONTROL_GRAB, T::CONTROL_STEER}));
        player->SetUserState(c.State == 10 ? 38 : 13);
        Carry(part, c.X, c.Y, c.Step);
        part->SetPosition(FVector3(c.X, c.Y, c.Z));
        PutDown(part);
        Tick();
        if (c.Text == 0) {
            EXPECT_EQ(tutorial->GetStepState(), 3);
            EXPECT_EQ(Bound(), Groups({T::CONTROL_STEER, T::CONTROL_MENU}));
            continue;
        }
        EXPECT_EQ(tutorial->GetStepState(), 1);
        EXPECT_EQ(Shown(), Text(c.Text));
        EXPECT_EQ(Bound(), Groups({T::CONTROL_GRAB}));
        EXPECT_NE(part->GetPartFlags() & ZBWiiPart::PART_LOOSE, 0u);
        // The tubes the level starts with stay fixed.
        for (const auto& [cls, x, y] : std::vector<std::tuple<FClass*, float, float>>{
                 {straightClass, T::kUpperTubeX, T::kUpperTubeY},
                 {straightClass, T::kLowerTubeX, T::kLowerTubeY},
                 {curvedClass, T::kElbowX, T::kElbowY}}) {
            ZBWiiPart* fixed = At(cls, x, y);
            ASSERT_NE(fixed, nullptr);
            EXPECT_EQ(fixed->GetPartFlags() & ZBWiiPart::PART_LOOSE, 0u);
        }
        // Taken again: judged at the next drop.
        PickUp(part, c.State == 10 ? 38 : 20);
        Tick();
        EXPECT_EQ(tutorial->GetStepState(), 2);
        EXPECT_EQ(Shown(), Text(c.State == 10 ? 9 : c.State == 16 ? 16 : 21));
        Carry(part, c.State == 10 ? -5.25f : c.State == 16 ? -1.0f : 0.75f, c.State == 10 ? 10.0f : 5.5f,
              c.State == 10 ? 0 : c.State == 16 ? 1 : 2);
        part->SetPosition(FVector3(part->GetPosition().x, part->GetPosition().y, 0.0f));
        PutDown(part);
        Tick();
        EXPECT_EQ(tutorial->GetStepState(), 3);
    }
}

// A player laying a cable while a part is chosen or taken again is sent
// back to idle, that player and not the first; the script stays where it is.
TEST_F(ThirdTutorialTest, ACableBeingLaidIsDroppedByItsOwnPlayerAndTheScriptWaits) {
    ZBWiiPart* cable = First(ZBWiiCable::StaticGetClass());
    ASSERT_NE(cable, nullptr);
    for (const auto& [state, step] : std::vector<std::pair<int32_t, int32_t>>{{8, 2}, {14, 2}, {18, 2}, {10, 1}, {16, 1}, {20, 1}}) {
        SCOPED_TRACE(std::to_string(state) + ", step " + std::to_string(step));
        tutorial->SetState(state);
        tutorial->SetStepState(step);
        player->SetUserState(20);
        PickUp(cable, T::kUserCable, second);
        Tick();
        EXPECT_EQ(tutorial->GetState(), state);
        EXPECT_EQ(tutorial->GetStepState(), step);
        EXPECT_EQ(second->GetUserState(), 0);
        EXPECT_EQ(player->GetUserState(), 20);
        player->SetUserState(0);
        second->SetPartCurrent(nullptr, -1);
        // Nobody holding anything: nothing happens.
        Tick();
        EXPECT_EQ(tutorial->GetState(), state);
        EXPECT_EQ(tutorial->GetStepState(), step);
    }
}

// The power test asks for the cable's other end at a socket with a switch.
TEST_F(ThirdTutorialTest, OnlyAMachineCabledToTheSocketWithTheSwitchEndsThePowerLesson) {
    Enter(26);
    ASSERT_EQ(tutorial->GetStepState(), 2);
    EXPECT_EQ(Shown(), Text(29));
    EXPECT_EQ(Bound(), Groups({T::CONTROL_STEER, T::CONTROL_GRAB}));
    ZBWiiPart* cable = First(ZBWiiCable::StaticGetClass());
    ASSERT_NE(cable, nullptr);
    EXPECT_NE(cable->GetPartFlags() & ZBWiiPart::PART_LOOSE, 0u);
    // Unplugged from the socket, the cable at the machine alone does not do.
    ZBWiiPart* socket = First(ZBWiiPowerSocketButton::StaticGetClass());
    ASSERT_NE(socket, nullptr);
    int plug = -1, output = -1;
    for (int i = 0; i < cable->GetConnectSlotCount(); i++) {
        if (cable->GetConnectSlotPart(i) == socket) plug = i;
    }
    for (int i = 0; i < socket->GetConnectSlotCount(); i++) {
        if (socket->GetConnectSlotPart(i) == cable) output = i;
    }
    ASSERT_GE(plug, 0);
    ASSERT_GE(output, 0);
    socket->Disconnect(output);
    cable->Disconnect(plug);
    PlugIntoMachine();
    for (int i = 0; i < 5; i++) Tick(1.0f);
    EXPECT_EQ(tutorial->GetState(), 26);
    EXPECT_EQ(tutorial->GetStepState(), 2);
    // Plugged into the socket again: the lesson moves on.
    socket->Connect(output, plug, cable, ZBWiiPart::SLOT_CONNECTED);
    cable->Connect(plug, output, socket, ZBWiiPart::SLOT_CONNECTED);
    Tick();
    EXPECT_EQ(tutorial->GetStepState(), 3);
    EXPECT_EQ(Shown(), Text(30));
    EXPECT_EQ(Bound(), Groups({T::CONTROL_STEER, T::CONTROL_START_STOP}));
}

// A part that left the level while it was followed is neither judged nor
// taken back: the placement waits, the detour only shows its text.
TEST_F(ThirdTutorialTest, APartThatLeftTheLevelIsNeitherJudgedNorTakenBack) {
    ZBWiiPart* straight = InBin(ZBWiiTubeStraight::StaticGetClass());
    ASSERT_NE(straight, nullptr);
    Enter(14);
    Take(straight);
    Tick();
    Tick();
    Tick();
    ASSERT_EQ(tutorial->GetState(), 16);
    ASSERT_EQ(tutorial->GetCurrentPart(), straight);
    level->DestroyEntity(straight, 1);
    player->SetUserState(0);
    for (int i = 0; i < 3; i++) Tick();
    EXPECT_EQ(tutorial->GetCurrentPart(), nullptr);
    EXPECT_EQ(tutorial->GetState(), 16);
    EXPECT_EQ(tutorial->GetStepState(), 2);
    EXPECT_EQ(Visible(-0.6f, 4.5f), 1);
    // The wrong part's detour with the part gone: its text, then the choice again.
    ZBWiiPart* curved = InBin(ZBWiiTubeCurved::StaticGetClass());
    ASSERT_NE(curved, nullptr);
    Enter(14);
    Take(curved);
    Tick();
    ASSERT_EQ(tutorial->GetState(), 15);
    ASSERT_EQ(tutorial->GetStepState(), 0);
    level->DestroyEntity(curved, 1);
    Tick();
    EXPECT_EQ(Shown(), Text(15));
    EXPECT_EQ(tutorial->GetStepState(), 2);
    Tick(2.5f);
    Tick();
    EXPECT_EQ(tutorial->GetState(), 14);
}

// The level without its hint markers: showing and hiding them does nothing,
// and the lessons that show them wait as before.
TEST_F(ThirdTutorialTest, WithoutItsHintMarkersTheLevelPlaysAlike) {
    std::string bare;
    std::string line;
    std::istringstream source(ReadText(std::filesystem::path(ORVIX_SOURCE_DIR) / "content/levels/sp/c1/02.json"));
    int dropped = 0;
    while (std::getline(source, line)) {
        if (line.find("\"ZBWiiHint\"") != std::string::npos) {
            dropped++;
            continue;
        }
        bare += line + "\n";
    }
    ASSERT_EQ(dropped, 15);
    // The socket names the cable by its record, which stands before the hints.
    ASSERT_TRUE(scene->LoadLevelJson(bare));
    EXPECT_EQ(At(ZBWiiHint::StaticGetClass(), -2.8f, 7.2f), nullptr);
    for (int32_t state : {1, 10, 16, 20, 26}) {
        Enter(state);
        EXPECT_EQ(tutorial->GetState(), state);
        EXPECT_EQ(tutorial->GetStepState(), 2) << state;
    }
    Enter(17);
    Tick(3.0f);
    EXPECT_EQ(tutorial->GetStepState(), 3);
}

// Nothing before the texts or the level; the first stop keeps start/stop;
// Exit turns the professor back and closes the dialogs.
TEST_F(ThirdTutorialTest, TheScriptWaitsForItsTextsAndItsLevelAndExitTidiesUp) {
    // A controller whose texts have not arrived neither runs its script nor its timers.
    T* fresh = static_cast<T*>(FObject::StaticConstructObject(T::StaticGetClass(), game, FName::NONE, FName::NONE, 4));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->AreTextsLoaded(), 0);
    fresh->SetState(1);
    fresh->SetStepState(0);
    fresh->Tick(1.0f, 0);
    EXPECT_EQ(fresh->GetStepStateTime(), 0.0f);
    EXPECT_EQ(fresh->GetStepState(), 0);
    fresh->Release();

    tutorial->Tick(1.0f, 0);
    EXPECT_EQ(tutorial->GetState(), 0);
    EXPECT_EQ(tutorial->GetDialogState(), T::DIALOG_NONE);
    // The first run: stopping keeps start/stop and the menu for the next dialog.
    Enter(3);
    EXPECT_EQ(Bound(), Groups({T::CONTROL_START_STOP, T::CONTROL_MENU}));
    level->EnableEditor(0);
    Tick();
    EXPECT_EQ(Bound(), Groups({T::CONTROL_MENU}));
    Tick();
    Tick();
    Tick(2.0f);
    EXPECT_EQ(tutorial->GetState(), 4);
    Tick();
    Tick();
    EXPECT_EQ(tutorial->GetState(), 5);
    level->EnableEditor(1);
    Tick();
    EXPECT_EQ(Bound(), Groups({T::CONTROL_START_STOP, T::CONTROL_MENU}));
    Tick();
    Tick();
    EXPECT_EQ(tutorial->GetState(), 6);
    EXPECT_EQ(tutorial->GetDialogState(), T::DIALOG_BIG);
    EXPECT_EQ(Shown(), Text(5));
    // Any level end moves the state to its waiting step.
    Enter(17);
    EXPECT_EQ(Visible(-2.1f, 6.0f), 1);
    Tick(3.0f);
    EXPECT_EQ(Visible(-2.1f, 6.0f), 0);
    tutorial->SetStepState(0);
    tutorial->EventLevelEnd(nullptr, nullptr);
    EXPECT_EQ(tutorial->GetStepState(), 2);
    // Exit: the professor turned back, both dialogs closed.
    professor->state = 11;
    professor->queue.clear();
    tutorial->OpenDialogSmall(L"x");
    tutorial->Exit();
    EXPECT_EQ(professor->queue, (std::vector<int32_t>{8}));
    EXPECT_EQ(tutorial->GetDialogState(), T::DIALOG_NONE);
    EXPECT_TRUE(Text(1).empty());
}

}  // namespace zbwiitutorial3modecontrollertest
