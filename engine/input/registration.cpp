#include "engine/app/registration.h"

// Input devices, input maps and gestures. The classes join these lists as
// they are written, in the family's order; unregistration skips a class
// already gone.
void _FtRegisterInputClasses() {}

void _FtUnregisterInputClasses() {}
