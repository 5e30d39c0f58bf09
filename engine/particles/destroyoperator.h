// Ends particles: each tick every particle whose Age (Condition Age) or
// travelled Distance (Condition Distance) is strictly greater than Value +
// Variation x (2u - 1), drawn anew for each test in slot order, is removed
// and its slot tested again. Any other condition removes nothing.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): Condition (int32), Value, Variation (floats).
#pragma once

#include <cstdint>

#include "engine/particles/particleoperator.h"

class FDestroyOperator : public FParticleOperator {
    FDECLARE_CLASS(FDestroyOperator, FParticleOperator)

public:
    enum CONDITION : int32_t {
        CONDITION_AGE = 1,
        CONDITION_DISTANCE = 2,
    };

    // By age, after 1 s, no spread.
    FDestroyOperator();
    ~FDestroyOperator() override;

    void Serialize(FArchive& archive) override;
    // The destroy pass over the buffer; dt is not used.
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    int32_t GetCondition() const { return Condition; }
    void SetCondition(int32_t condition) { Condition = condition; }
    float GetValue() const { return Value; }
    void SetValue(float value) { Value = value; }
    float GetVariation() const { return Variation; }
    void SetVariation(float variation) { Variation = variation; }

    static void StaticInitClass();

protected:
    int32_t Condition;
    float Value;
    float Variation;
};
