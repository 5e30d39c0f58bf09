#include "engine/system/core.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/core/registration.h"
#include "engine/math/random.h"
#include "engine/system/memmanager.h"
#include "engine/system/config.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/memmanagerwii.h"
#include "engine/system/objectloader.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevicewii.h"
#include "engine/system/thread.h"
#include "engine/system/timerwii.h"
#include "engine/system/usermanager.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"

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
    // Cleared by FtExit (under the user manager's lock) and read once per
    // cycle by the update thread.
    std::atomic<int32_t> keepUpdating{1};
    // Set by the update thread once its first update is done; start-up waits
    // for it, so the users exist (and are allocated) before FtInit returns.
    std::atomic<int32_t> firstUpdateDone{0};
    // Set while the frame loop updates the user manager by its steps.
    std::atomic<int32_t> updateBySteps{0};
    // The update thread rests on this between cycles; FtExit wakes it, so
    // shut-down never waits out the rest of a cycle.
    std::mutex restLock;
    std::condition_variable restWake;
    FUserManager* userManager = nullptr;
    FThread* updateThread = nullptr;
    FObjectLoader* objectLoader = nullptr;
    FTimerWii timer;
    FMemManagerWii builtInMemManager;
    FTextDeviceWii builtInTextDevice;
    FFileSystemWii builtInFileSystem;
};
Core g_Core;

const wchar_t* const kDashLine = L"--------------------------------------------------------------------------------\n";

// The update thread's cycle, in microseconds (25 updates a second).
constexpr int64_t kUpdateCycle = 40000;
// The longest single rest, in microseconds (a day).
constexpr int64_t kLongestRest = int64_t(86400) * 1000000;

// The user manager's update thread: updates the manager under the core lock
// and the manager's own lock, then rests for the rest of the cycle (woken at
// once when FtExit clears keep updating) and yields; it ends after the first
// cycle in which it finds keep updating cleared, so FtExit waits for at most
// one more update. The rest is one wait, not a poll, so an idle engine costs
// the processor nothing between updates.
void* StaticUserManagerTick(void* argument) {
    Core* core = static_cast<Core*>(argument);
    for (;;) {
        FTime start = core->timer.GetTime();
        OSLockMutex(&core->coreLock);
        if (!core->updateBySteps.load()) {
            core->userManager->Lock();
            core->userManager->Update();
            core->userManager->Unlock();
        }
        int32_t keep = core->keepUpdating.load();
        OSUnlockMutex(&core->coreLock);
        core->firstUpdateDone = 1;
        if (!keep) break;
        const int64_t rest = kUpdateCycle - (int64_t(core->timer.GetTime()) - int64_t(start));
        if (rest > 0) {
            // A clock set back makes a long rest; bounded, so the wait's own
            // arithmetic cannot overflow.
            const int64_t bounded = std::min<int64_t>(rest, kLongestRest);
            std::unique_lock<std::mutex> lock(core->restLock);
            core->restWake.wait_for(lock, std::chrono::microseconds(bounded),
                                    [core] { return !core->keepUpdating.load(); });
            lock.unlock();
            // A thread asked to suspend stops here, as after the timer's sleep.
            OSYieldThread();
        }
    }
    return nullptr;
}
}  // namespace

FCpuInfo::FCpuInfo() : m_Filled(0), m_Entries(1) { m_Entries.SetGrow(8); }

FCpuInfo::~FCpuInfo() { m_Entries.Empty(0); }

int FCpuInfo::GetInfo() {
    if (m_Filled) return 1;
    Entry entry;
    FtMemZero(&entry, sizeof entry);
    entry.m_Unknown1 = 16;
    entry.m_Unknown2 = 128;
    entry.m_Clock = 729.0f;
    FtStrAnsiToGeneric(entry.m_Vendor, "PowerPC", 13);
    FtStrAnsiToGeneric(entry.m_Name, "PowerPC (Broadway)", 49);
    entry.m_Trailing[4] = 64;
    entry.m_Trailing[5] = 256;
    m_Entries.PushBack(entry);
    m_Filled = 1;
    return 1;
}

int FtMegabytesForReport(uint64_t bytes) { return int(std::ceil(float(bytes) / 1048576.0)); }

const char* FtGetVersionText() { return "orvix Version 1.4.0283"; }

void FtInit(const wchar_t* commandLine, FMemManager* memManager, FTextDevice* textDevice, FFileSystem* fileSystem,
            FConfig* config, const FClassFamily* families, int familyCount) {
    OSInit();
    DVDInit();
    SCInit();
    VIInit();
    g_Core.commandLine = commandLine;
    g_Core.memManager = memManager ? memManager : &g_Core.builtInMemManager;
    g_Core.textDevice = textDevice ? textDevice : &g_Core.builtInTextDevice;
    g_Core.fileSystem = fileSystem ? fileSystem : &g_Core.builtInFileSystem;
    g_Core.memManager->Init();
    g_Core.fileSystem->Init();

    wchar_t version[32];
    version[FtStrAnsiToGeneric(version, FtGetVersionText(), 31)] = 0;
    FtLogf(FTextDevice::FORMAT_PLAIN, L"---- %s ---------------------------------------------------\n", version);
    FtLogf(FTextDevice::FORMAT_INIT, L"Initializing orvix core...\n");
    FtLogf(FTextDevice::FORMAT_INIT, L"Command line: %s\n", commandLine ? commandLine : L"");
    g_Core.timer.Init();
    {
        FString time = g_Core.timer.GetSystemTime().Format(L"%c");
        FtLogf(FTextDevice::FORMAT_INIT, L"Time: %s\n", static_cast<const wchar_t*>(time));
    }
    FtLogf(FTextDevice::FORMAT_INIT, L"Timer frequency: %u Hz\n", g_Core.timer.GetFrequency());

    g_Core.config = config;
    if (g_Core.config && !g_Core.config->Init()) FtLogf(FTextDevice::FORMAT_ERROR, L"Config initialization failed.\n");

    g_Core.cpuInfo = new (L"FCpuInfo") FCpuInfo();
    g_Core.cpuInfo->GetInfo();
    int cpus = g_Core.cpuInfo->GetCount();
    FtLogf(FTextDevice::FORMAT_INIT, L"%i CPU%s detected:\n", cpus, cpus > 1 ? L"'s" : L"");
    for (int i = 0; i < cpus; ++i) {
        const FCpuInfo::Entry& e = g_Core.cpuInfo->GetEntry(i);
        FtLogf(FTextDevice::FORMAT_INIT, L" CPU %i: %s @ %.2f MHz\n", i, e.m_Name, double(e.m_Clock));
    }
    FtLogf(FTextDevice::FORMAT_INIT, L"RAM: %d MB\n", FtMegabytesForReport(g_Core.memManager->GetTotalPhysicalMemory()));
    FtLogf(FTextDevice::FORMAT_INIT, L"OS: %s\n", FtGetOSInfoString());

    _FtInitMath(0);
    FName::StaticInit();
    FtSetClassFamilies(families, familyCount);
    FObject::StaticInit();

    FtLogf(FTextDevice::FORMAT_INIT, L"orvix core initialized.\n");
    FtLogf(FTextDevice::FORMAT_PLAIN, kDashLine);

    g_Core.keepUpdating = 1;
    g_Core.firstUpdateDone = 0;
    g_Core.updateBySteps = 0;
    g_Core.userManager = static_cast<FUserManager*>(
        FObject::StaticConstructObject(FUserManager::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (g_Core.userManager) {
        g_Core.userManager->Init();
        g_Core.updateThread = new (L"FThread") FThread();
        if (!g_Core.updateThread->Init(StaticUserManagerTick, 0, 0, &g_Core)) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"The user manager's update thread could not be started.\n");
            FtDelete(g_Core.updateThread);
            g_Core.updateThread = nullptr;
        } else {
            while (!g_Core.firstUpdateDone.load()) OSYieldThread();
        }
    }

    g_Core.objectLoader = static_cast<FObjectLoader*>(
        FObject::StaticConstructObject(FObjectLoader::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (g_Core.objectLoader) g_Core.objectLoader->Init(std::max(g_Core.cpuInfo->GetCount() - 1, 2), 16);
}

void FtExit() {
    FtLogf(FTextDevice::FORMAT_PLAIN, kDashLine);
    FtLogf(FTextDevice::FORMAT_EXIT, L"Shutting down orvix core...\n");
    {
        FString time = g_Core.timer.GetSystemTime().Format(L"%#c");
        FtLogf(FTextDevice::FORMAT_EXIT, L"Time: %s\n", static_cast<const wchar_t*>(time));
    }

    if (g_Core.objectLoader) {
        g_Core.objectLoader->Exit();
        g_Core.objectLoader->Release();
        g_Core.objectLoader = nullptr;
    }
    if (g_Core.updateThread && g_Core.userManager) {
        g_Core.userManager->Lock();
        g_Core.keepUpdating = 0;
        g_Core.userManager->Unlock();
        // Taken once, so a thread about to rest sees the flag or is woken.
        { std::lock_guard<std::mutex> lock(g_Core.restLock); }
        g_Core.restWake.notify_all();
    }
    if (g_Core.updateThread) {
        g_Core.updateThread->Exit();
        FtDelete(g_Core.updateThread);
        g_Core.updateThread = nullptr;
    }
    if (g_Core.userManager) {
        g_Core.userManager->Exit();
        g_Core.userManager->Release();
        g_Core.userManager = nullptr;
    }

    g_Core.fileSystem->Exit();

    FObject::StaticExit();
    FName::StaticExit();

    FtDelete(g_Core.cpuInfo);
    g_Core.cpuInfo = nullptr;

    if (g_Core.config) g_Core.config->Exit();
    g_Core.textDevice->Exit();
    g_Core.memManager->Exit();

    // The device still takes these two lines after its Exit; they are logged
    // without formatting, since the memory manager is already closed.
    g_Core.textDevice->Log(FTextDevice::FORMAT_EXIT, L"orvix core shut down.\n");
    g_Core.textDevice->Log(FTextDevice::FORMAT_PLAIN, kDashLine);

    g_Core.config = nullptr;
    g_Core.textDevice = nullptr;
    g_Core.memManager = nullptr;
    g_Core.commandLine = nullptr;
}

FTimerWii* FtGetTimer() { return &g_Core.timer; }
FMemManager* FtGetMemManager() { return g_Core.memManager; }
FTextDevice* FtGetTextDevice() { return g_Core.textDevice; }
FFileSystem* FtGetFileSystem() { return g_Core.fileSystem; }
FConfig* FtGetConfig() { return g_Core.config; }
FCpuInfo* FtGetCpuInfo() { return g_Core.cpuInfo; }
FUserManager* FtGetUserManager() { return g_Core.userManager; }

void FtSetUserUpdatesBySteps(int on) {
    // Under the core lock, so an update of the thread running now ends first.
    OSLockMutex(&g_Core.coreLock);
    g_Core.updateBySteps = on ? 1 : 0;
    OSUnlockMutex(&g_Core.coreLock);
}

void FtUserUpdateAfterStep(int64_t step) {
    // Updates a second and steps a second of the loop's fixed rate.
    constexpr int64_t kUpdatesPerSecond = 25, kStepsPerSecond = 60;
    if (!g_Core.updateBySteps.load() || !g_Core.userManager || step < 0) return;
    if ((step + 1) * kUpdatesPerSecond / kStepsPerSecond == step * kUpdatesPerSecond / kStepsPerSecond) return;
    OSLockMutex(&g_Core.coreLock);
    g_Core.userManager->Lock();
    g_Core.userManager->Update();
    g_Core.userManager->Unlock();
    OSUnlockMutex(&g_Core.coreLock);
}
FObjectLoader* FtGetObjectLoader() { return g_Core.objectLoader; }

FObjectLoader* FtSetObjectLoader(FObjectLoader* loader) {
    FObjectLoader* previous = g_Core.objectLoader;
    g_Core.objectLoader = loader;
    return previous;
}

const wchar_t* FtGetOSInfoString() { return L"Unknown operating system"; }

void FtGetBestSystemResolution(uint32_t* width, uint32_t* height, uint32_t* depth, int) {
    uint32_t w = 0, h = 0;
    switch (VIGetTvFormat()) {
        case VI_NTSC: case VI_MPAL: case VI_EURGB60: w = 640; h = 480; break;
        case VI_PAL: w = 640; h = 528; break;
        default: break;
    }
    if (width) *width = w;
    if (height) *height = h;
    if (depth) *depth = 32;
}
