// Starts the engine as the benchmarks run it: the two arenas at the given
// sizes, a log that drops its lines, and every engine class family. The
// benchmark ends it with FtExit.
#pragma once

#include <cstddef>

#include "engine/app/registration.h"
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
