// Key-framed vectors of COMPONENTS floats (x, y, ...), interpolated linearly
// component by component: what the vector3 and vector4 controllers share.
// Tools see one curve per component, described by its number from 1.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/math/keycontroller.h"

template <typename KEY, int32_t COMPONENTS>
class FTVectorController : public FTKeyController<KEY> {
public:
    using Value = typename FTKeyController<KEY>::Value;

    // Writes the vector for time; nothing without keys.
    void GetValue(float time, void* value) override {
        Value result;
        if (!this->Evaluate(time, result, &Blend)) return;
        // The member need not be of the controller's value type.
        memcpy(value, &result, sizeof(result));
    }
    int32_t GetCurveCount() override { return COMPONENTS; }
    int32_t GetCurveDesc(int32_t curve) override { return IsCurve(curve) ? curve + 1 : 0; }
    float GetCurveValue(int32_t curve, float time) override {
        Value value = this->StartValue();
        GetValue(time, &value);
        return IsCurve(curve) ? (&value.x)[curve] : 0.0f;
    }
    void SetKeyCurveValue(int32_t key, int32_t curve, float value) override {
        KEY* target = static_cast<KEY*>(this->GetKey(key));
        if (target && IsCurve(curve)) (&target->Value.x)[curve] = value;
    }

private:
    static bool IsCurve(int32_t curve) { return curve >= 0 && curve < COMPONENTS; }
    static bool Blend(const KEY& a, const KEY& b, float t, Value& out) {
        const float* from = &a.Value.x;
        const float* to = &b.Value.x;
        float* result = &out.x;
        for (int32_t i = 0; i < COMPONENTS; i++) result[i] = from[i] + t * (to[i] - from[i]);
        return true;
    }
};
