// The class families of the engine's modules (everything above the core), each
// defined in registration.cpp at the root of the module that owns most of its
// classes, and the list a program hands to FtInit to register them all.
#pragma once

#include "engine/core/registration.h"

// engine/graphics/registration.cpp
void _FtRegisterGraphicsClasses();
void _FtUnregisterGraphicsClasses();
// engine/input/registration.cpp
void _FtRegisterInputClasses();
void _FtUnregisterInputClasses();
// engine/physics/registration.cpp
void _FtRegisterPhysicsClasses();
void _FtUnregisterPhysicsClasses();
// engine/sound/registration.cpp
void _FtRegisterSoundClasses();
void _FtUnregisterSoundClasses();
// engine/app/registration.cpp: application, scene, models, viewports and UI.
void _FtRegisterEngineClasses();
void _FtUnregisterEngineClasses();

// The module families in start-up order: graphics, input, physics, sound,
// engine. Sets *count to the number of entries.
const FClassFamily* FtGetEngineClassFamilies(int* count);
