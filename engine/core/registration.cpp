/*
 * Brings class registration up and down in two layers. Static tables drive the lower one: one
 * describes plain value structs as runs of floats, the other pairs each core class with its
 * registration and unregistration functions, and short loops walk them. Families above the core
 * pass through two arrays: FtSetClassFamilies fills the pending one, FtRegisterClassFamilies
 * copies it into the active one while calling each Register, and FtUnregisterClassFamilies walks
 * the active one backwards. Families set while a system runs therefore take effect with the next
 * registration. The arrays have no lock, so calls that touch them must not overlap.
 */
#include "engine/core/registration.h"

#include <cstdint>

#include "engine/core/arrayproperty.h"
#include "engine/core/blob.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/codec.h"
#include "engine/core/codeczip.h"
#include "engine/core/colorproperty.h"
#include "engine/core/enumproperty.h"
#include "engine/core/event.h"
#include "engine/core/field.h"
#include "engine/core/floatproperty.h"
#include "engine/core/int64property.h"
#include "engine/core/intproperty.h"
#include "engine/core/nameproperty.h"
#include "engine/core/object.h"
#include "engine/core/objectproperty.h"
#include "engine/core/property.h"
#include "engine/core/quaternionproperty.h"
#include "engine/core/resource.h"
#include "engine/core/storage.h"
#include "engine/core/stringproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/core/timeproperty.h"
#include "engine/system/workingthread.h"
#include "engine/core/code.h"
#include "engine/core/mutable.h"
#include "engine/core/mutator.h"
#include "engine/core/program.h"
#include "engine/core/style.h"
#include "engine/core/wire.h"
#include "engine/math/controller.h"
#include "engine/math/floatcontroller.h"
#include "engine/math/keycontroller.h"
#include "engine/math/matrix4controller.h"
#include "engine/math/quaternioncontroller.h"
#include "engine/math/vector3controller.h"
#include "engine/math/vector4controller.h"
#include "engine/math/wavefunccontroller.h"
#include "engine/core/export.h"
#include "engine/core/exportcode.h"
#include "engine/core/exportobject.h"
#include "engine/core/import.h"
#include "engine/core/importblob.h"
#include "engine/core/importcode.h"
#include "engine/core/importtext.h"
#include "engine/system/localization.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"

namespace {
// Value structs, in the order they are described; their members are floats,
// one after the other from offset 0.
struct ValueStruct {
    const char* Name;
    // Size in bytes, stated by hand as 4 per float: FColorVec3 has 3 members and so 12. A new row
    // has to keep it in step with its members.
    uint32_t Size;
    // Places without an initialiser are null, and the first null ends the list. A struct with four
    // members fills the array and leaves no null, so a reader has to stop at 4 as well.
    const char* Members[4];
};
// FMatrix4 has an empty member list: it is registered with its 64 bytes but gets no described
// members.
const ValueStruct kValueStructs[] = {
    {"FColorVec3", 12, {"r", "g", "b"}},
    {"FColorVec4", 16, {"r", "g", "b", "a"}},
    {"FMatrix4", 64, {}},
    {"FQuaternion", 16, {"x", "y", "z", "w"}},
    {"FRect", 16, {"l", "t", "r", "b"}},
    {"FSize", 8, {"w", "h"}},
    {"FVector2", 8, {"x", "y"}},
    {"FVector3", 12, {"x", "y", "z"}},
    {"FVector4", 16, {"x", "y", "z", "w"}},
};
}  // namespace

void _FtRegisterValueStructs() {
    for (const ValueStruct& value : kValueStructs) {
        FStruct* descriptor = FtRegisterStruct(value.Name, value.Size, nullptr);
        // The bound is tested before the member is read, so a full row such as FQuaternion ends at
        // i = 4 without reading past the array.
        for (uint32_t i = 0; i < 4 && value.Members[i]; i++) {
            // The offset follows from the position in the list: "z" of FVector3 is i = 2 and lies
            // at byte 8. The new property is tied to its struct through the descriptor given to
            // operator new, and no pointer to it is kept here.
            new (descriptor, FName(value.Members[i]), FName::NONE, 0)
                FFloatProperty(i * sizeof(float), FName::NONE, 0u);
        }
    }
}

// Core: the object model itself, reflection and the engine's services, in
// the order they are registered (after FObject) and unregistered.
const FCoreClass kCoreClasses[] = {
    {"FBlob", FBlob::StaticGetClass, FBlob::StaticUnregisterClass},
    {"FCodec", FCodec::StaticGetClass, FCodec::StaticUnregisterClass},
    {"FCodecRaw", FCodecRaw::StaticGetClass, FCodecRaw::StaticUnregisterClass},
    {"FCodecZip", FCodecZip::StaticGetClass, FCodecZip::StaticUnregisterClass},
    {"FExport", FExport::StaticGetClass, FExport::StaticUnregisterClass},
    {"FExportCode", FExportCode::StaticGetClass, FExportCode::StaticUnregisterClass},
    {"FExportObject", FExportObject::StaticGetClass, FExportObject::StaticUnregisterClass},
    {"FField", FField::StaticGetClass, FField::StaticUnregisterClass},
    {"FEvent", FEvent::StaticGetClass, FEvent::StaticUnregisterClass},
    {"FProperty", FProperty::StaticGetClass, FProperty::StaticUnregisterClass},
    {"FArrayProperty", FArrayProperty::StaticGetClass, FArrayProperty::StaticUnregisterClass},
    {"FBoolProperty", FBoolProperty::StaticGetClass, FBoolProperty::StaticUnregisterClass},
    {"FColorProperty", FColorProperty::StaticGetClass, FColorProperty::StaticUnregisterClass},
    {"FEnumProperty", FEnumProperty::StaticGetClass, FEnumProperty::StaticUnregisterClass},
    {"FFloatProperty", FFloatProperty::StaticGetClass, FFloatProperty::StaticUnregisterClass},
    {"FIntProperty", FIntProperty::StaticGetClass, FIntProperty::StaticUnregisterClass},
    {"FInt64Property", FInt64Property::StaticGetClass, FInt64Property::StaticUnregisterClass},
    {"FNameProperty", FNameProperty::StaticGetClass, FNameProperty::StaticUnregisterClass},
    {"FObjectProperty", FObjectProperty::StaticGetClass, FObjectProperty::StaticUnregisterClass},
    {"FQuaternionProperty", FQuaternionProperty::StaticGetClass, FQuaternionProperty::StaticUnregisterClass},
    {"FStringProperty", FStringProperty::StaticGetClass, FStringProperty::StaticUnregisterClass},
    {"FStructProperty", FStructProperty::StaticGetClass, FStructProperty::StaticUnregisterClass},
    {"FTimeProperty", FTimeProperty::StaticGetClass, FTimeProperty::StaticUnregisterClass},
    {"FStruct", FStruct::StaticGetClass, FStruct::StaticUnregisterClass},
    {"FClass", FClass::StaticGetClass, FClass::StaticUnregisterClass},
    {"FImport", FImport::StaticGetClass, FImport::StaticUnregisterClass},
    {"FImportBlob", FImportBlob::StaticGetClass, FImportBlob::StaticUnregisterClass},
    {"FImportCode", FImportCode::StaticGetClass, FImportCode::StaticUnregisterClass},
    {"FImportText", FImportText::StaticGetClass, FImportText::StaticUnregisterClass},
    {"FLocalization", FLocalization::StaticGetClass, FLocalization::StaticUnregisterClass},
    {"FMutable", FMutable::StaticGetClass, FMutable::StaticUnregisterClass},
    {"FMutator", FMutator::StaticGetClass, FMutator::StaticUnregisterClass},
    {"FController", FController::StaticGetClass, FController::StaticUnregisterClass},
    {"FKeyController", FKeyController::StaticGetClass, FKeyController::StaticUnregisterClass},
    {"FFloatController", FFloatController::StaticGetClass, FFloatController::StaticUnregisterClass},
    {"FMatrix4Controller", FMatrix4Controller::StaticGetClass, FMatrix4Controller::StaticUnregisterClass},
    {"FQuaternionController", FQuaternionController::StaticGetClass, FQuaternionController::StaticUnregisterClass},
    {"FVector3Controller", FVector3Controller::StaticGetClass, FVector3Controller::StaticUnregisterClass},
    {"FVector4Controller", FVector4Controller::StaticGetClass, FVector4Controller::StaticUnregisterClass},
    {"FWaveFuncController", FWaveFuncController::StaticGetClass, FWaveFuncController::StaticUnregisterClass},
    {"FWire", FWire::StaticGetClass, FWire::StaticUnregisterClass},
    {"FObjectLoader", FObjectLoader::StaticGetClass, FObjectLoader::StaticUnregisterClass},
    {"FResource", FResource::StaticGetClass, FResource::StaticUnregisterClass},
    {"FCode", FCode::StaticGetClass, FCode::StaticUnregisterClass},
    {"FProgram", FProgram::StaticGetClass, FProgram::StaticUnregisterClass},
    {"FStorage", FStorage::StaticGetClass, FStorage::StaticUnregisterClass},
    {"FStyle", FStyle::StaticGetClass, FStyle::StaticUnregisterClass},
    {"FText", FText::StaticGetClass, FText::StaticUnregisterClass},
    {"FWorkingThread", FWorkingThread::StaticGetClass, FWorkingThread::StaticUnregisterClass},
    {"FUser", FUser::StaticGetClass, FUser::StaticUnregisterClass},
    {"FUserManager", FUserManager::StaticGetClass, FUserManager::StaticUnregisterClass},
};
// Computed here because the header declares the array without a length, so code that sees just the
// declaration cannot apply sizeof to it.
const int kCoreClassCount = static_cast<int>(sizeof(kCoreClasses) / sizeof(kCoreClasses[0]));

// The returned class pointers are dropped: the calls are made for their side effect of registering
// the class.
void _FtRegisterCoreClasses() {
    for (const FCoreClass& entry : kCoreClasses) entry.GetClass();
}

// Walks the table from front to back, the same way as registration, unlike the families, which go
// in reverse.
void _FtUnregisterCoreClasses() {
    for (const FCoreClass& entry : kCoreClasses) entry.Unregister();
}

namespace {
// The families of the next start and those of the running object system.
FClassFamily g_PendingFamilies[kMaxClassFamilies];
// Stays set after a start, so a later start registers the same families again unless
// FtSetClassFamilies is called in between.
int g_PendingFamilyCount = 0;
FClassFamily g_ActiveFamilies[kMaxClassFamilies];
int g_ActiveFamilyCount = 0;
}  // namespace

// Replaces the whole pending list. The entries are copied, but their Name pointers are copied as
// pointers, so those texts have to outlive the list.
void FtSetClassFamilies(const FClassFamily* families, int count) {
    // A negative count, or a positive one without a list, is taken as an empty list and clears
    // what was pending.
    if (count < 0 || (count > 0 && !families)) count = 0;
    if (count > kMaxClassFamilies) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Too many class families (%d); only the first %d are registered.\n", count,
            kMaxClassFamilies);
        // With a count of 20, the message above reports 20 and the first 16 entries are kept, so
        // the copy below stays inside the array.
        count = kMaxClassFamilies;
    }
    // Entries beyond the new count keep their old contents, which the smaller count hides.
    for (int i = 0; i < count; i++) g_PendingFamilies[i] = families[i];
    g_PendingFamilyCount = count;
}

void FtRegisterClassFamilies() {
    g_ActiveFamilyCount = g_PendingFamilyCount;
    for (int i = 0; i < g_ActiveFamilyCount; i++) {
        // The active copy is what the later unregistration walks, so it matches what was
        // registered even if the pending list is replaced meanwhile.
        g_ActiveFamilies[i] = g_PendingFamilies[i];
        // Either function of a family may be null, and that half is then skipped.
        if (g_ActiveFamilies[i].Register) g_ActiveFamilies[i].Register();
    }
}

void FtUnregisterClassFamilies() {
    // Three families registered as 0, 1, 2 are taken down as 2, 1, 0, so one that builds on an
    // earlier one goes first.
    for (int i = g_ActiveFamilyCount - 1; i >= 0; i--) {
        if (g_ActiveFamilies[i].Unregister) g_ActiveFamilies[i].Unregister();
    }
    // Makes a second call do nothing until families are registered again.
    g_ActiveFamilyCount = 0;
}
