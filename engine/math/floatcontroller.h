// Key-framed float values with linear, Bezier and Hermite curves.
#pragma once

#include <cstdint>

#include "engine/math/keycontroller.h"

// A key of the float controller, 8 words. The earlier key of a pair chooses
// the curve between them.
struct FFloatKey : public FKeyController::Key {
    float Value;
    float InTime;  // the handles' times are kept for tools; no curve uses them
    float InValue;
    float OutTime;
    float OutValue;
    uint32_t Curve;
};

class FFloatController : public FTKeyController<FFloatKey> {
    FDECLARE_CLASS(FFloatController, FKeyController)

public:
    // Curve codes of a key.
    enum CURVE : uint32_t {
        CURVE_LINEAR = 2,
        CURVE_BEZIER = 3,
        CURVE_BEZIER2 = 4,
        CURVE_HERMITE = 5,
    };

    using FloatKey = FFloatKey;

    FFloatController() {}

    // Writes the float for time; nothing without keys, or between two keys of
    // an unknown curve.
    void GetValue(float time, void* value) override;
    // Replaces the value of the key at exactly time, or appends a linear key.
    void SetValue(float time, void* value) override;
    int32_t GetCurveCount() override;
    int32_t GetCurveDesc(int32_t curve) override;
    float GetCurveValue(int32_t curve, float time) override;
    void SetKeyCurveValue(int32_t key, int32_t curve, float value) override;

protected:
    float StartValue() const override { return 0.0f; }
    // An inserted key is linear with handles one second long.
    void InitKey(FFloatKey& key) const override;

private:
    static bool Blend(const FFloatKey& a, const FFloatKey& b, float t, float& out);
};
