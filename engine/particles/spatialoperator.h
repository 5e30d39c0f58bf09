// Base of the particle operators that act from a place and in a direction
// of their own: a reference point (Position), an orientation (Rotation) and
// the space both are given in. In Emitter space they are taken inside the
// frame of the emitter of the particle being processed (a particle without
// an emitter uses the System frame); in System space no emitter frame
// applies. Each derived operator states how it builds its frame. Only
// derived classes are made.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): Space (int32), Position x y z, Rotation x y z w (floats): 32 bytes.
#pragma once

#include <cstdint>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/particles/particleoperator.h"

class FParticle;

class FSpatialOperator : public FParticleOperator {
    FDECLARE_CLASS(FSpatialOperator, FParticleOperator)

public:
    enum SPACE : int32_t {
        SPACE_EMITTER = 1,
        SPACE_SYSTEM = 2,
    };

    // Emitter space, at the origin, not turned.
    FSpatialOperator();
    ~FSpatialOperator() override;

    void Serialize(FArchive& archive) override;

    int32_t GetSpace() const { return Space; }
    void SetSpace(int32_t space) { Space = space; }
    const FVector3& GetPosition() const { return Position; }
    void SetPosition(const FVector3& position) { Position = position; }
    const FQuaternion& GetRotation() const { return Rotation; }
    void SetRotation(const FQuaternion& rotation) { Rotation = rotation; }

    static void StaticInitClass();

protected:
    // True when the particle's emitter frame applies: Emitter space and a
    // particle with an emitter. Any other space counts as System.
    bool UsesEmitterFrame(const FParticle* particle) const;

    int32_t Space;
    FVector3 Position;
    FQuaternion Rotation;
};
