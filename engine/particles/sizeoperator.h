// Sets every particle's Scale at each tick from a table of scales keyed by
// age: linear between the last key not older than the particle and the
// first key older than it (searched in table order, not sorted), the one
// key's Scale when only one of them exists, nothing without keys.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): the key count (int32, at most 4096), then per key Scale x y z and
// Age (floats).
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/vector3.h"
#include "engine/particles/particleoperator.h"

class FSizeOperator : public FParticleOperator {
    FDECLARE_CLASS(FSizeOperator, FParticleOperator)

public:
    // One key, registered as the value struct "Size" (16 bytes).
    struct SizeKey {
        FVector3 Scale;
        float Age;
    };

    // The most keys a stored table may hold.
    static constexpr int32_t MAX_KEYS = MAX_TABLE_KEYS;

    // No keys.
    FSizeOperator();
    // Frees the table.
    ~FSizeOperator() override;

    void Serialize(FArchive& archive) override;
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    FTArray<SizeKey>& GetSizes() { return Sizes; }

    static void StaticInitClass();

protected:
    FTArray<SizeKey> Sizes;
};
