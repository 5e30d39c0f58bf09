// The texture animation and sub-texture operators: frames from ages and
// rates, grids of no cells, the weighted choice at its boundaries, and the
// stored forms.
#include <cmath>
#include <cstring>
#include <map>

#include "engine/core/property.h"
#include "engine/core/struct.h"
#include "engine/particles/subtextureoperator.h"
#include "engine/particles/textureanimationoperator.h"
#include "particlefixture.h"

namespace textureanimationtest {

// The cluster is made afresh for each test, so cell counts and operators set up by one test do not
// reach the next.
class TextureAnimationTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        cluster = effect->Cluster("Sheet", 200);
    }
    // Writes the two cell counts straight into the cluster's memory at the addresses the
    // properties give. No setter comes between, so 0 and -1 arrive in the operator exactly as
    // written. Both properties must be 32-bit integers for the casts to hold.
    void Grid(int32_t h, int32_t v) {
        FProperty* across = cluster->FindProperty(FName("SubTexturesHorizontal"));
        FProperty* down = cluster->FindProperty(FName("SubTexturesVertical"));
        *static_cast<int32_t*>(across->GetValueAddress(cluster)) = h;
        *static_cast<int32_t*>(down->GetValueAddress(cluster)) = v;
    }
    // The age is set after SpawnParticle has returned. What happens at spawn time, such as the
    // weighted choice, does not see it; a later Tick does.
    FParticle* Spawn(float age = 0.0f) {
        FParticle* p = cluster->GetParticle(cluster->SpawnParticle(nullptr, nullptr, 0), 0);
        p->Age = age;
        return p;
    }
    FParticleCluster* cluster = nullptr;
};

// The expected frame is rate times age cut to a whole number, less one if the product is below
// zero, then taken as unsigned modulo the number of cells. For rate 24 and age 0.5 on a 4 x 4
// sheet that is 12 modulo 16, so cell 12.
TEST_F(TextureAnimationTest, FramesFromAgeAndRate) {
    FTextureAnimationOperator* animation = effect->Operator<FTextureAnimationOperator>(cluster, "Flip");
    EXPECT_EQ(animation->GetFrameRate(), 24.0f);
    EXPECT_EQ(animation->GetReserved(), 0.0f);
    EXPECT_EQ(animation->FindProperty(FName("FrameRate"))->GetCategory(), FName("Frame"));
    // Start is what the particle shows before the tick. It is mostly 3, so that a computed frame 0
    // (the rate 0 case) can be told from a particle left alone (the case with no cells).
    const struct Case {
        int32_t H, V;
        float Rate, Age;
        int32_t Start, Frame;
    } cases[] = {
        {4, 4, 24, 0.5f, 3, 12},
        {4, 4, 24, 1.0f, 3, 8},                               // 24 modulo 16
        {4, 4, 0, 7.0f, 3, 0},                                // rate 0: the first cell
        {4, 4, 24, -0.01f, 3, 15},                            // -0.24 -> -1 -> 0xFFFFFFFF mod 16
        {4, 4, 1, -1.0f, 3, 14},                              // one less below zero: -2
        {3, 1, 1, -1.5f, 0, int32_t(0xFFFFFFFEu % 3u)},       // unsigned, not signed, modulo
        {4, 4, 3e38f, 10.0f, 3, int32_t(0x7FFFFFFFu % 16u)},  // past the 32-bit range: clamped
        {0, 4, 24, 0.5f, 3, 3},                               // no cells: left alone
        {-1, 1, 24, 0.5f, 3, int32_t(12u % 0xFFFFFFFFu)},     // counts taken as unsigned
    };
    for (const Case& c : cases) {
        Grid(c.H, c.V);
        animation->SetFrameRate(c.Rate);
        // Removes the particle of the case before, so the tick works on the new one only.
        cluster->EmptyBuffer(0);
        FParticle* p = Spawn(c.Age);
        p->SubTexture = c.Start;
        // A step of zero length does not add to the age, so the frame follows from the table's age
        // alone.
        cluster->Tick(0.0f, 0);
        EXPECT_EQ(p->SubTexture, c.Frame) << c.H << "x" << c.V << " rate " << c.Rate << " age " << c.Age;
    }
    // Neither product fits an int32_t, and converting such a float directly is undefined in C++.
    // NaN therefore has a fixed result, 0, and minus infinity stops at the smallest integer
    // without the further step down.
    EXPECT_EQ(FTextureAnimationOperator::StaticFrame(std::nanf(""), 1.0f), 0);
    EXPECT_EQ(FTextureAnimationOperator::StaticFrame(-3e38f, 10.0f), INT32_MIN);
}

TEST_F(TextureAnimationTest, WeightedSubTextures) {
    FSubTextureOperator* choice = effect->Operator<FSubTextureOperator>(cluster, "Choice");
    // Looks the list's entry type up by name among the registered structs. Its 8 bytes are a
    // 32-bit cell number and a float weight.
    const FStruct* entry = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("SubTexture"), FName::NONE, 1, -1));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetSize(), 8u);
    ASSERT_NE(choice->FindProperty(FName("SubTextures")), nullptr);
    EXPECT_EQ(choice->FindProperty(FName("SubTextures"))->GetCategory(), FName("SubTextures"));
    ASSERT_NE(choice->FindProperty(FName("Count")), nullptr);  // a spawn operator too
    // With a count of 0 the operator adds no particles itself, so the ones seen here come from
    // Spawn().
    choice->SetCount(0.0f);
    // An empty list leaves the particle's sub-texture (one draw all the same).
    _FtInitMath(0);
    // This draw stands for the one the spawn will use up. The next is remembered, and it must come
    // right after the spawn once the generator is seeded again; a spawn with no draw or with two
    // would shift the sequence.
    FtFRand();
    const float second = FtFRand();
    _FtInitMath(0);
    EXPECT_EQ(Spawn()->SubTexture, 0);
    EXPECT_EQ(FtFRand(), second);
    // Weights 1 and 3: the shares end at 0.25 and 1.
    choice->GetSubTextures().PushBack({5, 1.0f});
    choice->GetSubTextures().PushBack({7, 3.0f});
    // Maps each draw to the cell chosen for it. Equal draws fall together, so the limits below use
    // the map's size and not 1024.
    std::map<float, int> byDraw;
    _FtInitMath(0);
    for (int i = 0; i < 1024; i++) {
        // The sequence is replayed twice to the same position i: first to see the draw, then so
        // that the spawn consumes that very number.
        _FtInitMath(0);
        for (int skip = 0; skip < i; skip++) FtFRand();
        const float u = FtFRand();
        _FtInitMath(0);
        for (int skip = 0; skip < i; skip++) FtFRand();
        byDraw[u] = Spawn()->SubTexture;
        cluster->EmptyBuffer(0);
    }
    int fives = 0;
    for (const auto& [u, chosen] : byDraw) {
        // The first share is 1 / (1 + 3) = 0.25, and a draw of exactly 0.25 still belongs to it.
        EXPECT_EQ(chosen, u <= 0.25f ? 5 : 7) << u;
        fives += chosen == 5;
    }
    // A quarter of the draws should pick 5. With 1024 different draws the limits are 128 and 384
    // around an expected 256.
    EXPECT_GT(fives, int(byDraw.size()) / 8);
    EXPECT_LT(fives, int(byDraw.size()) * 3 / 8);
    // A weight of 0 is never chosen after the first; all weights 0 choose nothing.
    choice->GetSubTextures().Empty(0);
    choice->GetSubTextures().PushBack({1, 2.0f});
    // The shares end at 0.5, 0.5 and 1. The middle one has no width, as a draw up to 0.5 has
    // already taken the first entry.
    choice->GetSubTextures().PushBack({2, 0.0f});
    choice->GetSubTextures().PushBack({3, 2.0f});
    for (int i = 0; i < 200; i++) {
        ASSERT_NE(Spawn()->SubTexture, 2);
        cluster->EmptyBuffer(0);
    }
    // Entry 1 has weight 0 already, so the sum is now 0. Cell 0 is not in the list, which shows
    // that the particle kept its own value.
    choice->GetSubTextures()[0].Frequency = 0.0f;
    choice->GetSubTextures()[2].Frequency = 0.0f;
    FParticle* p = Spawn();
    EXPECT_EQ(p->SubTexture, 0);
    // With no count of its own it still chooses for particles others add:
    // eight cells of a 4 x 2 sheet, each about equally often.
    cluster->EmptyBuffer(0);
    Grid(4, 2);
    choice->GetSubTextures().Empty(0);
    for (int32_t cell = 0; cell < 8; cell++) choice->GetSubTextures().PushBack({cell, 1.0f});
    FParticleEmitter* emitter = effect->Emitter("E", {cluster});
    (void)emitter;
    FSpawnOperator* spawn = effect->Operator<FSpawnOperator>(cluster, "Spawn");
    // 1600 per second over a step of 0.1 s gives the 160 particles expected below, about 20 for
    // each of the eight cells.
    spawn->SetCount(1600.0f);
    cluster->Tick(0.1f, 0);
    ASSERT_EQ(cluster->GetParticleCount(0), 160);
    int cells[8] = {};
    for (int i = 0; i < 160; i++) cells[cluster->GetParticle(i, 0)->SubTexture]++;
    for (int cell = 0; cell < 8; cell++) EXPECT_GT(cells[cell], 5) << cell;
}

TEST_F(TextureAnimationTest, StoredFormsRoundTrip) {
    FTextureAnimationOperator* animation = effect->Operator<FTextureAnimationOperator>(cluster, "Flip");
    FSubTextureOperator* choice = effect->Operator<FSubTextureOperator>(cluster, "Choice");
    animation->SetFrameRate(12.5f);
    choice->SetCount(3.0f);
    choice->SetEmitterMode(FSpawnOperator::EMITTER_ALL);
    choice->GetSubTextures().PushBack({6, 0.5f});
    choice->GetSubTextures().PushBack({-2, 1.5f});
    for (bool little : {kLittle, kBig}) {
        ByteArchive a(little), c(little);
        Write(animation, a);
        Write(choice, c);
        EXPECT_EQ(a.bytes.size(), 16u + 8);
        // After the first 40 bytes come the 4-byte entry count and two entries of 8 bytes.
        EXPECT_EQ(c.bytes.size(), 16u + 24 + 4 + 16);
        const uint8_t two[] = {2, 0, 0, 0}, twoBig[] = {0, 0, 0, 2};
        EXPECT_EQ(std::memcmp(c.bytes.data() + 40, little ? two : twoBig, 4), 0);
        FTextureAnimationOperator* animation2 = effect->Operator<FTextureAnimationOperator>(cluster, "Flip2");
        FSubTextureOperator* choice2 = effect->Operator<FSubTextureOperator>(cluster, "Choice2");
        // Had the read appended, the list would hold three entries and -2 would not be at index 1.
        choice2->GetSubTextures().PushBack({9, 9.0f});  // replaced by the read
        ASSERT_TRUE(ReadInto(animation2, a));
        ASSERT_TRUE(ReadInto(choice2, c));
        EXPECT_EQ(animation2->GetFrameRate(), 12.5f);
        EXPECT_EQ(choice2->GetCount(), 3.0f);
        EXPECT_EQ(choice2->GetEmitterMode(), FSpawnOperator::EMITTER_ALL);
        ASSERT_EQ(choice2->GetSubTextures().GetCount(), 2);
        EXPECT_EQ(choice2->GetSubTextures()[1].SubTexture, -2);
        EXPECT_EQ(choice2->GetSubTextures()[1].Frequency, 1.5f);
        // Negative, oversized or unbacked entry counts are refused; the list stays.
        for (int32_t bad : {-3, 4097, 3}) {
            ByteArchive damaged(little);
            damaged.bytes = c.bytes;
            uint8_t count[4];
            // Writes the count in the archive's own byte order. 4097 is 0x1001, so it becomes 01
            // 10 00 00 in little-endian and 00 00 10 01 in big-endian. The count 3 is a plausible
            // number, but only two entries follow it.
            for (int i = 0; i < 4; i++) count[i] = uint8_t(uint32_t(bad) >> (little ? 8 * i : 24 - 8 * i));
            std::memcpy(damaged.bytes.data() + 40, count, 4);
            // Emptied so that the problem counted below comes from this read.
            m_Log.lines.clear();
            EXPECT_FALSE(ReadInto(choice2, damaged)) << bad;
            EXPECT_EQ(TakeProblems(), 1) << bad;
            EXPECT_EQ(choice2->GetSubTextures().GetCount(), 2) << bad;
        }
    }
}

}  // namespace textureanimationtest
