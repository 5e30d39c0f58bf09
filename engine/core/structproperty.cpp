/*
 * Treats an embedded struct as the sum of its members: each operation walks the struct's property
 * list and hands every member to its own property, which recurses for nested structs. In pointer
 * mode only the pointer itself is copied or compared, and the struct behind it is not touched.
 */
#include "engine/core/structproperty.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/core/struct.h"

FIMPLEMENT_CLASS(FStructProperty, FProperty)

FStructProperty::FStructProperty() : m_pStruct(nullptr), m_Pointer(0) { SetSize(0); }

// The width is taken from the struct once, here; a null struct without pointer mode gives 0.
FStructProperty::FStructProperty(uint32_t offset, const FName& category, FStruct* structure, int32_t pointer)
    : FProperty(offset, pointer ? sizeof(void*) : (structure ? structure->GetSize() : 0), category, 0),
      m_pStruct(structure),
      m_Pointer(pointer) {}

void FStructProperty::CopyValue(void* dst, void* src) const {
    if (m_Pointer) {
        memmove(dst, src, sizeof(void*));
        return;
    }
    if (!m_pStruct) return;
    char* to = static_cast<char*>(dst);
    char* from = static_cast<char*>(src);
    // Member offsets count from the start of the struct, not of the owning object: a struct at 16
    // with a member at 8 has that member at 24.
    for (FProperty* member = m_pStruct->GetProperties(); member; member = member->GetNextProperty()) {
        member->CopyValue(to + member->GetOffset(), from + member->GetOffset());
    }
}

void FStructProperty::DestroyValue(void* value) const {
    if (m_Pointer || !m_pStruct) return;
    char* base = static_cast<char*>(value);
    for (FProperty* member = m_pStruct->GetProperties(); member; member = member->GetNextProperty()) {
        member->DestroyValue(base + member->GetOffset());
    }
}

int FStructProperty::Equals(void* a, void* b) const {
    if (m_Pointer) return memcmp(a, b, sizeof(void*)) == 0;
    // Without a struct there are no members that could differ.
    if (!m_pStruct) return 1;
    char* x = static_cast<char*>(a);
    char* y = static_cast<char*>(b);
    for (FProperty* member = m_pStruct->GetProperties(); member; member = member->GetNextProperty()) {
        if (!member->Equals(x + member->GetOffset(), y + member->GetOffset())) return 0;
    }
    return 1;
}

int FStructProperty::SetValue(void*, const wchar_t*) const { return 0; }

void FStructProperty::WriteValue(FArchive&, void*) const {}

void FStructProperty::ReadValue(FArchive&, void*) const {}
