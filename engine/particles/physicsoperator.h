// Hands newly spawned particles to the physics device as fluid-like
// particles, with fluid and collision settings. Before the hand-over the
// particle gets an initial velocity (speed, direction and tilt as the
// velocity operator gives them, reversal, the system's emitter transform;
// not the emitter's rotation) and, for the duration of the call, its life
// time in Age. The operator acts only while it knows a device: the level a
// system is added to gives it its game's. The device is neither counted nor
// stored.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): Velocity, VelocityVariation, Direction, DirectionVariation,
// Reverse, Value, Variation, Density, Stiffness, Viscosity, Damping,
// StaticCollisionRestitution, StaticCollisionAdhesion,
// StaticCollisionAttraction, DynamicCollisionRestitution,
// DynamicCollisionAdhesion, DynamicCollisionAttraction,
// CollisionResponseCoefficient (floats, the Direction and Reverse int32),
// flags (uint32).
#pragma once

#include <cstdint>

#include "engine/particles/particleoperator.h"

class FPhysicsDevice;

class FPhysicsOperator : public FParticleOperator {
    FDECLARE_CLASS(FPhysicsOperator, FParticleOperator)

public:
    struct Flag {
        enum : uint32_t {
            DisableGravity = 0x1,
            Hardware = 0x2,
        };
    };

    // Speed 1 along y, life time 1 s, the fluid defaults, Hardware set, no device.
    FPhysicsOperator();
    ~FPhysicsOperator() override;

    void Serialize(FArchive& archive) override;
    // Without a device, nothing; else aims the new particle and hands it over.
    void Spawned(FParticleCluster* cluster, int index, int buffer) override;
    // Nothing: the device moves its particles itself.
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    FPhysicsDevice* GetPhysicsDevice() const { return m_pPhysicsDevice; }
    // Not counted: the level that sets it outlives its particle systems' use of it.
    void SetPhysicsDevice(FPhysicsDevice* device) { m_pPhysicsDevice = device; }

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
    float GetValue() const { return Value; }
    void SetValue(float value) { Value = value; }
    float GetVariation() const { return Variation; }
    void SetVariation(float variation) { Variation = variation; }
    float GetDensity() const { return Density; }
    float GetStiffness() const { return Stiffness; }
    float GetViscosity() const { return Viscosity; }
    float GetDamping() const { return Damping; }
    float GetStaticCollisionRestitution() const { return StaticCollisionRestitution; }
    float GetStaticCollisionAdhesion() const { return StaticCollisionAdhesion; }
    float GetStaticCollisionAttraction() const { return StaticCollisionAttraction; }
    float GetDynamicCollisionRestitution() const { return DynamicCollisionRestitution; }
    float GetDynamicCollisionAdhesion() const { return DynamicCollisionAdhesion; }
    float GetDynamicCollisionAttraction() const { return DynamicCollisionAttraction; }
    float GetCollisionResponseCoefficient() const { return CollisionResponseCoefficient; }
    uint32_t GetPhysicsFlags() const { return Flags; }
    void SetPhysicsFlags(uint32_t flags) { Flags = flags; }

    static void StaticInitClass();

protected:
    FPhysicsDevice* m_pPhysicsDevice;
    float Velocity;
    float VelocityVariation;
    int32_t Direction;
    float DirectionVariation;
    int32_t Reverse;
    float Value;
    float Variation;
    float Density;
    float Stiffness;
    float Viscosity;
    float Damping;
    float StaticCollisionRestitution;
    float StaticCollisionAdhesion;
    float StaticCollisionAttraction;
    float DynamicCollisionRestitution;
    float DynamicCollisionAdhesion;
    float DynamicCollisionAttraction;
    float CollisionResponseCoefficient;
    uint32_t Flags;
};
