#include "engine/math/floatcontroller.h"

#include "engine/core/class.h"

static_assert(sizeof(FFloatController::FloatKey) == 8 * sizeof(uint32_t), "a float key is 8 words");

FIMPLEMENT_CLASS(FFloatController, FKeyController)

FFloatController::FFloatController() : m_aKeys(FMEM_HEAP_DEFAULT) { m_aKeys.SetGrow(8); }

FFloatController::~FFloatController() { m_aKeys.Empty(0); }

void FFloatController::GetValue(float time, void* value) {
    int32_t earlier, later;
    FindSurroundingKeys(time, earlier, later);
    if (earlier < 0 && later < 0) return;
    float* out = static_cast<float*>(value);
    if (earlier < 0 || later < 0) {
        *out = m_aKeys[earlier >= 0 ? earlier : later].Value;
        return;
    }

    const FloatKey& a = m_aKeys[earlier];
    const FloatKey& b = m_aKeys[later];
    float t = (time - a.Parameter) / (b.Parameter - a.Parameter);
    uint32_t curve = a.Curve == b.Curve ? a.Curve : static_cast<uint32_t>(CURVE_LINEAR);
    switch (curve) {
    case CURVE_LINEAR:
        *out = a.Value + t * (b.Value - a.Value);
        break;
    case CURVE_BEZIER:
    case CURVE_BEZIER2: {
        float s = 1.0f - t;
        *out = s * s * s * a.Value + 3.0f * t * s * s * a.OutValue + 3.0f * t * t * s * b.InValue +
               t * t * t * b.Value;
        break;
    }
    case CURVE_HERMITE: {
        float t2 = t * t;
        float t3 = t2 * t;
        *out = (2.0f * t3 - 3.0f * t2 + 1.0f) * a.Value + (t3 - 2.0f * t2 + t) * a.OutValue +
               (t3 - t2) * b.InValue + (3.0f * t2 - 2.0f * t3) * b.Value;
        break;
    }
    default:
        // An unknown curve produces no value.
        break;
    }
}

void FFloatController::SetValue(float time, void* value) {
    float v = *static_cast<const float*>(value);
    Key* existing = FindKey(time);
    if (existing) {
        static_cast<FloatKey*>(existing)->Value = v;
        return;
    }
    FloatKey& key = m_aKeys[m_aKeys.AddZeroed(1)];
    key.Head = 0;
    key.Parameter = time;
    key.Value = v;
    key.InTime = 0.0f;
    key.InValue = 0.0f;
    key.OutTime = 0.0f;
    key.OutValue = 0.0f;
    // A key set by value joins its neighbours on a straight line.
    key.Curve = CURVE_LINEAR;
    MarkUnsorted();
}

int32_t FFloatController::GetCurveCount() { return 1; }

int32_t FFloatController::GetCurveDesc(int32_t) { return 0; }

float FFloatController::GetCurveValue(int32_t, float time) {
    float value = 0.0f;
    GetValue(time, &value);
    return value;
}

int32_t FFloatController::InsertKey(float time) {
    MarkUnsorted();
    float value = 0.0f;
    GetValue(time, &value);
    int32_t index = m_aKeys.AddZeroed(1);
    FloatKey& key = m_aKeys[index];
    key.Head = 0;
    key.Parameter = time;
    key.Value = value;
    key.InTime = 1.0f;
    key.InValue = 0.0f;
    key.OutTime = 1.0f;
    key.OutValue = 0.0f;
    key.Curve = CURVE_LINEAR;
    return index;
}

void FFloatController::DeleteKey(int32_t index) { m_aKeys.Remove(index); }

void FFloatController::SortKeys() { SortKeyList(m_aKeys); }

void FFloatController::SetKeyCurveValue(int32_t key, int32_t, float value) {
    FloatKey* target = static_cast<FloatKey*>(GetKey(key));
    if (target) target->Value = value;
}

void FFloatController::Serialize(FArchive& archive) {
    FKeyController::Serialize(archive);
    SerializeKeys(archive, m_aKeys);
}
