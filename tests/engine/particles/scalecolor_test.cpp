// The scale, size, colour and tint operators: spawn spreads, key tables over
// passes of mixed ages, animated modes under key controllers, and the
// stored forms with their key tables.
#include <cmath>
#include <cstring>

#include "engine/core/arrayproperty.h"
#include "engine/core/property.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/math/floatcontroller.h"
#include "engine/math/vector3controller.h"
#include "engine/particles/coloroperator.h"
#include "engine/particles/scaleoperator.h"
#include "engine/particles/sizeoperator.h"
#include "engine/particles/tintoperator.h"
#include "particlefixture.h"

namespace scalecolortest {

// Checks how four operators set the scale and colour of a cluster's particles at spawn and on
// ticks, and how their settings are stored and read back. The tests attach operators to one shared
// cluster, spawn particles, set ages, velocities or distances by hand, then tick and compare. Most
// ticks last zero seconds: the operators run, but the values set by hand stay put, so the results
// can be worked out on paper. Operators on the same cluster act together, so a new particle passes
// through whatever the test has attached so far.
class ScaleColorTest : public ParticleTest {
protected:
    // The base SetUp has to run before effect is used. 200 slots leave ample room, since the
    // longest run without emptying the buffer spawns 54 particles.
    void SetUp() override {
        ParticleTest::SetUp();
        cluster = effect->Cluster("Puffs", 200);
    }
    // Spawns into buffer 0 without an emitter and returns a pointer into that buffer. The age is
    // written after the spawn, so operators acting on new particles have already run by then. The
    // pointer must not be used once the buffer is emptied.
    FParticle* Spawn(float age = 0.0f) {
        FParticle* p = cluster->GetParticle(cluster->SpawnParticle(nullptr, nullptr, 0), 0);
        p->Age = age;
        return p;
    }
    FParticleCluster* cluster = nullptr;
};

// The tolerance is absolute, which suits the small values used here. A NaN on either side compares
// as different, since a comparison with NaN is false.
bool Same(const FVector3& a, const FVector3& b) {
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}
// Alpha counts as well, so a blend that handled only red, green and blue would fail.
bool Same(const FColorVec4& a, const FColorVec4& b) {
    return std::fabs(a.r - b.r) < 1e-5f && std::fabs(a.g - b.g) < 1e-5f && std::fabs(a.b - b.b) < 1e-5f &&
           std::fabs(a.a - b.a) < 1e-5f;
}

TEST_F(ScaleColorTest, ScaleSpreadsAtSpawn) {
    FScaleOperator* scale = effect->Operator<FScaleOperator>(cluster, "Scale");
    EXPECT_EQ(scale->GetScaleFlags(), FScaleOperator::Flag::UniformVariation);
    EXPECT_EQ(scale->GetAnimation(), FScaleOperator::ANIMATION_ONCE);
    EXPECT_EQ(scale->FindProperty(FName("UniformVariation"))->GetCategory(), FName("Flags"));
    EXPECT_EQ(scale->FindProperty(FName("Variation"))->GetCategory(), FName("Scale"));
    scale->SetScale(FVector3(2, 1, 1));
    // With the uniform flag, the spread of x becomes a factor for all three axes. x falls within 2
    // ± 0.5, so the factor x / 2 runs from 0.75 to 1.25; a draw that makes x 2.5 gives (2.5, 1.25,
    // 1.25).
    scale->SetVariation(FVector3(0.5f, 0, 0));
    for (int i = 0; i < 50; i++) {
        const FVector3 s = Spawn()->Scale;  // (2f, f, f), f in [0.75, 1.25]
        ASSERT_NEAR(s.x, 2.0f * s.y, 1e-5f);
        ASSERT_EQ(s.y, s.z);
        ASSERT_GE(s.y, 0.75f - 1e-6f);
        ASSERT_LE(s.y, 1.25f + 1e-6f);
    }
    // One draw per particle when uniform, three (z, y, x) when not.
    _FtInitMath(0);
    // Four draws recorded from seed 0 predict what the spawns below consume after the same
    // reseeding. The declarators are evaluated from left to right, so u1 is the first draw.
    const float u1 = FtFRand(), u2 = FtFRand(), u3 = FtFRand(), u4 = FtFRand();
    _FtInitMath(0);
    Spawn();
    // The spawn used up u1 alone. A second draw inside the operator would leave u3 here.
    EXPECT_EQ(FtFRand(), u2);
    scale->SetScaleFlags(0);
    scale->SetVariation(FVector3(0.5f, 0.25f, 0.125f));
    _FtInitMath(0);
    const FVector3 s = Spawn()->Scale;
    // 2u - 1 maps a draw from 0..1 to -1..1, and each axis adds its own spread to its own base.
    // With u1 = 0.75, z is 1 + 0.125 * 0.5 = 1.0625.
    EXPECT_FLOAT_EQ(s.z, 1.0f + 0.125f * (2 * u1 - 1));
    EXPECT_FLOAT_EQ(s.y, 1.0f + 0.25f * (2 * u2 - 1));
    EXPECT_FLOAT_EQ(s.x, 2.0f + 0.5f * (2 * u3 - 1));
    EXPECT_EQ(FtFRand(), u4);
    // A base x of 0 has no shared factor: x gets the spread, y and z the base.
    scale->SetScaleFlags(FScaleOperator::Flag::UniformVariation);
    // The factor is a ratio to the base x, which a base of 0 cannot supply. The uniform flag is
    // set again, so this reaches the special case and not the separate spreads tested above.
    scale->SetScale(FVector3(0, 3, 4));
    scale->SetVariation(FVector3(1, 0, 0));
    _FtInitMath(0);
    EXPECT_TRUE(Same(Spawn()->Scale, FVector3(2 * u1 - 1, 3, 4)));
    // The animated modes leave new particles alone.
    scale->SetAnimation(FScaleOperator::ANIMATION_BY_AGE);
    // (1, 1, 1) is what a new particle has before an operator acts on it; the configured (0, 3, 4)
    // must not show.
    EXPECT_TRUE(Same(Spawn()->Scale, FVector3(1, 1, 1)));
}

TEST_F(ScaleColorTest, AnimatedScaleAndColourFollowTheirControllers) {
    FScaleOperator* scale = effect->Operator<FScaleOperator>(cluster, "Scale");
    FColorOperator* color = effect->Operator<FColorOperator>(cluster, "Color");
    EXPECT_EQ(color->GetAnimation(), FColorOperator::ANIMATION_ONCE);
    EXPECT_EQ(color->FindProperty(FName("Color"))->GetCategory(), FName("Color"));
    // Without a mutator each particle gets the operator's value at every tick.
    scale->SetAnimation(FScaleOperator::ANIMATION_BY_AGE);
    scale->SetScale(FVector3(4, 5, 6));
    color->SetAnimation(FColorOperator::ANIMATION_BY_VELOCITY);
    color->SetColor(FColorVec4(0, 1, 0, 0.5f));
    FParticle* a = Spawn(1.0f);
    FParticle* b = Spawn(3.0f);
    b->Velocity = FVector3(0, 3, 4);
    cluster->Tick(0.0f, 0);
    // With no controller set, the ages 1 and 3 and b's speed of 5 make no difference to the
    // result.
    EXPECT_TRUE(Same(a->Scale, FVector3(4, 5, 6)));
    EXPECT_TRUE(Same(b->Color, FColorVec4(0, 1, 0, 0.5f)));
    // A controller drives Scale.x by age and Color's red by speed.
    FVector3Controller* sizes = static_cast<FVector3Controller*>(
        FObject::StaticConstructObject(FVector3Controller::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    // Key 0 keeps its initial value, and key 1 gets 10 on all three curves. Ten units over an
    // input range of ten make the controller return its input, so an expected scale can be read
    // straight off the age or distance.
    sizes->InsertKey(0.0f);
    sizes->InsertKey(10.0f);
    for (int curve = 0; curve < 3; curve++) sizes->SetKeyCurveValue(1, curve, 10.0f);  // (t, t, t)
    ASSERT_TRUE(scale->SetMutator(scale->FindProperty(FName("Scale")), sizes));
    // The test gives up its own reference here; the ticks below still reach the controller through
    // the operator.
    sizes->Release();
    cluster->Tick(0.0f, 0);
    EXPECT_TRUE(Same(a->Scale, FVector3(1, 1, 1)));
    EXPECT_TRUE(Same(b->Scale, FVector3(3, 3, 3)));
    // The sampled value is written to the operator's own Scale before it goes to a particle. After
    // the tick the operator therefore holds b's (3, 3, 3), and the constant (4, 5, 6) set earlier
    // is gone.
    EXPECT_TRUE(Same(scale->GetScale(), FVector3(3, 3, 3)));  // the last particle's value
    // ByDistance; ByTime and Once change nothing.
    scale->SetAnimation(FScaleOperator::ANIMATION_BY_DISTANCE);
    // These distances differ from the ages 1 and 3, so a controller still sampled by age would be
    // noticed.
    a->Distance = 2.0f;
    b->Distance = 0.5f;
    cluster->Tick(0.0f, 0);
    EXPECT_TRUE(Same(a->Scale, FVector3(2, 2, 2)));
    EXPECT_TRUE(Same(b->Scale, FVector3(0.5f, 0.5f, 0.5f)));
    for (int32_t animation : {FScaleOperator::ANIMATION_BY_TIME, FScaleOperator::ANIMATION_ONCE}) {
        scale->SetAnimation(animation);
        // By distance this would give a scale of 7. Staying at 2 shows that the tick leaves the
        // particle alone in both modes.
        a->Distance = 7.0f;
        cluster->Tick(0.0f, 0);
        EXPECT_TRUE(Same(a->Scale, FVector3(2, 2, 2)));
    }
    // Once colours new particles and never touches them afterwards.
    color->SetAnimation(FColorOperator::ANIMATION_ONCE);
    color->SetColor(FColorVec4(1, 0, 0, 1));
    FParticle* c = Spawn();
    EXPECT_TRUE(Same(c->Color, FColorVec4(1, 0, 0, 1)));
    // Painted blue by hand, so that a tick applying the operator again would show by turning it
    // red.
    c->Color = FColorVec4(0, 0, 1, 1);
    cluster->Tick(0.1f, 0);
    EXPECT_TRUE(Same(c->Color, FColorVec4(0, 0, 1, 1)));
    color->SetAnimation(FColorOperator::ANIMATION_BY_AGE);
    EXPECT_TRUE(Same(Spawn()->Color, FColorVec4(1, 1, 1, 1)));
}

TEST_F(ScaleColorTest, SizeAndTintKeyTables) {
    FSizeOperator* size = effect->Operator<FSizeOperator>(cluster, "Size");
    FTintOperator* tint = effect->Operator<FTintOperator>(cluster, "Tint");
    // The value structs and the array properties.
    const FArrayProperty* sizes = static_cast<const FArrayProperty*>(size->FindProperty(FName("Sizes")));
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->GetCategory(), FName("Sizes"));
    const FStruct* sizeStruct = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("Size"), FName::NONE, 1, -1));
    const FStruct* colorStruct = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("Color"), FName::NONE, 1, -1));
    ASSERT_NE(sizeStruct, nullptr);
    ASSERT_NE(colorStruct, nullptr);
    // Three scale floats and an age make 16 bytes, four colour floats and an age make 20. The
    // stored tables take the same number of bytes per key.
    EXPECT_EQ(sizeStruct->GetSize(), 16u);
    EXPECT_EQ(colorStruct->GetSize(), 20u);
    ASSERT_NE(tint->FindProperty(FName("Colors")), nullptr);
    // No keys: particles keep their values.
    FParticle* p = Spawn(1.0f);
    // Neither value is what a new particle starts with, so a reset to the initial scale or colour
    // would also be caught.
    p->Scale = FVector3(7, 7, 7);
    p->Color = FColorVec4(0.5f, 0.5f, 0.5f, 0.5f);
    cluster->Tick(0.0f, 0);
    EXPECT_TRUE(Same(p->Scale, FVector3(7, 7, 7)));
    EXPECT_TRUE(Same(p->Color, FColorVec4(0.5f, 0.5f, 0.5f, 0.5f)));
    // One key: every particle gets it.
    size->GetSizes().PushBack({FVector3(1, 1, 1), 0.0f});
    tint->GetColors().PushBack({FColorVec4(1, 1, 1, 1), 0.0f});
    cluster->Tick(0.0f, 0);
    EXPECT_TRUE(Same(p->Scale, FVector3(1, 1, 1)));
    EXPECT_TRUE(Same(p->Color, FColorVec4(1, 1, 1, 1)));
    // Two keys over a pass of mixed ages.
    size->GetSizes().PushBack({FVector3(3, 3, 3), 2.0f});
    tint->GetColors().PushBack({FColorVec4(1, 0, 0, 0), 2.0f});
    // Starts again from slot 0, so that particle i matches cases[i] below. p must not be used
    // after this.
    cluster->EmptyBuffer(0);
    // Keys at ages 0 and 2 give a weight of age / 2, held within 0..1. Age 0.5 has weight 0.25:
    // scale 1 + 0.25 * 2 = 1.5 and green 1 - 0.25 = 0.75. The ages fall as well as rise, so a key
    // position carried over from the particle before would give a wrong blend, as when 0.5 follows
    // 5.0.
    const struct {
        float Age;
        FVector3 Scale;
        FColorVec4 Color;
    } cases[] = {{1.0f, {2, 2, 2}, {1, 0.5f, 0.5f, 0.5f}},
                 {5.0f, {3, 3, 3}, {1, 0, 0, 0}},
                 {0.5f, {1.5f, 1.5f, 1.5f}, {1, 0.75f, 0.75f, 0.75f}},
                 {0.0f, {1, 1, 1}, {1, 1, 1, 1}},
                 {-1.0f, {1, 1, 1}, {1, 1, 1, 1}}};
    for (const auto& c : cases) Spawn(c.Age);
    cluster->Tick(0.0f, 0);
    for (int i = 0; i < 5; i++) {
        EXPECT_TRUE(Same(cluster->GetParticle(i, 0)->Scale, cases[i].Scale)) << cases[i].Age;
        EXPECT_TRUE(Same(cluster->GetParticle(i, 0)->Color, cases[i].Color)) << cases[i].Age;
    }
    // Unsorted keys: the search stops at the first older key; the lower key is
    // the last one before it not older than the particle.
    size->GetSizes().Empty(0);
    // The table keeps the order in which keys are pushed. With ages 1, 3 and 0, the last key is
    // reached only by particles at least 3 seconds old.
    size->GetSizes().PushBack({FVector3(4, 4, 4), 1.0f});
    size->GetSizes().PushBack({FVector3(0, 0, 0), 3.0f});
    size->GetSizes().PushBack({FVector3(9, 9, 9), 0.0f});
    cluster->EmptyBuffer(0);
    FParticle* young = Spawn(0.5f);   // first key older: upper only
    FParticle* middle = Spawn(2.0f);  // between keys 1 and 3
    FParticle* old = Spawn(5.0f);     // every key is lower: the last, (9, 9, 9)
    cluster->Tick(0.0f, 0);
    EXPECT_TRUE(Same(young->Scale, FVector3(4, 4, 4)));
    // The weight is (2 - 1) / (3 - 1) = 0.5 between 4 and 0, which gives 2. The search stops at
    // the key of age 3 and does not see the 9.
    EXPECT_TRUE(Same(middle->Scale, FVector3(2, 2, 2)));
    EXPECT_TRUE(Same(old->Scale, FVector3(9, 9, 9)));
}

TEST_F(ScaleColorTest, StoredFormsRoundTripWithTheirTables) {
    FScaleOperator* scale = effect->Operator<FScaleOperator>(cluster, "Scale");
    FSizeOperator* size = effect->Operator<FSizeOperator>(cluster, "Size");
    FColorOperator* color = effect->Operator<FColorOperator>(cluster, "Color");
    FTintOperator* tint = effect->Operator<FTintOperator>(cluster, "Tint");
    // The default is UniformVariation, so a read that skipped the flags would show.
    scale->SetScaleFlags(0);
    scale->SetScale(FVector3(1, 2, 3));
    scale->SetVariation(FVector3(0.5f, 0.25f, 0.125f));
    scale->SetAnimation(FScaleOperator::ANIMATION_BY_VELOCITY);
    size->GetSizes().PushBack({FVector3(1, 2, 3), 0.5f});
    size->GetSizes().PushBack({FVector3(4, 5, 6), 1.5f});
    color->SetAnimation(FColorOperator::ANIMATION_BY_DISTANCE);
    color->SetColor(FColorVec4(0.1f, 0.2f, 0.3f, 0.4f));
    tint->GetColors().PushBack({FColorVec4(0.5f, 0.6f, 0.7f, 0.8f), 2.5f});
    for (bool little : {kLittle, kBig}) {
        ByteArchive s(little), z(little), c(little), t(little);
        Write(scale, s);
        Write(size, z);
        Write(color, c);
        Write(tint, t);
        // The first 16 bytes are common to all four operators. Scale adds flags (4), scale (12),
        // variation (12) and animation (4), 32 in all; colour adds 16 bytes of colour and 4 of
        // animation.
        EXPECT_EQ(s.bytes.size(), 16u + 32);
        EXPECT_EQ(z.bytes.size(), 16u + 4 + 2 * 16);
        EXPECT_EQ(c.bytes.size(), 16u + 20);
        EXPECT_EQ(t.bytes.size(), 16u + 4 + 20);
        // The key count leads the table; the second key's age is its last float.
        const uint8_t two[] = {2, 0, 0, 0}, twoBig[] = {0, 0, 0, 2};
        EXPECT_EQ(std::memcmp(z.bytes.data() + 16, little ? two : twoBig, 4), 0);
        FScaleOperator* scale2 = effect->Operator<FScaleOperator>(cluster, "Scale2");
        FSizeOperator* size2 = effect->Operator<FSizeOperator>(cluster, "Size2");
        FColorOperator* color2 = effect->Operator<FColorOperator>(cluster, "Color2");
        FTintOperator* tint2 = effect->Operator<FTintOperator>(cluster, "Tint2");
        tint2->GetColors().PushBack({FColorVec4(0, 0, 0, 0), 9.0f});  // replaced by the read
        ASSERT_TRUE(ReadInto(scale2, s));
        ASSERT_TRUE(ReadInto(size2, z));
        ASSERT_TRUE(ReadInto(color2, c));
        ASSERT_TRUE(ReadInto(tint2, t));
        EXPECT_EQ(scale2->GetScaleFlags(), 0u);
        EXPECT_TRUE(Same(scale2->GetVariation(), FVector3(0.5f, 0.25f, 0.125f)));
        EXPECT_EQ(scale2->GetAnimation(), FScaleOperator::ANIMATION_BY_VELOCITY);
        ASSERT_EQ(size2->GetSizes().GetCount(), 2);
        EXPECT_TRUE(Same(size2->GetSizes()[1].Scale, FVector3(4, 5, 6)));
        EXPECT_EQ(size2->GetSizes()[1].Age, 1.5f);
        EXPECT_EQ(color2->GetAnimation(), FColorOperator::ANIMATION_BY_DISTANCE);
        EXPECT_TRUE(Same(color2->GetColor(), FColorVec4(0.1f, 0.2f, 0.3f, 0.4f)));
        ASSERT_EQ(tint2->GetColors().GetCount(), 1);
        EXPECT_EQ(tint2->GetColors()[0].Age, 2.5f);
        EXPECT_TRUE(Same(tint2->GetColors()[0].Color, FColorVec4(0.5f, 0.6f, 0.7f, 0.8f)));
        // Counts that are negative, past the stream or past 4096 are refused
        // before anything is allocated; the table stays as it was.
        for (int32_t bad : {-1, 3, 5000}) {
            ByteArchive damaged(little);
            // Each bad count goes into a fresh copy, so z keeps its valid bytes for the next one.
            damaged.bytes = z.bytes;
            uint8_t count[4];
            // Writes the count in the archive's byte order: 5000 is 0x1388, so little-endian gives
            // 88 13 00 00 and big-endian 00 00 13 88. The cast to unsigned turns -1 into four
            // bytes of FF and keeps the shift free of sign effects.
            for (int i = 0; i < 4; i++) count[i] = uint8_t(uint32_t(bad) >> (little ? 8 * i : 24 - 8 * i));
            std::memcpy(damaged.bytes.data() + 16, count, 4);
            // Cleared so that the problem counted below comes from this read alone.
            m_Log.lines.clear();
            EXPECT_FALSE(ReadInto(size2, damaged)) << bad;
            EXPECT_EQ(TakeProblems(), 1) << bad;
            EXPECT_EQ(size2->GetSizes().GetCount(), 2) << bad;
        }
        // A key age that is not a number is refused.
        const uint8_t nan[] = {0x7F, 0xC0, 0, 0}, nanLittle[] = {0, 0, 0xC0, 0x7F};
        // The age lies at offset 36, after the 16 common bytes, the 4-byte count and 16 bytes of
        // colour. The damage lasts for this round only, as the next byte order writes a new
        // archive.
        std::memcpy(t.bytes.data() + 16 + 4 + 16, little ? nanLittle : nan, 4);
        m_Log.lines.clear();
        EXPECT_FALSE(ReadInto(tint2, t));
        EXPECT_EQ(TakeProblems(), 1);
        // The key from the earlier good read survives, so a refused table is not half applied.
        EXPECT_EQ(tint2->GetColors()[0].Age, 2.5f);
    }
}

}  // namespace scalecolortest
