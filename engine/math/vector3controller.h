// Key-framed three-component vectors, interpolated linearly.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/keycontroller.h"
#include "engine/math/vector3.h"

class FVector3Controller : public FKeyController {
    FDECLARE_CLASS(FVector3Controller, FKeyController)

public:
    struct Vector3Key : public Key {
        FVector3 Value;
    };

    FVector3Controller();
    ~FVector3Controller() override;
    // Registers the key struct "Vector3Key" and the key list as "Value".
    static void StaticInitClass();

    // Writes the vector for time, interpolated component by component between
    // the surrounding keys; nothing without keys.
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

    // The key-controller part, then the keys (5 words each).
    void Serialize(FArchive& archive) override;

    FTArray<Vector3Key>& GetKeys() { return m_aKeys; }

protected:
    uint32_t GetValueSize() const override { return sizeof(FVector3); }

private:
    FTArray<Vector3Key> m_aKeys;
};
