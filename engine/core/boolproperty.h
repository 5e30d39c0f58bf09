// A flag member: the bits of an unsigned 32-bit word chosen by a mask (all 32
// bits set means the whole word).
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FBoolProperty : public FProperty {
    FDECLARE_CLASS(FBoolProperty, FProperty)

public:
    FBoolProperty();
    FBoolProperty(uint32_t offset, const FName& category, uint32_t flags, uint32_t mask);

    // The whole word for a full mask; otherwise all mask bits set when any is
    // set in the source, else all cleared. Other bits of dst stay.
    void CopyValue(void* dst, void* src) const override;
    // The words agree in the mask bits.
    int Equals(void* a, void* b) const override;
    // "true" (any case) or a non-zero number sets the mask bits, anything else
    // clears them; always taken.
    int SetValue(void* value, const wchar_t* text) const override;
    // The whole word, 4 bytes.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;

    uint32_t GetMask() const { return m_Mask; }

private:
    uint32_t m_Mask;
};
