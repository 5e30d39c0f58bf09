// The spatial base and the force and gravity operators: directional and
// spherical pulls in both spaces, decay, animation and the stored forms.
#include "engine/particles/gravityoperator.h"

#include <cmath>
#include <cstring>

#include "engine/core/property.h"
#include "engine/math/floatcontroller.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/particles/forceoperator.h"
#include "engine/particles/spatialoperator.h"
#include "particlefixture.h"

namespace gravityoperatortest {

// Sets up one cluster with a gravity operator and an emitter that feeds it. The tests change the
// operator's members, then either ask it for the force on a particle or tick the whole cluster.
class GravityOperatorTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        cluster = effect->Cluster("Sparks", 50);
        emitter = effect->Emitter("Source", {cluster});
        gravity = effect->Operator<FGravityOperator>(cluster, "Gravity");
    }
    FParticle* Spawn(const FVector3& at, FParticleEmitter* from) {
        // The slot is not checked, so a test must stay within the cluster's room of 50. from may
        // be null, which gives a particle without an emitter.
        FParticle* p = cluster->GetParticle(cluster->SpawnParticle(from, nullptr, 0), 0);
        // Set after spawning, so the position does not depend on where the emitter would have
        // placed the particle.
        p->Position = at;
        return p;
    }
    FParticleCluster* cluster = nullptr;
    FParticleEmitter* emitter = nullptr;
    FGravityOperator* gravity = nullptr;
};

// A rotation by angle, in radians, about the axis (x, y, z).
FQuaternion Turn(float x, float y, float z, float angle) {
    FQuaternion q;
    FVector3 axis(x, y, z);
    FtQuaternionRotationAxis(&q, &axis, angle);
    return q;
}

// The tolerance absorbs rounding: FT_PI is not exactly pi, so a turned axis keeps tiny remainders
// where the table says 0.
void ExpectNear(const FVector3& a, const FVector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST_F(GravityOperatorTest, DefaultsPropertiesAndAFallPerTick) {
    EXPECT_EQ(gravity->GetSpace(), FSpatialOperator::SPACE_EMITTER);
    EXPECT_EQ(gravity->GetPosition().x, 0.0f);
    EXPECT_EQ(gravity->GetPosition().y, 0.0f);
    EXPECT_EQ(gravity->GetPosition().z, 0.0f);
    EXPECT_EQ(gravity->GetRotation().w, 1.0f);
    EXPECT_EQ(gravity->GetType(), FGravityOperator::TYPE_DIRECTIONAL);
    EXPECT_EQ(gravity->GetStrength(), 1.0f);
    EXPECT_EQ(gravity->GetDecay(), 0.0f);
    EXPECT_EQ(gravity->GetAnimation(), FGravityOperator::ANIMATION_ONCE);
    const struct {
        const char* Name;
        const char* Category;
    } properties[] = {{"Space", "Transform"},   {"Position", "Transform"}, {"Rotation", "Transform"},
                      {"Type", "Gravity"},      {"Strength", "Strength"},  {"Decay", "Gravity"},
                      {"Animation", "Strength"}};
    for (const auto& property : properties) {
        const FProperty* found = gravity->FindProperty(FName(property.Name));
        ASSERT_NE(found, nullptr) << property.Name;
        EXPECT_EQ(found->GetCategory(), FName(property.Category)) << property.Name;
    }
    // Gravity derives from force, and force from spatial. This is why the Transform properties are
    // found on a gravity operator too.
    EXPECT_EQ(FGravityOperator::ms_pClass->GetSuperClass(), FForceOperator::ms_pClass);
    EXPECT_EQ(FForceOperator::ms_pClass->GetSuperClass(), FSpatialOperator::ms_pClass);
    // A particle at rest falls with constant acceleration 1; orientations stay.
    FParticle* p = Spawn(FVector3(0, 0, 0), emitter);
    // Gravity pulls along -y only, so this sideways speed has to come through unchanged.
    p->Velocity = FVector3(0.5f, 0, 0);
    // 60 ticks of 1/60 make one second.
    for (int i = 0; i < 60; i++) cluster->Tick(1.0f / 60.0f, 0);
    EXPECT_NEAR(p->Velocity.y, -1.0f, 1e-5f);
    EXPECT_EQ(p->Velocity.x, 0.5f);
    // Each tick changes the velocity first and then moves by the new velocity. The fall is the sum
    // of i / 3600 for i = 1 to 60, which is 1830 / 3600 = 0.5083, slightly more than the exact
    // 0.5. Moving first would give 0.4917 and fail.
    EXPECT_NEAR(p->Position.y, -0.5f * (1.0f + 1.0f / 60.0f), 1e-4f);
    EXPECT_EQ(p->Rotation.w, 1.0f);
}

TEST_F(GravityOperatorTest, ForcesByTypeSpaceAndDecay) {
    FMatrix4 moved;
    moved.Translation(10.0f, 0.0f, 0.0f);
    // Decay weakens the pull with the square of the distance d, as 1 - decay * d * d. With decay
    // 0.25, height 1 leaves 0.75 and height 2 leaves 0; with decay 0.01, distance 5 leaves 0.75
    // and distance 10 leaves 0. For a directional pull d is the height above or below the plane
    // through Position, so the x of 3 in the height 2 case does not count. For a spherical pull it
    // is the distance to the centre.
    const struct Case {
        const char* What;
        int32_t Type;
        int32_t Space;
        FVector3 Position;
        FQuaternion Rotation;
        float Decay;
        bool WithEmitter;
        FQuaternion EmitterRotation;
        FVector3 EmitterPosition;
        bool MovedSystem;
        FVector3 At;
        FVector3 Force;
    } cases[] = {
        // What; Type, Space, Position, Rotation, Decay;
        // with an emitter, its rotation and position, the system moved, the particle, the force.
        {"half turn about x pulls up", 1, 2, {0, 0, 0}, Turn(1, 0, 0, FT_PI), 0,
         true, {0, 0, 0, 1}, {0, 0, 0}, false, {0, 0, 0}, {0, 1, 0}},
        {"decay at height 1", 1, 2, {0, 0, 0}, {0, 0, 0, 1}, 0.25f,
         true, {0, 0, 0, 1}, {0, 0, 0}, false, {0, 1, 0}, {0, -0.75f, 0}},
        {"decay at height -1", 1, 2, {0, 0, 0}, {0, 0, 0, 1}, 0.25f,
         true, {0, 0, 0, 1}, {0, 0, 0}, false, {0, -1, 0}, {0, -0.75f, 0}},
        {"decay at height 2 leaves nothing", 1, 2, {0, 0, 0}, {0, 0, 0, 1}, 0.25f,
         true, {0, 0, 0, 1}, {0, 0, 0}, false, {3, 2, 0}, {0, 0, 0}},
        {"height from the plane through Position", 1, 2, {0, 5, 0}, {0, 0, 0, 1}, 0.25f,
         true, {0, 0, 0, 1}, {0, 0, 0}, false, {0, 4, 0}, {0, -0.75f, 0}},
        {"emitter turned a quarter about z", 1, 1, {0, 0, 0}, {0, 0, 0, 1}, 0,
         true, Turn(0, 0, 1, FT_PI / 2), {0, 0, 0}, false, {0, 0, 0}, {1, 0, 0}},
        {"emitter's turn first, then the operator's", 1, 1, {0, 0, 0}, Turn(1, 0, 0, FT_PI / 2), 0,
         true, Turn(0, 0, 1, FT_PI / 2), {0, 0, 0}, false, {0, 0, 0}, {1, 0, 0}},
        {"null emitter uses the system frame", 1, 1, {0, 0, 0}, {0, 0, 0, 1}, 0,
         false, {0, 0, 0, 1}, {0, 0, 0}, false, {0, 0, 0}, {0, -1, 0}},
        {"System space ignores the emitter", 1, 2, {0, 0, 0}, {0, 0, 0, 1}, 0,
         true, Turn(0, 0, 1, FT_PI / 2), {0, 0, 0}, false, {0, 0, 0}, {0, -1, 0}},
        {"unknown space counts as System", 1, 7, {0, 0, 0}, {0, 0, 0, 1}, 0,
         true, Turn(0, 0, 1, FT_PI / 2), {0, 0, 0}, false, {0, 0, 0}, {0, -1, 0}},
        {"unknown type: no force", 3, 2, {0, 0, 0}, {0, 0, 0, 1}, 0,
         true, {0, 0, 0, 1}, {0, 0, 0}, false, {0, 0, 0}, {0, 0, 0}},
        {"spherical pull to the centre", 2, 2, {0, 5, 0}, {0, 0, 0, 1}, 0,
         true, {0, 0, 0, 1}, {0, 0, 0}, false, {0, 0, 0}, {0, 1, 0}},
        {"spherical at the centre: none", 2, 2, {0, 5, 0}, {0, 0, 0, 1}, 0,
         true, {0, 0, 0, 1}, {0, 0, 0}, false, {0, 5, 0}, {0, 0, 0}},
        {"spherical decay at 5", 2, 2, {0, 0, 0}, {0, 0, 0, 1}, 0.01f,
         true, {0, 0, 0, 1}, {0, 0, 0}, false, {0, 0, -5}, {0, 0, 0.75f}},
        {"spherical decay at 10", 2, 2, {0, 0, 0}, {0, 0, 0, 1}, 0.01f,
         true, {0, 0, 0, 1}, {0, 0, 0}, false, {0, 0, -10}, {0, 0, 0}},
        {"spherical centre moved by the system", 2, 2, {0, 0, 0}, {0, 0, 0, 1}, 0,
         true, {0, 0, 0, 1}, {0, 0, 0}, true, {0, 0, 0}, {1, 0, 0}},
        {"spherical in the emitter's frame", 2, 1, {0, 1, 0}, {0, 0, 0, 1}, 0,
         true, Turn(0, 0, 1, FT_PI / 2), {3, 0, 0}, false, {2, 3, 0}, {0, -1, 0}},
        {"spherical, null emitter", 2, 1, {0, 1, 0}, {0, 0, 0, 1}, 0,
         false, {0, 0, 0, 1}, {0, 0, 0}, false, {0, 3, 0}, {0, -1, 0}},
    };
    // Two cases show the order of the frames. For "emitter's turn first", the quarter about z
    // takes (0, -1, 0) to (1, 0, 0), which the turn about x leaves alone; the other order would
    // end at (0, 0, -1). For "spherical in the emitter's frame", Position (0, 1, 0) turns to (-1,
    // 0, 0) and moves by 3 to (2, 0, 0), straight below the particle at (2, 3, 0).
    for (const Case& c : cases) {
        // Operator, emitter and system are shared by all cases, so each case writes everything it
        // depends on. The strength is left at its default of 1, so the forces in the table are
        // plain factors.
        gravity->SetType(c.Type);
        gravity->SetSpace(c.Space);
        gravity->SetPosition(c.Position);
        gravity->SetRotation(c.Rotation);
        gravity->SetDecay(c.Decay);
        emitter->SetRotation(c.EmitterRotation);
        emitter->SetPosition(c.EmitterPosition);
        FMatrix4 transform;
        transform.Identity();
        // Cases that do not move the system must put the identity back, or they would inherit the
        // shift by 10 from an earlier case.
        effect->System()->SetEmitterTransform(c.MovedSystem ? moved : transform);
        // The emitter's settings are made before this, and a null emitter is passed on purpose for
        // the cases that test the fallback to the system.
        FParticle* p = Spawn(c.At, c.WithEmitter ? emitter : nullptr);
        // The force is asked for directly, without a tick, so neither time nor the particle's
        // velocity plays a part.
        ExpectNear(gravity->GetForce(p), c.Force, c.What);
        EXPECT_EQ(gravity->GetTorque(p).MagnitudeSquared(), 0.0f) << c.What;
    }
}

TEST_F(GravityOperatorTest, ByStrengthUsesTheControllerAtEachParticlesSpeed) {
    FFloatController* controller = static_cast<FFloatController*>(
        FObject::StaticConstructObject(FFloatController::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    // Two keys make a straight line from (0, 0) to (10, 20), so a speed of 1 reads 2 and a speed
    // of 3 reads 6.
    controller->InsertKey(0.0f);
    controller->SetKeyCurveValue(0, 0, 0.0f);
    controller->InsertKey(10.0f);
    controller->SetKeyCurveValue(1, 0, 20.0f);  // strength = 2 x speed
    ASSERT_TRUE(gravity->SetMutator(gravity->FindProperty(FName("Strength")), controller));
    // The test gives up its reference here, but the tick below still reads the controller, so the
    // mutator has to keep it alive.
    controller->Release();
    gravity->SetAnimation(FGravityOperator::ANIMATION_BY_STRENGTH);
    gravity->SetSpace(FSpatialOperator::SPACE_SYSTEM);
    FParticle* slow = Spawn(FVector3(0, 0, 0), emitter);
    // The velocities lie along x and z, while the pull is along y. The y speed after the tick
    // therefore shows gravity's share alone.
    slow->Velocity = FVector3(1, 0, 0);
    FParticle* fast = Spawn(FVector3(0, 0, 0), emitter);
    fast->Velocity = FVector3(0, 0, 3);
    // One tick covers both particles with a single operator, so the strength must be worked out
    // anew for each one.
    cluster->Tick(0.5f, 0);
    EXPECT_NEAR(slow->Velocity.y, -1.0f, 1e-5f);  // 2 x 0.5
    EXPECT_NEAR(fast->Velocity.y, -3.0f, 1e-5f);  // 6 x 0.5
    // The operator keeps the last particle's value.
    EXPECT_NEAR(gravity->GetStrength(), 6.0f, 1e-5f);
    // Once and ByTime leave the strength as it stands.
    gravity->SetStrength(1.0f);
    for (int32_t animation : {FGravityOperator::ANIMATION_ONCE, FGravityOperator::ANIMATION_BY_TIME}) {
        gravity->SetAnimation(animation);
        // This particle moves at a speed of 3 or more, so a strength still taken from the
        // controller would be at least 6 instead of 1.
        ExpectNear(gravity->GetForce(fast), FVector3(0, -1, 0), "not animated");
    }
}

TEST_F(GravityOperatorTest, StoredFormsRoundTripInBothByteOrders) {
    // No member keeps its default, so a copy that failed to load one of them would differ.
    gravity->SetSpace(FSpatialOperator::SPACE_SYSTEM);
    gravity->SetPosition(FVector3(1, 2, 3));
    gravity->SetRotation(Turn(0, 0, 1, FT_PI / 2));
    gravity->SetType(FGravityOperator::TYPE_SPHERICAL);
    gravity->SetStrength(9.5f);
    gravity->SetDecay(0.125f);
    gravity->SetAnimation(FGravityOperator::ANIMATION_BY_DISTANCE);
    for (bool little : {kLittle, kBig}) {
        ByteArchive a(little);
        Write(gravity, a);
        // 16 bytes precede the spatial part. That part has 32: 4 for the space, 12 for the
        // position and 16 for the rotation. Type, strength, decay and animation take 4 bytes each.
        ASSERT_EQ(a.bytes.size(), 16u + 32 + 16);
        // The spatial part: Space 2, then x = 1.0 (0x3F800000).
        const uint8_t space[] = {2, 0, 0, 0}, spaceBig[] = {0, 0, 0, 2};
        const uint8_t one[] = {0, 0, 0x80, 0x3F}, oneBig[] = {0x3F, 0x80, 0, 0};
        EXPECT_EQ(std::memcmp(a.bytes.data() + 16, little ? space : spaceBig, 4), 0);
        EXPECT_EQ(std::memcmp(a.bytes.data() + 20, little ? one : oneBig, 4), 0);
        FGravityOperator* copy = effect->Operator<FGravityOperator>(cluster, "Copy");
        ASSERT_TRUE(ReadInto(copy, a));
        EXPECT_EQ(copy->GetSpace(), FSpatialOperator::SPACE_SYSTEM);
        // Compared byte by byte, because storing must not change a single bit of the floats.
        EXPECT_EQ(std::memcmp(&copy->GetPosition(), &gravity->GetPosition(), sizeof(FVector3)), 0);
        EXPECT_EQ(std::memcmp(&copy->GetRotation(), &gravity->GetRotation(), sizeof(FQuaternion)), 0);
        EXPECT_EQ(copy->GetType(), FGravityOperator::TYPE_SPHERICAL);
        EXPECT_EQ(copy->GetStrength(), 9.5f);
        EXPECT_EQ(copy->GetDecay(), 0.125f);
        EXPECT_EQ(copy->GetAnimation(), FGravityOperator::ANIMATION_BY_DISTANCE);
        // A short stream, a position or a strength that is not a number: refused, one error each.
        FGravityOperator* fresh = effect->Operator<FGravityOperator>(cluster, "Fresh");
        ByteArchive shortened(little);
        shortened.bytes.assign(a.bytes.begin(), a.bytes.end() - 1);
        EXPECT_FALSE(ReadInto(fresh, shortened));
        // Offset 20 is the x of the position, and 16 + 32 + 4 = 52 is the strength, just after the
        // type.
        for (size_t at : {size_t(20), size_t(16 + 32 + 4)}) {
            ByteArchive bad(little);
            bad.bytes = a.bytes;
            // 0x7FC00000 is a quiet NaN, written in the byte order of the archive.
            const uint8_t nan[] = {0x7F, 0xC0, 0, 0}, nanLittle[] = {0, 0, 0xC0, 0x7F};
            std::memcpy(bad.bytes.data() + at, little ? nanLittle : nan, 4);
            // Drops earlier messages, so that the count below belongs to this load alone.
            m_Log.lines.clear();
            EXPECT_FALSE(ReadInto(fresh, bad));
            EXPECT_EQ(TakeProblems(), 1);
        }
        // fresh has been refused three times by now. The shortened stream and the one with the bad
        // strength both hold a valid position x of 1, yet it is still 0: members change only when
        // the whole form has been read.
        EXPECT_EQ(fresh->GetType(), FGravityOperator::TYPE_DIRECTIONAL);
        EXPECT_EQ(fresh->GetStrength(), 1.0f);
        EXPECT_EQ(fresh->GetPosition().x, 0.0f);
        TakeProblems();
    }
}

}  // namespace gravityoperatortest
