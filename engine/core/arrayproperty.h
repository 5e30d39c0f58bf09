// A member holding an engine array (FArray, or any FTArray) of values of one
// kind, described by the inner property. Elements lie back to back, each as
// wide as the inner property's value.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

class FArrayProperty : public FProperty {
    FDECLARE_CLASS(FArrayProperty, FProperty)

public:
    // No inner property.
    FArrayProperty();
    // Takes a counted reference to the inner property and becomes its outer.
    FArrayProperty(uint32_t offset, const FName& category, FProperty* inner, uint32_t flags);
    // Gives the inner property up: no outer, one reference fewer.
    ~FArrayProperty() override;

    // The destination's old elements are released, then it takes the source's count
    // (growing by whole steps) and the inner property copies each element.
    void CopyValue(void* dst, void* src) const override;
    // Releases every element and frees the element block.
    void DestroyValue(void* value) const override;
    // Arrays never compare equal, not even an array with itself.
    int Equals(void* a, void* b) const override;
    // No text form: never taken.
    int SetValue(void* value, const wchar_t* text) const override;
    // Array values are not written or read.
    void WriteValue(FArchive& archive, void* value) const override;
    void ReadValue(FArchive& archive, void* value) const override;

    FProperty* GetInner() const { return m_pInner; }

private:
    FProperty* m_pInner;
};
