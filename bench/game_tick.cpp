// The game object's step against the engine game's: 10,000 steps (PreTick,
// Tick, PostTick) of each with the same empty level, in one run. Rounds
// alternate between the two so a busy machine slows both alike; the best
// round of each (in the thread's processor time) counts. The game's step
// adds the drive and save-memory checks, the console requests, the loader,
// the window and the event manager on top of the level's ticks. Goal: at
// most 1.2 times the engine game's step.
#include <cstdio>

#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "platform/os/os.h"
#include "benchengine.h"
#include "threadtime.h"

namespace {

const int kSteps = 10000;
const int kRounds = 9;

// Steps the game through its three ticks; the thread's processor seconds.
double Run(FGame* game) {
    const float dt = 1.0f / 60.0f;
    double start = ThreadSeconds();
    for (int i = 0; i < kSteps; i++) {
        game->PreTick(dt);
        game->Tick(dt, uint32_t(i & 1));
        game->PostTick(dt);
    }
    return ThreadSeconds() - start;
}

// A game of the class after Init, holding an empty level of its own.
FGame* MakeGame(FClass* gameClass, const char* name) {
    FGame* game = static_cast<FGame*>(FObject::StaticConstructObject(gameClass, nullptr, FName(name), FName::NONE, 0));
    if (!game || !game->Init()) return game;
    FLevel* level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
    game->SetLevel(level);
    level->Release();
    return game;
}

}  // namespace

int main() {
    StartBenchEngine();
    _ZBRegisterGameClasses();
    double engineBest = 1e9, gameBest = 1e9;
    {
        FGame* engine = MakeGame(FGame::StaticGetClass(), "EngineGame");
        FGame* game = MakeGame(ZBWiiGame::StaticGetClass(), "Zorbix Wii");
        if (!engine || !game) {
            std::fprintf(stderr, "game_tick: the games cannot be made\n");
            return 1;
        }
        for (int round = 0; round < kRounds; round++) {
            double e = Run(engine);
            double g = Run(game);
            if (e < engineBest) engineBest = e;
            if (g < gameBest) gameBest = g;
        }
        engine->Exit();
        game->Exit();
        engine->Release();
        game->Release();
    }
    _ZBUnregisterGameClasses();
    FtExit();
    std::printf("game step:        %.3f us\n", gameBest / kSteps * 1e6);
    std::printf("engine game step: %.3f us\n", engineBest / kSteps * 1e6);
    std::printf("ratio: %.2f (goal: at most 1.2)\n", gameBest / engineBest);
    return 0;
}
