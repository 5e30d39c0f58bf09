#include "engine/app/registration.h"

namespace {
const FClassFamily kEngineFamilies[] = {
    {"graphics", _FtRegisterGraphicsClasses, _FtUnregisterGraphicsClasses},
    {"input", _FtRegisterInputClasses, _FtUnregisterInputClasses},
    {"physics", _FtRegisterPhysicsClasses, _FtUnregisterPhysicsClasses},
    {"sound", _FtRegisterSoundClasses, _FtUnregisterSoundClasses},
    {"engine", _FtRegisterEngineClasses, _FtUnregisterEngineClasses},
};
}  // namespace

const FClassFamily* FtGetEngineClassFamilies(int* count) {
    if (count) *count = int(sizeof kEngineFamilies / sizeof kEngineFamilies[0]);
    return kEngineFamilies;
}

// Application, scene, models, viewports and UI: the classes join this list as
// they are written, in the family's order.
void _FtRegisterEngineClasses() {}

void _FtUnregisterEngineClasses() {}
