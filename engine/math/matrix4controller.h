// Key-framed matrices, blended between keys. The pair of keys found last is
// cached, so evaluating is not safe from two threads at once.
#pragma once

#include <cstdint>

#include "engine/math/keycontroller.h"
#include "engine/math/matrix4.h"

// A key of the matrix controller: time and matrix, 18 words.
struct FMatrix4Key : public FKeyController::Key {
    FMatrix4 Value;
};

class FMatrix4Controller : public FTKeyController<FMatrix4Key> {
    FDECLARE_CLASS(FMatrix4Controller, FKeyController)

public:
    using Matrix4Key = FMatrix4Key;

    FMatrix4Controller();
    // Registers the key struct "Matrix4Key" and the key list as "Value".
    static void StaticInitClass();

    // Writes the matrix blended between the pair of keys around time, searched
    // from the cached pair; nothing without keys or with keys out of order.
    void GetValue(float time, void* value) override;
    int32_t GetCurveCount() override;
    int32_t GetCurveDesc(int32_t curve) override;
    float GetCurveValue(int32_t curve, float time) override;
    void SetKeyCurveValue(int32_t key, int32_t curve, float value) override;

    int32_t GetCachedKey() const { return m_CachedKey; }

protected:
    FMatrix4 StartValue() const override { return FMatrix4{}; }

private:
    int32_t m_CachedKey;  // the earlier key of the pair found last, -1 for none
};
