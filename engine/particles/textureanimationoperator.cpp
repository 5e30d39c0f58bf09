/*
 * Derives each live particle's sub-texture from its age alone, so no frame counter is kept and the
 * length of the tick plays no part. StaticFrame turns age and rate into a bounded whole number,
 * and Tick wraps that number into the cluster's sheet.
 */
#include "engine/particles/textureanimationoperator.h"

#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"

FIMPLEMENT_CLASS(FTextureAnimationOperator, FParticleOperator)

FTextureAnimationOperator::FTextureAnimationOperator() : FrameRate(24.0f), Reserved(0.0f) {}

FTextureAnimationOperator::~FTextureAnimationOperator() {}

void FTextureAnimationOperator::StaticInitClass() {
    new (ms_pClass, FName("FrameRate"), FName::NONE, 0)
        FFloatProperty(FPROPERTY_OFFSET(FTextureAnimationOperator, FrameRate), FName("Frame"), 0u);
}

int32_t FTextureAnimationOperator::StaticFrame(float age, float rate) {
    const float f = age * rate;
    // Frames outside the 32-bit range (or not a number) are brought to its ends first.
    if (!(f > -2147483648.0f)) return f != f ? 0 : INT32_MIN;
    if (!(f < 2147483648.0f)) return INT32_MAX;
    int32_t n = static_cast<int32_t>(f);
    // The cast cuts toward zero, so -0.5 becomes 0 and then -1, which keeps frames below zero
    // apart from frame 0. A whole -2.0 becomes -3.
    if (f < 0.0f && n != INT32_MIN) n--;
    return n;
}

void FTextureAnimationOperator::Tick(FParticleCluster* cluster, float, int buffer) {
    if (!cluster) return;
    const uint32_t cells = static_cast<uint32_t>(cluster->GetSubTexturesHorizontal()) *
                           static_cast<uint32_t>(cluster->GetSubTexturesVertical());
    // Zero must stop here: it would pass the power-of-two test below and give a mask of all ones.
    if (cells == 0) return;  // no cell to step through
    const int32_t live = cluster->GetParticleCount(buffer);
    // The loops index from slot 0, relying on the live particles lying next to each other in
    // memory.
    FParticle* particles = live > 0 ? cluster->GetParticle(0, buffer) : nullptr;
    if (!particles) return;
    const float rate = FrameRate;
    // A sheet of a power of two cells (the usual one) takes the remainder
    // as a mask, which gives the same cell.
    if ((cells & (cells - 1)) == 0) {
        const uint32_t mask = cells - 1;
        for (int32_t i = 0; i < live; i++) {
            FParticle& particle = particles[i];
            // With 8 cells the mask is 7: frame 13 gives cell 5, and frame -1, all ones as
            // unsigned, gives cell 7.
            particle.SubTexture = static_cast<int32_t>(static_cast<uint32_t>(StaticFrame(particle.Age, rate)) & mask);
        }
        return;
    }
    for (int32_t i = 0; i < live; i++) {
        FParticle& particle = particles[i];
        // With 6 cells frame 13 gives cell 1. The unsigned remainder stays within 0 to cells - 1,
        // where a signed one could be negative.
        particle.SubTexture = static_cast<int32_t>(static_cast<uint32_t>(StaticFrame(particle.Age, rate)) % cells);
    }
}

void FTextureAnimationOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        float rate = 0.0f, reserved = 0.0f;
        archive >> rate >> reserved;
        // The members are assigned only after the rate passes, so a refused rate leaves the old
        // one playing.
        if (!CheckFinite(archive, &rate, 1, L"FTextureAnimationOperator frame rate")) return;
        FrameRate = rate;
        Reserved = reserved;
    } else if (archive.IsStoring()) {
        archive << FrameRate << Reserved;
    }
}
