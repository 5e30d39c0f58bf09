/*
 * Copies, compares, parses and archives a 64-bit integer through untyped pointers to the member's
 * storage.
 */
#include "engine/core/int64property.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FInt64Property, FProperty)

FInt64Property::FInt64Property() { SetSize(sizeof(int64_t)); }

FInt64Property::FInt64Property(uint32_t offset, const FName& category, uint32_t flags)
    : FProperty(offset, sizeof(int64_t), category, flags) {}

// memmove also allows source and destination to overlap or be the same member.
void FInt64Property::CopyValue(void* dst, void* src) const { memmove(dst, src, sizeof(int64_t)); }

int FInt64Property::Equals(void* a, void* b) const { return memcmp(a, b, sizeof(int64_t)) == 0; }

int FInt64Property::SetValue(void* value, const wchar_t* text) const {
    // The parsed number is widened with its sign, so "-5" is stored as -5 in all 8 bytes.
    int64_t number = FtStrToIW(text ? text : L"");
    memcpy(value, &number, sizeof(number));
    return 1;
}

void FInt64Property::WriteValue(FArchive& archive, void* value) const { archive.WriteByteOrder(value, 8); }

void FInt64Property::ReadValue(FArchive& archive, void* value) const { archive.ReadByteOrder(value, 8); }
