// A text member: an FString.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FStringProperty : public FProperty {
    FDECLARE_CLASS(FStringProperty, FProperty)

public:
    FStringProperty();
    FStringProperty(uint32_t offset, const FName& category);

    // String assignment.
    void CopyValue(void* dst, void* src) const override;
    // Frees the string's buffer and leaves an empty string, so that a block
    // holding a string value can be discarded without losing memory.
    void DestroyValue(void* value) const override;
    // The texts are equal unit for unit; a string without buffer is the empty text.
    int Equals(void* a, void* b) const override;
    // Takes the text as it is; always taken.
    int SetValue(void* value, const wchar_t* text) const override;
    // The string's archive form.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;
};
