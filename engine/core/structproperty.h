// A member holding a value struct, embedded or through a pointer. Its values
// are handled member by member through the struct's own properties.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FStruct;

class FStructProperty : public FProperty {
    FDECLARE_CLASS(FStructProperty, FProperty)

public:
    // No struct, embedded, width 0.
    FStructProperty();
    // The width is the struct's size, or a pointer's when pointer is not 0.
    FStructProperty(uint32_t offset, const FName& category, FStruct* structure, int32_t pointer);

    // Every member in turn. A pointer member copies the pointer, which it does not own.
    void CopyValue(void* dst, void* src) const override;
    // Every member's own release; nothing for a pointer member.
    void DestroyValue(void* value) const override;
    // False at the first member that differs; a pointer member compares pointers.
    int Equals(void* a, void* b) const override;
    // No text form: never taken.
    int SetValue(void* value, const wchar_t* text) const override;
    // Struct values are not written or read.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;

    FStruct* GetStruct() const { return m_pStruct; }
    int32_t IsPointer() const { return m_Pointer; }

private:
    FStruct* m_pStruct;
    int32_t m_Pointer;
};
