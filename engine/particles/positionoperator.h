// Gives every new particle its starting position: the pivot of the emitter
// that spawned it, or a random point of the emitter's shape (a vertex, on
// an edge, on the surface, inside it), carried by the system's emitter
// transform unless NoEmitterTransform is set. With DefinitePositions set
// (no property exposes it) the shape is sampled once, at the first spawn in
// that mode, into DefinitePositionCount points, and every new particle
// starts on one of them chosen at random, whichever emitter made it.
//
// Stored form, after the operator part (4-byte values in the archive's byte
// order): flags (uint32), Position, DefinitePositionCount (int32), the
// reserved float. The cache of points is never stored.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "engine/particles/particleoperator.h"

class FParticleEmitter;

class FPositionOperator : public FParticleOperator {
    FDECLARE_CLASS(FPositionOperator, FParticleOperator)

public:
    struct Flag {
        enum : uint32_t {
            DefinitePositions = 0x1,   // start on a set of points sampled once
            NoEmitterTransform = 0x4,  // the position stays in the system's own space
        };
    };

    // Where on the emitter a particle starts.
    enum POSITION : int32_t {
        POSITION_PIVOT = 0,
        POSITION_VERTICES = 1,
        POSITION_EDGES = 2,
        POSITION_SURFACE = 3,
        POSITION_VOLUME = 4,
    };

    // The largest definite-position set.
    static constexpr int32_t MAX_DEFINITE_POSITIONS = 65536;

    // Pivot, no flags, 10 definite positions, no cache.
    FPositionOperator();
    // Frees the cache.
    ~FPositionOperator() override;

    void Serialize(FArchive& archive) override;
    // A DefinitePositionCount outside 1..65536 set through the reflection is
    // refused: the previous count comes back, with a logged warning.
    void PropertyChanged(FProperty* property) override;
    void Spawned(FParticleCluster* cluster, int index, int buffer) override;

    uint32_t GetPositionFlags() const { return Flags; }
    void SetPositionFlags(uint32_t flags) { Flags = flags; }
    int32_t GetPosition() const { return Position; }
    void SetPosition(int32_t position) { Position = position; }
    int32_t GetDefinitePositionCount() const { return DefinitePositionCount; }
    // False, changing nothing, for a count outside 1..65536.
    bool SetDefinitePositionCount(int32_t count);
    float GetReserved() const { return Reserved; }
    // Points in the cache; 0 until it is built.
    int32_t GetCachedCount() const { return m_CachedCount; }

    static void StaticInitClass();

protected:
    // One point of the emitter by Position; the origin for an unknown mode.
    FVector3 Sample(const FParticleEmitter* emitter) const;
    // Builds the cache from the emitter; false without a usable count or memory.
    bool BuildCache(const FParticleEmitter* emitter);

    uint32_t Flags;
    int32_t Position;
    int32_t DefinitePositionCount;
    FVector3* DefinitePositionCache;
    float Reserved;
    int32_t m_CachedCount;
    int32_t m_AcceptedCount;  // the count before a refused change
    bool m_bWarnedNoCache;
};
