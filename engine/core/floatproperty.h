// A 32-bit float member. Its range and step describe the member for tools; no
// value operation applies them.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FFloatProperty : public FProperty {
    FDECLARE_CLASS(FFloatProperty, FProperty)

public:
    FFloatProperty();
    // The finite range of the type with step 2^-23.
    FFloatProperty(uint32_t offset, const FName& category, uint32_t flags);
    FFloatProperty(uint32_t offset, const FName& category, float minimum, float maximum, float step);

    // The 32 bits unchanged.
    void CopyValue(void* dst, void* src) const override;
    // Float equality: 0 equals -0, a NaN equals nothing.
    int Equals(void* a, void* b) const override;
    // A decimal number; what does not parse gives 0. Always taken.
    int SetValue(void* value, const wchar_t* text) const override;
    // The float's 4 bytes.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;

    float GetMinimum() const { return m_Minimum; }
    float GetMaximum() const { return m_Maximum; }
    float GetStep() const { return m_Step; }

private:
    float m_Minimum;
    float m_Maximum;
    float m_Step;
};
