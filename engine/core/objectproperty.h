// A reference member: a pointer to an object of a given class holding one
// counted reference, or null.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FObjectProperty : public FProperty {
    FDECLARE_CLASS(FObjectProperty, FProperty)

public:
    FObjectProperty();
    FObjectProperty(uint32_t offset, const FName& category, FClass* objectClass, uint32_t flags);

    // The new object's reference is taken before the old one is released, so
    // copying a value onto itself keeps the object alive.
    void CopyValue(void* dst, void* src) const override;
    // Releases the reference; the slot keeps its pointer for the caller to discard.
    void DestroyValue(void* value) const override;
    // The same object.
    int Equals(void* a, void* b) const override;
    // The object without outer, of exactly the property's class, whose name is
    // the text (any storage, the current language preferred). Texts of 64 or
    // more characters, and names that find nothing, are refused.
    int SetValue(void* value, const wchar_t* text) const override;
    // Through the archive's object references. Reading leaves the slot holding
    // exactly one reference; an object of another class is refused.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;

    // The class of the objects the member refers to.
    FClass* GetPropertyClass() const { return m_pClass; }

private:
    FClass* m_pClass;
};
