/*
 * Holds what key-framed controllers share whatever their value type: searching keys by time,
 * archiving the settings and registering the key layout with the property system. Keys are reached
 * through the virtual GetKeyCount and GetKey, so the searches need only the time at the head of a
 * key. FindSurroundingKeys feeds Evaluate in the template, which does the blending.
 */
#include "engine/math/keycontroller.h"

#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/quaternionproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"

// Objects are only made of the kinds of key controller, so the class names
// the plain object constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(FKeyController, FController, FObject)

FKeyController::FKeyController() : m_KeyFlags(0), m_Setting0(2), m_Setting1(1) {}

// The comparison is exact, with no tolerance; of several keys at one time the first is returned.
FKeyController::Key* FKeyController::FindKey(float time) const {
    int32_t count = GetKeyCount();
    for (int32_t i = 0; i < count; i++) {
        Key* key = GetKey(i);
        if (key->Parameter == time) return key;
    }
    return nullptr;
}

// Reads only the common head, so it can sort the keys of any kind.
int FKeyController::StaticCompareKeys(const void* a, const void* b, void*) {
    return static_cast<const Key*>(a)->Parameter > static_cast<const Key*>(b)->Parameter ? 1 : -1;
}

// For times 0, 1, 2, time 1 gives earlier 1 and later 2, and time 2 gives earlier 2 and later -1.
// An empty list gives -1 for both. The strict comparison puts a key exactly at time on the earlier
// side, so the two times differ and Evaluate can divide by their difference.
void FKeyController::FindSurroundingKeys(float time, int32_t& earlier, int32_t& later) const {
    int32_t count = GetKeyCount();
    for (int32_t i = 0; i < count; i++) {
        if (GetKey(i)->Parameter > time) {
            later = i;
            earlier = i - 1;
            return;
        }
    }
    later = -1;
    earlier = count - 1;
}

void FKeyController::Serialize(FArchive& archive) {
    FController::Serialize(archive);
    if (archive.IsLoading()) {
        archive >> m_KeyFlags >> m_Setting0 >> m_Setting1;
    } else if (archive.IsStoring()) {
        // The order must match the loading branch; the template's Serialize puts the keys after
        // these.
        archive << m_KeyFlags << m_Setting0 << m_Setting1;
    }
}

FStruct* FKeyController::StaticRegisterKeyStruct(const char* name, uint32_t size, uint32_t valueOffset,
                                                 const char* valueStruct) {
    FStruct* keyStruct = FtRegisterStruct(name, size, nullptr);
    new (keyStruct, FName("Parameter"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(Key, Parameter), FName::NONE, 0);
    // The value struct is looked up by name, so it has to be registered before the key struct.
    if (valueStruct) {
        FObject* found = FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName(valueStruct),
                                                   FName::NONE, 1, -1);
        new (keyStruct, FName("Value"), FName::NONE, 0)
            FStructProperty(valueOffset, FName::NONE, static_cast<FStruct*>(found), 0);
    } else {
        new (keyStruct, FName("Value"), FName::NONE, 0) FQuaternionProperty(valueOffset, FName::NONE);
    }
    return keyStruct;
}

void FKeyController::StaticRegisterKeyArray(FClass* owner, const char* name, uint32_t offset, FStruct* keyStruct) {
    // Element values are addressed from each element's start.
    FProperty* inner = new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, keyStruct, 0);
    new (owner, FName(name), FName::NONE, 0) FArrayProperty(offset, FName("Keys"), inner, 0);
    // The array holds the element property from here on.
    inner->Release();
}
