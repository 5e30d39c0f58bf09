// The play mode's tick against the level's own: 600 steps of a running
// level of 200 parts, once through the play mode (its play state, budget,
// the default level's tick, the players' time-outs, the dimming and the
// camera's drift) and once as the level's tick alone, in one run. Rounds
// alternate between the two so a busy machine slows both alike; the best
// round of each (in the thread's processor time) counts. Goal: at most 1.1
// times the level's tick.
#include <cstdio>

#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/math/quaternion.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiipart.h"
#include "platform/os/os.h"
#include "benchengine.h"
#include "threadtime.h"

namespace {

const int kParts = 200;
const int kSteps = 600;
const int kRounds = 9;
const float kDt = 1.0f / 60.0f;

double RunMode(ZBWiiPlayMode* mode) {
    const double start = ThreadSeconds();
    for (int i = 0; i < kSteps; i++) mode->Tick(kDt, uint32_t(i & 1));
    return ThreadSeconds() - start;
}

double RunLevel(FLevel* level, FInputDevice* input) {
    const double start = ThreadSeconds();
    for (int i = 0; i < kSteps; i++) level->Tick(kDt, input, uint32_t(i & 1));
    return ThreadSeconds() - start;
}

}  // namespace

int main() {
    StartBenchEngine(size_t(128) << 20, size_t(256) << 20);
    _ZBRegisterGameClasses();
    double modeBest = 1e9, levelBest = 1e9;
    int result = 0;
    {
        ZBWiiGame* game = static_cast<ZBWiiGame*>(
            FObject::StaticConstructObject(ZBWiiGame::StaticGetClass(), nullptr, FName("Zorbix Wii"), FName::NONE, 0));
        if (!game || !game->Init()) {
            std::fprintf(stderr, "play_tick: the game cannot be made\n");
            return 1;
        }
        FLevel* level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        game->SetDefaultLevel(level);
        game->SetLevel(ZBWiiGame::LEVEL_DEFAULT);
        for (int i = 0; i < kParts; i++) {
            FEntity* part = level->SpawnEntity(ZBWiiPart::StaticGetClass(), FName::NONE, nullptr,
                                               FVector3(float(i % 20) - 10.0f, float(i / 20), 0.0f),
                                               FQuaternion(0, 0, 0, 1), -1);
            if (part) part->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
        }
        ZBWiiPlayMode* mode = static_cast<ZBWiiPlayMode*>(
            FObject::StaticConstructObject(ZBWiiPlayMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        mode->Init(game, 0);
        game->InstallCurrentMode(mode);
        mode->SetTaskShown(1);
        mode->WritePlayState(ZBWiiPlayMode::PLAY_START, ZBWiiPlayMode::TASK_BUILDING);
        mode->Tick(kDt, 0);
        FViewport* viewport = game->GetMainViewport();
        FInputDevice* input = viewport ? viewport->GetInputDevice() : nullptr;
        if (mode->GetPlayState() != ZBWiiPlayMode::PLAY_RUNNING || level->IsStopped()) {
            std::fprintf(stderr, "play_tick: the level does not run\n");
            result = 1;
        }
        for (int round = 0; result == 0 && round < kRounds; round++) {
            const double m = RunMode(mode);
            const double l = RunLevel(level, input);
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
    }
    _ZBUnregisterGameClasses();
    FtExit();
    if (result != 0) return result;
    std::printf("level of %d parts, %d steps, best of %d rounds each\n", kParts, kSteps, kRounds);
    std::printf("play mode tick: %.3f us a step\n", modeBest / kSteps * 1e6);
    std::printf("level tick:     %.3f us a step\n", levelBest / kSteps * 1e6);
    std::printf("ratio: %.2f (goal: at most 1.1)\n", modeBest / levelBest);
    return 0;
}
