// Hands on (or removes) every particle whose Age is strictly greater
// than a threshold drawn anew for each test: Age + AgeVariation x
// (2u - 1), one draw per test in slot order. A particle handed on keeps its
// age and distance in the destination.
//
// Stored form, after the test operator's part: Age, AgeVariation (floats).
#pragma once

#include "engine/particles/testoperator.h"

class FAgeTestOperator : public FTestOperator {
    FDECLARE_CLASS(FAgeTestOperator, FTestOperator)

public:
    // Threshold 1, no spread.
    FAgeTestOperator();
    ~FAgeTestOperator() override;

    void Serialize(FArchive& archive) override;
    // The test pass over the buffer; dt is not used.
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    float GetAge() const { return Age; }
    void SetAge(float value) { Age = value; }
    float GetAgeVariation() const { return AgeVariation; }
    void SetAgeVariation(float variation) { AgeVariation = variation; }

    static void StaticInitClass();

protected:
    float Age;
    float AgeVariation;
};
