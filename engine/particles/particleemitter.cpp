#include "engine/particles/particleemitter.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FParticleEmitter, FObject)

FParticleEmitter::FParticleEmitter()
    : Flags(Flag::Enabled), Position(0.0f, 0.0f, 0.0f), Rotation(0.0f, 0.0f, 0.0f, 1.0f) {}
