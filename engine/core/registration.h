// The engine's class families. Each registration function lists its family's
// classes in order and registers each once (a class already registered is
// skipped); each unregistration function destroys the same classes.
// FObject::StaticInit registers the families in the order core, graphics,
// input, physics, sound, engine; FObject::StaticExit unregisters them in the
// order engine, sound, physics, input, graphics, core.
#pragma once

// The value structs the object system describes from its start.
void _FtRegisterValueStructs();

void _FtRegisterCoreClasses();
void _FtUnregisterCoreClasses();
void _FtRegisterGraphicsClasses();
void _FtUnregisterGraphicsClasses();
void _FtRegisterInputClasses();
void _FtUnregisterInputClasses();
void _FtRegisterPhysicsClasses();
void _FtUnregisterPhysicsClasses();
void _FtRegisterSoundClasses();
void _FtUnregisterSoundClasses();
void _FtRegisterEngineClasses();
void _FtUnregisterEngineClasses();
