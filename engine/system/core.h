// Engine start-up and shut-down, and the getters of the global services.
#pragma once

#include <cstdint>

#include "engine/core/array.h"

class FMemManager;
class FTextDevice;
class FFileSystem;
class FConfig;
class FCpuInfo;
class FUserManager;
class FObjectLoader;
class FTimerWii;
class FThread;

struct FClassFamily;

// Starts the engine. The class families above the core (graphics, input,
// physics, sound, engine: what the program links) are registered after the
// core family, in the order given; a program of the core alone passes none.
void FtInit(const wchar_t* commandLine, FMemManager* memManager, FTextDevice* textDevice, FFileSystem* fileSystem,
            FConfig* config, const FClassFamily* families = nullptr, int familyCount = 0);
void FtExit();
// The engine's version as its start-up banner gives it ("orvix Version 1.4.0283").
const char* FtGetVersionText();

FTimerWii* FtGetTimer();
FMemManager* FtGetMemManager();
FTextDevice* FtGetTextDevice();
FFileSystem* FtGetFileSystem();
FConfig* FtGetConfig();
FCpuInfo* FtGetCpuInfo();
FUserManager* FtGetUserManager();
// The user manager is updated 25 times a second by the core's update thread
// while the frame loop keeps real time. A loop that runs one step per pass,
// whatever the clock says, switches the updates to its steps instead, so a
// run hears of a user change at the same step every time: while on, the
// thread leaves the manager alone and FtUserUpdateAfterStep updates it.
void FtSetUserUpdatesBySteps(int on);
// Called after each step of such a loop (steps counted from 0): updates the
// manager after every step whose end passes a 25th of a second of step time
// at 60 steps a second, so 25 times in 60 steps (after steps 2, 4, 7, 9, 11,
// 14, ...: every 2 or 3 steps). Does nothing while the updates keep time.
void FtUserUpdateAfterStep(int64_t step);
FObjectLoader* FtGetObjectLoader();
// Puts a loader in the place of the engine's (for tests): FtExit ends and
// releases whichever loader is in place. Takes the caller's reference to the
// new loader and gives the caller the one it replaces (null before FtInit).
FObjectLoader* FtSetObjectLoader(FObjectLoader* loader);

const wchar_t* FtGetOSInfoString();
void FtGetBestSystemResolution(uint32_t* width, uint32_t* height, uint32_t* depth, int ignored);

// Processor information for the start-up report; the console always reports
// one processor.
class FCpuInfo {
public:
    struct Entry {
        int32_t m_Unknown1;
        int32_t m_Unknown2;
        float m_Clock;  // MHz
        wchar_t m_Vendor[13];
        wchar_t m_Name[49];
        int32_t m_Trailing[7];
    };

    FCpuInfo();
    virtual ~FCpuInfo();

    // Fills the processor list once; returns 1.
    int GetInfo();
    int GetCount() const { return m_Entries.GetCount(); }
    const Entry& GetEntry(int index) const { return m_Entries[index]; }

private:
    int m_Filled;
    FTArray<Entry> m_Entries;
};

// The "RAM: %d MB" figure: the byte count as a 32-bit float, in MiB, rounded up.
int FtMegabytesForReport(uint64_t bytes);
