// A signed 32-bit integer member. Its range and step describe the member for
// tools; no value operation applies them.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FIntProperty : public FProperty {
    FDECLARE_CLASS(FIntProperty, FProperty)

public:
    FIntProperty();
    // The full range of the type with step 1.
    FIntProperty(uint32_t offset, const FName& category, uint32_t flags);
    FIntProperty(uint32_t offset, const FName& category, int32_t minimum, int32_t maximum, int32_t step);

    void CopyValue(void* dst, void* src) const override;
    int Equals(void* a, void* b) const override;
    // A decimal number; what does not parse gives 0. Always taken.
    int SetValue(void* value, const wchar_t* text) const override;
    // 4 bytes.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;

    int32_t GetMinimum() const { return m_Minimum; }
    int32_t GetMaximum() const { return m_Maximum; }
    int32_t GetStep() const { return m_Step; }

private:
    int32_t m_Minimum;
    int32_t m_Maximum;
    int32_t m_Step;
};
