#include "engine/math/quaternioncontroller.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/core/struct.h"

static_assert(sizeof(FQuaternionController::QuaternionKey) == 6 * sizeof(uint32_t), "a quaternion key is 6 words");

FIMPLEMENT_CLASS(FQuaternionController, FKeyController)

FQuaternionController::FQuaternionController() : m_aKeys(FMEM_HEAP_DEFAULT) { m_aKeys.SetGrow(8); }

FQuaternionController::~FQuaternionController() { m_aKeys.Empty(0); }

void FQuaternionController::StaticInitClass() {
    FStruct* keyStruct =
        StaticRegisterKeyStruct("QuaternionKey", sizeof(QuaternionKey), FPROPERTY_OFFSET(QuaternionKey, Value), nullptr);
    StaticRegisterKeyArray(ms_pClass, "Values", FPROPERTY_OFFSET(FQuaternionController, m_aKeys), keyStruct);
}

void FQuaternionController::GetValue(float time, void* value) {
    int32_t earlier, later;
    FindSurroundingKeys(time, earlier, later);
    if (earlier < 0 && later < 0) return;
    FQuaternion result;
    if (earlier < 0 || later < 0) {
        result = m_aKeys[earlier >= 0 ? earlier : later].Value;
    } else {
        const QuaternionKey& a = m_aKeys[earlier];
        const QuaternionKey& b = m_aKeys[later];
        float t = (time - a.Parameter) / (b.Parameter - a.Parameter);
        FtQuaternionSlerp(&result, &a.Value, &b.Value, t);
    }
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
        if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f) q.w = 1.0f;
    }
}

int32_t FQuaternionController::InsertKey(float time) {
    MarkUnsorted();
    FQuaternion value = FQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    GetValue(time, &value);
    int32_t index = m_aKeys.AddZeroed(1);
    QuaternionKey& key = m_aKeys[index];
    key.Head = 0;
    key.Parameter = time;
    key.Value = value;
    return index;
}

void FQuaternionController::DeleteKey(int32_t index) { m_aKeys.Remove(index); }

void FQuaternionController::SortKeys() { SortKeyList(m_aKeys); }

void FQuaternionController::Serialize(FArchive& archive) {
    FKeyController::Serialize(archive);
    SerializeKeys(archive, m_aKeys);
}
