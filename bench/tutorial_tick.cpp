// A tutorial's script on top of the play mode's tick: 600 steps of a
// running level of 250 parts, once through the play mode with the third
// tutorial's controller attached and waiting in state 26 (every step it
// walks the level for gravity machines and follows their cables, looking
// for a socket with a switch at the other end), and once through the play
// mode alone, in one run. The level is the play mode benchmark's: boxes on
// the Box2D device, 240 dropped in a heap onto a floor, 10 fixed; they fall
// for 600 steps before the timing, and then one gravity machine stands
// aside, not stepped.
// Rounds alternate between the two so a busy machine slows both alike; the
// best round of each (in the thread's processor time) counts. Goal: at most
// 1.1 times the play mode's own tick.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchengine.h"
#include "bench/benchheap.h"
#include "bench/benchmodels.h"
#include "bench/spanfiles.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/math/quaternion.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiigravitymachine.h"
#include "game/tutorials/zbwiitutorial3modecontroller.h"
#include "threadtime.h"

namespace {

const int kParts = 250;
const int kFixed = 10;
const int kSettle = 600;
const int kSteps = 600;
const int kRounds = 9;
const float kDt = 1.0f / 60.0f;

// The object loader's jobs (the tutorial's texts) run to their end.
void FinishLoads() {
    FObjectLoader* loader = FtGetObjectLoader();
    for (int i = 0; loader && loader->IsBusy() && i < 5000; i++) {
        loader->Tick(0.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (loader) loader->Tick(0.0f);
}

double RunMode(ZBWiiPlayMode* mode, uint32_t* step) {
    const double start = ThreadSeconds();
    for (int i = 0; i < kSteps; i++) mode->Tick(kDt, (*step)++ & 1);
    return ThreadSeconds() - start;
}

}  // namespace

int main() {
    FConfigINI config(L"bench_play_tick");
    StartBenchGame(config, size_t(128) << 20, size_t(256) << 20);
    _ZBRegisterGameClasses();
    DiscFiles files(ORVIX_DISC_DIR);
    if (!LoadHomeMenuStorages(files, "tutorial_tick")) return 1;
    double modeBest = 1e9, tutorialBest = 1e9;
    int result = 0, bodies = 0;
    float dropped = 0.0f, settled = 0.0f;
    {
        ZBWiiGame* game = static_cast<ZBWiiGame*>(
            FObject::StaticConstructObject(ZBWiiGame::StaticGetClass(), nullptr, FName("Zorbix Wii"), FName::NONE, 0));
        if (!game || !game->Init() || !game->GetPhysicsDevice()) {
            std::fprintf(stderr, "tutorial_tick: the game cannot be made with the Box2D device\n");
            return 1;
        }
        FLevel* level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        level->EnableEditor(1);
        game->SetDefaultLevel(level);
        game->SetLevel(ZBWiiGame::LEVEL_DEFAULT);
        level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("LevelInfo"), nullptr, FVector3(0, 0, 0),
                           FQuaternion(0, 0, 0, 1), -1);
        std::vector<FModel*> models = SpawnBenchHeap(level, kParts, kFixed);
        ZBWiiPlayMode* mode = static_cast<ZBWiiPlayMode*>(
            FObject::StaticConstructObject(ZBWiiPlayMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        mode->Init(game, 0);
        game->InstallCurrentMode(mode);
        mode->SetTaskShown(1);
        mode->WritePlayState(ZBWiiPlayMode::PLAY_START, ZBWiiPlayMode::TASK_BUILDING);
        mode->Tick(kDt, 0);
        FViewport* viewport = game->GetMainViewport();
        FInputDevice* input = viewport ? viewport->GetInputDevice() : nullptr;
        FPhysicsDevice* device = game->GetPhysicsDevice();
        for (int i = 0; i < level->GetEntityCount(); i++) bodies += device->IsPhysics(level->GetEntity(i)) ? 1 : 0;
        if (mode->GetPlayState() != ZBWiiPlayMode::PLAY_RUNNING || level->IsStopped() || bodies < kParts) {
            std::fprintf(stderr, "tutorial_tick: the level does not run (%d bodies)\n", bodies);
            result = 1;
        }
        dropped = BenchHeapHeight(level);
        uint32_t step = 1;
        for (int i = 0; result == 0 && i < kSettle; i++) level->Tick(kDt, input, step++ & 1);
        settled = BenchHeapHeight(level);
        if (result == 0 && !(settled < dropped - 100.0f)) {
            std::fprintf(stderr, "tutorial_tick: the parts did not fall (%g to %g)\n", double(dropped), double(settled));
            result = 1;
        }
        // The machine the power test looks at, away from the heap and
        // unpowered; it stays out of the steps, so the level's gravity is the
        // heap's own in both kinds of round.
        FEntity* machine = level->SpawnEntity(ZBWiiGravityMachine::StaticGetClass(), FName("GravityMachine"), nullptr,
                                              FVector3(-6.0f, 10.0f, 0.0f), FQuaternion(0, 0, 0, 1), -1);
        if (machine) machine->ClearEntityFlags(FEntity::FLAG_TICKABLE);
        // The third tutorial waits for the gravity machine to be cabled to
        // the socket with the switch: each step scans the level for it.
        auto* tutorial = static_cast<ZBWiiTutorial3ModeController*>(FObject::StaticConstructObject(
            ZBWiiTutorial3ModeController::StaticGetClass(), game, FName::NONE, FName::NONE, 4));
        tutorial->Init(game, 0);
        FinishLoads();
        tutorial->SetState(26);
        tutorial->SetStepState(2);
        if (!tutorial->AreTextsLoaded() || !machine || tutorial->IsGravityMachinePowered()) {
            std::fprintf(stderr, "tutorial_tick: the tutorial does not wait for the machine's power\n");
            result = 1;
        }
        for (int round = 0; result == 0 && round < kRounds; round++) {
            mode->SetModeController(tutorial);
            const double t = RunMode(mode, &step);
            mode->SetModeController(nullptr);
            const double m = RunMode(mode, &step);
            if (t < tutorialBest) tutorialBest = t;
            if (m < modeBest) modeBest = m;
        }
        if (result == 0 && (tutorial->GetState() != 26 || tutorial->GetStepState() != 2)) {
            std::fprintf(stderr, "tutorial_tick: the script left its waiting step\n");
            result = 1;
        }
        tutorial->Exit();
        tutorial->Release();
        game->InstallCurrentMode(nullptr);
        mode->Exit();
        mode->Release();
        game->ReleaseDefaultLevel();
        level->Release();
        game->Exit();
        game->Release();
        for (FModel* model : models) model->Release();
    }
    _ZBUnregisterGameClasses();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    if (result != 0) return result;
    std::printf("level of %d parts (%d bodies on the Box2D device, %d fixed), %d steps, best of %d rounds each\n",
                kParts, bodies, kFixed, kSteps, kRounds);
    std::printf("summed height of the parts: %.1f dropped, %.1f after %d steps\n", double(dropped), double(settled),
                kSettle);
    std::printf("play mode tick with the tutorial: %.3f us a step\n", tutorialBest / kSteps * 1e6);
    std::printf("play mode tick alone:             %.3f us a step\n", modeBest / kSteps * 1e6);
    std::printf("ratio: %.3f (goal: at most 1.1)\n", tutorialBest / modeBest);
    return 0;
}
