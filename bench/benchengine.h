// Starts the engine as the benchmarks run it: the two arenas at the given
// sizes, a log that drops its lines, and every engine class family. The
// benchmark ends it with FtExit.
#pragma once

#include <cstddef>

#include "engine/app/game.h"
#include "engine/app/registration.h"
#include "engine/core/class.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"

inline void StartBenchEngine(size_t mem1Size = size_t(64) << 20, size_t mem2Size = size_t(256) << 20) {
    static FTextDeviceNull log;
    OSSetArenaSizes(mem1Size, mem2Size);
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(nullptr, nullptr, &log, nullptr, nullptr, families, familyCount);
}

// Starts the engine as above for a benchmark that makes the game: its
// configuration (kept by the benchmark until FtExit) names the Box2D physics
// device, which the game takes from the configuration only.
inline void StartBenchGame(FConfigINI& config, size_t mem1Size, size_t mem2Size) {
    static FTextDeviceNull log;
    OSSetArenaSizes(mem1Size, mem2Size);
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(nullptr, nullptr, &log, nullptr, &config, families, familyCount);
    config.SetString(L"Game", L"PhysicsDevice", L"ZBWiiPhysicsDeviceBox2D", nullptr);
}

// A bare game whose physics device is the one given (it takes a reference):
// a game's set-up would take its device from the configuration.
inline FGame* BareGame(FPhysicsDevice* device) {
    struct DeviceAccess : FGame {
        static FPhysicsDevice* FGame::*Member() { return &DeviceAccess::m_pPhysicsDevice; }
    };
    auto* game = static_cast<FGame*>(
        FObject::StaticConstructObject(FGame::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    device->AddRef();
    game->*DeviceAccess::Member() = device;
    return game;
}
