// The play mode's tick against the level's own: 600 steps of a running
// level of 200 parts, once through the play mode (its play state, budget,
// the default level's tick, the players' time-outs, the dimming and the
// camera's drift) and once as the level's tick alone, in one run. The level
// runs as a played level runs: the game's physics device is the Box2D one
// (from the start-up configuration, as the game takes it), the level info
// ticks every system, and the parts are boxes on that device: 190 dropped
// in a heap onto a floor, 10 fixed (the floor, walls and pegs). They fall for 600
// steps before the timing. Rounds alternate between the two so a busy
// machine slows both alike; the best round of each (in the thread's
// processor time) counts. Goal: at most 1.1 times the level's tick.
#include <cmath>
#include <cstdio>
#include <string>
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
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipart.h"
#include "threadtime.h"

namespace {

const int kParts = 200;
const int kFixed = 10;
const int kSettle = 600;
const int kSteps = 600;
const int kRounds = 9;
const float kDt = 1.0f / 60.0f;

double RunMode(ZBWiiPlayMode* mode, uint32_t* step) {
    const double start = ThreadSeconds();
    for (int i = 0; i < kSteps; i++) mode->Tick(kDt, (*step)++ & 1);
    return ThreadSeconds() - start;
}

double RunLevel(FLevel* level, FInputDevice* input, uint32_t* step) {
    const double start = ThreadSeconds();
    for (int i = 0; i < kSteps; i++) level->Tick(kDt, input, (*step)++ & 1);
    return ThreadSeconds() - start;
}

}  // namespace

int main() {
    FConfigINI config(L"bench_play_tick");
    StartBenchGame(config, size_t(128) << 20, size_t(256) << 20);
    _ZBRegisterGameClasses();
    DiscFiles files(ORVIX_DISC_DIR);
    if (!LoadHomeMenuStorages(files, "play_tick")) return 1;
    double modeBest = 1e9, levelBest = 1e9;
    int result = 0, bodies = 0;
    float dropped = 0.0f, settled = 0.0f;
    {
        ZBWiiGame* game = static_cast<ZBWiiGame*>(
            FObject::StaticConstructObject(ZBWiiGame::StaticGetClass(), nullptr, FName("Zorbix Wii"), FName::NONE, 0));
        if (!game || !game->Init() || !game->GetPhysicsDevice()) {
            std::fprintf(stderr, "play_tick: the game cannot be made with the Box2D device\n");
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
            std::fprintf(stderr, "play_tick: the level does not run (%d bodies)\n", bodies);
            result = 1;
        }
        dropped = BenchHeapHeight(level);
        uint32_t step = 1;
        for (int i = 0; result == 0 && i < kSettle; i++) level->Tick(kDt, input, step++ & 1);
        settled = BenchHeapHeight(level);
        if (result == 0 && !(settled < dropped - 100.0f)) {
            std::fprintf(stderr, "play_tick: the parts did not fall (%g to %g)\n", double(dropped), double(settled));
            result = 1;
        }
        for (int round = 0; result == 0 && round < kRounds; round++) {
            const double m = RunMode(mode, &step);
            const double l = RunLevel(level, input, &step);
            if (m < modeBest) modeBest = m;
            if (l < levelBest) levelBest = l;
        }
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
    std::printf("play mode tick: %.3f us a step\n", modeBest / kSteps * 1e6);
    std::printf("level tick:     %.3f us a step\n", levelBest / kSteps * 1e6);
    std::printf("ratio: %.3f (goal: at most 1.1)\n", modeBest / levelBest);
    return 0;
}
