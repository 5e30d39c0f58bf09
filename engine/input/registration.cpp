#include "engine/app/registration.h"

#include "engine/input/inputdevice.h"

// Input devices, input maps and gestures. The classes join these lists as
// they are written, in the family's order; unregistration skips a class
// already gone.
void _FtRegisterInputClasses() { FInputDevice::StaticGetClass(); }

void _FtUnregisterInputClasses() { FInputDevice::StaticUnregisterClass(); }
