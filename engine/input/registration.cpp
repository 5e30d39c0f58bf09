#include "engine/app/registration.h"

#include "engine/input/importinputeffectffe.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputdevicewii.h"
#include "engine/input/inputeffect.h"
#include "engine/input/periodicinputeffect.h"
#include "engine/input/rumbleinputeffect.h"

// Input devices, effects, input maps and the event manager, in the family's
// order; a class already registered is left as it is, and unregistration
// skips a class already gone.
void _FtRegisterInputClasses() {
    FImportInputEffectFFE::StaticGetClass();
    FInputDevice::StaticGetClass();
    FInputEffect::StaticGetClass();
    FPeriodicInputEffect::StaticGetClass();
    FRumbleInputEffect::StaticGetClass();
    _FtRegisterInputDeviceWii();
}

void _FtUnregisterInputClasses() {
    FImportInputEffectFFE::StaticUnregisterClass();
    FInputDevice::StaticUnregisterClass();
    FInputEffect::StaticUnregisterClass();
    FPeriodicInputEffect::StaticUnregisterClass();
    FRumbleInputEffect::StaticUnregisterClass();
    _FtUnregisterInputDeviceWii();
}
