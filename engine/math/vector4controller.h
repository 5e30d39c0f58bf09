// Key-framed four-component vectors, interpolated linearly.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/keycontroller.h"
#include "engine/math/vector4.h"

class FVector4Controller : public FKeyController {
    FDECLARE_CLASS(FVector4Controller, FKeyController)

public:
    struct Vector4Key : public Key {
        FVector4 Value;
    };

    FVector4Controller();
    ~FVector4Controller() override;
    // Registers the key struct "Vector4Key" and the key list as "Value".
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

    // The key-controller part, then the keys (6 words each).
    void Serialize(FArchive& archive) override;

    FTArray<Vector4Key>& GetKeys() { return m_aKeys; }

protected:
    uint32_t GetValueSize() const override { return sizeof(FVector4); }

private:
    FTArray<Vector4Key> m_aKeys;
};
