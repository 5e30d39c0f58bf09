/*
 * Writes the particles' Scale at one of two moments, chosen by Animation. Spawned acts only for
 * Once and adds the random spread; Tick acts only for the modes that AnimatesEachParticle accepts,
 * and there the operator's own Scale is working state that changes from particle to particle. An
 * animated particle therefore keeps its earlier Scale from its spawn until the next tick.
 */
#include "engine/particles/scaleoperator.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/structproperty.h"
#include "engine/math/random.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"

FIMPLEMENT_CLASS(FScaleOperator, FParticleOperator)

FScaleOperator::FScaleOperator()
    : Flags(Flag::UniformVariation), Scale(1.0f, 1.0f, 1.0f), Variation(0.0f, 0.0f, 0.0f), Animation(ANIMATION_ONCE) {}

FScaleOperator::~FScaleOperator() {}

void FScaleOperator::StaticInitClass() {
    const FName scale("Scale");
    new (ms_pClass, FName("UniformVariation"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FScaleOperator, Flags), FName("Flags"), 0, Flag::UniformVariation);
    FStruct* vector = StaticFindStruct("FVector3");
    new (ms_pClass, FName("Scale"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FScaleOperator, Scale), scale, vector, 0);
    new (ms_pClass, FName("Variation"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FScaleOperator, Variation), scale, vector, 0);
    StaticAddAnimation(ms_pClass, FPROPERTY_OFFSET(FScaleOperator, Animation), scale);
}

void FScaleOperator::Spawned(FParticleCluster* cluster, int index, int buffer) {
    if (Animation != ANIMATION_ONCE) return;
    FParticle* particle = cluster ? cluster->GetParticle(index, buffer) : nullptr;
    if (!particle) return;
    if (Flags & Flag::UniformVariation) {
        // Only Variation.x counts in this mode, as an absolute spread on x that y and z follow in
        // proportion. With Scale (2, 4, 6), Variation.x 1 and a draw of 0.75, d is 0.5 and factor
        // 0.25, giving (2.5, 5, 7.5).
        const float d = Variation.x * (2.0f * FtFRand() - 1.0f);
        // Without a base x there is no shared factor: y and z keep the base.
        const float factor = Scale.x != 0.0f ? d / Scale.x : 0.0f;
        particle->Scale = FVector3(Scale.x + d, Scale.y + Scale.y * factor, Scale.z + Scale.z * factor);
    } else {
        // Drawn z first, then y, then x, in separate statements so the order is fixed; swapping
        // them gives other scales for the same random sequence.
        const float dz = Variation.z * (2.0f * FtFRand() - 1.0f);
        const float dy = Variation.y * (2.0f * FtFRand() - 1.0f);
        const float dx = Variation.x * (2.0f * FtFRand() - 1.0f);
        particle->Scale = FVector3(Scale.x + dx, Scale.y + dy, Scale.z + dz);
    }
}

void FScaleOperator::Tick(FParticleCluster* cluster, float, int buffer) {
    if (!cluster || !AnimatesEachParticle(Animation)) return;
    const int32_t live = cluster->GetParticleCount(buffer);
    for (int32_t i = 0; i < live; i++) {
        FParticle* particle = cluster->GetParticle(i, buffer);
        // The first missing particle ends the pass, not just its own turn.
        if (!particle) break;
        // Must come before the copy: it updates this operator for the particle, and the next line
        // reads the resulting Scale. After the loop, the fields keep what the last particle left
        // in them.
        MutateFor(*particle, Animation);
        particle->Scale = Scale;
    }
}

void FScaleOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        uint32_t flags = 0;
        float values[6] = {};  // Scale x y z, Variation x y z
        int32_t animation = 0;
        archive >> flags;
        for (float& value : values) archive >> value;
        archive >> animation;
        // The fields are assigned only after this check of the six floats, so a rejected record
        // leaves them as they were. Animation is not checked here.
        if (!CheckFinite(archive, values, 6, L"FScaleOperator scale or variation")) return;
        Flags = flags;
        Scale = FVector3(values[0], values[1], values[2]);
        Variation = FVector3(values[3], values[4], values[5]);
        Animation = animation;
    } else if (archive.IsStoring()) {
        archive << Flags << Scale.x << Scale.y << Scale.z << Variation.x << Variation.y << Variation.z << Animation;
    }
}
