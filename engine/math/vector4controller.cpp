#include "engine/math/vector4controller.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/core/struct.h"

static_assert(sizeof(FVector4Controller::Vector4Key) == 6 * sizeof(uint32_t), "a vector4 key is 6 words");

FIMPLEMENT_CLASS(FVector4Controller, FKeyController)

FVector4Controller::FVector4Controller() : m_aKeys(FMEM_HEAP_DEFAULT) { m_aKeys.SetGrow(8); }

FVector4Controller::~FVector4Controller() { m_aKeys.Empty(0); }

void FVector4Controller::StaticInitClass() {
    FStruct* keyStruct =
        StaticRegisterKeyStruct("Vector4Key", sizeof(Vector4Key), FPROPERTY_OFFSET(Vector4Key, Value), "FVector4");
    StaticRegisterKeyArray(ms_pClass, "Value", FPROPERTY_OFFSET(FVector4Controller, m_aKeys), keyStruct);
}

void FVector4Controller::GetValue(float time, void* value) {
    int32_t earlier, later;
    FindSurroundingKeys(time, earlier, later);
    if (earlier < 0 && later < 0) return;
    FVector4 result;
    if (earlier < 0 || later < 0) {
        result = m_aKeys[earlier >= 0 ? earlier : later].Value;
    } else {
        const FVector4& a = m_aKeys[earlier].Value;
        const FVector4& b = m_aKeys[later].Value;
        float t = (time - m_aKeys[earlier].Parameter) / (m_aKeys[later].Parameter - m_aKeys[earlier].Parameter);
        result.x = a.x + t * (b.x - a.x);
        result.y = a.y + t * (b.y - a.y);
        result.z = a.z + t * (b.z - a.z);
        result.w = a.w + t * (b.w - a.w);
    }
    // The member need not be of the controller's value type.
    memcpy(value, &result, sizeof(result));
}

int32_t FVector4Controller::GetCurveCount() { return 4; }

int32_t FVector4Controller::GetCurveDesc(int32_t curve) { return curve >= 0 && curve < 4 ? curve + 1 : 0; }

float FVector4Controller::GetCurveValue(int32_t curve, float time) {
    FVector4 value = FVector4(0.0f, 0.0f, 0.0f, 1.0f);
    GetValue(time, &value);
    return curve >= 0 && curve < 4 ? (&value.x)[curve] : 0.0f;
}

void FVector4Controller::SetKeyCurveValue(int32_t key, int32_t curve, float value) {
    Vector4Key* target = static_cast<Vector4Key*>(GetKey(key));
    if (target && curve >= 0 && curve < 4) (&target->Value.x)[curve] = value;
}

int32_t FVector4Controller::InsertKey(float time) {
    MarkUnsorted();
    FVector4 value = FVector4(0.0f, 0.0f, 0.0f, 1.0f);
    GetValue(time, &value);
    int32_t index = m_aKeys.AddZeroed(1);
    Vector4Key& key = m_aKeys[index];
    key.Head = 0;
    key.Parameter = time;
    key.Value = value;
    return index;
}

void FVector4Controller::DeleteKey(int32_t index) { m_aKeys.Remove(index); }

void FVector4Controller::SortKeys() { SortKeyList(m_aKeys); }

void FVector4Controller::Serialize(FArchive& archive) {
    FKeyController::Serialize(archive);
    SerializeKeys(archive, m_aKeys);
}
