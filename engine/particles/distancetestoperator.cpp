/*
 * Supplies the travelled-distance comparison for the base's test pass and stores its two
 * parameters after the base's part.
 */
#include "engine/particles/distancetestoperator.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/particles/particle.h"

FIMPLEMENT_CLASS(FDistanceTestOperator, FTestOperator)

FDistanceTestOperator::FDistanceTestOperator() : Distance(1.0f), DistanceVariation(0.0f) {}

FDistanceTestOperator::~FDistanceTestOperator() {}

void FDistanceTestOperator::StaticInitClass() {
    const FName category("DistanceTestOperator");
    new (ms_pClass, FName("Distance"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FDistanceTestOperator, Distance), category, 0u);
    new (ms_pClass, FName("DistanceVariation"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FDistanceTestOperator, DistanceVariation), category, 0u);
}

// The member pointer makes the shared pass read the particle's Distance, not the operator's member
// of the same name. Distance 4 with DistanceVariation 1 gives thresholds from 3 to 5.
void FDistanceTestOperator::Tick(FParticleCluster* cluster, float, int buffer) {
    TestPass(cluster, buffer, &FParticle::Distance, Distance, DistanceVariation);
}

void FDistanceTestOperator::Serialize(FArchive& archive) {
    FTestOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        // Both floats are read into locals and checked together, so a non-finite one leaves the
        // current threshold and spread in place.
        float values[2] = {};
        archive >> values[0] >> values[1];
        if (!CheckFinite(archive, values, 2, L"FDistanceTestOperator threshold or variation")) return;
        Distance = values[0];
        DistanceVariation = values[1];
    } else if (archive.IsStoring()) {
        archive << Distance << DistanceVariation;
    }
}
