// Gives every new particle its starting orientation: Euler angles with a
// random spread (Set), a fully random orientation, or a random turn about
// one axis.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): Type, Rotation x y z, Variation x y z.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "engine/particles/particleoperator.h"

class FRotationOperator : public FParticleOperator {
    FDECLARE_CLASS(FRotationOperator, FParticleOperator)

public:
    enum TYPE : int32_t {
        TYPE_SET = 0,       // Rotation spread by Variation: x pitch, y yaw, z roll
        TYPE_RANDOM = 1,    // any orientation
        TYPE_RANDOM_X = 2,  // a random turn about x
        TYPE_RANDOM_Y = 3,
        TYPE_RANDOM_Z = 4,
    };

    // Set, no angles, no spread.
    FRotationOperator();
    ~FRotationOperator() override;

    void Serialize(FArchive& archive) override;
    // Sets the new particle's orientation; an unknown Type leaves it.
    void Spawned(FParticleCluster* cluster, int index, int buffer) override;

    int32_t GetType() const { return Type; }
    void SetType(int32_t type) { Type = type; }
    const FVector3& GetRotation() const { return Rotation; }
    void SetRotation(const FVector3& rotation) { Rotation = rotation; }
    const FVector3& GetVariation() const { return Variation; }
    void SetVariation(const FVector3& variation) { Variation = variation; }

    static void StaticInitClass();

protected:
    int32_t Type;
    FVector3 Rotation;
    FVector3 Variation;
};
