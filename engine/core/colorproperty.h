// A colour member: an unsigned 32-bit colour word.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FColorProperty : public FProperty {
    FDECLARE_CLASS(FColorProperty, FProperty)

public:
    FColorProperty();
    FColorProperty(uint32_t offset, const FName& category, uint32_t flags);

    void CopyValue(void* dst, void* src) const override;
    int Equals(void* a, void* b) const override;
    // Hexadecimal digits after an optional "0x"; what does not parse gives 0.
    // Always taken.
    int SetValue(void* value, const wchar_t* text) const override;
    // 4 bytes.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;
};
