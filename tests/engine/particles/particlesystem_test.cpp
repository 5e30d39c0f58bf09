// The particle system: playing and stopping, finding, cloning and destroying
// emitters, the deep clone and the stored form.
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/particles/spawnoperator.h"
#include "particlefixture.h"

namespace particlesystemtest {

// The tests build a small effect with the fixture's builder and act on its particle system
// directly. A cluster keeps two particle buffers, and the last argument of the spawning, ticking
// and reading calls picks one of them.
class ParticleSystemTest : public ParticleTest {
protected:
    // GoogleTest runs the constructor before SetUp, so the storage name is in place by the time
    // the effect is built. The emitter clone test expects this name on the copy.
    ParticleSystemTest() { m_EffectStorage = "Effects"; }
    void SetUp() override {
        ParticleTest::SetUp();
        // A shortcut to the builder's system; the tests do not release it.
        system = effect->System();
    }
    FParticleSystem* system = nullptr;
};

TEST_F(ParticleSystemTest, StoppedSystemsFreezeAndStopCanClear) {
    FParticleCluster* a = effect->Cluster("A");
    FParticleCluster* b = effect->Cluster("B");
    // An empty entry in the cluster list, which ticking, destroying and stopping all have to step
    // over.
    system->AddCluster(nullptr);
    // One particle per buffer in each cluster makes four in all, so that a call touching the wrong
    // buffer or missing a cluster shows.
    for (FParticleCluster* cluster : {a, b}) {
        for (int buffer = 0; buffer < 2; buffer++) cluster->SpawnParticle(nullptr, nullptr, buffer);
    }
    system->Tick(0.5f, 1);
    EXPECT_EQ(b->GetParticle(0, 1)->Age, 0.5f);
    EXPECT_EQ(b->GetParticle(0, 0)->Age, 0.0f);
    // With 0 the system stops but keeps its particles; the tick that follows must not age them.
    system->Stop(0);
    EXPECT_FALSE(system->IsPlaying());
    system->Tick(0.5f, 1);
    EXPECT_EQ(b->GetParticle(0, 1)->Age, 0.5f);  // frozen, still there
    EXPECT_EQ(a->GetParticleCount(0), 1);
    system->Play();
    // The argument here is a buffer, unlike the one of Stop: buffer 1 is emptied, buffer 0 keeps
    // its particle and the system goes on playing.
    system->DestroyAllParticles(1);
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_EQ(a->GetParticleCount(1), 0);
    EXPECT_EQ(a->GetParticleCount(0), 1);
    // A non-zero argument empties both buffers of every cluster as well as stopping.
    system->Stop(1);
    for (FParticleCluster* cluster : {a, b}) {
        EXPECT_EQ(cluster->GetParticleCount(0), 0);
        EXPECT_EQ(cluster->GetParticleCount(1), 0);
    }
    EXPECT_EQ(FParticleSystem::StaticGetParticlePercentage(), 1.0f);
    // A new system's emitter transform has to match the identity bit for bit.
    EXPECT_EQ(std::memcmp(&system->GetEmitterTransform(), &FMatrix4::IDENTITY, sizeof(FMatrix4)), 0);
    FMatrix4 moved;
    FtMatrixTranslation(&moved, 1.0f, 2.0f, 3.0f);
    system->SetEmitterTransform(moved);
    // Row 1, column 3 is the y translation, the 2 of (1, 2, 3).
    EXPECT_EQ(system->GetEmitterTransform().m[1][3], 2.0f);
}

TEST_F(ParticleSystemTest, FindsByObjectNameSkippingEmptyEntries) {
    // The empty entries come first in both lists, so a search has to pass them before it reaches a
    // match.
    system->AddCluster(nullptr);
    system->AddEmitter(nullptr);
    FParticleCluster* smoke = effect->Cluster("Smoke");
    // A second cluster of the same name; the search below has to return the first one.
    effect->Cluster("Smoke");
    FParticleEmitter* source = effect->Emitter("Source");
    EXPECT_EQ(system->FindCluster(FName("Smoke")), smoke);
    EXPECT_EQ(system->FindCluster(FName("Fire")), nullptr);
    EXPECT_EQ(system->FindEmitter(FName("Source")), source);
    // Empty entries count as positions, so the emitter sits at index 1, and index 2 is past the
    // end and gives null.
    EXPECT_EQ(system->GetEmitter(1), source);
    EXPECT_EQ(system->GetEmitter(2), nullptr);
    EXPECT_EQ(smoke->GetOuter(), system);
    EXPECT_EQ(source->GetOuter(), system);
}

TEST_F(ParticleSystemTest, CloneEmitterCopiesAndAttachesWhereTheSourceIs) {
    FParticleCluster* a = effect->Cluster("A");
    FParticleCluster* b = effect->Cluster("B");
    FParticleCluster* c = effect->Cluster("C");
    FMesh* mesh = Make<FMesh>("Shape");
    // The source feeds clusters A and C but not B, so the attachment checks at the end can tell a
    // faithful copy from one attached everywhere.
    FParticleEmitter* source = effect->Emitter("Source", {a, c});
    effect->Emitter("Other", {b});
    source->SetShape(FParticleEmitter::SHAPE_MESH);
    source->SetMesh(mesh);
    source->SetPosition(FVector3(1, 2, 3));
    source->SetScale(FVector3(4, 4, 4));
    // A disabled source shows that the enabled state is copied too and not reset to a default.
    source->Disable();
    // The local reference is given up here; the mesh pointers compared below rely on the one the
    // emitter holds.
    mesh->Release();
    FParticleEmitter* clone = system->CloneEmitter(FName("Source"), FName("Part7"), 1);
    ASSERT_NE(clone, nullptr);
    // Both failures return null and add nothing: the name is already taken in one call and the
    // source does not exist in the other. The count stays at 3, made up of Source, Other and one
    // clone.
    EXPECT_EQ(system->CloneEmitter(FName("Source"), FName("Part7"), 1), nullptr);
    EXPECT_EQ(system->CloneEmitter(FName("Missing"), FName("Part8"), 1), nullptr);
    EXPECT_EQ(system->GetEmitterCount(), 3);
    EXPECT_EQ(system->GetEmitter(2), clone);
    EXPECT_EQ(clone->GetName(), FName("Part7"));
    EXPECT_EQ(clone->GetOuter(), system);
    EXPECT_EQ(clone->GetStorage(), FName("Effects"));
    EXPECT_EQ(clone->GetBuffer(), 1);
    // Picking a buffer for the clone must not reach back to the source, which stays at -1.
    EXPECT_EQ(source->GetBuffer(), -1);
    // Apart from the name and the buffer it is the source.
    EXPECT_EQ(clone->GetShape(), FParticleEmitter::SHAPE_MESH);
    EXPECT_EQ(clone->GetMesh(), source->GetMesh());
    EXPECT_EQ(clone->GetPosition().z, 3.0f);
    EXPECT_EQ(clone->GetScale().x, 4.0f);
    EXPECT_FALSE(clone->IsEnabled());
    // Comparing the stored forms covers fields that are not checked one by one above. The names
    // and buffers differ, yet the bytes have to be equal, so neither may appear in what is
    // written.
    ByteArchive left(kLittle), right(kLittle);
    Write(source, left);
    Write(clone, right);
    EXPECT_EQ(left.bytes, right.bytes);
    EXPECT_EQ(left.objects, right.objects);
    // Attached exactly where the source is.
    EXPECT_EQ(a->GetEmitter(1), clone);
    // Cluster B still has just the emitter Other.
    EXPECT_EQ(b->GetEmitterCount(), 1);
    EXPECT_EQ(c->GetEmitter(1), clone);
}

// An empty name is exempt from the check for duplicates, so the same call can be repeated. A real
// name is accepted once and refused the second time.
TEST_F(ParticleSystemTest, UnnamedClonesNeverClashWhileNamedOnesDo) {
    FParticleCluster* a = effect->Cluster("A");
    FParticleEmitter* source = effect->Emitter("Source", {a});
    FParticleEmitter* first = system->CloneEmitter(FName("Source"), FName(), 0);
    FParticleEmitter* second = system->CloneEmitter(FName("Source"), FName(), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(system->GetEmitterCount(), 3);
    // Both unnamed clones were attached beside the source, which makes three emitters in the
    // cluster.
    EXPECT_EQ(a->GetEmitterCount(), 3);
    EXPECT_EQ(system->FindEmitter(FName("Source")), source);
    ASSERT_NE(system->CloneEmitter(FName("Source"), FName("Named"), 0), nullptr);
    EXPECT_EQ(system->CloneEmitter(FName("Source"), FName("Named"), 0), nullptr);
    // Two unnamed clones, the named one and the source make four; the refused call added nothing.
    EXPECT_EQ(system->GetEmitterCount(), 4);
}

TEST_F(ParticleSystemTest, DestroyEmitterDetachesKeepsOrderAndClearsParticles) {
    FParticleCluster* a = effect->Cluster("A");
    FParticleCluster* b = effect->Cluster("B");
    FParticleEmitter* first = effect->Emitter("First", {a});
    // Doomed is last in A's list and first in B's, so removal is tried at both ends of a cluster's
    // list, and in the middle of the system's own.
    FParticleEmitter* doomed = effect->Emitter("Doomed", {a, b});
    FParticleEmitter* last = effect->Emitter("Last", {b});
    // The first argument is the emitter's index within the cluster: 1 in A and 0 in B both mean
    // Doomed. The second is the number of particles and the last the buffer, so A gets two in
    // buffer 0 and B one in buffer 1.
    a->SpawnParticles(1, 2, 0, 0.0f, 0);
    b->SpawnParticles(0, 1, 0, 0.0f, 1);
    a->SpawnParticle(nullptr, b->GetParticle(0, 1), 1);  // a particle of the emitter in another cluster's buffer
    // An emitter that is not part of this system is refused with 0, just like null.
    FParticleEmitter* stranger = Make<FParticleEmitter>("Stranger");
    EXPECT_EQ(system->DestroyEmitter(stranger), 0);
    EXPECT_EQ(system->DestroyEmitter(nullptr), 0);
    stranger->Release();
    EXPECT_EQ(system->DestroyEmitter(doomed), 1);
    // The emitter has already left the system's list, so a second attempt finds nothing to
    // destroy.
    EXPECT_EQ(system->DestroyEmitter(doomed), 0);
    ASSERT_EQ(system->GetEmitterCount(), 2);
    EXPECT_EQ(system->GetEmitter(0), first);
    EXPECT_EQ(system->GetEmitter(1), last);
    ASSERT_EQ(a->GetEmitterCount(), 1);
    EXPECT_EQ(a->GetEmitter(0), first);
    ASSERT_EQ(b->GetEmitterCount(), 1);
    EXPECT_EQ(b->GetEmitter(0), last);
    // Particles outlive their emitter but must not keep pointing at it, so both buffers of both
    // clusters are searched, including the one in A that got its emitter from a particle of B.
    for (FParticleCluster* cluster : {a, b}) {
        for (int buffer = 0; buffer < 2; buffer++) {
            for (int i = 0; i < cluster->GetParticleCount(buffer); i++) {
                EXPECT_EQ(cluster->GetParticle(i, buffer)->Emitter, nullptr);
            }
        }
    }
    // Clearing the emitter pointer removes no particles: A still has its two and one.
    EXPECT_EQ(a->GetParticleCount(0), 2);
    EXPECT_EQ(a->GetParticleCount(1), 1);
}

TEST_F(ParticleSystemTest, DeepCloneCopiesTheEffectAndSharesTheRest) {
    FParticleCluster* a = effect->Cluster("A", 30);
    FParticleCluster* b = effect->Cluster("B", 40);
    FShader* shader = Make<FShader>("Smoke");
    FMesh* ref = Make<FMesh>("Ref");
    a->SetShader(shader);
    b->SetShader(shader);
    a->SetRefMesh(ref);
    // One emitter attached to two clusters tests that the copy keeps the sharing instead of making
    // one emitter per cluster.
    FParticleEmitter* shared = effect->Emitter("Shared", {a, b});
    shared->SetPosition(FVector3(0, 4, -0.5f));
    FSpawnOperator* spawn = effect->Operator<FSpawnOperator>(a, "Spawn");
    spawn->SetCount(20.0f);
    a->SpawnParticle(shared, nullptr, 0);
    // The last argument asks for the deep copy; the plain clone at the end of the test passes 0
    // there.
    FParticleSystem* copy = static_cast<FParticleSystem*>(system->Clone(FName("Copy"), FName::NONE, nullptr, 0x20, 1));
    ASSERT_NE(copy, nullptr);
    // The requested 0x20 is kept and 0x1 is added to it.
    EXPECT_EQ(copy->GetFlags(), 0x21u);  // transient without a storage
    EXPECT_TRUE(copy->IsPlaying());
    ASSERT_EQ(copy->GetClusterCount(), 2);
    ASSERT_EQ(copy->GetEmitterCount(), 1);
    FParticleCluster* ca = copy->GetCluster(0);
    FParticleCluster* cb = copy->GetCluster(1);
    FParticleEmitter* ce = copy->GetEmitter(0);
    EXPECT_NE(ca, a);
    EXPECT_NE(ce, shared);
    EXPECT_EQ(ca->GetName(), FName("A"));
    EXPECT_EQ(ca->GetOuter(), copy);
    EXPECT_EQ(ce->GetOuter(), copy);
    EXPECT_EQ(ca->GetMaxParticleCount(), 30);
    EXPECT_EQ(cb->GetMaxParticleCount(), 40);
    EXPECT_EQ(ca->GetEmitter(0), ce);  // one copied emitter for both clusters
    EXPECT_EQ(cb->GetEmitter(0), ce);
    EXPECT_EQ(ce->GetPosition().y, 4.0f);
    EXPECT_EQ(ca->GetShader(), shader);  // shared
    EXPECT_EQ(cb->GetShader(), shader);
    EXPECT_EQ(ca->GetRefMesh(), ref);
    ASSERT_EQ(ca->GetOperatorCount(), 1);
    // The cast relies on the operator keeping its class in the copy, which the GetClass check
    // confirms.
    FSpawnOperator* cs = static_cast<FSpawnOperator*>(ca->GetOperator(0));
    EXPECT_NE(cs, spawn);
    EXPECT_EQ(cs->GetClass(), FSpawnOperator::StaticGetClass());
    EXPECT_EQ(cs->GetOuter(), ca);
    EXPECT_EQ(cs->GetCount(), 20.0f);
    EXPECT_EQ(ca->GetParticleCount(0), 0);  // particles are not copied
    // The copy is independent.
    ce->SetPosition(FVector3(9, 9, 9));
    EXPECT_EQ(shared->GetPosition().x, 0.0f);
    // The copy is released before the source is looked at again, so freeing it must not take
    // shared objects or the source's parts with it.
    copy->Release();
    // The source is untouched and still works.
    EXPECT_EQ(a->GetShader(), shader);
    system->Tick(0.1f, 0);
    // One particle was there before; 20 per second over 0.1 seconds adds two, which makes three.
    EXPECT_EQ(a->GetParticleCount(0), 3);
    shader->Release();
    ref->Release();
    // The plain copy shares the clusters.
    FParticleSystem* plain = static_cast<FParticleSystem*>(system->Clone(FName("Plain"), FName::NONE, nullptr, 0, 0));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetCluster(0), a);
    plain->Release();
}

// In the archive an object is a 4-byte number into a table: 0 stands for null and counting starts
// at 1.
TEST_F(ParticleSystemTest, CloneArchiveAnswersOnlyItsOwnTable) {
    FTArray<FObject*> none(FMEM_HEAP_DEFAULT);
    FParticleSystem::Archive archive(none, FName::NONE);
    EXPECT_EQ(archive.Open(FArchive::FLAG_SAVING, 0), 1);
    // Opening an archive that is already open is refused with 0.
    EXPECT_EQ(archive.Open(FArchive::FLAG_SAVING, 0), 0);
    FShader* shader = Make<FShader>("Shared");
    archive.WriteObject(shader);
    archive.WriteObject(nullptr);
    // Two raw numbers follow the two objects, so that reading them as objects meets entries the
    // table does not have. With the shader and the null before them that makes four values of 4
    // bytes, or 16 in all.
    archive << uint32_t(2) << uint32_t(7);
    archive.Close();
    EXPECT_EQ(archive.Size(), 16);
    // Opening for loading starts again at the first value.
    archive.Open(FArchive::FLAG_LOADING, 0);
    FObject* first = archive.ReadObject();
    EXPECT_EQ(first, shader);
    EXPECT_EQ(archive.ReadObject(), nullptr);
    EXPECT_EQ(archive.ReadObject(), nullptr);  // 2: past the table of one
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(TakeProblems(), 1);
    // ReadObject hands the caller a reference of its own, which has to be given back before the
    // count is checked below.
    first->Release();
    archive.Close();
    archive.Reset();
    EXPECT_EQ(archive.Size(), 0);
    // After Reset the table holds no reference any more, so the one from Make is left.
    EXPECT_EQ(shader->GetRefCount(), 1);
    shader->Release();
}

TEST_F(ParticleSystemTest, StoredFormRoundTripsInBothByteOrders) {
    FParticleCluster* a = effect->Cluster("A");
    system->AddCluster(nullptr);
    FParticleEmitter* e = effect->Emitter("E", {a});
    for (bool little : {kLittle, kBig}) {
        ByteArchive archive(little);
        Write(system, archive);
        // Object part, flags, two clusters (one empty), one emitter.
        ASSERT_EQ(archive.bytes.size(), 8u + 4 + 4 + 8 + 4 + 4);
        EXPECT_EQ(archive.bytes[little ? 8 : 11], 1u);  // playing
        // The cluster count is the 4-byte value at offset 12. Its low byte comes first in
        // little-endian order and last, at 15, in big-endian order. The empty entry is counted.
        EXPECT_EQ(archive.bytes[little ? 12 : 15], 2u);
        EffectBuilder other("Other");
        FParticleSystem* target = other.System();
        // The target starts with a cluster of its own and is stopped, so the checks below show
        // that reading replaces the list instead of adding to it and restores the playing state.
        other.Cluster("Old");
        target->Stop(0);
        ASSERT_TRUE(ReadInto(target, archive));
        EXPECT_TRUE(target->IsPlaying());
        ASSERT_EQ(target->GetClusterCount(), 2);
        EXPECT_EQ(target->GetCluster(0), a);
        EXPECT_EQ(target->GetCluster(1), nullptr);
        EXPECT_EQ(target->GetEmitter(0), e);
    }
}

TEST_F(ParticleSystemTest, DamagedStreamsLeaveTheSystemAsItWas) {
    effect->Cluster("A");
    effect->Emitter("E");
    ByteArchive archive(kLittle);
    Write(system, archive);
    const std::vector<uint8_t> good = archive.bytes;
    // With one cluster and one emitter the layout is flags at 8, cluster count at 12, cluster at
    // 16, emitter count at 20 and emitter at 24. The cluster is object 1 and the emitter object 2,
    // so swapping the numbers gives a valid object of the wrong class. An emitter count of 3 needs
    // 12 bytes where 4 are left.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"cluster count past the stream", 12, 1000000},
        {"negative cluster count", 12, 0x80000000u},
        {"cluster of another class", 16, 2},
        {"emitter of another class", 24, 1},
        {"emitter count past the stream", 20, 3},
    };
    for (const Case& c : cases) {
        archive.bytes = good;
        // Lowest byte first, as the archive is little-endian: 1000000 becomes 40 42 0F 00.
        for (int i = 0; i < 4; i++) archive.bytes[c.at + i] = uint8_t(c.value >> (8 * i));
        EffectBuilder other("Other");
        FParticleCluster* kept = other.Cluster("Kept");
        EXPECT_FALSE(ReadInto(other.System(), archive)) << c.name;
        EXPECT_EQ(TakeProblems(), 1) << c.name;
        ASSERT_EQ(other.System()->GetClusterCount(), 1) << c.name;
        // In the two emitter cases the cluster part of the stream is sound, yet the old cluster
        // has to survive. Both lists must therefore be read completely before either one is
        // replaced.
        EXPECT_EQ(other.System()->GetCluster(0), kept) << c.name;
        EXPECT_EQ(other.System()->GetEmitterCount(), 0) << c.name;
    }
}

}  // namespace particlesystemtest
