// Makes particles give birth to children in the destination cluster: Count
// copies of each new particle (OneTime, at spawn), or at each tick as many
// as one program-wide accumulator holds whole: Rate per second (PerSecond)
// or Rate times each particle's squared speed per second (PerDistance). A
// child is a copy of its parent's whole record; RestartAge sets its age to
// 0 once the destination's operators have seen it; DeleteInitial removes
// the parent. The accumulator is shared by every multiplication operator
// and starts at 0 with each start of the object system.
//
// Stored form, after the test operator's part (4-byte values in the
// archive's byte order): flags (uint32), Type, Count, Variation (int32),
// Rate (float).
#pragma once

#include <cstdint>

#include "engine/particles/testoperator.h"

class FMultiplicationOperator : public FTestOperator {
    FDECLARE_CLASS(FMultiplicationOperator, FTestOperator)

public:
    struct Flag {
        enum : uint32_t {
            DeleteInitial = 0x1,  // remove the parent once it made its children
            RestartAge = 0x2,     // children start at age 0
        };
    };

    enum TYPE : int32_t {
        TYPE_ONE_TIME = 1,
        TYPE_PER_SECOND = 2,
        TYPE_PER_DISTANCE = 3,
    };

    // OneTime, one child, rate 1.
    FMultiplicationOperator();
    ~FMultiplicationOperator() override;

    void Serialize(FArchive& archive) override;
    // OneTime: Count children of the new particle, stopping at the first refusal.
    void Spawned(FParticleCluster* cluster, int index, int buffer) override;
    // PerSecond and PerDistance: the children owed, per particle.
    void Tick(FParticleCluster* cluster, float dt, int buffer) override;

    uint32_t GetMultiplicationFlags() const { return Flags; }
    void SetMultiplicationFlags(uint32_t flags) { Flags = flags; }
    int32_t GetType() const { return Type; }
    void SetType(int32_t type) { Type = type; }
    int32_t GetCount() const { return Count; }
    void SetCount(int32_t count) { Count = count; }
    int32_t GetVariation() const { return Variation; }
    void SetVariation(int32_t variation) { Variation = variation; }
    float GetRate() const { return Rate; }
    void SetRate(float rate) { Rate = rate; }

    // The children owed, shared by every multiplication operator.
    static float StaticGetSpawnCount() { return ms_fSpawnCount; }
    static void StaticSetSpawnCount(float count) { ms_fSpawnCount = count; }

    static void StaticInitClass();

protected:
    // Up to n children of parent in the destination, stopping at the first refusal.
    void MakeChildren(FParticleCluster* destination, const FParticle& parent, int64_t n, int buffer) const;

    uint32_t Flags;
    int32_t Type;
    int32_t Count;
    int32_t Variation;
    float Rate;
    bool m_bWarnedOwed;  // a non-finite accumulator was reported

    static float ms_fSpawnCount;
};
