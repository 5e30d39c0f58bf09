// Engine start-up and shut-down, and the getters of the global services.
#pragma once

#include <cstdint>

class FMemManager;
class FTextDevice;
class FFileSystem;
class FConfig;
class FCpuInfo;
class FUserManager;
class FObjectLoader;
class FTimerWii;
class FThread;

void FtInit(const wchar_t* commandLine, FMemManager* memManager, FTextDevice* textDevice, FFileSystem* fileSystem,
            FConfig* config);
void FtExit();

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
