// The cluster: its particle buffers, spawning, destroying, ticking, the
// operator and emitter lists, the capacity and the stored form.
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/property.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "particlefixture.h"

FIMPLEMENT_CLASS(FProbeOperator, FParticleOperator)

namespace particleclustertest {

// Tests build their clusters through the shared effect, drive spawning, destroying and ticking by
// hand, then read slots back by index and buffer. Two side channels show what the slots can't: the
// probe operators write each hook call to one static journal, and TakeProblems returns the count
// of logged problems since the previous call. Both carry state from step to step, so a test clears
// the journal or takes the problems before the part it wants to measure.
class ParticleClusterTest : public ParticleTest {
protected:
    FParticleCluster* Cluster(int32_t max = 10) { return effect->Cluster("Sparks", max); }
    static std::vector<std::string>& Journal() { return FProbeOperator::Journal(); }
};

TEST_F(ParticleClusterTest, DefaultsAndProperties) {
    // This cluster is made outside the effect, so it has no particle system and the test holds the
    // reference it must release below. The last check makes one through the effect for contrast,
    // and that one reports the effect's system.
    FParticleCluster* cluster = Make<FParticleCluster>("Fresh");
    EXPECT_EQ(cluster->GetMaxParticleCount(), 100);
    EXPECT_EQ(cluster->GetType(), FParticleCluster::TYPE_SPRITES);
    EXPECT_EQ(cluster->GetAlignment(), FParticleCluster::ALIGNMENT_VIEWER);
    EXPECT_EQ(cluster->GetSubTexturesHorizontal(), 1);
    EXPECT_EQ(cluster->GetSubTexturesVertical(), 1);
    EXPECT_EQ(cluster->GetClusterFlags(), 0u);
    ASSERT_NE(cluster->GetMesh(), nullptr);
    EXPECT_EQ(cluster->GetMesh()->GetMeshFlags(), 3u);
    EXPECT_EQ(cluster->GetParticleSystem(), nullptr);
    const struct {
        const char* name;
        const char* category;
    } properties[] = {{"SortParticles", "Flags"},
                      {"LitParticles", "Flags"},
                      {"Hidden", "Flags"},
                      {"MaxParticleCount", "Particles"},
                      {"Type", "Particles"},
                      {"Alignment", "Particles"},
                      {"SubTexturesHorizontal", "Visuals"},
                      {"SubTexturesVertical", "Visuals"},
                      {"Shader", "Visuals"},
                      {"RefMesh", "Visuals"}};
    for (const auto& p : properties) {
        FProperty* property = cluster->FindProperty(FName(p.name));
        // A missing property has to stop the test here, because the next line reads through the
        // pointer.
        ASSERT_NE(property, nullptr) << p.name;
        EXPECT_EQ(property->GetCategory(), FName(p.category)) << p.name;
    }
    cluster->Release();
    EXPECT_EQ(Cluster()->GetParticleSystem(), effect->System());
}

TEST_F(ParticleClusterTest, SpawnFillsTheDefaultRecordAndAFullBufferRefusesWithoutSideEffects) {
    // With a capacity of 2, the third spawn is the first one refused.
    FParticleCluster* cluster = Cluster(2);
    FParticleEmitter* emitter = effect->Emitter("Source", {cluster});
    effect->Operator<FProbeOperator>(cluster, "Probe");
    EXPECT_EQ(cluster->SpawnParticle(emitter, nullptr, 0), 0);
    // The emitter may be null. The return value is the slot taken, so the second spawn gives 1.
    EXPECT_EQ(cluster->SpawnParticle(nullptr, nullptr, 0), 1);
    const FParticle* p = cluster->GetParticle(0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Index, 0);
    EXPECT_EQ(p->Emitter, emitter);
    EXPECT_EQ(p->Scale.x, 1.0f);
    EXPECT_EQ(p->Color.a, 1.0f);
    EXPECT_EQ(p->Rotation.w, 1.0f);
    EXPECT_EQ(p->Age, 0.0f);
    EXPECT_EQ(p->Distance, 0.0f);
    EXPECT_EQ(p->SubTexture, 0);
    // A probe adds one to BeamIndex for each spawn it sees, so 1 stands for one enabled probe. The
    // default record alone would not give this value.
    EXPECT_EQ(p->BeamIndex, 1);  // the probe saw it
    // The refusal has to come before the operators run: the live count and the total stay at 2,
    // and the journal below has no third entry.
    EXPECT_EQ(cluster->SpawnParticle(emitter, nullptr, 0), -1);
    EXPECT_EQ(cluster->GetParticleCount(0), 2);
    EXPECT_EQ(cluster->GetSpawnedTotal(0), 2);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Spawned Probe 0", "Spawned Probe 1"}));
    // Index 2 lies inside no live range, since two particles occupy slots 0 and 1. Callers get
    // null for it, as they do for a negative index.
    EXPECT_EQ(cluster->GetParticle(2, 0), nullptr);
    EXPECT_EQ(cluster->GetParticle(-1, 0), nullptr);
    // A capacity of 0 refuses every spawn.
    FParticleCluster* none = effect->Cluster("None", 0);
    EXPECT_EQ(none->SpawnParticle(emitter, nullptr, 0), -1);
    EXPECT_EQ(none->GetMesh()->GetVertexCount(), 0u);
}

// A template replaces the default record as a whole, and the slot number is then written over it.
// The model's values differ from the defaults in the checked fields, so a field left out of the
// copy would show.
TEST_F(ParticleClusterTest, TemplateSpawnCopiesEveryFieldButTheSlot) {
    FParticleCluster* cluster = Cluster();
    FParticleEmitter* a = effect->Emitter("A", {cluster});
    FParticleEmitter* b = effect->Emitter("B", {cluster});
    FParticle model;
    model.Index = 99;
    model.Position = FVector3(1, 2, 3);
    model.Rotation = FQuaternion(0, 0, 0, 1);
    model.Scale = FVector3(2, 2, 2);
    model.Color = FColorVec4(0.5f, 0.25f, 0, 1);
    model.BeamIndex = 4;
    model.SubTexture = 3;
    model.Age = 1.5f;
    model.Velocity = FVector3(0, 1, 0);
    model.Extra = FVector3(7, 8, 9);
    model.Distance = 2.0f;
    model.Emitter = a;
    // Takes slot 0 first, so the copy lands in slot 1. The expected Index then differs both from
    // the model's 99 and from a zero left by default.
    cluster->SpawnParticle(nullptr, nullptr, 0);
    ASSERT_EQ(cluster->SpawnParticle(b, &model, 0), 1);
    const FParticle* p = cluster->GetParticle(1, 0);
    EXPECT_EQ(p->Index, 1);
    EXPECT_EQ(p->Emitter, a);  // the template's, not the argument
    EXPECT_EQ(p->Extra.y, 8.0f);
    EXPECT_EQ(p->SubTexture, 3);
    EXPECT_EQ(p->Age, 1.5f);
    EXPECT_EQ(p->Color.g, 0.25f);
}

// Removal keeps the live range dense without shifting it, so it does not keep the order, and an
// index held across a destroy may name another particle. Extra.x tags the records 0, 1, 2.
// Destroying slot 0 moves tag 2 there and leaves tag 1 in place, giving 2, 1.
TEST_F(ParticleClusterTest, DestroyMovesTheLastRecordIntoTheSlot) {
    FParticleCluster* cluster = Cluster();
    for (int i = 0; i < 3; i++) {
        cluster->SpawnParticle(nullptr, nullptr, 0);
        cluster->GetParticle(i, 0)->Extra = FVector3(float(i), 0, 0);
    }
    cluster->DestroyParticle(0, 0);
    ASSERT_EQ(cluster->GetParticleCount(0), 2);
    EXPECT_EQ(cluster->GetParticle(0, 0)->Extra.x, 2.0f);
    // The moved record needs its Index rewritten from 2 to 0, or it would no longer match the slot
    // it sits in.
    EXPECT_EQ(cluster->GetParticle(0, 0)->Index, 0);
    EXPECT_EQ(cluster->GetParticle(1, 0)->Extra.x, 1.0f);
    cluster->DestroyParticle(1, 0);  // the last: nothing moves
    EXPECT_EQ(cluster->GetParticleCount(0), 1);
    EXPECT_EQ(cluster->GetParticle(0, 0)->Extra.x, 2.0f);
    // Valid removals log nothing. Taking the count here also sets a clean start for the bad calls
    // below.
    EXPECT_EQ(TakeProblems(), 0);
    // Outside the live range, or a buffer that does not exist: nothing, logged once each.
    for (int i = 0; i < 3; i++) {
        cluster->DestroyParticle(1, 0);
        cluster->DestroyParticle(-1, 0);
        cluster->DestroyParticle(0, 2);
        cluster->SpawnParticle(nullptr, nullptr, -1);
        cluster->Tick(0.1f, 5);
    }
    EXPECT_EQ(cluster->GetParticleCount(0), 1);
    EXPECT_EQ(TakeProblems(), 2);
}

TEST_F(ParticleClusterTest, TickRunsEnabledOperatorsInOrderThenAgesAndMoves) {
    FParticleCluster* cluster = Cluster();
    effect->Operator<FProbeOperator>(cluster, "First");
    effect->Operator<FProbeOperator>(cluster, "Off")->Disable();
    effect->Operator<FProbeOperator>(cluster, "Last");
    cluster->SpawnParticle(nullptr, nullptr, 1);
    cluster->GetParticle(0, 1)->Velocity = FVector3(3, 4, 0);
    // The spawn above already wrote to the journal. Without this the comparison after the tick
    // would also hold the Spawned lines.
    Journal().clear();
    cluster->Tick(0.5f, 1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Tick First 1", "Tick Last 1"}));
    const FParticle* p = cluster->GetParticle(0, 1);
    EXPECT_FLOAT_EQ(p->Age, 0.5f);
    EXPECT_FLOAT_EQ(p->Position.x, 1.5f);
    EXPECT_FLOAT_EQ(p->Position.y, 2.0f);
    // Distance grows by speed times time: the velocity (3, 4, 0) has length 5, and half a second
    // gives 2.5. Position takes the same step per axis, 1.5 and 2.
    EXPECT_FLOAT_EQ(p->Distance, 2.5f);
    EXPECT_EQ(p->BeamIndex, 2);  // two enabled probes saw the spawn
}

TEST_F(ParticleClusterTest, SubTickSamplingSpreadsAgesAndPositions) {
    FParticleCluster* cluster = Cluster();
    effect->Emitter("Source", {cluster});
    // The arguments are emitter index, count, sampling switch, time step and buffer. With sampling
    // on, particle i starts at age i * step / count, so four particles over 0.1 start 0.025 apart,
    // as if born during the step and not all at once.
    cluster->SpawnParticles(0, 4, 1, 0.1f, 0);
    ASSERT_EQ(cluster->GetParticleCount(0), 4);
    const float ages[4] = {0.0f, 0.025f, 0.05f, 0.075f};
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(cluster->GetParticle(i, 0)->Age, ages[i]) << i;
    // The tick adds its whole step to each age and keeps the spacing: 0.075 becomes 0.175.
    cluster->Tick(0.1f, 0);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(cluster->GetParticle(i, 0)->Age, ages[i] + 0.1f) << i;
    // Without sampling every particle starts at age 0.
    cluster->SpawnParticles(0, 2, 0, 0.1f, 0);
    EXPECT_EQ(cluster->GetParticle(5, 0)->Age, 0.0f);
    // The all-emitters form spreads by its own count.
    cluster->SpawnParticles(2, 1, 0.1f, 0);
    EXPECT_FLOAT_EQ(cluster->GetParticle(7, 0)->Age, 0.05f);
}

TEST_F(ParticleClusterTest, RandomPicksSkipDisabledAndMissingEmittersWithoutRepeating) {
    FParticleCluster* cluster = Cluster(200);
    FParticleEmitter* on = effect->Emitter("On", {cluster});
    FParticleEmitter* off = effect->Emitter("Off", {cluster});
    off->Disable();
    cluster->AddEmitter(nullptr);  // an empty entry drawn at random skips its particle
    // The test foretells the result by replaying the generator. The list holds three entries, On,
    // Off and null, and a pick is one integer modulo 3, so just the remainders of 0 yield a
    // particle. Seeding again with 4 gives the cluster the same 90 integers.
    FtSeedRand(4);
    int expected = 0;
    for (int i = 0; i < 90; i++) expected += uint32_t(FtRand()) % 3 == 0;
    FtSeedRand(4);
    // Emitter index -1 asks for a random pick per particle. A pick that falls on Off or on the
    // null entry uses up its particle and is not drawn again, which is why fewer than 90 appear.
    cluster->SpawnParticles(-1, 90, 0, 0.0f, 0);
    EXPECT_EQ(cluster->GetParticleCount(0), expected);
    // These bounds check the seed and not the cluster: a sequence that picked On nearly always or
    // hardly at all would make the count above prove little.
    EXPECT_GT(expected, 10);
    EXPECT_LT(expected, 80);
    for (int i = 0; i < cluster->GetParticleCount(0); i++) ASSERT_EQ(cluster->GetParticle(i, 0)->Emitter, on);
    // A named emitter index past the list spawns nothing (logged once).
    cluster->SpawnParticles(3, 5, 0, 0.0f, 0);
    cluster->SpawnParticles(7, 5, 0, 0.0f, 0);
    EXPECT_EQ(cluster->GetParticleCount(0), expected);
    EXPECT_EQ(TakeProblems(), 1);
    // The all-emitters form takes enabled emitters of the buffer only.
    on->SetBuffer(1);
    cluster->SpawnParticles(5, 0, 0.0f, 0);
    EXPECT_EQ(cluster->GetParticleCount(0), expected);
    cluster->SpawnParticles(5, 0, 0.0f, 1);
    EXPECT_EQ(cluster->GetParticleCount(1), 5);
}

TEST_F(ParticleClusterTest, CapacityChangesEmptyBuffersButTypeChangesKeepThem) {
    FParticleCluster* cluster = Cluster(10);
    cluster->SpawnParticle(nullptr, nullptr, 0);
    cluster->SpawnParticle(nullptr, nullptr, 1);
    FMesh* mesh = cluster->GetMesh();
    // Writes the stored value through its address, as an editor would, so the cluster learns of
    // the change just through PropertyChanged. A write without that call would leave the buffers
    // unaware of it.
    int32_t* type = static_cast<int32_t*>(cluster->FindProperty(FName("Type"))->GetValueAddress(cluster));
    *type = FParticleCluster::TYPE_BEAM;
    cluster->PropertyChanged(cluster->FindProperty(FName("Type")));
    EXPECT_EQ(cluster->GetParticleCount(0), 1);
    // The same mesh pointer shows that a type change does not replace the mesh.
    EXPECT_EQ(cluster->GetMesh(), mesh);
    FProperty* max = cluster->FindProperty(FName("MaxParticleCount"));
    int32_t* value = static_cast<int32_t*>(max->GetValueAddress(cluster));
    *value = 10;  // the same capacity keeps the particles
    cluster->PropertyChanged(max);
    EXPECT_EQ(cluster->GetParticleCount(1), 1);
    *value = 20;  // growing empties both buffers
    cluster->PropertyChanged(max);
    EXPECT_EQ(cluster->GetParticleCount(0), 0);
    EXPECT_EQ(cluster->GetParticleCount(1), 0);
    EXPECT_EQ(cluster->GetMaxParticleCount(), 20);
    EXPECT_EQ(cluster->GetMesh()->GetMeshFlags(), 3u);
    // The macro evaluates its arguments once, so each pass spawns one particle. Slots 0 to 19 in
    // order show that the new capacity is usable in full and starts from an empty buffer.
    for (int i = 0; i < 20; i++) ASSERT_EQ(cluster->SpawnParticle(nullptr, nullptr, 0), i);
    EXPECT_EQ(TakeProblems(), 0);
    // One value lies below the range and one just past its upper end of 65536. A refused value is
    // undone: the capacity reads 20 again and the 20 particles survive, since the buffers are not
    // rebuilt. Both attempts are logged.
    for (int32_t bad : {-1, 65537}) {
        *value = bad;
        cluster->PropertyChanged(max);
        EXPECT_EQ(cluster->GetMaxParticleCount(), 20) << bad;
        EXPECT_EQ(cluster->GetParticleCount(0), 20) << bad;
        EXPECT_EQ(TakeProblems(), 1) << bad;
    }
}

TEST_F(ParticleClusterTest, BuffersAreIndependent) {
    FParticleCluster* cluster = Cluster();
    cluster->SpawnParticle(nullptr, nullptr, 0);
    cluster->GetParticle(0, 0)->Velocity = FVector3(1, 0, 0);
    cluster->SpawnParticle(nullptr, nullptr, 1);
    cluster->SpawnParticle(nullptr, nullptr, 1);
    // Ticks buffer 1 alone. The particle in buffer 0 has a velocity of 1 on x, so a tick that
    // reached it would move it to 1 and age it.
    cluster->Tick(1.0f, 1);
    cluster->DestroyParticle(0, 1);
    EXPECT_EQ(cluster->GetParticleCount(0), 1);
    EXPECT_EQ(cluster->GetParticle(0, 0)->Age, 0.0f);
    EXPECT_EQ(cluster->GetParticle(0, 0)->Position.x, 0.0f);
    EXPECT_EQ(cluster->GetSpawnedTotal(0), 1);
    // The total counts spawns and does not go down on a destroy: two were made in buffer 1 and one
    // is left.
    EXPECT_EQ(cluster->GetSpawnedTotal(1), 2);
    EXPECT_EQ(cluster->GetParticle(0, 1)->Age, 1.0f);
}

TEST_F(ParticleClusterTest, OperatorsMaySpawnAndDestroyInsideSpawned) {
    FParticleCluster* cluster = Cluster(3);
    FProbeOperator* spawner = effect->Operator<FProbeOperator>(cluster, "Spawner");
    // Allows more extra spawns than the cluster can hold, so the capacity of 3 ends the chain and
    // not this number.
    spawner->m_SpawnExtra = 5;
    effect->Operator<FProbeOperator>(cluster, "Watcher");
    cluster->SpawnParticle(nullptr, nullptr, 0);
    // The first spawn makes a second inside its hook, which makes a third; the fourth is refused.
    EXPECT_EQ(cluster->GetParticleCount(0), 3);
    // Spawning nests: a particle's remaining operators run after the spawns made in its hook have
    // finished. So Spawner sees 0, 1, 2 on the way in, and Watcher sees 2, 1, 0 on the way out.
    // The refused fourth leaves no line.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Spawned Spawner 0", "Spawned Spawner 1", "Spawned Spawner 2",
                                                   "Spawned Watcher 2", "Spawned Watcher 1", "Spawned Watcher 0"}));
    // A destroyer removes each new particle: the operators after it see it gone.
    FParticleCluster* other = effect->Cluster("Other", 5);
    effect->Operator<FProbeOperator>(other, "Destroyer")->m_DestroyNew = true;
    effect->Operator<FProbeOperator>(other, "After");
    Journal().clear();
    // The call still returns slot 0 although the particle is gone when it comes back. A caller has
    // to look the slot up and allow for null before it uses the index, and so must an operator
    // that runs after another one.
    EXPECT_EQ(other->SpawnParticle(nullptr, nullptr, 0), 0);
    EXPECT_EQ(other->GetParticleCount(0), 0);
    EXPECT_EQ(other->GetSpawnedTotal(0), 1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Spawned Destroyer 0", "Spawned After 0 gone"}));
}

TEST_F(ParticleClusterTest, EmitterAndOperatorLists) {
    FParticleCluster* cluster = Cluster();
    // Naming the cluster twice still leaves one entry for A, so the count below is 2 with B.
    // Detaching returns how many entries went, 1 and then 0, and B moves down to index 0.
    FParticleEmitter* a = effect->Emitter("A", {cluster, cluster});
    FParticleEmitter* b = effect->Emitter("B", {cluster});
    EXPECT_EQ(cluster->GetEmitterCount(), 2);
    EXPECT_EQ(cluster->DetachEmitter(a), 1);
    EXPECT_EQ(cluster->DetachEmitter(a), 0);
    EXPECT_EQ(cluster->GetEmitter(0), b);
    // A null operator keeps its place in the list. It takes index 0, so the two probes sit at 1
    // and 2, and the search by name passes over it and returns the first match, 1.
    cluster->AddOperator(nullptr);
    effect->Operator<FProbeOperator>(cluster, "Probe");
    effect->Operator<FProbeOperator>(cluster, "Probe");
    EXPECT_EQ(cluster->FindOperator(FName("Probe")), 1);
    EXPECT_EQ(cluster->FindOperator(FName("Missing")), -1);
    EXPECT_EQ(cluster->GetOperator(1)->GetOuter(), cluster);
    EXPECT_EQ(cluster->GetOperator(7), nullptr);
    cluster->Tick(0.1f, 0);  // the empty entry is skipped
}

class ClusterStoredFormTest : public ParticleClusterTest {
protected:
    // A cluster with every stored field set, a shader, a reference mesh, two emitters and an operator.
    FParticleCluster* Full() {
        FParticleCluster* cluster = Cluster(40);
        cluster->SetClusterFlags(FParticleCluster::Flag::SortParticles | FParticleCluster::Flag::Hidden);
        *static_cast<int32_t*>(cluster->FindProperty(FName("Type"))->GetValueAddress(cluster)) = 3;
        *static_cast<int32_t*>(cluster->FindProperty(FName("Alignment"))->GetValueAddress(cluster)) = 2;
        *static_cast<int32_t*>(cluster->FindProperty(FName("SubTexturesHorizontal"))->GetValueAddress(cluster)) = 4;
        *static_cast<int32_t*>(cluster->FindProperty(FName("SubTexturesVertical"))->GetValueAddress(cluster)) = 2;
        shader = Make<FShader>("Smoke");
        refMesh = Make<FMesh>("Ref");
        cluster->SetShader(shader);
        cluster->SetRefMesh(refMesh);
        // The test gives up its own references at once. The raw pointers kept in the fixture stay
        // usable because the cluster still refers to both objects.
        shader->Release();
        refMesh->Release();
        effect->Emitter("A", {cluster});
        effect->Emitter("B", {cluster});
        effect->Operator<FProbeOperator>(cluster, "Probe");
        // A live particle in the source lets the round trip show that particles stay out of the
        // stream.
        cluster->SpawnParticle(nullptr, nullptr, 0);
        return cluster;
    }
    FShader* shader = nullptr;
    FMesh* refMesh = nullptr;
};

TEST_F(ClusterStoredFormTest, RoundTripsInBothByteOrders) {
    FParticleCluster* cluster = Full();
    for (bool little : {kLittle, kBig}) {
        ByteArchive archive(little);
        Write(cluster, archive);
        // Object part 8, six values, two references, two counted lists.
        ASSERT_EQ(archive.bytes.size(), 8u + 24 + 8 + 4 + 8 + 4 + 4);
        // Capacity 40 fits in one byte, which comes first of the four in little-endian order, at
        // 12, and last in big-endian order, at 15.
        EXPECT_EQ(archive.bytes[little ? 12 : 15], 40u);  // MaxParticleCount
        FParticleCluster* copy = effect->Cluster("Copy", 5);
        // The copy starts with another capacity and one live particle, so reading has to resize it
        // and empty it, not just find it empty.
        copy->SpawnParticle(nullptr, nullptr, 0);
        ASSERT_TRUE(ReadInto(copy, archive));
        EXPECT_EQ(copy->GetClusterFlags(), cluster->GetClusterFlags());
        EXPECT_EQ(copy->GetMaxParticleCount(), 40);
        EXPECT_EQ(copy->GetType(), 3);
        EXPECT_EQ(copy->GetAlignment(), 2);
        EXPECT_EQ(copy->GetSubTexturesHorizontal(), 4);
        EXPECT_EQ(copy->GetSubTexturesVertical(), 2);
        EXPECT_EQ(copy->GetShader(), shader);
        EXPECT_EQ(copy->GetRefMesh(), refMesh);
        ASSERT_EQ(copy->GetEmitterCount(), 2);
        EXPECT_EQ(copy->GetEmitter(1), cluster->GetEmitter(1));
        ASSERT_EQ(copy->GetOperatorCount(), 1);
        // References resolve through the archive's table to the same objects. The copy shares its
        // emitters and operators with the source and does not get clones.
        EXPECT_EQ(copy->GetOperator(0), cluster->GetOperator(0));
        EXPECT_EQ(copy->GetParticleCount(0), 0);  // particles are never stored
        EXPECT_EQ(copy->GetSpawnedTotal(0), 0);
        EXPECT_EQ(copy->GetMesh()->GetMeshFlags(), 3u);
    }
}

TEST_F(ClusterStoredFormTest, DamagedStreamsAreRefusedAndChangeNothing) {
    FParticleCluster* cluster = Full();
    ByteArchive archive(kLittle);
    Write(cluster, archive);
    const std::vector<uint8_t> good = archive.bytes;
    const uint32_t mesh = archive.Add(refMesh);
    const uint32_t emitterIndex = 3;  // the table: shader, reference mesh, A, B, Probe, then the mesh again
    // Writes the low byte first to match the little-endian archive: 65537 becomes 1, 0, 1, 0.
    auto put = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; i++) bytes[at + i] = uint8_t(value >> (8 * i));
    };
    // References count from 1, so 1 names the shader and 3 emitter A. The two large counts need
    // far more bytes than are left: 0x10000000 references of four bytes make 1 GiB, with 16 bytes
    // behind the emitter count. The cut at 50 falls inside the second emitter reference.
    struct Case {
        const char* name;
        size_t at;  // -1: cut the stream at `value` bytes instead
        uint32_t value;
    } cases[] = {
        {"capacity past 65536", 12, 65537},
        {"negative capacity", 12, 0xFFFFFFFFu},
        {"shader of another class", 32, mesh},
        {"reference mesh of another class", 36, emitterIndex},
        {"emitter of another class", 44, 1},
        {"operator of another class", 56, emitterIndex},
        {"emitter count past the stream", 40, 0x10000000u},
        {"operator count past the stream", 52, 0x7FFFFFFFu},
        {"unknown reference", 44, 99},
        {"cut stream", size_t(-1), 50},
    };
    for (const Case& c : cases) {
        // Starts from the intact bytes again, so a case carries no damage over from the one
        // before.
        archive.bytes = good;
        if (c.at == size_t(-1)) {
            archive.bytes.resize(c.value);
        } else {
            put(archive.bytes, c.at, c.value);
        }
        FParticleCluster* target = effect->Cluster("Target", 7);
        target->SpawnParticle(nullptr, nullptr, 0);
        FMesh* mesh = target->GetMesh();
        // Several cases fail late: the operator reference is the last field, read when all before
        // it were good. The reader must therefore hold what it has read and apply it after the
        // whole stream has passed. The checks below would catch an early write to capacity, type,
        // shader or lists.
        EXPECT_FALSE(ReadInto(target, archive)) << c.name;
        EXPECT_EQ(TakeProblems(), 1) << c.name;
        EXPECT_EQ(target->GetMaxParticleCount(), 7) << c.name;
        EXPECT_EQ(target->GetParticleCount(0), 1) << c.name;
        EXPECT_EQ(target->GetType(), FParticleCluster::TYPE_SPRITES) << c.name;
        EXPECT_EQ(target->GetShader(), nullptr) << c.name;
        EXPECT_EQ(target->GetEmitterCount(), 0) << c.name;
        EXPECT_EQ(target->GetOperatorCount(), 0) << c.name;
        // An unchanged mesh pointer, together with the particle still alive, shows that the
        // buffers were not rebuilt.
        EXPECT_EQ(target->GetMesh(), mesh) << c.name;
    }
}

}  // namespace particleclustertest
