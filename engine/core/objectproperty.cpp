/*
 * Handles a member slot that owns one reference to an object. Load and Store move the raw pointer,
 * and the methods around them keep the count right. CopyValue adds a reference for the slot,
 * SetValue finds an object by name and goes through CopyValue, and ReadValue keeps the reference
 * that the archive already added.
 */
#include "engine/core/objectproperty.h"

#include <cstring>
#include <cwchar>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FObjectProperty, FProperty)

namespace {
// Object names, like all names, are shorter than this.
const unsigned long kMaxText = 64;

// Slots are untyped bytes inside an instance, so the pointer is copied with memcpy, which needs no
// alignment.
FObject* Load(const void* value) {
    FObject* object;
    memcpy(&object, value, sizeof(object));
    return object;
}
void Store(void* value, FObject* object) { memcpy(value, &object, sizeof(object)); }
}  // namespace

FObjectProperty::FObjectProperty() : m_pClass(nullptr) { SetSize(sizeof(FObject*)); }

FObjectProperty::FObjectProperty(uint32_t offset, const FName& category, FClass* objectClass, uint32_t flags)
    : FProperty(offset, sizeof(FObject*), category, flags), m_pClass(objectClass) {}

void FObjectProperty::CopyValue(void* dst, void* src) const {
    // Both pointers are loaded before the store, because dst and src may be the same slot.
    FObject* previous = Load(dst);
    FObject* object = Load(src);
    Store(dst, object);
    if (object) object->AddRef();
    if (previous) previous->Release();
}

void FObjectProperty::DestroyValue(void* value) const {
    FObject* object = Load(value);
    if (object) object->Release();
}

int FObjectProperty::Equals(void* a, void* b) const { return Load(a) == Load(b); }

int FObjectProperty::SetValue(void* value, const wchar_t* text) const {
    // The length limit comes first so that the name fits the buffer below; without a class there
    // is nothing to search for.
    if (!text || wcslen(text) >= kMaxText || !m_pClass) return 0;
    char ansi[kMaxText + 1];
    FtStrGenericToAnsi(ansi, text, kMaxText);
    ansi[kMaxText] = 0;
    // A name that is not in the table names no object.
    FName name = FName::StaticFindName(ansi);
    FObject* object = FObject::StaticFindObject(m_pClass, nullptr, name, FName::NONE, 1, -1);
    if (!object) return 0;
    // The local pointer serves as the source slot: CopyValue adds the member's own reference and
    // releases the object it held before.
    CopyValue(value, &object);
    return 1;
}

void FObjectProperty::WriteValue(FArchive& archive, void* value) const { archive.WriteObject(Load(value)); }

void FObjectProperty::ReadValue(FArchive& archive, void* value) const {
    FObject* object = archive.ReadObject();
    // A broken stream leaves the slot as it was.
    if (!object && archive.IsFailed()) return;
    // A mismatch gives back the reference from ReadObject and leaves the slot unchanged. A
    // property without a class accepts an object of whatever class.
    if (object && m_pClass && !object->IsKindOf(m_pClass)) {
        object->Release();
        archive.Fail(L"object reference of the wrong class");
        return;
    }
    // The slot takes over the reference the archive handed out.
    FObject* previous = Load(value);
    Store(value, object);
    if (previous) previous->Release();
}
