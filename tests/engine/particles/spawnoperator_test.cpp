// The spawn operator: the accumulator over ticks for each rate and emitter
// mode, eligibility, a full buffer, bad counts and the stored form.
#include "engine/particles/spawnoperator.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/property.h"
#include "particlefixture.h"

namespace spawnoperatortest {

// Checks how many particles the spawn operator adds on a tick, and from which emitters. The
// fixture ties one operator to a cluster of 1000 slots; most tests attach emitters, choose count,
// rate and mode, then drive ticks through Run and compare live counts. Fractions owed are rounded
// up, and the excess stays in the accumulator as a negative advance on later ticks. The order of
// runs therefore matters, as a run starts from what the one before left behind.
class SpawnOperatorTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        cluster = effect->Cluster("Sparks", 1000);
        spawn = effect->Operator<FSpawnOperator>(cluster, "Spawn");
    }
    FParticleCluster* cluster = nullptr;
    FSpawnOperator* spawn = nullptr;

    // Live particles added by each of ticks ticks of dt, with the accumulator after each.
    std::vector<int> Run(int ticks, float dt, std::vector<float>* owed = nullptr, int buffer = 0) {
        std::vector<int> spawned;
        for (int i = 0; i < ticks; i++) {
            // The difference in live particles equals the number spawned only while nothing
            // removes particles and the buffer has room.
            int before = cluster->GetParticleCount(buffer);
            cluster->Tick(dt, buffer);
            spawned.push_back(cluster->GetParticleCount(buffer) - before);
            // Values are appended, so a caller that reuses the vector has to clear it between
            // runs.
            if (owed) owed->push_back(spawn->GetAccumulator());
        }
        return spawned;
    }
};

TEST_F(SpawnOperatorTest, DefaultsAndProperties) {
    EXPECT_EQ(spawn->GetSpawnFlags(), 0u);
    EXPECT_EQ(spawn->GetEmitterMode(), FSpawnOperator::EMITTER_RANDOM);
    EXPECT_EQ(spawn->GetRate(), FSpawnOperator::RATE_PER_SECOND);
    EXPECT_EQ(spawn->GetTrigger(), 0);
    EXPECT_EQ(spawn->GetCount(), 100.0f);
    EXPECT_TRUE(spawn->IsEnabled());
    for (const char* name : {"SubTickSampling", "Emitter", "Rate", "Count"}) {
        FProperty* property = spawn->FindProperty(FName(name));
        ASSERT_NE(property, nullptr) << name;
        EXPECT_EQ(property->GetCategory(), FName("Spawn")) << name;
    }
    EXPECT_EQ(spawn->FindProperty(FName("Enabled"))->GetCategory(), FName("Operator"));
    EXPECT_FALSE(FParticleOperator::StaticGetClass()->IsConstructible());
    EXPECT_TRUE(FSpawnOperator::StaticGetClass()->IsConstructible());
}

TEST_F(SpawnOperatorTest, PerSecondCarriesTheRemainderAndAllResetDropsIt) {
    effect->Emitter("Source", {cluster});
    spawn->SetCount(2.0f);
    std::vector<float> owed;
    // Two per second over 0.25 s owes 0.5 a tick. The first tick rounds up to 1 and carries -0.5;
    // the second adds 0.5, owes 0 and spawns none.
    EXPECT_EQ(Run(4, 0.25f, &owed), (std::vector<int>{1, 0, 1, 0}));
    // Exact comparison works because these values have exact float forms.
    EXPECT_EQ(owed, (std::vector<float>{-0.5f, 0.0f, -0.5f, 0.0f}));
    spawn->SetEmitterMode(FSpawnOperator::EMITTER_ALL_RESET);
    owed.clear();
    // Each tick owes 0.5 afresh, rounds up to 1 and drops the rest, so four particles appear where
    // carrying the remainder gives two.
    EXPECT_EQ(Run(4, 0.25f, &owed), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(owed, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(SpawnOperatorTest, EmitterModes) {
    FParticleEmitter* a = effect->Emitter("A", {cluster});
    FParticleEmitter* b = effect->Emitter("B", {cluster});
    FParticleEmitter* c = effect->Emitter("C", {cluster});
    spawn->SetCount(3.0f);
    // At this rate the tick length plays no part: Count is spawned whole on each tick for as long
    // as the trigger is set, not just on the first one.
    spawn->SetRate(FSpawnOperator::RATE_ONCE);
    spawn->SetTrigger(1);
    // New particles go to the end of the buffer, so the last n slots belong to the latest tick, in
    // spawn order. The first letter of the name is enough to tell the emitters apart.
    auto lastEmitters = [&](int n) {
        std::string names;
        for (int i = cluster->GetParticleCount(0) - n; i < cluster->GetParticleCount(0); i++) {
            names += std::string(cluster->GetParticle(i, 0)->Emitter->GetName()).substr(0, 1);
        }
        return names;
    };
    spawn->SetEmitterMode(FSpawnOperator::EMITTER_ORDER);
    std::string order;
    // One emitter takes the whole burst of a tick, and the next tick moves on to the next emitter.
    // The fourth tick wraps round to A.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Run(1, 0.1f), (std::vector<int>{3}));
        order += lastEmitters(3) + " ";
    }
    EXPECT_EQ(order, "AAA BBB CCC AAA ");
    spawn->SetEmitterMode(FSpawnOperator::EMITTER_ALL);
    b->SetBuffer(1);  // not this buffer's
    // Count applies to each emitter and is not shared out: A and C give 3 each.
    EXPECT_EQ(Run(1, 0.1f), (std::vector<int>{6}));
    EXPECT_EQ(lastEmitters(6), "AAACCC");
    spawn->SetEmitterMode(FSpawnOperator::EMITTER_ALL_RESET);  // every attached emitter, whatever its buffer
    EXPECT_EQ(Run(1, 0.1f), (std::vector<int>{9}));
    EXPECT_EQ(lastEmitters(9), "AAABBBCCC");
    spawn->SetEmitterMode(FSpawnOperator::EMITTER_RANDOM);
    c->Disable();
    EXPECT_EQ(Run(1, 0.1f).size(), 1u);
    (void)a;
    spawn->SetEmitterMode(7);  // unknown: nothing
    EXPECT_EQ(Run(2, 0.1f), (std::vector<int>{0, 0}));
    spawn->SetEmitterMode(FSpawnOperator::EMITTER_ALL);
    spawn->SetTrigger(0);  // a burst only while the trigger is set
    EXPECT_EQ(Run(3, 0.1f), (std::vector<int>{0, 0, 0}));
}

TEST_F(SpawnOperatorTest, NoEligibleEmitterDropsTheBacklog) {
    FParticleEmitter* source = effect->Emitter("Source", {cluster});
    spawn->SetCount(10.0f);
    source->Disable();
    std::vector<float> owed;
    // Ten per second over five ticks of 0.5 s would add up to 25 owed particles, but the
    // accumulator is set back while no emitter can spawn.
    EXPECT_EQ(Run(5, 0.5f, &owed), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(owed.back(), 0.0f);
    source->Enable(1);
    // 0.1 s owes exactly one. Had the backlog been kept, 26 would burst out at once.
    EXPECT_EQ(Run(1, 0.1f), (std::vector<int>{1}));
    // An emitter of the other buffer is no emitter for this one.
    source->SetBuffer(1);
    owed.clear();
    EXPECT_EQ(Run(1, 0.35f, &owed), (std::vector<int>{0}));
    EXPECT_EQ(owed.back(), 0.0f);
    // The accumulator was left at 0 by the tick of buffer 0, so this one owes 10 * 0.35 = 3.5,
    // rounded up to 4.
    EXPECT_EQ(Run(1, 0.35f, nullptr, 1), (std::vector<int>{4}));
}

TEST_F(SpawnOperatorTest, AFullBufferRaisesNothing) {
    FParticleCluster* small = effect->Cluster("Small", 2);
    FSpawnOperator* op = effect->Operator<FSpawnOperator>(small, "Spawn");
    effect->Emitter("Source", {small});
    op->SetCount(2.5f);
    small->Tick(1.0f, 0);  // owes 2.5, spawns 3 (2 fit), carries -0.5
    EXPECT_EQ(small->GetParticleCount(0), 2);
    EXPECT_FLOAT_EQ(op->GetAccumulator(), -0.5f);
    for (int i = 0; i < 5; i++) small->Tick(1.0f, 0);
    // A full buffer leaves the accumulator untouched. If these ticks went on adding 2.5 and taking
    // off the rounded count, it would swing between 0 and -0.5 and end at 0 after five of them.
    EXPECT_FLOAT_EQ(op->GetAccumulator(), -0.5f);
    small->DestroyParticle(0, 0);
    // With a slot free the operator works again: it owes -0.5 + 2.5 = 2, of which one fits.
    small->Tick(1.0f, 0);
    EXPECT_EQ(small->GetParticleCount(0), 2);
}

TEST_F(SpawnOperatorTest, HugeAndNonFiniteCountsStayDefined) {
    effect->Emitter("Source", {cluster});
    // Still a finite float, but far beyond the range of an int, so the amount must be limited
    // before it is converted. The spawn then stops at the 1000 slots.
    spawn->SetCount(3.0e38f);
    EXPECT_EQ(Run(1, 1.0f), (std::vector<int>{1000}));
    EXPECT_EQ(TakeProblems(), 0);
    cluster->SetMaxParticleCount(1001);  // empties the buffer
    spawn->SetCount(std::numeric_limits<float>::quiet_NaN());
    std::vector<float> owed;
    EXPECT_EQ(Run(2, 0.1f, &owed), (std::vector<int>{0, 0}));
    // The accumulator must read 0 here: a NaN kept in it would spoil all later sums, even after
    // Count is valid again.
    EXPECT_EQ(owed, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(TakeProblems(), 1);  // warned once
    spawn->SetCount(std::numeric_limits<float>::infinity());
    EXPECT_EQ(Run(1, 0.1f), (std::vector<int>{0}));
    spawn->SetCount(4.0f);
    // Four per second for 0.5 s gives 2, so neither NaN nor infinity has left a trace.
    EXPECT_EQ(Run(1, 0.5f), (std::vector<int>{2}));
}

TEST_F(SpawnOperatorTest, StoredFormRoundTripsInBothByteOrders) {
    spawn->SetSpawnFlags(FSpawnOperator::Flag::SubTickSampling);
    spawn->SetEmitterMode(FSpawnOperator::EMITTER_ALL);
    spawn->SetRate(FSpawnOperator::RATE_ONCE);
    // Eight different bytes, so a wrong byte order or two swapped halves would show.
    spawn->SetTrigger(0x0102030405060708ll);
    spawn->SetCount(20.0f);
    spawn->Disable();
    effect->Emitter("Source", {cluster});
    for (bool little : {kLittle, kBig}) {
        ByteArchive archive(little);
        Write(spawn, archive);
        // Mutable part 12, operator flags, then flags, Emitter, Rate, trigger (8) and Count.
        ASSERT_EQ(archive.bytes.size(), 12u + 4 + 12 + 8 + 4);
        // The trigger starts at 12 + 4 + 12 = 28. Its lowest byte comes first in little-endian
        // order, its highest in big-endian.
        EXPECT_EQ(archive.bytes[28], little ? 0x08 : 0x01);  // the trigger as one 64-bit value
        FParticleCluster* other = effect->Cluster("Other");
        effect->Emitter("OtherSource", {other});
        FSpawnOperator* copy = effect->Operator<FSpawnOperator>(other, "Copy");
        copy->SetCount(8.0f);
        // Eight per second for 0.05 s owes 0.4, spawns 1 and carries -0.6. This gives the read a
        // leftover to clear, which the check for 0 below relies on.
        other->Tick(0.05f, 0);
        ASSERT_NE(copy->GetAccumulator(), 0.0f);
        ASSERT_TRUE(ReadInto(copy, archive));
        EXPECT_FALSE(copy->IsEnabled());
        EXPECT_EQ(copy->GetSpawnFlags(), 1u);
        EXPECT_EQ(copy->GetEmitterMode(), FSpawnOperator::EMITTER_ALL);
        EXPECT_EQ(copy->GetRate(), FSpawnOperator::RATE_ONCE);
        EXPECT_EQ(copy->GetTrigger(), 0x0102030405060708ll);
        EXPECT_EQ(copy->GetCount(), 20.0f);
        EXPECT_EQ(copy->GetAccumulator(), 0.0f);
        EXPECT_EQ(copy->GetOrderIndex(), 0);
        // Two bytes less cuts into Count, the last field, so the read runs out in the middle of
        // it.
        archive.bytes.resize(archive.bytes.size() - 2);
        EXPECT_FALSE(ReadInto(copy, archive));
        EXPECT_EQ(copy->GetCount(), 20.0f);
        TakeProblems();
    }
}

}  // namespace spawnoperatortest
