/*
 * Advances particle velocities by an acceleration that derived classes supply by overriding
 * GetForce; positions are not touched here.
 */
#include "engine/particles/forceoperator.h"

#include "engine/core/class.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"

// Only derived operators are made: the class keeps the plain object's constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(FForceOperator, FSpatialOperator, FObject)

FForceOperator::FForceOperator() {}

FForceOperator::~FForceOperator() {}

void FForceOperator::StaticInitClass() {}

void FForceOperator::Serialize(FArchive& archive) { FSpatialOperator::Serialize(archive); }

void FForceOperator::Tick(FParticleCluster* cluster, float dt, int buffer) {
    if (!cluster) return;
    const int32_t live = cluster->GetParticleCount(buffer);
    for (int32_t i = 0; i < live; i++) {
        FParticle* particle = cluster->GetParticle(i, buffer);
        if (!particle) break;
        // GetForce is virtual and runs once per live particle, so it may depend on that particle's
        // state. A force of (0, -10, 0) over dt 0.1 changes y velocity by -1.
        particle->Velocity += GetForce(particle) * dt;
    }
}

FVector3 FForceOperator::GetForce(FParticle*) { return FVector3(0.0f, 0.0f, 0.0f); }

FVector3 FForceOperator::GetTorque(FParticle*) { return FVector3(0.0f, 0.0f, 0.0f); }
