/*
 * Plugs quaternion slerp into key-framed evaluation and registers the key layout with the class
 * system. A lookup goes from GetValue through Evaluate, which calls the slerp lambda, and the
 * result is copied out as raw bytes. The curve accessors are stubs, while PropertyChanged repairs
 * all-zero rotations after an edit.
 */
#include "engine/math/quaternioncontroller.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/core/struct.h"

static_assert(sizeof(FQuaternionController::QuaternionKey) == 6 * sizeof(uint32_t), "a quaternion key is 6 words");

FIMPLEMENT_CLASS(FQuaternionController, FKeyController)

void FQuaternionController::StaticInitClass() {
    // The key struct comes first because the array registration takes it as its element type.
    FStruct* keyStruct =
        StaticRegisterKeyStruct("QuaternionKey", sizeof(QuaternionKey), FPROPERTY_OFFSET(QuaternionKey, Value), nullptr);
    StaticRegisterKeyArray(ms_pClass, "Values", FPROPERTY_OFFSET(FQuaternionController, m_aKeys), keyStruct);
}

void FQuaternionController::GetValue(float time, void* value) {
    FQuaternion result;
    auto slerp = [](const QuaternionKey& a, const QuaternionKey& b, float t, FQuaternion& out) {
        FtQuaternionSlerp(&out, &a.Value, &b.Value, t);
        return true;
    };
    // When Evaluate fails, result is still uninitialised, so value is left untouched.
    if (!Evaluate(time, result, slerp)) return;
    // The member need not be of the controller's value type.
    memcpy(value, &result, sizeof(result));
}

// Tools see three curves but no values: rotations are not edited as curves.
int32_t FQuaternionController::GetCurveCount() { return 3; }

int32_t FQuaternionController::GetCurveDesc(int32_t) { return 0; }

float FQuaternionController::GetCurveValue(int32_t, float) { return 0.0f; }

void FQuaternionController::SetKeyCurveValue(int32_t, int32_t, float) {}

void FQuaternionController::PropertyChanged(FProperty* property) {
    FKeyController::PropertyChanged(property);
    for (int32_t i = 0; i < m_aKeys.GetCount(); i++) {
        FQuaternion& q = m_aKeys[i].Value;
        // All zeros is no rotation and would carry through the slerp. Only w changes, giving (0,
        // 0, 0, 1); other non-unit values stay as entered.
        if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f) q.w = 1.0f;
    }
}
