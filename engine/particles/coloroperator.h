// Sets the particles' Color: at spawn (Once) the operator's Color; animated
// ByAge, ByDistance or ByVelocity, every particle's Color at each tick
// becomes the operator's own Color after the operator mutated itself with
// the particle's age, travelled distance or speed, so one operator serves
// one cluster.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): Animation (int32), Color r g b a (floats).
#pragma once

#include <cstdint>

#include "engine/math/colorvec4.h"
#include "engine/particles/particleoperator.h"

class FColorOperator : public FParticleOperator {
    FDECLARE_CLASS(FColorOperator, FParticleOperator)

public:
    // Animation: the base's ANIMATION enumerators.

    // Once, opaque white.
    FColorOperator();
    ~FColorOperator() override;

    void Serialize(FArchive& archive) override;
    // Once: the new particle gets the operator's Color.
    void Spawned(FParticleCluster* cluster, int index, int buffer) override;
    // The animated modes: each particle's Color from the mutated operator.
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    int32_t GetAnimation() const { return Animation; }
    void SetAnimation(int32_t animation) { Animation = animation; }
    const FColorVec4& GetColor() const { return Color; }
    void SetColor(const FColorVec4& color) { Color = color; }

    static void StaticInitClass();

protected:
    int32_t Animation;
    FColorVec4 Color;
};
