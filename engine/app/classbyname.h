// Objects made by class name, as the configuration names the devices, the
// renderer and the physics device. A name is refused, with a logged error and
// nothing constructed, when it is empty or longer than a name can be (63
// characters), when no class has it, when the class is neither the expected
// base nor derived from it, or when the class cannot be constructed through
// its class (an abstract base registered with a base's constructor, such as
// FApplication or FInputDevice).
#pragma once

#include <cstdint>

class FClass;
class FObject;

// The class of that name, or null (nothing logged).
FClass* FtFindClassByName(const char* className);
// True when objects of the class can be constructed through it: it has a
// constructor of its own, not one inherited from a base.
bool FtIsClassConstructible(const FClass* objectClass);
// Constructs an object of the named class (no name, no storage) with the
// outer and flags, or returns null as above; what names the object in the
// error message ("input device").
FObject* FtConstructObjectByClassName(const char* className, FClass* base, FObject* outer, uint32_t flags,
                                      const wchar_t* what);
