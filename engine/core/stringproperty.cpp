/*
 * Handles a string member by casting its untyped address to FString and using the string's own
 * operators, so the address must already hold a constructed FString.
 */
#include "engine/core/stringproperty.h"

#include <new>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/str.h"

FIMPLEMENT_CLASS(FStringProperty, FProperty)

FStringProperty::FStringProperty() { SetSize(sizeof(FString)); }

FStringProperty::FStringProperty(uint32_t offset, const FName& category)
    : FProperty(offset, sizeof(FString), category, 0) {}

void FStringProperty::CopyValue(void* dst, void* src) const {
    *static_cast<FString*>(dst) = *static_cast<const FString*>(src);
}

void FStringProperty::DestroyValue(void* value) const {
    FString* string = static_cast<FString*>(value);
    // The destructor alone would leave a dead object; the new empty string keeps the address valid
    // for a later assignment or a second DestroyValue.
    string->~FString();
    ::new (value) FString();
}

int FStringProperty::Equals(void* a, void* b) const { return *static_cast<FString*>(a) == *static_cast<FString*>(b); }

// Null text is swapped for an empty literal, so the assignment receives a real pointer.
int FStringProperty::SetValue(void* value, const wchar_t* text) const {
    *static_cast<FString*>(value) = text ? text : L"";
    return 1;
}

void FStringProperty::WriteValue(FArchive& archive, void* value) const { archive << *static_cast<FString*>(value); }

void FStringProperty::ReadValue(FArchive& archive, void* value) const { archive >> *static_cast<FString*>(value); }
