/*
 * Uses particles of one cluster as templates for new ones in the cluster that Destination returns.
 * Spawned serves the one-time type from Count, Tick serves the two rate types from the shared
 * accumulator, and both hand a copy of the parent to MakeChildren, which spawns until the
 * destination refuses. Tick spends the accumulator's whole part and leaves the fraction for
 * whichever operator ticks next.
 */
#include "engine/particles/multiplicationoperator.h"

#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/intproperty.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FMultiplicationOperator, FTestOperator)

float FMultiplicationOperator::ms_fSpawnCount = 0.0f;

FMultiplicationOperator::FMultiplicationOperator()
    : Flags(0), Type(TYPE_ONE_TIME), Count(1), Variation(0), Rate(1.0f), m_bWarnedOwed(false) {}

FMultiplicationOperator::~FMultiplicationOperator() {}

void FMultiplicationOperator::StaticInitClass() {
    // A new start of the object system does not inherit an earlier run's fraction.
    ms_fSpawnCount = 0.0f;
    const FName flags("Flags");
    const FName count("Count");
    // Both switches live in the one Flags word and are told apart by their masks, so each property
    // changes its own bit.
    new (ms_pClass, FName("DeleteInitial"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FMultiplicationOperator, Flags), flags, 0, Flag::DeleteInitial);
    new (ms_pClass, FName("RestartAge"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FMultiplicationOperator, Flags), flags, 0, Flag::RestartAge);
    const EnumValue types[] = {
        {"OneTime", TYPE_ONE_TIME}, {"PerSecond", TYPE_PER_SECOND}, {"PerDistance", TYPE_PER_DISTANCE}};
    StaticAddEnum(ms_pClass, "Type", FPROPERTY_OFFSET(FMultiplicationOperator, Type), FName("Type"), types);
    new (ms_pClass, FName("Count"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FMultiplicationOperator, Count), count, 0u);
    new (ms_pClass, FName("Variation"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FMultiplicationOperator, Variation), count, 0u);
    new (ms_pClass, FName("Rate"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FMultiplicationOperator, Rate), FName("Rate"), 0u);
}

// Hands the parent over as the template, so the null emitter argument has no effect: a child takes
// the parent's Emitter with the rest of the record. A zero or negative n makes no children.
void FMultiplicationOperator::MakeChildren(FParticleCluster* destination, const FParticle& parent, int64_t n,
                                           int buffer) const {
    for (int64_t k = 0; k < n; k++) {
        const int slot = destination->SpawnParticle(nullptr, &parent, buffer);
        if (slot < 0) return;
        if (Flags & Flag::RestartAge) {
            // The age is reset after the spawn because the template copy brings the parent's age
            // along. An operator may have destroyed the child by then, hence the null test.
            if (FParticle* child = destination->GetParticle(slot, buffer)) child->Age = 0.0f;
        }
    }
}

void FMultiplicationOperator::Spawned(FParticleCluster* cluster, int index, int buffer) {
    if (Type != TYPE_ONE_TIME || !cluster) return;
    const FParticle* particle = cluster->GetParticle(index, buffer);
    if (!particle) return;
    FParticleCluster* destination = Destination(cluster);
    if (!destination) return;
    // The destination's operators may change this cluster: the parent is copied first.
    const FParticle parent = *particle;
    MakeChildren(destination, parent, Count, buffer);
    if (Flags & Flag::DeleteInitial) cluster->DestroyParticle(index, buffer);
}

void FMultiplicationOperator::Tick(FParticleCluster* cluster, float dt, int buffer) {
    if (!cluster || (Type != TYPE_PER_SECOND && Type != TYPE_PER_DISTANCE)) return;
    FParticleCluster* destination = Destination(cluster);
    if (!destination) return;
    // Added once per tick, not once per particle. With Rate 10, dt 0.25 and an empty accumulator
    // the sum is 2.5: n is 2 for the particles visited, and 0.5 is carried to the next tick.
    if (Type == TYPE_PER_SECOND) ms_fSpawnCount += Rate * dt;
    for (int32_t i = 0; i < cluster->GetParticleCount(buffer); i++) {
        const FParticle* particle = cluster->GetParticle(i, buffer);
        if (!particle) break;
        if (Type == TYPE_PER_DISTANCE) ms_fSpawnCount += dt * (Rate * particle->Velocity.MagnitudeSquared());
        if (!std::isfinite(ms_fSpawnCount)) {
            // A NaN would stop every multiplication operator for the rest of the run.
            if (!m_bWarnedOwed)
                FtLogf(FTextDevice::FORMAT_WARNING,
                       L"FMultiplicationOperator %hs: the children owed are not a number; reset to 0\n",
                       static_cast<const char*>(GetName()));
            m_bWarnedOwed = true;
            ms_fSpawnCount = 0.0f;
        }
        // Children owed beyond the 32-bit range could never be stored anyway.
        const double owed = std::floor(static_cast<double>(ms_fSpawnCount));
        // A negative sum, possible with a negative Rate, gives no children: -0.25 floors to -1,
        // which becomes 0.
        const int64_t n = owed > 2147483647.0 ? INT32_MAX : (owed > 0.0 ? static_cast<int64_t>(owed) : 0);
        const FParticle parent = *particle;
        MakeChildren(destination, parent, n, buffer);
        if (Flags & Flag::DeleteInitial) cluster->DestroyParticle(i, buffer);
    }
    ms_fSpawnCount = std::fmod(ms_fSpawnCount, 1.0f);
}

void FMultiplicationOperator::Serialize(FArchive& archive) {
    FTestOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        uint32_t flags = 0;
        int32_t type = 0, count = 0, variation = 0;
        float rate = 0.0f;
        archive >> flags >> type >> count >> variation >> rate;
        // The values stay in locals until the rate has passed this check, so a rate that is not
        // finite leaves the operator as it was.
        if (!CheckFinite(archive, &rate, 1, L"FMultiplicationOperator rate")) return;
        Flags = flags;
        Type = type;
        Count = count;
        Variation = variation;
        Rate = rate;
    } else if (archive.IsStoring()) {
        archive << Flags << Type << Count << Variation << Rate;
    }
}
