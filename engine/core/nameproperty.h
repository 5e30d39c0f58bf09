// A name member: an FName holding one name reference.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FNameProperty : public FProperty {
    FDECLARE_CLASS(FNameProperty, FProperty)

public:
    FNameProperty();
    FNameProperty(uint32_t offset, const FName& category, uint32_t flags);

    // Name assignment: the old reference is released, the new one taken.
    void CopyValue(void* dst, void* src) const override;
    // Lets the name's reference go; the value becomes NONE.
    void DestroyValue(void* value) const override;
    // The same name.
    int Equals(void* a, void* b) const override;
    // The text becomes the name (an empty text gives NONE). A text longer
    // than a name can be is refused and leaves the value.
    int SetValue(void* value, const wchar_t* text) const override;
    // Through the archive's name form.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;

    // Zero-fills a value of any kind but leaves its names (also in embedded structs) NONE:
    // a zeroed name would claim a reference to the name at index 0 it never took.
    static void StaticClearValue(const FProperty* property, void* value);
};
