// The physics layer's class family, registered by the object system at
// start-up after the input family and unregistered before it at shut-down.
#include "engine/core/registration.h"

void _FtRegisterPhysicsClasses() {}

void _FtUnregisterPhysicsClasses() {}
