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
    // The top-level object of exactly the property's class named by the text (current
    // language preferred); texts of 64 or more characters or naming nothing are refused.
    int SetValue(void* value, const wchar_t* text) const override;
    // Object references; a read slot holds exactly one reference, and an object of
    // another class is refused.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;

    // The class of the objects the member refers to.
    FClass* GetPropertyClass() const { return m_pClass; }

private:
    FClass* m_pClass;
};
