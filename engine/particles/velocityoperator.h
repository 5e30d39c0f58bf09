// Gives every new particle its starting velocity: a speed with a random
// spread, a direction (a fixed axis, a random direction in space or in a
// plane, or the particle's own), tilted by a random angle, optionally
// reversed, turned with the particle's emitter and carried by the system's
// emitter transform unless NoEmitterTransform is set. Animated ByAge or
// ByDistance it also sets every particle's speed again at each tick from
// its own (mutated) Velocity, keeping the direction; so one operator serves
// one cluster.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): Velocity, VelocityVariation (floats), Direction (int32),
// DirectionVariation (float), Reverse, Animation (int32), flags (uint32).
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "engine/particles/particleoperator.h"

class FVelocityOperator : public FParticleOperator {
    FDECLARE_CLASS(FVelocityOperator, FParticleOperator)

public:
    struct Flag {
        enum : uint32_t {
            NoEmitterTransform = 0x1,  // the velocity stays in the system's own space
        };
    };

    enum DIRECTION : int32_t {
        DIRECTION_KEEP = 0,  // the particle's own direction
        DIRECTION_X = 1,
        DIRECTION_Y = 2,
        DIRECTION_Z = 3,
        DIRECTION_RANDOM = 4,     // any direction, length the speed
        DIRECTION_RANDOM_XY = 5,  // a direction of the plane, length spread over 0..speed
        DIRECTION_RANDOM_XZ = 6,
        DIRECTION_RANDOM_YZ = 7,
    };

    enum ANIMATION : int32_t {
        ANIMATION_ONCE = 1,
        ANIMATION_BY_AGE = 2,
        ANIMATION_BY_DISTANCE = 3,
        ANIMATION_BY_TIME = 4,  // accepted and stored; the tick does nothing
    };

    // Speed 1 along y, no spread, tilt or reversal, not animated.
    FVelocityOperator();
    ~FVelocityOperator() override;

    void Serialize(FArchive& archive) override;
    void Spawned(FParticleCluster* cluster, int index, int buffer) override;
    // ByAge and ByDistance: each particle's speed becomes the operator's
    // Velocity at its age or travelled distance; its direction stays.
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    // The aiming shared with the physics operator: the speed draw
    // (velocity + spread), the direction by mode from v (Keep normalises v;
    // an unknown mode keeps v as it is), then with a non-zero tilt a
    // full-turn draw and a tilt draw turning v within tilt radians of its
    // direction. Draws happen in that order whatever v is; a vector without
    // direction stays as it is.
    static void StaticAim(FVector3& v, float velocity, float velocityVariation, int32_t direction, float tilt);

    float GetVelocity() const { return Velocity; }
    void SetVelocity(float velocity) { Velocity = velocity; }
    float GetVelocityVariation() const { return VelocityVariation; }
    void SetVelocityVariation(float variation) { VelocityVariation = variation; }
    int32_t GetDirection() const { return Direction; }
    void SetDirection(int32_t direction) { Direction = direction; }
    float GetDirectionVariation() const { return DirectionVariation; }
    void SetDirectionVariation(float variation) { DirectionVariation = variation; }
    int32_t GetReverse() const { return Reverse; }
    void SetReverse(int32_t reverse) { Reverse = reverse; }
    int32_t GetAnimation() const { return Animation; }
    void SetAnimation(int32_t animation) { Animation = animation; }
    uint32_t GetVelocityFlags() const { return Flags; }
    void SetVelocityFlags(uint32_t flags) { Flags = flags; }

    static void StaticInitClass();

protected:
    float Velocity;
    float VelocityVariation;
    int32_t Direction;
    float DirectionVariation;
    int32_t Reverse;
    int32_t Animation;
    uint32_t Flags;
};
