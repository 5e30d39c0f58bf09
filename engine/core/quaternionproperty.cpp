/*
 * Treats a rotation as four plain floats with nothing to release. Copying moves the whole block,
 * while comparing and archiving go component by component, so that each float gets its own byte
 * order handling.
 */
#include "engine/core/quaternionproperty.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/math/quaternion.h"

FIMPLEMENT_CLASS(FQuaternionProperty, FProperty)

namespace {
const int kComponents = 4;
}  // namespace

FQuaternionProperty::FQuaternionProperty() { SetSize(sizeof(FQuaternion)); }

FQuaternionProperty::FQuaternionProperty(uint32_t offset, const FName& category)
    : FProperty(offset, sizeof(FQuaternion), category, 0) {}

// Unlike memcpy, memmove allows dst and src to be the same value or overlap.
void FQuaternionProperty::CopyValue(void* dst, void* src) const { memmove(dst, src, sizeof(FQuaternion)); }

int FQuaternionProperty::Equals(void* a, void* b) const {
    float x[kComponents], y[kComponents];
    memcpy(x, a, sizeof(x));
    memcpy(y, b, sizeof(y));
    for (int i = 0; i < kComponents; i++) {
        // Float comparison, not a byte compare: 0.0 equals -0.0, and a NaN component makes a value
        // unequal even to itself.
        if (!(x[i] == y[i])) return 0;
    }
    return 1;
}

int FQuaternionProperty::SetValue(void*, const wchar_t*) const { return 0; }

void FQuaternionProperty::WriteValue(FArchive& archive, void* value) const {
    uint8_t* component = static_cast<uint8_t*>(value);
    for (int i = 0; i < kComponents; i++) archive.WriteByteOrder(component + i * sizeof(float), sizeof(float));
}

void FQuaternionProperty::ReadValue(FArchive& archive, void* value) const {
    // The value changes only when all four components are there.
    float components[kComponents];
    memcpy(components, value, sizeof(components));
    for (int i = 0; i < kComponents; i++) {
        // If the third component is cut short, the two already read are dropped with the local
        // array and the member keeps its old rotation.
        if (archive.ReadByteOrder(&components[i], sizeof(float)) != sizeof(float)) return;
    }
    memcpy(value, components, sizeof(components));
}
