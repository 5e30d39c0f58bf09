// Turns every live particle further at each tick, at SpinRate radians a
// second about Axis, an axis fixed in the frame of the orientations. Space
// and AxisVariation are kept and stored but change nothing.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): SpinRate, a reserved float, Space, Axis x y z, AxisVariation.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "engine/particles/particleoperator.h"

class FSpinOperator : public FParticleOperator {
    FDECLARE_CLASS(FSpinOperator, FParticleOperator)

public:
    enum SPACE : int32_t {
        SPACE_SYSTEM = 1,
        SPACE_VELOCITY = 2,
        SPACE_WORLD = 3,
        SPACE_RANDOM = 4,
    };

    // One turn a second about z, in system space.
    FSpinOperator();
    ~FSpinOperator() override;

    void Serialize(FArchive& archive) override;
    // Turns every live particle of the buffer by SpinRate x dt about Axis. An
    // axis of zero length or a rate or step that is not a number turns nothing.
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    float GetSpinRate() const { return SpinRate; }
    void SetSpinRate(float rate) { SpinRate = rate; }
    int32_t GetSpace() const { return Space; }
    void SetSpace(int32_t space) { Space = space; }
    const FVector3& GetAxis() const { return Axis; }
    void SetAxis(const FVector3& axis) { Axis = axis; }
    float GetAxisVariation() const { return AxisVariation; }
    void SetAxisVariation(float variation) { AxisVariation = variation; }

    static void StaticInitClass();

protected:
    float SpinRate;
    float Reserved;
    int32_t Space;
    FVector3 Axis;
    float AxisVariation;
};
