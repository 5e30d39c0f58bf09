// A level played through the game against the same level stepped alone.
// The game is made as the program makes it (the Box2D physics device from
// the start-up configuration) and runs its start-up steps, which make the
// editor mode; the game's own mode switch brings the editor in. The level is
// built in code in the game's default level: a level info, a floor, two
// walls and 97 boxes of a part class of this program's own (a part whose
// model is one rectangle), dropped in rows. The editor takes the level as a
// finished load gives it, builds, and starts the simulation as the
// start/stop button does; the boxes fall for a while before the timing.
//
// Each step on the game's side is the frame's three calls on the game
// (PreTick, Tick, PostTick), which run its checks, the editor mode and the
// level; on the other side the level's own three calls with the same
// physics device. Rounds alternate between the two so a busy machine slows
// both alike; the best round of each (in the thread's processor time)
// counts. Goals: at most 1.15 times the level's own step, and at least
// 3,000 steps a second on one core.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchengine.h"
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
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipart.h"
#include "threadtime.h"

// The boxes' part class: a part and nothing more, its body the model's rectangle.
class FBenchBoxPart : public ZBWiiPart {
    FDECLARE_CLASS(FBenchBoxPart, ZBWiiPart)

public:
    FBenchBoxPart() {}
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(FBenchBoxPart, ZBWiiPart)

namespace {

const int kParts = 100;  // the floor, two walls and the boxes
const int kSettle = 300;
const int kSteps = 500;
const int kRounds = 9;
const float kDt = 1.0f / 60.0f;

// A box body: a model whose geometry is one rectangle.
ZBWiiPart* Spawn(FLevel* level, int index, float x, float y, FModel* model, bool fixed) {
    const std::string name = "Box" + std::to_string(index);
    auto* part = static_cast<ZBWiiPart*>(level->SpawnEntity(FBenchBoxPart::StaticGetClass(), FName(name.c_str()),
                                                            nullptr, FVector3(x, y, 0.0f), FQuaternion(0, 0, 0, 1), -1));
    if (!part) return nullptr;
    part->SetModel(model);
    part->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE |
                           (fixed ? FEntity::FLAG_STATIC : 0u));
    part->UpdateTransform();
    return part;
}

// The boxes' summed height, to see that they fell.
float Height(FLevel* level) {
    float sum = 0.0f;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (entity && entity->IsKindOf(FBenchBoxPart::StaticGetClass())) sum += entity->GetPosition().y;
    }
    return sum;
}

double RunGame(ZBWiiGame* game, uint32_t* step) {
    const double start = ThreadSeconds();
    for (int i = 0; i < kSteps; i++) {
        game->PreTick(kDt);
        game->Tick(kDt, (*step)++ & 1);
        game->PostTick(kDt);
    }
    return ThreadSeconds() - start;
}

double RunLevel(FLevel* level, FInputDevice* input, uint32_t* step) {
    const double start = ThreadSeconds();
    for (int i = 0; i < kSteps; i++) {
        level->PreTick(kDt);
        level->Tick(kDt, input, (*step)++ & 1);
        level->PostTick(kDt);
    }
    return ThreadSeconds() - start;
}

// Game ticks (with the loader's threads given time) until the condition
// holds; false when ten seconds pass first.
template <class F>
bool TickUntil(ZBWiiGame* game, uint32_t* step, F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        game->PreTick(kDt);
        game->Tick(kDt, (*step)++ & 1);
        game->PostTick(kDt);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int Fail(const char* what) {
    std::fprintf(stderr, "level_play: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    FConfigINI config(L"bench_level_play");
    StartBenchGame(config, size_t(128) << 20, size_t(256) << 20);
    _ZBRegisterGameClasses();
    DiscFiles files(ORVIX_DISC_DIR);
    if (!LoadHomeMenuStorages(files, "level_play")) return 1;
    FBenchBoxPart::StaticGetClass();
    double gameBest = 1e9, levelBest = 1e9;
    int result = 0, bodies = 0;
    float dropped = 0.0f, settled = 0.0f;
    uint32_t state = 0;
    std::vector<FModel*> models;
    {
        ZBWiiGame* game = static_cast<ZBWiiGame*>(
            FObject::StaticConstructObject(ZBWiiGame::StaticGetClass(), nullptr, FName("Zorbix Wii"), FName::NONE, 0));
        if (!game || !game->Init() || !game->GetPhysicsDevice()) {
            return Fail("the game cannot be made with the Box2D device");
        }
        uint32_t step = 0;
        // The start-up steps, one a tick, make the modes.
        if (!TickUntil(game, &step, [&] { return game->GetModeObject(ZBWiiGame::MODE_EDITOR) != nullptr; })) {
            result = Fail("the start-up steps make no editor mode");
        }
        ZBWiiEditorMode* editor = nullptr;
        if (result == 0) {
            game->SetNewMode(ZBWiiGame::MODE_EDITOR, 0);
            if (!TickUntil(game, &step, [&] { return game->GetCurrentModeID() == ZBWiiGame::MODE_EDITOR; }) ||
                !game->GetCurrentMode() || !game->GetCurrentMode()->IsKindOf(ZBWiiEditorMode::StaticGetClass())) {
                result = Fail("the game does not switch to the editor mode");
            } else {
                editor = static_cast<ZBWiiEditorMode*>(game->GetCurrentMode());
            }
        }
        FLevel* level = nullptr;
        if (result == 0) {
            level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
            level->EnableEditor(1);
            game->SetDefaultLevel(level);
            level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("LevelInfo"), nullptr, FVector3(0, 0, 0),
                               FQuaternion(0, 0, 0, 1), -1);
            models = {BenchBox(0.4f, 0.4f), BenchBox(12.0f, 0.5f), BenchBox(0.5f, 10.0f)};
            int n = 0;
            Spawn(level, n++, 0.0f, -1.0f, models[1], true);  // floor
            Spawn(level, n++, -12.0f, 9.0f, models[2], true);  // walls
            Spawn(level, n++, 12.0f, 9.0f, models[2], true);
            for (int i = 0; n < kParts; i++) {
                // Rows staggered by half a box so the heap tumbles.
                Spawn(level, n++, -10.0f + 1.1f * float(i % 19) + 0.3f * float((i / 19) % 2),
                      10.0f + 1.0f * float(i / 19), models[0], false);
            }
            // What a finished load of the level tells the game and the mode,
            // then building, then the start/stop button.
            game->EventLoadLevelDone(nullptr, nullptr);
            editor->EventLoadLevelDone(nullptr, nullptr);
            editor->SetPlayMode(ZBWiiPlayMode::PLAY_BUILDING);
            editor->EventStartStop(nullptr, nullptr);
            TickUntil(game, &step, [&] { return editor->GetPlayState() == ZBWiiPlayMode::PLAY_RUNNING; });
            state = editor->GetPlayState();
            FPhysicsDevice* device = game->GetPhysicsDevice();
            for (int i = 0; i < level->GetEntityCount(); i++) bodies += device->IsPhysics(level->GetEntity(i)) ? 1 : 0;
            if (state != ZBWiiPlayMode::PLAY_RUNNING || game->GetLevel() != level || level->IsStopped() ||
                bodies < kParts) {
                std::fprintf(stderr, "level_play: the level does not run (state %u, %d bodies)\n", state, bodies);
                result = 1;
            }
        }
        FViewport* viewport = game->GetMainViewport();
        FInputDevice* input = viewport ? viewport->GetInputDevice() : nullptr;
        if (result == 0) {
            dropped = Height(level);
            for (int i = 0; i < kSettle; i++) {
                game->PreTick(kDt);
                game->Tick(kDt, step++ & 1);
                game->PostTick(kDt);
            }
            settled = Height(level);
            if (!(settled < dropped - 100.0f)) {
                std::fprintf(stderr, "level_play: the boxes did not fall (%g to %g)\n", double(dropped),
                             double(settled));
                result = 1;
            }
        }
        for (int round = 0; result == 0 && round < kRounds; round++) {
            const double g = RunGame(game, &step);
            const double l = RunLevel(level, input, &step);
            if (g < gameBest) gameBest = g;
            if (l < levelBest) levelBest = l;
        }
        if (result == 0 && editor->GetPlayState() != ZBWiiPlayMode::PLAY_RUNNING) {
            result = Fail("the editor left the running state during the timing");
        }
        if (level) {
            game->ReleaseDefaultLevel();
            level->Release();
        }
        game->Exit();
        game->Release();
        for (FModel* model : models) model->Release();
    }
    FBenchBoxPart::StaticUnregisterClass();
    _ZBUnregisterGameClasses();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    if (result != 0) return result;
    std::printf("level of %d parts and a level info (%d bodies on the Box2D device), editor mode in play state %u\n",
                kParts, bodies, state);
    std::printf("summed height of the boxes: %.1f dropped, %.1f after %d steps\n", double(dropped), double(settled),
                kSettle);
    std::printf("%d steps, best of %d rounds each\n", kSteps, kRounds);
    std::printf("game step:  %.3f us (%.0f steps a second; goal: at least 3000)\n", gameBest / kSteps * 1e6,
                kSteps / gameBest);
    std::printf("level step: %.3f us\n", levelBest / kSteps * 1e6);
    std::printf("ratio: %.3f (goal: at most 1.15)\n", gameBest / levelBest);
    return 0;
}
