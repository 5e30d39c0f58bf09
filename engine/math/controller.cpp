#include "engine/math/controller.h"

#include "engine/core/class.h"
#include "engine/core/property.h"

// Objects are only made of the kinds of controller, so the class names the
// plain object constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(FController, FMutator, FObject)

int32_t FController::Mutate(FObject* target, FProperty* property, float time) {
    if (!target || !property) return 0;
    // A controller paired with a member near the end of its object would
    // write beyond the object.
    FClass* targetClass = target->GetClass();
    if (targetClass && static_cast<uint64_t>(property->GetOffset()) + GetValueSize() > targetClass->GetSize()) {
        return 0;
    }
    GetValue(time, property->GetValueAddress(target));
    return 1;
}

int32_t FController::IsCompatible(FProperty*) { return 1; }

void FController::SetValue(float, void*) {}

int32_t FController::GetCurveCount() { return 0; }

int32_t FController::GetCurveDesc(int32_t) { return 0; }

float FController::GetCurveValue(int32_t, float) { return 0.0f; }
