// A time member: an unsigned 64-bit count of microseconds.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FTimeProperty : public FProperty {
    FDECLARE_CLASS(FTimeProperty, FProperty)

public:
    FTimeProperty();
    FTimeProperty(uint32_t offset, const FName& category, uint32_t flags);

    void CopyValue(void* dst, void* src) const override;
    int Equals(void* a, void* b) const override;
    // Seconds, scaled to microseconds in single precision, fraction dropped; negative
    // texts give 0 and times beyond the range the largest count. Always taken.
    int SetValue(void* value, const wchar_t* text) const override;
    // 8 bytes as one value.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;
};
