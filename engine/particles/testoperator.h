// Base of the operators that take particles out of their cluster and hand
// them to a destination cluster (or simply remove them without one): the
// age and distance tests, and the multiplication operator, which sends the
// children it makes there. The destination must be another cluster of the
// same particle system: the own cluster would receive what it removes and
// test it again without end, and the system's clean-up of emitters relies
// on particles staying inside the system. Any other destination is dropped
// with a logged warning when it is set, loaded or first used. Only derived
// classes are made.
//
// Stored form, after the operator part: the destination as an object
// reference (null allowed).
#pragma once

#include "engine/particles/particleoperator.h"

class FParticle;
class FProperty;

class FTestOperator : public FParticleOperator {
    FDECLARE_CLASS(FTestOperator, FParticleOperator)

public:
    // No destination.
    FTestOperator();
    // Releases the destination.
    ~FTestOperator() override;

    void Serialize(FArchive& archive) override;
    // A destination set through the reflection is checked like SetDestinationCluster's.
    void PropertyChanged(FProperty* property) override;

    FParticleCluster* GetDestinationCluster() const { return DestinationCluster; }
    // Replaces the destination (counted); one that is not another cluster
    // of this operator's system is dropped with a warning (false).
    bool SetDestinationCluster(FParticleCluster* destination);

    static void StaticInitClass();

protected:
    // The destination when it may receive particles from cluster, else null
    // (an invalid one is dropped with a warning).
    FParticleCluster* Destination(FParticleCluster* cluster);
    // Drops the destination, with a warning, when it cannot receive
    // particles from cluster (true then). Unless strict, a cluster of no
    // known system passes: an operator or copy not yet placed in its
    // system is checked again at first use.
    bool DropDestination(const FParticleCluster* cluster, bool strict);
    // Tests every live particle of the buffer in slot order against value
    // + variation x (2u - 1), one draw per test; a particle whose field is
    // strictly greater is handed to the destination (as the template of a
    // new particle there) and removed, and its slot is tested again.
    void TestPass(FParticleCluster* cluster, int buffer, float FParticle::*field, float value, float variation);

    FParticleCluster* DestinationCluster;
};
