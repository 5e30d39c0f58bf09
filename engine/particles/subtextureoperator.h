// A spawn operator that also gives every particle added to its cluster
// (its own, other spawn operators', and particles handed in by tests and
// multiplications of other clusters) a sub-texture chosen at random from a
// weighted list: one draw u, and the first entry at which u is at most the
// running share of the weights. An empty list, weights summing to 0 or a
// draw past the last share keep the particle's sub-texture.
//
// Stored form, after the spawn operator's part (4-byte values in the
// archive's byte order): the entry count (int32, at most 4096), then per
// entry SubTexture (int32) and Frequency (float).
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/particles/spawnoperator.h"

class FSubTextureOperator : public FSpawnOperator {
    FDECLARE_CLASS(FSubTextureOperator, FSpawnOperator)

public:
    // One entry, registered as the value struct "SubTexture" (8 bytes).
    struct Entry {
        int32_t SubTexture;
        float Frequency;  // weight; the chance is Frequency / the sum of all weights
    };

    // The most entries a stored list may hold.
    static constexpr int32_t MAX_ENTRIES = 4096;

    // A spawn operator's defaults, no entries.
    FSubTextureOperator();
    // Frees the list.
    ~FSubTextureOperator() override;

    void Serialize(FArchive& archive) override;
    // The weighted choice for the new particle.
    void Spawned(FParticleCluster* cluster, int index, int buffer) override;

    FTArray<Entry>& GetSubTextures() { return SubTextures; }

    static void StaticInitClass();

protected:
    FTArray<Entry> SubTextures;
};
