/*
 * Interpolates one float over time between keys that carry a curve code and handle values.
 * GetValue has the shared Evaluate pick the keys around the time and passes them to Blend.
 * SetValue and SetKeyCurveValue change a key's value in place; SetValue also appends keys, so
 * SortKeys must run before times added out of order evaluate properly.
 */
#include "engine/math/floatcontroller.h"

#include "engine/core/class.h"

static_assert(sizeof(FFloatController::FloatKey) == 8 * sizeof(uint32_t), "a float key is 8 words");

FIMPLEMENT_CLASS(FFloatController, FKeyController)

bool FFloatController::Blend(const FFloatKey& a, const FFloatKey& b, float t, float& out) {
    // Two keys with different codes are joined by a straight line.
    uint32_t curve = a.Curve == b.Curve ? a.Curve : static_cast<uint32_t>(CURVE_LINEAR);
    switch (curve) {
    case CURVE_LINEAR:
        out = a.Value + t * (b.Value - a.Value);
        return true;
    case CURVE_BEZIER:
    case CURVE_BEZIER2: {
        float s = 1.0f - t;
        // OutValue and InValue are control values here, not slopes.
        out = s * s * s * a.Value + 3.0f * t * s * s * a.OutValue + 3.0f * t * t * s * b.InValue +
              t * t * t * b.Value;
        return true;
    }
    case CURVE_HERMITE: {
        float t2 = t * t;
        float t3 = t2 * t;
        // Here they are slopes over the whole interval: with both key values 0, OutValue 4 and
        // InValue 0, t = 0.5 gives 0.5.
        out = (2.0f * t3 - 3.0f * t2 + 1.0f) * a.Value + (t3 - 2.0f * t2 + t) * a.OutValue +
              (t3 - t2) * b.InValue + (3.0f * t2 - 2.0f * t3) * b.Value;
        return true;
    }
    default:
        // An unknown curve produces no value.
        return false;
    }
}

void FFloatController::GetValue(float time, void* value) {
    float result;
    // A failed evaluation leaves value untouched, so GetCurveValue presets its result.
    if (Evaluate(time, result, &Blend)) *static_cast<float*>(value) = result;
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
    float value = StartValue();
    GetValue(time, &value);
    return value;
}

void FFloatController::InitKey(FFloatKey& key) const {
    key.InTime = 1.0f;
    key.InValue = 0.0f;
    key.OutTime = 1.0f;
    key.OutValue = 0.0f;
    key.Curve = CURVE_LINEAR;
}

// The curve index is ignored, and a key index outside the list changes nothing.
void FFloatController::SetKeyCurveValue(int32_t key, int32_t, float value) {
    FloatKey* target = static_cast<FloatKey*>(GetKey(key));
    if (target) target->Value = value;
}
