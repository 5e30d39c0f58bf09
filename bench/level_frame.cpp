// One whole step of the heaviest shipped level (Levels/mp/3/00 of this
// build's disc, loaded by the game as a level run of the program loads it:
// the start-up configuration, the built-in start-up files, the disc's
// storages, the editor building and then running the level), against the
// same level's physics step alone.
//
// A whole step is what the program's loop does for a drawn step: the input
// and sound devices' ticks, the game's three calls (the level, its physics,
// systems and particles, the modes and the user interface), then the
// game's frame drawn through the graphics layer into the frame buffers and
// shown. The physics step is the Box2D device's simulation of one step
// (Simulate, CheckSimulation, FetchResults), timed between untimed whole
// steps so that its bodies are as the running level keeps them. Rounds
// alternate between the two so a busy machine slows both alike; the best
// round of each (in the thread's processor time) counts. Both figures and
// their ratio are printed; no goal is set yet. For comparison the whole
// step is also timed as a run without picture output takes it (the
// graphics layer drawing nothing: every drawing call still made).
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/registration.h"
#include "engine/app/viewport.h"
#include "engine/system/objectloader.h"
#include "engine/core/storage.h"
#include "engine/ui/canvas.h"
#include "engine/input/inputdevice.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/textdevice.h"
#include "game/app/registration.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gxhost.h"
#include "platform/nand/nand.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"

namespace {

const wchar_t* const kLevel = L"Levels/mp/3/00.zbl";
const int kSettle = 120;
const int kSteps = 120;
const int kRounds = 7;

int Fail(const char* what) {
    std::fprintf(stderr, "level_frame: %s\n", what);
    return 1;
}

int Run(ZBWiiGame* game) {
    int64_t step = 0;
    const bool started = BenchStepUntil(game, &step, [&] {
        return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0 &&
               game->GetModeObject(ZBWiiGame::MODE_EDITOR);
    });
    if (!started) return Fail("the start-up steps do not end");
    ZBWiiGame::LoadLevelInfo request;
    request.Path = FString(kLevel);
    request.ModeId = ZBWiiGame::MODE_EDITOR;
    game->LoadLevel(&request);
    const bool loaded = BenchStepUntil(game, &step, [&] {
        return game->IsLevelLoaded() && game->GetThemeLoaded() && game->GetCurrentModeID() == ZBWiiGame::MODE_EDITOR &&
               game->GetCurrentEditorMode();
    });
    if (!loaded) return Fail("the level does not load");
    ZBWiiEditorMode* editor = game->GetCurrentEditorMode();
    editor->SetPlayMode(ZBWiiPlayMode::PLAY_BUILDING);
    editor->EventStartStop(nullptr, nullptr);
    for (int i = 0; i < kSettle; i++) {
        BenchWholeStep(game, step++);
        BenchFinishLoads();
    }
    FLevel* level = game->GetLevel();
    FPhysicsDevice* device = game->GetPhysicsDevice();
    if (!level || !device || editor->GetPlayState() != ZBWiiPlayMode::PLAY_RUNNING) {
        std::fprintf(stderr, "level_frame: the level does not run (play state %u)\n", editor->GetPlayState());
        return 1;
    }
    int entities = 0, bodies = 0;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        if (FEntity* entity = level->GetEntity(i)) {
            entities++;
            bodies += device->IsPhysics(entity) ? 1 : 0;
        }
    }
    double wholeBest = 1e9, physicsBest = 1e9, undrawnBest = 1e9;
    for (int round = 0; round < kRounds; round++) {
        const double w = Seconds([&] {
            for (int i = 0; i < kSteps; i++) BenchWholeStep(game, step++);
        });
        // The same steps as a run without picture output takes them.
        GXHostSetDrawing(false);
        const double u = Seconds([&] {
            for (int i = 0; i < kSteps; i++) BenchWholeStep(game, step++);
        });
        GXHostSetDrawing(true);
        if (u < undrawnBest) undrawnBest = u;
        double p = 0.0;
        for (int i = 0; i < kSteps; i++) {
            BenchWholeStep(game, step++);
            p += Seconds([&] {
                device->Simulate(kBenchStep);
                device->CheckSimulation(1);
                device->FetchResults();
            });
        }
        if (w < wholeBest) wholeBest = w;
        if (p < physicsBest) physicsBest = p;
    }
    if (editor->GetPlayState() != ZBWiiPlayMode::PLAY_RUNNING) {
        std::fprintf(stderr, "level_frame: the level left the running state during the timing (play state %u)\n",
                     editor->GetPlayState());
        return 1;
    }
    std::printf("level %ls: %d entities, %d bodies on the Box2D device; %d steps, best of %d rounds each\n", kLevel,
                entities, bodies, kSteps, kRounds);
    std::printf("whole step (drawn): %8.1f us\n", wholeBest / kSteps * 1e6);
    std::printf("physics step:       %8.1f us (between whole steps)\n", physicsBest / kSteps * 1e6);
    std::printf("whole step, undrawn: %7.1f us (the frame's drawing calls made, nothing rasterised)\n",
                undrawnBest / kSteps * 1e6);
    std::printf("ratio: %.1f (no goal yet)\n", wholeBest / physicsBest);
    return 0;
}

}  // namespace

int main() {
    int result = 0;
    {
        BenchProgramEngine engine(kBenchDiscPatterns);
        ZBWiiGame* game = BenchProgramEngine::MakeGame();
        if (!game || !game->Init() || !game->GetPhysicsDevice() || !game->GetMainViewport()) {
            result = Fail("the game cannot be made as the program makes it");
        } else {
            result = Run(game);
        }
        if (game) {
            game->Exit();
            game->Release();
        }
    }
    return result;
}
