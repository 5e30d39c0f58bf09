// One particle: the record a cluster keeps per live particle in each of its
// buffers. Operators and game code read and write the fields directly; the
// field order is fixed. The default constructor leaves every field as it is.
#pragma once

#include <cstdint>

#include "engine/math/colorvec4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

class FParticleEmitter;

class FParticle {
public:
    FParticle() {}

    // The emitter that made the particle (not a counted reference), or null.
    FParticleEmitter* GetEmitter() const { return Emitter; }

    int32_t Index;         // slot of the record in its buffer
    FVector3 Position;     // advanced by Velocity every tick
    FQuaternion Rotation;  // orientation of the particle's quad or mesh
    FVector3 Scale;        // x width (length along the motion), y height; z unused by sprites
    FColorVec4 Color;      // vertex colour with alpha
    int32_t BeamIndex;     // strand number of beam clusters
    int32_t SubTexture;    // cell of the cluster's sub-texture grid, row by row
    float Age;             // seconds alive
    FVector3 Velocity;     // units per second
    FVector3 Extra;        // carried with the record, for operators' own use
    float Distance;        // distance travelled
    FParticleEmitter* Emitter;
};
