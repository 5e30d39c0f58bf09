/*
 * Writes the operator's Color into particles, either once from Spawned or repeatedly from Tick,
 * with Animation deciding which of the two acts. In the animated modes the operator's own members
 * serve as working storage that is changed for each particle in turn.
 */
#include "engine/particles/coloroperator.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/structproperty.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"

FIMPLEMENT_CLASS(FColorOperator, FParticleOperator)

FColorOperator::FColorOperator() : Animation(ANIMATION_ONCE), Color(1.0f, 1.0f, 1.0f, 1.0f) {}

FColorOperator::~FColorOperator() {}

void FColorOperator::StaticInitClass() {
    const FName color("Color");
    StaticAddAnimation(ms_pClass, FPROPERTY_OFFSET(FColorOperator, Animation), color);
    new (ms_pClass, FName("Color"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FColorOperator, Color), color, StaticFindStruct("FColorVec4"), 0);
}

void FColorOperator::Spawned(FParticleCluster* cluster, int index, int buffer) {
    // Other modes leave the spawned particle's colour alone here; Tick sets it.
    if (Animation != ANIMATION_ONCE) return;
    if (FParticle* particle = cluster ? cluster->GetParticle(index, buffer) : nullptr) particle->Color = Color;
}

void FColorOperator::Tick(FParticleCluster* cluster, float, int buffer) {
    if (!cluster || !AnimatesEachParticle(Animation)) return;
    const int32_t live = cluster->GetParticleCount(buffer);
    for (int32_t i = 0; i < live; i++) {
        FParticle* particle = cluster->GetParticle(i, buffer);
        if (!particle) break;
        // Mutation must come before the copy: it updates this operator's Color for this particle,
        // and the next pass of the loop may replace it.
        MutateFor(*particle, Animation);
        particle->Color = Color;
    }
}

void FColorOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        // Everything is read into locals first, so a non-finite component changes neither
        // Animation nor Color. The animation number itself is not range-checked.
        int32_t animation = 0;
        float values[4] = {};
        archive >> animation;
        for (float& value : values) archive >> value;
        if (!CheckFinite(archive, values, 4, L"FColorOperator colour")) return;
        Animation = animation;
        Color = FColorVec4(values[0], values[1], values[2], values[3]);
    } else if (archive.IsStoring()) {
        archive << Animation << Color.r << Color.g << Color.b << Color.a;
    }
}
