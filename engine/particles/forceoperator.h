// Base of the operators that accelerate particles: each tick every live
// particle's velocity grows by GetForce(particle) x dt (an acceleration,
// without mass). The base's force and torque are zero; the torque is part
// of the interface but nothing applies it. Only derived classes are made.
//
// Stored form: that of the spatial operator.
#pragma once

#include "engine/math/vector3.h"
#include "engine/particles/spatialoperator.h"

class FForceOperator : public FSpatialOperator {
    FDECLARE_CLASS(FForceOperator, FSpatialOperator)

public:
    FForceOperator();
    ~FForceOperator() override;

    void Serialize(FArchive& archive) override;
    // Adds GetForce x dt to the velocity of every live particle of the buffer.
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;
    // The acceleration and the torque for one particle; zero here.
    virtual FVector3 GetForce(FParticle* particle);
    virtual FVector3 GetTorque(FParticle* particle);

    static void StaticInitClass();
};
