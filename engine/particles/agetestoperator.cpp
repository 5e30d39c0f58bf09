/*
 * Supplies the age comparison for the base's test pass and stores its two parameters after the
 * base's part.
 */
#include "engine/particles/agetestoperator.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/particles/particle.h"

FIMPLEMENT_CLASS(FAgeTestOperator, FTestOperator)

FAgeTestOperator::FAgeTestOperator() : Age(1.0f), AgeVariation(0.0f) {}

FAgeTestOperator::~FAgeTestOperator() {}

void FAgeTestOperator::StaticInitClass() {
    const FName category("AgeTestOperator");
    new (ms_pClass, FName("Age"), FName::NONE, 0) FFloatProperty(FPROPERTY_OFFSET(FAgeTestOperator, Age), category, 0u);
    new (ms_pClass, FName("AgeVariation"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FAgeTestOperator, AgeVariation), category, 0u);
}

void FAgeTestOperator::Tick(FParticleCluster* cluster, float, int buffer) {
    TestPass(cluster, buffer, &FParticle::Age, Age, AgeVariation);
}

void FAgeTestOperator::Serialize(FArchive& archive) {
    FTestOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        // Both floats are read into locals and checked together, so a non-finite one leaves the
        // current threshold and spread in place.
        float values[2] = {};
        archive >> values[0] >> values[1];
        if (!CheckFinite(archive, values, 2, L"FAgeTestOperator threshold or variation")) return;
        Age = values[0];
        AgeVariation = values[1];
    } else if (archive.IsStoring()) {
        archive << Age << AgeVariation;
    }
}
