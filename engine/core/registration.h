// The engine's class families. Each registration function lists its family's
// classes in order and registers each once (a class already registered is
// skipped); each unregistration function destroys the same classes.
// FObject::StaticInit registers the core family, then the families the
// program handed over (graphics, input, physics, sound, engine for the whole
// engine); FObject::StaticExit unregisters them in the reverse order, the core
// family last. The core never links the module libraries: a program passes
// the families it links to FtInit (or FtSetClassFamilies).
#pragma once

class FClass;

// One family of classes above the core.
struct FClassFamily {
    const char* Name;
    void (*Register)();
    void (*Unregister)();
};

// Sets the families the next FObject::StaticInit registers after the core
// family, in list order (at most kMaxClassFamilies; the list is copied). A
// running object system keeps the families it registered until it ends.
constexpr int kMaxClassFamilies = 16;
void FtSetClassFamilies(const FClassFamily* families, int count);

// The value structs the object system describes from its start.
void _FtRegisterValueStructs();

// One class of the core family: its name, its guarded registration
// (StaticGetClass) and its unregistration.
struct FCoreClass {
    const char* Name;
    FClass* (*GetClass)();
    void (*Unregister)();
};
// The core family in its order.
extern const FCoreClass kCoreClasses[];
extern const int kCoreClassCount;

void _FtRegisterCoreClasses();
void _FtUnregisterCoreClasses();

// Registers the families set by FtSetClassFamilies in order and remembers
// them; FtUnregisterClassFamilies unregisters those in reverse order.
void FtRegisterClassFamilies();
void FtUnregisterClassFamilies();
