/*
 * Removes particles whose age or distance has passed a randomly spread limit. Tick first resolves
 * Condition to a particle field, then makes one pass over the live slots, and removal changes the
 * count that this pass runs against.
 */
#include "engine/particles/destroyoperator.h"

#include <cfloat>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/math/random.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"

FIMPLEMENT_CLASS(FDestroyOperator, FParticleOperator)

FDestroyOperator::FDestroyOperator() : Condition(CONDITION_AGE), Value(1.0f), Variation(0.0f) {}

FDestroyOperator::~FDestroyOperator() {}

void FDestroyOperator::StaticInitClass() {
    const FName category("Destroy");
    const EnumValue conditions[] = {{"Age", CONDITION_AGE}, {"Distance", CONDITION_DISTANCE}};
    StaticAddEnum(ms_pClass, "Condition", FPROPERTY_OFFSET(FDestroyOperator, Condition), category, conditions);
    new (ms_pClass, FName("Value"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FDestroyOperator, Value), category, 0.0f, FLT_MAX, 0.01f);
    new (ms_pClass, FName("Variation"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FDestroyOperator, Variation), category, 0.0f, FLT_MAX, 0.01f);
}

void FDestroyOperator::Tick(FParticleCluster* cluster, float, int buffer) {
    if (!cluster) return;
    // A pointer to member lets one loop serve both conditions, with the choice made once per tick.
    float FParticle::*field = nullptr;
    if (Condition == CONDITION_AGE) {
        field = &FParticle::Age;
    } else if (Condition == CONDITION_DISTANCE) {
        field = &FParticle::Distance;
    } else {
        return;  // an unknown condition removes nothing
    }
    int32_t i = 0;
    // The count is read again on each pass because DestroyParticle lowers it; a count saved
    // beforehand would run past the live particles.
    while (i < cluster->GetParticleCount(buffer)) {
        const FParticle* particle = cluster->GetParticle(i, buffer);
        if (!particle) break;
        // With Value 2 and Variation 0.5, u = 0 gives 1.5, u = 0.5 gives 2 and u = 1 gives 2.5.
        const float threshold = Value + Variation * (2.0f * FtFRand() - 1.0f);
        if (particle->*field > threshold) {
            cluster->DestroyParticle(i, buffer);
        } else {
            // The index moves on only when the particle stays. After a removal at slot 1 of 3,
            // slot 1 is tested again against a count of 2, so its new occupant is not skipped.
            i++;
        }
    }
}

void FDestroyOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t condition = 0;
        float values[2] = {};
        archive >> condition >> values[0] >> values[1];
        // Only the floats are checked; an unknown condition is accepted and makes Tick do nothing.
        if (!CheckFinite(archive, values, 2, L"FDestroyOperator value or variation")) return;
        Condition = condition;
        Value = values[0];
        Variation = values[1];
    } else if (archive.IsStoring()) {
        archive << Condition << Value << Variation;
    }
}
