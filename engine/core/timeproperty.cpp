/*
 * Stores time as a plain 64-bit integer, so copying and comparing work on raw bytes, and only
 * SetValue has to convert.
 */
#include "engine/core/timeproperty.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FTimeProperty, FProperty)

FTimeProperty::FTimeProperty() { SetSize(sizeof(uint64_t)); }

FTimeProperty::FTimeProperty(uint32_t offset, const FName& category, uint32_t flags)
    : FProperty(offset, sizeof(uint64_t), category, flags) {}

void FTimeProperty::CopyValue(void* dst, void* src) const { memmove(dst, src, sizeof(uint64_t)); }

int FTimeProperty::Equals(void* a, void* b) const { return memcmp(a, b, sizeof(uint64_t)) == 0; }

int FTimeProperty::SetValue(void* value, const wchar_t* text) const {
    // "1.5" gives 1500000. A float has 24 significant bits, so above 16777216 microseconds, about
    // 16.8 seconds, not every whole count can be reached.
    float microseconds = FtStrToFW(text ? text : L"") * 1000000.0f;
    // The conversion to an unsigned count is only defined inside its range.
    uint64_t count = 0;
    // The bound is 2^64, one more than UINT64_MAX, which a float cannot hold exactly.
    if (microseconds >= 18446744073709551616.0f) {
        count = UINT64_MAX;
    } else if (microseconds > 0.0f) {
        // Zero, negative numbers and NaN fail both tests and keep the count 0.
        count = static_cast<uint64_t>(microseconds);
    }
    memcpy(value, &count, sizeof(count));
    return 1;
}

void FTimeProperty::WriteValue(FArchive& archive, void* value) const { archive.WriteByteOrder(value, 8); }

void FTimeProperty::ReadValue(FArchive& archive, void* value) const { archive.ReadByteOrder(value, 8); }
