// Key-framed matrices, blended between keys. The pair of keys found last is
// cached, so evaluating is not safe from two threads at once.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/keycontroller.h"
#include "engine/math/matrix4.h"

class FMatrix4Controller : public FKeyController {
    FDECLARE_CLASS(FMatrix4Controller, FKeyController)

public:
    struct Matrix4Key : public Key {
        FMatrix4 Value;
    };

    FMatrix4Controller();
    ~FMatrix4Controller() override;
    // Registers the key struct "Matrix4Key" and the key list as "Value".
    static void StaticInitClass();

    // Writes the matrix blended between the pair of keys around time, searched
    // from the cached pair; nothing without keys or with keys out of order.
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

    int32_t GetCachedKey() const { return m_CachedKey; }

    // The key-controller part, then the keys (18 words each).
    void Serialize(FArchive& archive) override;

    FTArray<Matrix4Key>& GetKeys() { return m_aKeys; }

protected:
    uint32_t GetValueSize() const override { return sizeof(FMatrix4); }

private:
    FTArray<Matrix4Key> m_aKeys;
    int32_t m_CachedKey;  // the earlier key of the pair found last, -1 for none
};
