// Plays the cluster's sub-texture sheet as a flip-book: at each tick every
// particle's SubTexture becomes its Age x FrameRate as a whole frame number
// (truncated, one less below zero) modulo the sheet's cell count, taken as
// unsigned; so every particle starts at the first cell at its birth. A
// sheet of no cells leaves the index alone.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): FrameRate, the reserved float.
#pragma once

#include "engine/particles/particleoperator.h"

class FTextureAnimationOperator : public FParticleOperator {
    FDECLARE_CLASS(FTextureAnimationOperator, FParticleOperator)

public:
    // 24 frames per second.
    FTextureAnimationOperator();
    ~FTextureAnimationOperator() override;

    void Serialize(FArchive& archive) override;
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    float GetFrameRate() const { return FrameRate; }
    void SetFrameRate(float rate) { FrameRate = rate; }
    float GetReserved() const { return Reserved; }

    // The frame number of a particle age at a rate, within the 32-bit range.
    static int32_t StaticFrame(float age, float rate);

    static void StaticInitClass();

protected:
    float FrameRate;
    float Reserved;
};
