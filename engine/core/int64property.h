// A signed 64-bit integer member.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FInt64Property : public FProperty {
    FDECLARE_CLASS(FInt64Property, FProperty)

public:
    FInt64Property();
    FInt64Property(uint32_t offset, const FName& category, uint32_t flags);

    void CopyValue(void* dst, void* src) const override;
    int Equals(void* a, void* b) const override;
    // A 32-bit decimal parse (it wraps at 32 bits) sign-extended to 64 bits;
    // always taken.
    int SetValue(void* value, const wchar_t* text) const override;
    // 8 bytes as one value.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;
};
