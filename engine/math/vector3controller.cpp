#include "engine/math/vector3controller.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/core/struct.h"

static_assert(sizeof(FVector3Controller::Vector3Key) == 5 * sizeof(uint32_t), "a vector3 key is 5 words");

FIMPLEMENT_CLASS(FVector3Controller, FKeyController)

FVector3Controller::FVector3Controller() : m_aKeys(FMEM_HEAP_DEFAULT) { m_aKeys.SetGrow(8); }

FVector3Controller::~FVector3Controller() { m_aKeys.Empty(0); }

void FVector3Controller::StaticInitClass() {
    FStruct* keyStruct =
        StaticRegisterKeyStruct("Vector3Key", sizeof(Vector3Key), FPROPERTY_OFFSET(Vector3Key, Value), "FVector3");
    StaticRegisterKeyArray(ms_pClass, "Value", FPROPERTY_OFFSET(FVector3Controller, m_aKeys), keyStruct);
}

void FVector3Controller::GetValue(float time, void* value) {
    int32_t earlier, later;
    FindSurroundingKeys(time, earlier, later);
    if (earlier < 0 && later < 0) return;
    FVector3 result;
    if (earlier < 0 || later < 0) {
        result = m_aKeys[earlier >= 0 ? earlier : later].Value;
    } else {
        const FVector3& a = m_aKeys[earlier].Value;
        const FVector3& b = m_aKeys[later].Value;
        float t = (time - m_aKeys[earlier].Parameter) / (m_aKeys[later].Parameter - m_aKeys[earlier].Parameter);
        result.x = a.x + t * (b.x - a.x);
        result.y = a.y + t * (b.y - a.y);
        result.z = a.z + t * (b.z - a.z);
    }
    // The member need not be of the controller's value type.
    memcpy(value, &result, sizeof(result));
}

int32_t FVector3Controller::GetCurveCount() { return 3; }

int32_t FVector3Controller::GetCurveDesc(int32_t curve) { return curve >= 0 && curve < 3 ? curve + 1 : 0; }

float FVector3Controller::GetCurveValue(int32_t curve, float time) {
    FVector3 value = FVector3(0.0f, 0.0f, 0.0f);
    GetValue(time, &value);
    return curve >= 0 && curve < 3 ? (&value.x)[curve] : 0.0f;
}

void FVector3Controller::SetKeyCurveValue(int32_t key, int32_t curve, float value) {
    Vector3Key* target = static_cast<Vector3Key*>(GetKey(key));
    if (target && curve >= 0 && curve < 3) (&target->Value.x)[curve] = value;
}

int32_t FVector3Controller::InsertKey(float time) {
    MarkUnsorted();
    FVector3 value = FVector3(0.0f, 0.0f, 0.0f);
    GetValue(time, &value);
    int32_t index = m_aKeys.AddZeroed(1);
    Vector3Key& key = m_aKeys[index];
    key.Head = 0;
    key.Parameter = time;
    key.Value = value;
    return index;
}

void FVector3Controller::DeleteKey(int32_t index) { m_aKeys.Remove(index); }

void FVector3Controller::SortKeys() { SortKeyList(m_aKeys); }

void FVector3Controller::Serialize(FArchive& archive) {
    FKeyController::Serialize(archive);
    SerializeKeys(archive, m_aKeys);
}
