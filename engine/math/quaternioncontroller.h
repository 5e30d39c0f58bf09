// Key-framed rotations, interpolated spherically along the shorter arc.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/keycontroller.h"
#include "engine/math/quaternion.h"

class FQuaternionController : public FKeyController {
    FDECLARE_CLASS(FQuaternionController, FKeyController)

public:
    struct QuaternionKey : public Key {
        FQuaternion Value;
    };

    FQuaternionController();
    ~FQuaternionController() override;
    // Registers the key struct "QuaternionKey" and the key list as "Values".
    static void StaticInitClass();

    // Writes the rotation for time, interpolated spherically between the
    // surrounding keys; nothing without keys.
    void GetValue(float time, void* value) override;
    int32_t GetCurveCount() override;
    int32_t GetCurveDesc(int32_t curve) override;
    float GetCurveValue(int32_t curve, float time) override;

    int32_t GetKeyCount() const override { return m_aKeys.GetCount(); }
    Key* GetKey(int32_t index) const override { return KeyAt(m_aKeys, index); }
    int32_t InsertKey(float time) override;
    void DeleteKey(int32_t index) override;
    void SortKeys() override;
    void SetKeyCurveValue(int32_t key, int32_t curve, float value) override;
    // A key whose value is exactly (0, 0, 0, 0) becomes the identity (0, 0, 0, 1).
    void PropertyChanged(FProperty* property) override;

    // The key-controller part, then the keys (6 words each).
    void Serialize(FArchive& archive) override;

    FTArray<QuaternionKey>& GetKeys() { return m_aKeys; }

protected:
    uint32_t GetValueSize() const override { return sizeof(FQuaternion); }

private:
    FTArray<QuaternionKey> m_aKeys;
};
