// Hands on (or removes) every particle whose Distance is strictly greater
// than a threshold drawn anew for each test: Distance + DistanceVariation x
// (2u - 1), one draw per test in slot order. A particle handed on keeps its
// age and distance in the destination.
//
// Stored form, after the test operator's part: Distance, DistanceVariation (floats).
#pragma once

#include "engine/particles/testoperator.h"

class FDistanceTestOperator : public FTestOperator {
    FDECLARE_CLASS(FDistanceTestOperator, FTestOperator)

public:
    // Threshold 1, no spread.
    FDistanceTestOperator();
    ~FDistanceTestOperator() override;

    void Serialize(FArchive& archive) override;
    // The test pass over the buffer; dt is not used.
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    float GetDistance() const { return Distance; }
    void SetDistance(float value) { Distance = value; }
    float GetDistanceVariation() const { return DistanceVariation; }
    void SetDistanceVariation(float variation) { DistanceVariation = variation; }

    static void StaticInitClass();

protected:
    float Distance;
    float DistanceVariation;
};
