/*
 * Handles a float member: its bytes are copied and archived unchanged, while comparison and text
 * parsing treat it as a number.
 */
#include "engine/core/floatproperty.h"

#include <cfloat>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FFloatProperty, FProperty)

FFloatProperty::FFloatProperty() { SetSize(sizeof(float)); }

// Without given limits the range spans the finite floats, -FLT_MAX to FLT_MAX, with FLT_EPSILON as
// the step.
FFloatProperty::FFloatProperty(uint32_t offset, const FName& category, uint32_t flags)
    : FProperty(offset, sizeof(float), category, flags), m_Minimum(-FLT_MAX), m_Maximum(FLT_MAX), m_Step(FLT_EPSILON) {}

FFloatProperty::FFloatProperty(uint32_t offset, const FName& category, float minimum, float maximum, float step)
    : FProperty(offset, sizeof(float), category, 0), m_Minimum(minimum), m_Maximum(maximum), m_Step(step) {}

void FFloatProperty::CopyValue(void* dst, void* src) const { memmove(dst, src, sizeof(float)); }

// Compared as numbers, not bytes: 0.0 equals -0.0, and a NaN differs even from itself. Copying
// into locals first means a and b need not be aligned.
int FFloatProperty::Equals(void* a, void* b) const {
    float x, y;
    memcpy(&x, a, sizeof(x));
    memcpy(&y, b, sizeof(y));
    return x == y;
}

int FFloatProperty::SetValue(void* value, const wchar_t* text) const {
    float number = FtStrToFW(text ? text : L"");
    memcpy(value, &number, sizeof(number));
    return 1;
}

void FFloatProperty::WriteValue(FArchive& archive, void* value) const { archive.WriteByteOrder(value, 4); }

void FFloatProperty::ReadValue(FArchive& archive, void* value) const { archive.ReadByteOrder(value, 4); }
