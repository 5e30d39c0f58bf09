// A plain game with one empty level current on it, for the benchmarks that
// spawn the game's parts without its modes.
#pragma once

#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/core/class.h"

struct BenchPlainLevel {
    FGame* game = nullptr;
    FLevel* level = nullptr;

    BenchPlainLevel() {
        game = static_cast<FGame*>(
            FObject::StaticConstructObject(FGame::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        game->SetLevel(level);
    }
    // The level stopped, taken off the game, emptied and let go; then the
    // game let go.
    void Drop() {
        level->Stop();
        game->SetLevel(nullptr);
        level->Empty();
        level->Release();
        game->Release();
    }
};
