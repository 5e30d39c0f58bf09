// Sets every particle's Color at each tick from a table of colours keyed by
// age: each component linear between the last key not older than the
// particle and the first key older than it (searched in table order, not
// sorted), the one key's colour when only one of them exists, nothing
// without keys.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): the key count (int32, at most 4096), then per key Color r g b a
// and Age (floats).
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/colorvec4.h"
#include "engine/particles/particleoperator.h"

class FTintOperator : public FParticleOperator {
    FDECLARE_CLASS(FTintOperator, FParticleOperator)

public:
    // One key, registered as the value struct "Color" (20 bytes).
    struct ColorKey {
        FColorVec4 Color;
        float Age;
    };

    // The most keys a stored table may hold.
    static constexpr int32_t MAX_KEYS = MAX_TABLE_KEYS;

    // No keys.
    FTintOperator();
    // Frees the table.
    ~FTintOperator() override;

    void Serialize(FArchive& archive) override;
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    FTArray<ColorKey>& GetColors() { return Colors; }

    static void StaticInitClass();

protected:
    FTArray<ColorKey> Colors;
};
