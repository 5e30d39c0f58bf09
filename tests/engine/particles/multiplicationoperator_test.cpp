// The multiplication operator: children at spawn, per second and by speed,
// the shared accumulator, RestartAge and DeleteInitial, full and refused
// destinations, and the stored form.
#include "engine/particles/multiplicationoperator.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/property.h"
#include "particlefixture.h"

namespace multiplicationoperatortest {

// Places the operator under test in the parent cluster and points it at a second cluster with room
// for 100 children. Tests mark parents and then look for the marks among the children.
class MultiplicationOperatorTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        parents = effect->Cluster("Parents", 50);
        children = effect->Cluster("Children", 100);
        multiply = effect->Operator<FMultiplicationOperator>(parents, "Multiply");
        multiply->SetDestinationCluster(children);
    }
    // A parent with a mark in BeamIndex and the given age and velocity.
    FParticle* Parent(int mark, float age = 0.0f, const FVector3& velocity = FVector3(0, 0, 0)) {
        // The operator also acts on a spawn when its type is one-time, so tests that use Parent
        // set another type first. Otherwise the spawn itself would already make children.
        const int slot = parents->SpawnParticle(nullptr, nullptr, 0);
        // A full cluster gives a negative slot, for which there is no particle to return.
        if (slot < 0) return nullptr;
        FParticle* p = parents->GetParticle(slot, 0);
        // A child is a copy of its parent's record, so the mark tells which parent it came from.
        p->BeamIndex = mark;
        p->Age = age;
        p->Velocity = velocity;
        return p;
    }
    // Lists the marks in slot order, so it also shows how deleting rearranges the particles.
    std::vector<int> Marks(FParticleCluster* cluster) {
        std::vector<int> marks;
        for (int i = 0; i < cluster->GetParticleCount(0); i++) marks.push_back(cluster->GetParticle(i, 0)->BeamIndex);
        return marks;
    }
    FParticleCluster* parents = nullptr;
    FParticleCluster* children = nullptr;
    FMultiplicationOperator* multiply = nullptr;
};

TEST_F(MultiplicationOperatorTest, DefaultsAndProperties) {
    EXPECT_EQ(multiply->GetMultiplicationFlags(), 0u);
    EXPECT_EQ(multiply->GetType(), FMultiplicationOperator::TYPE_ONE_TIME);
    EXPECT_EQ(multiply->GetCount(), 1);
    EXPECT_EQ(multiply->GetVariation(), 0);
    EXPECT_EQ(multiply->GetRate(), 1.0f);
    const struct {
        const char* Name;
        const char* Category;
    } properties[] = {{"DeleteInitial", "Flags"}, {"RestartAge", "Flags"}, {"Type", "Type"},
                      {"Count", "Count"},         {"Variation", "Count"},  {"Rate", "Rate"}};
    for (const auto& property : properties) {
        ASSERT_NE(multiply->FindProperty(FName(property.Name)), nullptr) << property.Name;
        EXPECT_EQ(multiply->FindProperty(FName(property.Name))->GetCategory(), FName(property.Category));
    }
    // The accumulator starts at 0 with each start of the object system.
    FMultiplicationOperator::StaticSetSpawnCount(0.75f);
    // The effect has to go while the object system that holds its objects is still running. The
    // pointer is cleared so that a later delete does nothing.
    delete effect;
    effect = nullptr;
    FtExit();
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    // Starts the system again with the same log. The accumulator is static and would otherwise
    // keep its 0.75 for as long as the program runs.
    FtInit(L"", nullptr, &m_Log, nullptr, nullptr, families, familyCount);
    EXPECT_EQ(FMultiplicationOperator::StaticGetSpawnCount(), 0.0f);
}

TEST_F(MultiplicationOperatorTest, OneTimeChildrenAtSpawn) {
    struct Case {
        const char* What;
        int32_t Count;
        uint32_t Flags;
        int32_t Room;
        int Children;
        int ParentsLeft;
    } cases[] = {
        {"three with room", 3, 0, 100, 3, 1},
        {"room for two", 3, 0, 2, 2, 1},
        {"none asked", 0, 0, 100, 0, 1},
        {"negative count", -2, 0, 100, 0, 1},
        {"delete the parent", 2, FMultiplicationOperator::Flag::DeleteInitial, 100, 2, 0},
        {"delete without room", 2, FMultiplicationOperator::Flag::DeleteInitial, 0, 0, 0},
    };
    for (const Case& c : cases) {
        parents->EmptyBuffer(0);
        // The children are not emptied separately: "none asked" expects 0 right after a case that
        // made two, so setting the room must also drop the particles held.
        children->SetMaxParticleCount(c.Room);
        multiply->SetCount(c.Count);
        multiply->SetMultiplicationFlags(c.Flags);
        // Variation is still 0, so Count is the exact number of children asked for.
        parents->SpawnParticle(nullptr, nullptr, 0);
        EXPECT_EQ(children->GetParticleCount(0), c.Children) << c.What;
        EXPECT_EQ(parents->GetParticleCount(0), c.ParentsLeft) << c.What;
    }
    // Children are copies of the whole record; the operators after a deleting one see no particle.
    children->SetMaxParticleCount(100);
    // Added after the multiplication operator, so it runs second and records what is left of the
    // particle by then.
    FProbeOperator* probe = effect->Operator<FProbeOperator>(parents, "Probe");
    (void)probe;
    // The journal is shared by all probes and keeps entries from before.
    FProbeOperator::Journal().clear();
    multiply->SetCount(1);
    multiply->SetMultiplicationFlags(FMultiplicationOperator::Flag::DeleteInitial);
    FParticleEmitter* emitter = effect->Emitter("E", {parents});
    parents->SpawnParticle(emitter, nullptr, 0);
    EXPECT_EQ(FProbeOperator::Journal(), (std::vector<std::string>{"Spawned Probe 0 gone"}));
    ASSERT_EQ(children->GetParticleCount(0), 1);
    // The emitter was given only to the parent's spawn, so the child can have it only through the
    // copied record.
    EXPECT_EQ(children->GetParticle(0, 0)->Emitter, emitter);
}

TEST_F(MultiplicationOperatorTest, PerSecondSharesOneAccumulator) {
    multiply->SetType(FMultiplicationOperator::TYPE_PER_SECOND);
    FMultiplicationOperator::StaticSetSpawnCount(0.0f);
    // Different ages tell the two copies apart later on.
    Parent(0, 5.0f);
    Parent(1, 6.0f);
    std::vector<float> owed;
    std::vector<int> made;
    for (int i = 0; i < 4; i++) {
        const int before = children->GetParticleCount(0);
        // The operator is ticked directly and not through the cluster, so the particles do not age
        // or move in between.
        multiply->Tick(parents, 0.25f, 0);
        made.push_back(children->GetParticleCount(0) - before);
        owed.push_back(FMultiplicationOperator::StaticGetSpawnCount());
    }
    EXPECT_EQ(made, (std::vector<int>{0, 0, 0, 2}));  // one child of each parent on the fourth tick
    // With rate 1, each tick adds 0.25 once for the whole pass and not once per parent; two
    // additions would give 0.5 after the first tick. On the fourth tick the sum reaches 1, every
    // parent makes one child, and 1 is taken off.
    EXPECT_EQ(owed, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f}));
    EXPECT_EQ(Marks(children), (std::vector<int>{0, 1}));
    EXPECT_EQ(children->GetParticle(1, 0)->Age, 6.0f);
    // RestartAge: children start at 0 after the destination's operators ran.
    multiply->SetMultiplicationFlags(FMultiplicationOperator::Flag::RestartAge);
    multiply->Tick(parents, 1.0f, 0);
    ASSERT_EQ(children->GetParticleCount(0), 4);
    // Slot 3 is a copy of the parent aged 6, so a 0 here can only come from the restart.
    EXPECT_EQ(children->GetParticle(3, 0)->Age, 0.0f);
    // A second operator in another cluster adds to the same accumulator:
    // only the pass that finds it at 1 or more makes children.
    FParticleCluster* others = effect->Cluster("Others", 10);
    FMultiplicationOperator* second = effect->Operator<FMultiplicationOperator>(others, "Second");
    // Set before the spawn below, because the default one-time type would already make a child
    // there.
    second->SetType(FMultiplicationOperator::TYPE_PER_SECOND);
    second->SetDestinationCluster(children);
    others->GetParticle(others->SpawnParticle(nullptr, nullptr, 0), 0)->BeamIndex = 9;
    children->EmptyBuffer(0);
    multiply->SetMultiplicationFlags(0);
    FMultiplicationOperator::StaticSetSpawnCount(0.0f);
    // The sum runs 0.25 (first), 0.5 (second), 0.75 (first), 1.0 (second). Only the last pass
    // reaches 1, so the only child has the mark 9, although both operators paid in equally.
    for (int i = 0; i < 2; i++) {
        multiply->Tick(parents, 0.25f, 0);
        second->Tick(others, 0.25f, 0);
    }
    EXPECT_EQ(Marks(children), (std::vector<int>{9}));
    EXPECT_EQ(FMultiplicationOperator::StaticGetSpawnCount(), 0.0f);
}

TEST_F(MultiplicationOperatorTest, DeleteInitialInTheTickMovesOn) {
    multiply->SetType(FMultiplicationOperator::TYPE_PER_SECOND);
    multiply->SetMultiplicationFlags(FMultiplicationOperator::Flag::DeleteInitial);
    FMultiplicationOperator::StaticSetSpawnCount(0.0f);
    for (int i = 0; i < 4; i++) Parent(i);
    // Deleting moves the last particle into the free slot, and the loop goes on to the next slot
    // without looking at the one that moved. From 0 1 2 3, deleting slot 0 leaves 3 1 2, and
    // deleting slot 1 leaves 3 2. Slot 2 no longer exists, so the pass ends.
    multiply->Tick(parents, 0.5f, 0);  // no child owed, the two visited parents go
    EXPECT_EQ(Marks(parents), (std::vector<int>{3, 2}));
    EXPECT_EQ(children->GetParticleCount(0), 0);
    // The sum is now 1. Slot 0 holds 3, which makes its child and goes; 2 moves into slot 0 and is
    // not visited in this pass.
    multiply->Tick(parents, 0.5f, 0);  // one child each for the one visited
    EXPECT_EQ(Marks(parents), (std::vector<int>{2}));
    EXPECT_EQ(Marks(children), (std::vector<int>{3}));
}

TEST_F(MultiplicationOperatorTest, PerDistanceCountsTheSquaredSpeed) {
    multiply->SetType(FMultiplicationOperator::TYPE_PER_DISTANCE);
    multiply->SetRate(0.5f);
    FMultiplicationOperator::StaticSetSpawnCount(0.0f);
    Parent(0, 0.0f, FVector3(0, 0, 0));
    multiply->Tick(parents, 1.0f, 0);
    EXPECT_EQ(FMultiplicationOperator::StaticGetSpawnCount(), 0.0f);  // at rest: nothing owed
    Parent(1, 0.0f, FVector3(0, 2, 0));                               // 0.5 x 4 = 2 per second
    multiply->Tick(parents, 0.75f, 0);                                // 1.5 owed after the second parent
    // Here each parent adds its own share when it is visited. At the first parent the sum is still
    // 0, so only the second, which brings it to 1.5, makes a child.
    EXPECT_EQ(Marks(children), (std::vector<int>{1}));
    EXPECT_FLOAT_EQ(FMultiplicationOperator::StaticGetSpawnCount(), 0.5f);
    // Without destination the operator does nothing, DeleteInitial included.
    FMultiplicationOperator* lone = effect->Operator<FMultiplicationOperator>(parents, "Lone");
    lone->SetType(FMultiplicationOperator::TYPE_PER_SECOND);
    lone->SetMultiplicationFlags(FMultiplicationOperator::Flag::DeleteInitial);
    lone->Tick(parents, 5.0f, 0);
    EXPECT_EQ(parents->GetParticleCount(0), 2);
    // An accumulator that is not a number starts again from 0, with one warning.
    FMultiplicationOperator::StaticSetSpawnCount(std::nanf(""));
    m_Log.lines.clear();
    // The first parent is at rest and adds nothing after the reset; the second adds 0.5 * 4 * 0.25
    // = 0.5.
    multiply->Tick(parents, 0.25f, 0);  // reset at the first parent, 0.5 from the second
    EXPECT_EQ(TakeProblems(), 1);
    EXPECT_FLOAT_EQ(FMultiplicationOperator::StaticGetSpawnCount(), 0.5f);
    // A huge rate makes children until the destination is full, then stops.
    children->EmptyBuffer(0);
    // About 4e30 children are owed, and taking 1 off a float that large does not change it. The
    // loop can therefore end only because the destination is full.
    multiply->SetRate(1e30f);
    multiply->Tick(parents, 1.0f, 0);
    EXPECT_EQ(children->GetParticleCount(0), 100);
}

TEST_F(MultiplicationOperatorTest, StoredFormRoundTrips) {
    multiply->SetMultiplicationFlags(FMultiplicationOperator::Flag::RestartAge);
    multiply->SetType(FMultiplicationOperator::TYPE_PER_DISTANCE);
    multiply->SetCount(4);
    multiply->SetVariation(2);
    multiply->SetRate(0.125f);
    for (bool little : {kLittle, kBig}) {
        ByteArchive a(little);
        Write(multiply, a);
        // The last 20 bytes are flags, type, count, variation and rate at 4 bytes each.
        ASSERT_EQ(a.bytes.size(), 16u + 4 + 20);
        FMultiplicationOperator* copy = effect->Operator<FMultiplicationOperator>(parents, "Copy");
        ASSERT_TRUE(ReadInto(copy, a));
        // The destination is stored as well: copy was never given one by hand.
        EXPECT_EQ(copy->GetDestinationCluster(), children);
        EXPECT_EQ(copy->GetMultiplicationFlags(), FMultiplicationOperator::Flag::RestartAge);
        EXPECT_EQ(copy->GetType(), FMultiplicationOperator::TYPE_PER_DISTANCE);
        EXPECT_EQ(copy->GetCount(), 4);
        EXPECT_EQ(copy->GetVariation(), 2);
        EXPECT_EQ(copy->GetRate(), 0.125f);
        // Cuts into the rate, the last value. This shortens the archive itself, which is fine
        // because the full read is done and the next pass writes a new one.
        a.bytes.resize(a.bytes.size() - 2);
        FMultiplicationOperator* fresh = effect->Operator<FMultiplicationOperator>(parents, "Fresh");
        EXPECT_FALSE(ReadInto(fresh, a));
        // The count of 4 was still complete in the stream, yet the default of 1 stands, so a
        // refused load changes nothing.
        EXPECT_EQ(fresh->GetCount(), 1);
        TakeProblems();
    }
}

}  // namespace multiplicationoperatortest
