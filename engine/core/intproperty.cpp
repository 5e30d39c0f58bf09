/*
 * Handles a 32-bit integer member through untyped pointers to its storage. Values are moved as 4
 * raw bytes, and a parsed number is stored as it is, even outside the minimum and maximum.
 */
#include "engine/core/intproperty.h"

#include <climits>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FIntProperty, FProperty)

FIntProperty::FIntProperty() { SetSize(sizeof(int32_t)); }

FIntProperty::FIntProperty(uint32_t offset, const FName& category, uint32_t flags)
    : FProperty(offset, sizeof(int32_t), category, flags), m_Minimum(INT_MIN), m_Maximum(INT_MAX), m_Step(1) {}

// This form takes no flags and passes 0 to the base class.
FIntProperty::FIntProperty(uint32_t offset, const FName& category, int32_t minimum, int32_t maximum, int32_t step)
    : FProperty(offset, sizeof(int32_t), category, 0), m_Minimum(minimum), m_Maximum(maximum), m_Step(step) {}

void FIntProperty::CopyValue(void* dst, void* src) const { memmove(dst, src, sizeof(int32_t)); }

// Each integer value has one bit pattern, so comparing bytes gives the same answer as comparing
// numbers.
int FIntProperty::Equals(void* a, void* b) const { return memcmp(a, b, sizeof(int32_t)) == 0; }

int FIntProperty::SetValue(void* value, const wchar_t* text) const {
    int32_t number = FtStrToIW(text ? text : L"");
    memcpy(value, &number, sizeof(number));
    return 1;
}

void FIntProperty::WriteValue(FArchive& archive, void* value) const { archive.WriteByteOrder(value, 4); }

void FIntProperty::ReadValue(FArchive& archive, void* value) const { archive.ReadByteOrder(value, 4); }
