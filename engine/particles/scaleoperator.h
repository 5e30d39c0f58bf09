// Sets the particles' Scale: at spawn (Once) the operator's Scale with a
// random spread, one factor for all three components (UniformVariation) or
// one draw per component; animated ByAge, ByDistance or ByVelocity, every
// particle's Scale at each tick becomes the operator's own Scale after the
// operator mutated itself with the particle's age, travelled distance or
// speed, so one operator serves one cluster.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): flags (uint32), Scale x y z, Variation x y z (floats), Animation
// (int32).
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "engine/particles/particleoperator.h"

class FScaleOperator : public FParticleOperator {
    FDECLARE_CLASS(FScaleOperator, FParticleOperator)

public:
    struct Flag {
        enum : uint32_t {
            UniformVariation = 0x1,  // one random factor for all three components
        };
    };

    // Animation: the base's ANIMATION enumerators.

    // UniformVariation, scale (1, 1, 1), no spread, Once.
    FScaleOperator();
    ~FScaleOperator() override;

    void Serialize(FArchive& archive) override;
    // Once: the new particle's Scale with the spread.
    void Spawned(FParticleCluster* cluster, int index, int buffer) override;
    // The animated modes: each particle's Scale from the mutated operator.
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    uint32_t GetScaleFlags() const { return Flags; }
    void SetScaleFlags(uint32_t flags) { Flags = flags; }
    const FVector3& GetScale() const { return Scale; }
    void SetScale(const FVector3& scale) { Scale = scale; }
    const FVector3& GetVariation() const { return Variation; }
    void SetVariation(const FVector3& variation) { Variation = variation; }
    int32_t GetAnimation() const { return Animation; }
    void SetAnimation(int32_t animation) { Animation = animation; }

    static void StaticInitClass();

protected:
    uint32_t Flags;
    FVector3 Scale;
    FVector3 Variation;
    int32_t Animation;
};
