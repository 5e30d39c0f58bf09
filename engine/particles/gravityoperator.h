// The force the particle system provides: directional gravity, a pull along
// the operator's frame (down, (0, -1, 0), turned by Rotation, and by the
// emitter's rotation first in Emitter space) whose strength falls with the
// square of the particle's distance from the plane through Position; or
// spherical gravity, a pull towards Position (carried by the emitter's
// rotation and position in Emitter space, then by the system's emitter
// transform) falling with the squared distance to it. The strength is
// Strength - Decay x distance², never below 0. Animated ByAge, ByDistance or
// ByStrength, the operator mutates itself per particle with its age,
// travelled distance or speed, so one operator serves one cluster.
//
// Stored form, after the spatial part (4-byte values in the archive's byte
// order): Type (int32), Strength, Decay (floats), Animation (int32).
#pragma once

#include <cstdint>

#include "engine/particles/forceoperator.h"

class FGravityOperator : public FForceOperator {
    FDECLARE_CLASS(FGravityOperator, FForceOperator)

public:
    enum TYPE : int32_t {
        TYPE_DIRECTIONAL = 1,
        TYPE_SPHERICAL = 2,
    };

    enum ANIMATION : int32_t {
        ANIMATION_ONCE = 1,
        ANIMATION_BY_AGE = 2,
        ANIMATION_BY_DISTANCE = 3,
        ANIMATION_BY_TIME = 4,  // accepted and stored; mutates nothing
        ANIMATION_BY_STRENGTH = 5,
    };

    // Directional, strength 1, no decay, not animated.
    FGravityOperator();
    ~FGravityOperator() override;

    void Serialize(FArchive& archive) override;
    // The pull on one particle; zero for an unknown Type and at the centre
    // of spherical gravity.
    FVector3 GetForce(FParticle* particle) override;

    int32_t GetType() const { return Type; }
    void SetType(int32_t type) { Type = type; }
    float GetStrength() const { return Strength; }
    void SetStrength(float strength) { Strength = strength; }
    float GetDecay() const { return Decay; }
    void SetDecay(float decay) { Decay = decay; }
    int32_t GetAnimation() const { return Animation; }
    void SetAnimation(int32_t animation) { Animation = animation; }

    static void StaticInitClass();

protected:
    int32_t Type;
    float Strength;
    float Decay;
    int32_t Animation;
};
