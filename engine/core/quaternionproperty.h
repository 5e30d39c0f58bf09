// A rotation member: an FQuaternion of four floats.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FQuaternionProperty : public FProperty {
    FDECLARE_CLASS(FQuaternionProperty, FProperty)

public:
    FQuaternionProperty();
    FQuaternionProperty(uint32_t offset, const FName& category);

    void CopyValue(void* dst, void* src) const override;
    // All four components equal as floats.
    int Equals(void* a, void* b) const override;
    // No text form: never taken, the value stays.
    int SetValue(void* value, const wchar_t* text) const override;
    // The four floats in memory order, 4 bytes each.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;
};
