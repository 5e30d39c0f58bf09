#include "engine/app/registration.h"

#include "engine/sound/sounddevice.h"

// Samples and the sound device. The classes join these lists as they are
// written, in the family's order; unregistration skips a class already gone.
void _FtRegisterSoundClasses() { FSoundDevice::StaticGetClass(); }

void _FtUnregisterSoundClasses() { FSoundDevice::StaticUnregisterClass(); }
