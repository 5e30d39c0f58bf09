#include "engine/app/registration.h"

#include "engine/sound/importsampleogg.h"
#include "engine/sound/importsamplewav.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"

// The console's sound device joins the family here once it exists; until
// then the sound family has no device of its own.
void _FtRegisterSoundDeviceWii() {}
void _FtUnregisterSoundDeviceWii() {}

// The importers, the device base and samples, then the console's device.
void _FtRegisterSoundClasses() {
    FImportSampleWAV::StaticGetClass();
    FImportSampleOGG::StaticGetClass();
    FSoundDevice::StaticGetClass();
    FSample::StaticGetClass();
    _FtRegisterSoundDeviceWii();
}

void _FtUnregisterSoundClasses() {
    FImportSampleWAV::StaticUnregisterClass();
    FImportSampleOGG::StaticUnregisterClass();
    FSoundDevice::StaticUnregisterClass();
    FSample::StaticUnregisterClass();
    _FtUnregisterSoundDeviceWii();
}
