// The operator that creates particles: each tick it turns its Count (per
// second, or a burst per tick) into whole particles and asks its cluster to
// spawn them from the attached emitters: one at random per particle, the
// emitters in turn, or all of them.
//
// Stored form, after the operator part (values in the archive's byte order):
// flags, Emitter, Rate (32-bit each), the trigger (one 64-bit value), Count
// (float). The order index and the accumulator are not stored.
#pragma once

#include <cstdint>

#include "engine/particles/particleoperator.h"

class FSpawnOperator : public FParticleOperator {
    FDECLARE_CLASS(FSpawnOperator, FParticleOperator)

public:
    struct Flag {
        enum : uint32_t {
            SubTickSampling = 0x1,  // spread a tick's particles along their paths
        };
    };

    // Which emitters spawn.
    enum EMITTER : int32_t {
        EMITTER_RANDOM = 1,     // a random attached emitter per particle
        EMITTER_ORDER = 2,      // the attached emitters in turn, one per spawning tick
        EMITTER_ALL = 3,        // every enabled emitter of the buffer
        EMITTER_ALL_RESET = 4,  // every attached emitter; the remainder is dropped
    };

    enum RATE : int32_t {
        RATE_ONCE = 1,        // Count per tick while the trigger is set
        RATE_PER_SECOND = 2,  // Count per second
    };

    // No sub-tick sampling, random emitters, 100 per second, trigger 0.
    FSpawnOperator();
    ~FSpawnOperator() override;

    void Serialize(FArchive& archive) override;
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    uint32_t GetSpawnFlags() const { return SpawnFlags; }
    void SetSpawnFlags(uint32_t flags) { SpawnFlags = flags; }
    int32_t GetEmitterMode() const { return EmitterMode; }
    void SetEmitterMode(int32_t mode) { EmitterMode = mode; }
    int32_t GetRate() const { return Rate; }
    void SetRate(int32_t rate) { Rate = rate; }
    int64_t GetTrigger() const { return Trigger; }
    void SetTrigger(int64_t trigger) { Trigger = trigger; }
    float GetCount() const { return Count; }
    void SetCount(float count) { Count = count; }
    int32_t GetOrderIndex() const { return OrderIndex; }
    // Particles owed.
    float GetAccumulator() const { return Accumulator; }

    static void StaticInitClass();

protected:
    uint32_t SpawnFlags;
    int32_t EmitterMode;
    int32_t Rate;
    int64_t Trigger;
    float Count;
    int32_t OrderIndex;
    float Accumulator;
    bool m_bWarnedOwed;  // a non-finite count was reported
};
