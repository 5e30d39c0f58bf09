/*
 * Turns a class name given as text into a new object, logging a separate message for each reason
 * to refuse. FtConstructObjectByClassName runs its checks in a fixed order, each relying on the
 * ones before it, and constructs only after the last has passed. The two small functions it calls
 * for lookup and constructibility log nothing themselves.
 */
#include "engine/app/classbyname.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

namespace {
// The name for a message: at most 63 characters, marked when cut.
void NameForMessage(const char* className, wchar_t (&text)[72]) {
    // With 63 characters kept, the three dots and the terminator bring the most used to 67 of the
    // 72 places. A name of 70 characters shows its first 63 and the dots; one of exactly 63 is
    // shown whole.
    const size_t room = FName::MAX_LENGTH;
    size_t length = strlen(className);
    size_t kept = length < room ? length : room;
    FtStrAnsiToGeneric(text, className, kept);
    text[kept] = 0;
    if (length > room) {
        for (const wchar_t* dots = L"..."; *dots; dots++) text[kept++] = *dots;
        text[kept] = 0;
    }
}
}  // namespace

FClass* FtFindClassByName(const char* className) {
    // Looked up without adding the text to the name table.
    return FClass::StaticFindClass(className);
}

bool FtIsClassConstructible(const FClass* objectClass) { return objectClass && objectClass->IsConstructible(); }

FObject* FtConstructObjectByClassName(const char* className, FClass* base, FObject* outer, uint32_t flags,
                                      const wchar_t* what) {
    if (!className || !*className) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"No class named for the %s.\n", what);
        return nullptr;
    }
    wchar_t name[72];
    NameForMessage(className, name);
    // Tested before the lookup, so an overlong name is reported as such and not as an unknown
    // class.
    if (strlen(className) > FName::MAX_LENGTH) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"The class name \"%s\" of the %s is longer than %d characters.\n", name,
               what, int(FName::MAX_LENGTH));
        return nullptr;
    }
    FClass* objectClass = FtFindClassByName(className);
    if (!objectClass) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"No class is named \"%s\" for the %s.\n", name, what);
        return nullptr;
    }
    // A null base lets a class of any kind through.
    if (base && objectClass != base && !objectClass->IsDerivedFrom(base)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"The class \"%s\" is no %s.\n", name, what);
        return nullptr;
    }
    if (!FtIsClassConstructible(objectClass)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"The class \"%s\" cannot be created by class for the %s.\n", name, what);
        return nullptr;
    }
    return FObject::StaticConstructObject(objectClass, outer, FName::NONE, FName::NONE, flags);
}
