// The rotation and spin operators: starting orientations, turning per tick
// and the stored forms.
#include <cmath>
#include <vector>

#include "engine/core/property.h"
#include "engine/math/mathfn.h"
#include "engine/math/quaternion.h"
#include "engine/particles/rotationoperator.h"
#include "engine/particles/spinoperator.h"
#include "particlefixture.h"

namespace rotationspintest {

// Checks the operators that give a particle its starting orientation and then turn it over time.
// The rotation operator acts when a particle is spawned, while the spin operator acts on each tick
// of the cluster and adds its step to whatever orientation the particle has. Expected orientations
// are built with the math library's quaternion functions and compared by component. Particles are
// spawned without an emitter, so no transform but the operator's own comes into play.
class RotationSpinTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        cluster = effect->Cluster("Sparks", 50);
    }
    FParticle* Spawn() { return cluster->GetParticle(cluster->SpawnParticle(nullptr, nullptr, 0), 0); }
    FParticleCluster* cluster = nullptr;
};

// Compares components, not orientations: a quaternion and its negation describe the same turn but
// are not near here. A tolerance of 0 asks for equal values.
bool Near(const FQuaternion& a, const FQuaternion& b, float tolerance = 1e-5f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance;
}

TEST_F(RotationSpinTest, RotationTypes) {
    FRotationOperator* rotation = effect->Operator<FRotationOperator>(cluster, "Rotation");
    EXPECT_EQ(rotation->GetType(), FRotationOperator::TYPE_SET);
    for (const char* name : {"Type", "Rotation", "Variation"}) {
        ASSERT_NE(rotation->FindProperty(FName(name)), nullptr) << name;
        EXPECT_EQ(rotation->FindProperty(FName(name))->GetCategory(), FName("Rotation")) << name;
    }
    // Defaults: the identity, and three table draws are still taken.
    _FtInitMath(0);
    // Steps over three draws to learn the fourth. If the spawn below takes exactly three, the next
    // draw after it is that same number.
    FtFRand(), FtFRand(), FtFRand();
    const float fourth = FtFRand();
    _FtInitMath(0);
    EXPECT_TRUE(Near(Spawn()->Rotation, FQuaternion(0, 0, 0, 1)));
    EXPECT_EQ(FtFRand(), fourth);
    // A quarter turn about y.
    rotation->SetRotation(FVector3(0, FT_PI / 2, 0));
    FQuaternion quarter;
    FVector3 y(0, 1, 0);
    FtQuaternionRotationAxis(&quarter, &y, FT_PI / 2);
    EXPECT_TRUE(Near(Spawn()->Rotation, quarter));
    // RandomZ turns about z alone, one draw per particle.
    rotation->SetType(FRotationOperator::TYPE_RANDOM_Z);
    for (int i = 0; i < 20; i++) {
        // Zero x and y leave only a turn about z, and the unit length makes it a valid rotation.
        const FQuaternion& q = Spawn()->Rotation;
        ASSERT_EQ(q.x, 0.0f);
        ASSERT_EQ(q.y, 0.0f);
        ASSERT_NEAR(q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    }
    // Random turns anywhere; an unknown type keeps the orientation.
    rotation->SetType(FRotationOperator::TYPE_RANDOM);
    const FQuaternion q = Spawn()->Rotation;
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    rotation->SetType(9);
    EXPECT_TRUE(Near(Spawn()->Rotation, FQuaternion(0, 0, 0, 1)));
}

TEST_F(RotationSpinTest, SpinTurnsAboutAFixedAxis) {
    FSpinOperator* spin = effect->Operator<FSpinOperator>(cluster, "Spin");
    // The default rate is one full turn per second.
    EXPECT_FLOAT_EQ(spin->GetSpinRate(), 2.0f * FT_PI);
    EXPECT_EQ(spin->GetSpace(), FSpinOperator::SPACE_SYSTEM);
    EXPECT_EQ(spin->GetAxis().z, 1.0f);
    const FProperty* space = spin->FindProperty(FName("Space"));
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->GetCategory(), FName("Axis"));
    FParticle* p = Spawn();
    FVector3 x(1, 0, 0);
    // A start about x does not commute with the spin about z, so multiplying in the wrong order
    // would give a different result.
    FtQuaternionRotationAxis(&p->Rotation, &x, 0.5f);  // a starting orientation
    const FQuaternion start = p->Rotation;
    cluster->Tick(1.0f / 60.0f, 0);
    // step · start: first the start, then the step about z.
    FQuaternion step, expected;
    FVector3 z(0, 0, 1);
    // One tick of 1/60 second at the default rate turns by 2 pi / 60, which is 6 degrees.
    FtQuaternionRotationAxis(&step, &z, 2.0f * FT_PI / 60.0f);
    FtQuaternionMultiply(&expected, &start, &step);
    EXPECT_TRUE(Near(p->Rotation, expected));
    // These 59 ticks and the one above make 60, a turn of 2 pi. A quaternion holds the half angle,
    // and the cosine of pi is -1, so the result is the start with all signs changed. The wider
    // tolerance allows for rounding that adds up over the ticks.
    for (int i = 1; i < 60; i++) cluster->Tick(1.0f / 60.0f, 0);
    // A whole turn: the negated start, the same orientation.
    EXPECT_TRUE(Near(p->Rotation, FQuaternion(-start.x, -start.y, -start.z, -start.w), 1e-4f));
    // Space and AxisVariation change nothing; a negative rate turns back.
    spin->SetSpace(FSpinOperator::SPACE_VELOCITY);
    spin->SetAxisVariation(3.0f);
    spin->SetSpinRate(-1.0f);
    const FQuaternion before = p->Rotation;
    cluster->Tick(0.5f, 0);
    // A rate of -1 over half a second is a turn of -0.5 about z, although the space and the axis
    // variation were changed.
    FtQuaternionRotationAxis(&step, &z, -0.5f);
    FtQuaternionMultiply(&expected, &before, &step);
    EXPECT_TRUE(Near(p->Rotation, expected));
    // No axis, or a rate that is not a number: no turn.
    const FQuaternion held = p->Rotation;
    spin->SetAxis(FVector3(0, 0, 0));
    cluster->Tick(0.5f, 0);
    // The axis is made valid again, so that the rate alone is what stops the turn in the next
    // tick.
    spin->SetAxis(FVector3(0, 0, 1));
    spin->SetSpinRate(std::nanf(""));
    cluster->Tick(0.5f, 0);
    // With a tolerance of 0 the orientation must be untouched by both ticks, not just close to
    // what it was.
    EXPECT_TRUE(Near(p->Rotation, held, 0.0f));
}

TEST_F(RotationSpinTest, StoredFormsRoundTripInBothByteOrders) {
    FRotationOperator* rotation = effect->Operator<FRotationOperator>(cluster, "Rotation");
    rotation->SetType(FRotationOperator::TYPE_RANDOM_Y);
    rotation->SetRotation(FVector3(1, 2, 3));
    rotation->SetVariation(FVector3(4, 5, 6));
    FSpinOperator* spin = effect->Operator<FSpinOperator>(cluster, "Spin");
    spin->SetSpinRate(-2.5f);
    spin->SetSpace(FSpinOperator::SPACE_WORLD);
    spin->SetAxis(FVector3(0, 1, 0));
    spin->SetAxisVariation(0.25f);
    for (bool little : {kLittle, kBig}) {
        ByteArchive a(little), b(little);
        Write(rotation, a);
        Write(spin, b);
        // After the first 16 bytes come 28: the type takes 4, and the rotation and the variation
        // take 12 each.
        EXPECT_EQ(a.bytes.size(), 12u + 4 + 28);
        EXPECT_EQ(b.bytes.size(), 12u + 4 + 28);
        // The type's value of 3 fits into one byte, which comes first in little-endian order, at
        // 16, and last in big-endian order, at 19.
        EXPECT_EQ(a.bytes[little ? 16 : 19], 3u);  // Type first
        FRotationOperator* r = effect->Operator<FRotationOperator>(cluster, "R");
        FSpinOperator* s = effect->Operator<FSpinOperator>(cluster, "S");
        ASSERT_TRUE(ReadInto(r, a));
        ASSERT_TRUE(ReadInto(s, b));
        EXPECT_EQ(r->GetType(), FRotationOperator::TYPE_RANDOM_Y);
        EXPECT_EQ(r->GetVariation().z, 6.0f);
        EXPECT_EQ(s->GetSpinRate(), -2.5f);
        EXPECT_EQ(s->GetSpace(), FSpinOperator::SPACE_WORLD);
        EXPECT_EQ(s->GetAxis().y, 1.0f);
        EXPECT_EQ(s->GetAxisVariation(), 0.25f);
        // One byte short, the archive runs out before the last value is complete, and the load
        // must report failure.
        b.bytes.resize(b.bytes.size() - 1);
        EXPECT_FALSE(ReadInto(s, b));
        EXPECT_EQ(s->GetAxisVariation(), 0.25f);
        TakeProblems();
    }
}

}  // namespace rotationspintest
