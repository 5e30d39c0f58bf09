/*
 * Registers the vector key struct, then the controller's key array, which takes that struct as its
 * element type.
 */
#include "engine/math/vector3controller.h"

#include "engine/core/class.h"
#include "engine/core/struct.h"

// The value's three floats leave two words for the base key.
static_assert(sizeof(FVector3Controller::Vector3Key) == 5 * sizeof(uint32_t), "a vector3 key is 5 words");

FIMPLEMENT_CLASS(FVector3Controller, FKeyController)

void FVector3Controller::StaticInitClass() {
    FStruct* keyStruct =
        StaticRegisterKeyStruct("Vector3Key", sizeof(Vector3Key), FPROPERTY_OFFSET(Vector3Key, Value), "FVector3");
    StaticRegisterKeyArray(ms_pClass, "Value", FPROPERTY_OFFSET(FVector3Controller, m_aKeys), keyStruct);
}
