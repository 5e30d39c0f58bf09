#include "engine/system/core.h"

#include "engine/system/timerwii.h"
#include "platform/os/os.h"

namespace {
// The engine's global services.
struct Core {
    const wchar_t* commandLine = nullptr;
    OSMutex coreLock;
    FMemManager* memManager = nullptr;
    FTextDevice* textDevice = nullptr;
    FFileSystem* fileSystem = nullptr;
    FConfig* config = nullptr;
    FCpuInfo* cpuInfo = nullptr;
    volatile int32_t keepUpdating = 1;
    FUserManager* userManager = nullptr;
    FThread* updateThread = nullptr;
    FObjectLoader* objectLoader = nullptr;
    FTimerWii timer;
};
Core g_Core;
}  // namespace

FTimerWii* FtGetTimer() { return &g_Core.timer; }
FMemManager* FtGetMemManager() { return g_Core.memManager; }
FTextDevice* FtGetTextDevice() { return g_Core.textDevice; }
FFileSystem* FtGetFileSystem() { return g_Core.fileSystem; }
FConfig* FtGetConfig() { return g_Core.config; }
FCpuInfo* FtGetCpuInfo() { return g_Core.cpuInfo; }
FUserManager* FtGetUserManager() { return g_Core.userManager; }
FObjectLoader* FtGetObjectLoader() { return g_Core.objectLoader; }
