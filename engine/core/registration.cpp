#include "engine/core/registration.h"

#include <cstdint>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/field.h"
#include "engine/core/object.h"
#include "engine/core/property.h"
#include "engine/core/struct.h"
#include "engine/system/workingthread.h"

namespace {
// Value structs, in the order they are described.
struct ValueStruct {
    const char* Name;
    uint32_t Size;
};
const ValueStruct kValueStructs[] = {
    {"FColorVec3", 12}, {"FColorVec4", 16}, {"FMatrix4", 64}, {"FQuaternion", 16}, {"FRect", 16},
    {"FSize", 8},       {"FVector2", 8},    {"FVector3", 12}, {"FVector4", 16},
};
}  // namespace

void _FtRegisterValueStructs() {
    for (const ValueStruct& value : kValueStructs) FtRegisterStruct(value.Name, value.Size, nullptr);
}

// Core: the object model itself, reflection and the engine's services.
void _FtRegisterCoreClasses() {
    FField::StaticGetClass();
    FEvent::StaticGetClass();
    FProperty::StaticGetClass();
    FStruct::StaticGetClass();
    FClass::StaticGetClass();
    FWorkingThread::StaticGetClass();
}

void _FtUnregisterCoreClasses() {
    FField::StaticUnregisterClass();
    FEvent::StaticUnregisterClass();
    FProperty::StaticUnregisterClass();
    FStruct::StaticUnregisterClass();
    FClass::StaticUnregisterClass();
    FWorkingThread::StaticUnregisterClass();
}

// Graphics resources.
void _FtRegisterGraphicsClasses() {}

void _FtUnregisterGraphicsClasses() {}

// Input devices, maps and gestures.
void _FtRegisterInputClasses() {}

void _FtUnregisterInputClasses() {}

// Physics layer: engine/physics/registration.cpp.

// Sound.
void _FtRegisterSoundClasses() {}

void _FtUnregisterSoundClasses() {}

// Application, scene, models and UI.
void _FtRegisterEngineClasses() {}

void _FtUnregisterEngineClasses() {}
