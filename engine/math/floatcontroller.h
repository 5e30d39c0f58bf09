// Key-framed float values with linear, Bezier and Hermite curves.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/keycontroller.h"

class FFloatController : public FKeyController {
    FDECLARE_CLASS(FFloatController, FKeyController)

public:
    // Curve codes of a key; the earlier key of a pair chooses the curve.
    enum CURVE : uint32_t {
        CURVE_LINEAR = 2,
        CURVE_BEZIER = 3,
        CURVE_BEZIER2 = 4,
        CURVE_HERMITE = 5,
    };

    struct FloatKey : public Key {
        float Value;
        float InTime;  // the handles' times are kept for tools; no curve uses them
        float InValue;
        float OutTime;
        float OutValue;
        uint32_t Curve;
    };

    FFloatController();
    ~FFloatController() override;

    // Writes the float for time; nothing without keys, or between two keys of
    // an unknown curve.
    void GetValue(float time, void* value) override;
    // Replaces the value of the key at exactly time, or appends a linear key.
    void SetValue(float time, void* value) override;
    int32_t GetCurveCount() override;
    int32_t GetCurveDesc(int32_t curve) override;
    float GetCurveValue(int32_t curve, float time) override;

    int32_t GetKeyCount() const override { return m_aKeys.GetCount(); }
    Key* GetKey(int32_t index) const override { return KeyAt(m_aKeys, index); }
    int32_t InsertKey(float time) override;
    void DeleteKey(int32_t index) override;
    void SortKeys() override;
    void SetKeyCurveValue(int32_t key, int32_t curve, float value) override;

    // The key-controller part, then the keys (8 words each).
    void Serialize(FArchive& archive) override;

    FTArray<FloatKey>& GetKeys() { return m_aKeys; }

protected:
    uint32_t GetValueSize() const override { return sizeof(float); }

private:
    FTArray<FloatKey> m_aKeys;
};
