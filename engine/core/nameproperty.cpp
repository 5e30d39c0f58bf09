/*
 * Lets the reflection system handle a name member through untyped pointers. Copying, destroying
 * and setting go through FName's own assignment, which keeps the name table's reference counts
 * right, while saving and loading are left to the archive. StaticClearValue instead prepares raw
 * memory.
 */
#include "engine/core/nameproperty.h"

#include <cwchar>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/structproperty.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FNameProperty, FProperty)

FNameProperty::FNameProperty() { SetSize(sizeof(FName)); }

FNameProperty::FNameProperty(uint32_t offset, const FName& category, uint32_t flags)
    : FProperty(offset, sizeof(FName), category, flags) {}

void FNameProperty::CopyValue(void* dst, void* src) const {
    *static_cast<FName*>(dst) = *static_cast<const FName*>(src);
}

// Assigning NONE rather than running the destructor leaves a usable name behind, so destroying the
// value twice releases only once.
void FNameProperty::DestroyValue(void* value) const { *static_cast<FName*>(value) = FName::NONE; }

int FNameProperty::Equals(void* a, void* b) const { return *static_cast<FName*>(a) == *static_cast<FName*>(b); }

int FNameProperty::SetValue(void* value, const wchar_t* text) const {
    if (!text) text = L"";
    // Tested before the value is touched: 63 characters pass, 64 are refused. A null text counts
    // as empty and sets NONE.
    if (wcslen(text) > FName::MAX_LENGTH) return 0;
    char ansi[FName::MAX_LENGTH + 1];
    FtStrGenericToAnsi(ansi, text, FName::MAX_LENGTH + 1);
    *static_cast<FName*>(value) = FName(ansi);
    return 1;
}

void FNameProperty::WriteValue(FArchive& archive, void* value) const {
    archive.WriteName(*static_cast<FName*>(value));
}

void FNameProperty::ReadValue(FArchive& archive, void* value) const { archive.ReadName(*static_cast<FName*>(value)); }

// Overwrites without releasing, so the memory must not hold a live name: its reference would never
// be given back.
void FNameProperty::StaticClearValue(const FProperty* property, void* value) {
    if (!property || !value) return;
    FtMemZero(value, property->GetSize());
    if (property->IsKindOf(FNameProperty::StaticGetClass())) {
        ::new (value) FName();
        return;
    }
    if (!property->IsKindOf(FStructProperty::StaticGetClass())) return;
    const FStructProperty* member = static_cast<const FStructProperty*>(property);
    // A pointer member stays null after the zero fill; there is no embedded struct to descend
    // into.
    if (member->IsPointer() || !member->GetStruct()) return;
    char* base = static_cast<char*>(value);
    for (FProperty* inner = member->GetStruct()->GetProperties(); inner; inner = inner->GetNextProperty()) {
        // Offsets count from the start of the enclosing struct, so a name at offset 8 is cleared
        // at base + 8, and nested structs recurse from their own start.
        StaticClearValue(inner, base + inner->GetOffset());
    }
}
