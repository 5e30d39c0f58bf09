// The source of a cluster's particles: a place and a direction the effect's
// owner may move. Spawning comes with the particle module.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

class FParticleEmitter : public FObject {
    FDECLARE_CLASS(FParticleEmitter, FObject)

public:
    struct Flag {
        enum : uint32_t {
            Enabled = 0x1,
        };
    };

    // Enabled, at the origin, not rotated.
    FParticleEmitter();

    void Disable() { Flags &= ~uint32_t(Flag::Enabled); }
    const FVector3& GetPosition() const { return Position; }

    uint32_t Flags;
    FVector3 Position;
    FQuaternion Rotation;
};
