/*
 * Registers the sound classes by asking each one for its class object, and unregisters them again
 * in the same order. The console's device comes last both times, through a pair of functions of
 * its own.
 */
#include "engine/app/registration.h"

#include "engine/sound/importsampleogg.h"
#include "engine/sound/importsamplewav.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/sound/sounddevicewii.h"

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
