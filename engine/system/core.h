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
FObjectLoader* FtGetObjectLoader();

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
