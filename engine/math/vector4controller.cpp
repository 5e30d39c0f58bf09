/*
 * Registers the four-component key with the class system; evaluation comes from the shared
 * template.
 */
#include "engine/math/vector4controller.h"

#include "engine/core/class.h"
#include "engine/core/struct.h"

static_assert(sizeof(FVector4Controller::Vector4Key) == 6 * sizeof(uint32_t), "a vector4 key is 6 words");

FIMPLEMENT_CLASS(FVector4Controller, FKeyController)

void FVector4Controller::StaticInitClass() {
    // The key struct comes first because the array registration needs it as its element type.
    FStruct* keyStruct =
        StaticRegisterKeyStruct("Vector4Key", sizeof(Vector4Key), FPROPERTY_OFFSET(Vector4Key, Value), "FVector4");
    StaticRegisterKeyArray(ms_pClass, "Value", FPROPERTY_OFFSET(FVector4Controller, m_aKeys), keyStruct);
}
