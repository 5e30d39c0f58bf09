#include "engine/app/registration.h"

#include "engine/input/eventmanager.h"
#include "engine/input/importinputeffectffe.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputdevicewii.h"
#include "engine/input/inputeffect.h"
#include "engine/input/inputmap.h"
#include "engine/input/inputmapcontroller.h"
#include "engine/input/inputmapkeyboard.h"
#include "engine/input/inputmapmouse.h"
#include "engine/input/periodicinputeffect.h"
#include "engine/input/rumbleinputeffect.h"

// Input devices, effects, input maps and the event manager, in the family's
// order; a class already registered is left as it is, and unregistration
// skips a class already gone.
void _FtRegisterInputClasses() {
    FEventManager::StaticGetClass();
    FImportInputEffectFFE::StaticGetClass();
    FInputDevice::StaticGetClass();
    FInputEffect::StaticGetClass();
    FInputMap::StaticGetClass();
    FPeriodicInputEffect::StaticGetClass();
    FRumbleInputEffect::StaticGetClass();
    _FtRegisterInputDeviceWii();
    _FtRegisterInputMapKeyboard();
    _FtRegisterInputMapMouse();
    _FtRegisterInputMapController();
}

void _FtUnregisterInputClasses() {
    FEventManager::StaticUnregisterClass();
    FImportInputEffectFFE::StaticUnregisterClass();
    FInputDevice::StaticUnregisterClass();
    FInputEffect::StaticUnregisterClass();
    FInputMap::StaticUnregisterClass();
    FPeriodicInputEffect::StaticUnregisterClass();
    FRumbleInputEffect::StaticUnregisterClass();
    _FtUnregisterInputDeviceWii();
    _FtUnregisterInputMapController();
    _FtUnregisterInputMapMouse();
    _FtUnregisterInputMapKeyboard();
}
