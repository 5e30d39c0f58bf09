#include "engine/app/registration.h"

// Samples and the sound device. The classes join these lists as they are
// written, in the family's order; unregistration skips a class already gone.
void _FtRegisterSoundClasses() {}

void _FtUnregisterSoundClasses() {}
