// Key-framed rotations, interpolated spherically along the shorter arc.
#pragma once

#include <cstdint>

#include "engine/math/keycontroller.h"
#include "engine/math/quaternion.h"

// A key of the quaternion controller: time and rotation, 6 words.
struct FQuaternionKey : public FKeyController::Key {
    FQuaternion Value;
};

class FQuaternionController : public FTKeyController<FQuaternionKey> {
    FDECLARE_CLASS(FQuaternionController, FKeyController)

public:
    using QuaternionKey = FQuaternionKey;

    FQuaternionController() {}
    // Registers the key struct "QuaternionKey" and the key list as "Values".
    static void StaticInitClass();

    // Writes the rotation for time, interpolated spherically between the
    // surrounding keys; nothing without keys.
    void GetValue(float time, void* value) override;
    int32_t GetCurveCount() override;
    int32_t GetCurveDesc(int32_t curve) override;
    float GetCurveValue(int32_t curve, float time) override;
    void SetKeyCurveValue(int32_t key, int32_t curve, float value) override;
    // A key whose value is exactly (0, 0, 0, 0) becomes the identity (0, 0, 0, 1).
    void PropertyChanged(FProperty* property) override;

protected:
    FQuaternion StartValue() const override { return FQuaternion(0.0f, 0.0f, 0.0f, 1.0f); }
};
