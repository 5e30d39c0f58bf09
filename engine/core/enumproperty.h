// An enumerated member: a signed 32-bit value named by one of a list of
// enumerators. Its text form is an enumerator's name, never a number.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/property.h"

class FEnumProperty : public FProperty {
    FDECLARE_CLASS(FEnumProperty, FProperty)

public:
    struct Enumerator {
        FName Name;
        int32_t Value;
    };

    // No enumerators (growth step 8, heap flags 1).
    FEnumProperty();
    // Keeps its own copy of the enumerators, with the given list's growth
    // step and heap flags.
    FEnumProperty(uint32_t offset, const FName& category, const FTArray<Enumerator>& enumerators, uint32_t flags);

    void CopyValue(void* dst, void* src) const override;
    int Equals(void* a, void* b) const override;
    // The first enumerator whose name matches the text, ignoring the case of A-Z; a
    // text of 64 or more characters, or one that names none, is refused.
    int SetValue(void* value, const wchar_t* text) const override;
    // 4 bytes.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;

    const FTArray<Enumerator>& GetEnumerators() const { return m_aEnumerators; }

private:
    FTArray<Enumerator> m_aEnumerators;
};
