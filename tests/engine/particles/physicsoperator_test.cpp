// The physics operator: nothing without a device; with the recording device
// the velocity and the life time it hands over; the level's hand-over of
// its game's device; the stored form.
#include "engine/particles/physicsoperator.h"

#include <cfloat>
#include <cstring>

#include "engine/app/level.h"
#include "engine/core/property.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"
#include "support/modules/bytearchive.h"
#include "support/modules/effectbuilder.h"
#include "support/modules/levelworld.h"

namespace physicsoperatortest {

// Checks how a physics operator passes new particles to a physics device, using one that records
// what it is given. The fixture puts one operator on a cluster of 20 particles, and each spawn
// runs it: the particle gets its velocity, and the device receives that velocity together with a
// life time. The device reaches the operator either through its setter or when a level takes in
// the particle system. It is not part of the stored form, so a loaded copy starts without one.
class PhysicsOperatorTest : public LevelWorld {
protected:
    void SetUp() override {
        LevelWorld::SetUp();
        effect = new EffectBuilder("Fluid");
        cluster = effect->Cluster("Drops", 20);
        emitter = effect->Emitter("Source", {cluster});
        physics = effect->Operator<FPhysicsOperator>(cluster, "Physics");
    }
    // The effect is deleted before the base class takes down its world, the reverse of the order
    // in SetUp.
    void TearDown() override {
        delete effect;
        LevelWorld::TearDown();
    }
    FParticle* Spawn() { return cluster->GetParticle(cluster->SpawnParticle(emitter, nullptr, 0), 0); }
    EffectBuilder* effect = nullptr;
    FParticleCluster* cluster = nullptr;
    FParticleEmitter* emitter = nullptr;
    FPhysicsOperator* physics = nullptr;
};

TEST_F(PhysicsOperatorTest, DefaultsAndProperties) {
    EXPECT_EQ(physics->GetPhysicsDevice(), nullptr);
    EXPECT_EQ(physics->GetPhysicsFlags(), FPhysicsOperator::Flag::Hardware);
    EXPECT_EQ(physics->GetDirection(), 2);
    EXPECT_EQ(physics->GetStiffness(), 0.1f);
    EXPECT_EQ(physics->GetStaticCollisionAttraction(), 0.0f);
    const struct {
        const char* Name;
        const char* Category;
        float Maximum;  // 0: unbounded
    } properties[] = {{"Velocity", "Velocity", 0},
                      {"Direction", "Direction", 0},
                      {"Reverse", "Direction", 0},
                      {"Value", "Destroy", FLT_MAX},
                      {"Viscosity", "Physics", FLT_MAX},
                      {"Damping", "Physics", 1},
                      {"StaticCollisionAdhesion", "Physics", FLT_MAX},
                      {"CollisionResponseCoefficient", "Physics", 1},
                      {"DisableGravity", "Physics", 0},
                      {"Hardware", "Physics", 0}};
    // The assertion ends the test at a missing name, before the null pointer would be read.
    for (const auto& property : properties) {
        const FProperty* found = physics->FindProperty(FName(property.Name));
        ASSERT_NE(found, nullptr) << property.Name;
        EXPECT_EQ(found->GetCategory(), FName(property.Category)) << property.Name;
    }
    // Without a device a new particle is left as it was made.
    FParticle* p = Spawn();
    EXPECT_EQ(p->Velocity.MagnitudeSquared(), 0.0f);
    EXPECT_EQ(p->Age, 0.0f);
}

TEST_F(PhysicsOperatorTest, HandsTheAimedParticleAndItsLifeTimeToTheDevice) {
    physics->SetPhysicsDevice(device);
    FMatrix4 turn;
    // A quarter turn about z takes +y, which is direction 2, to -x, so the default speed of 1
    // gives (-1, 0, 0).
    turn.RotationZ(FT_PI / 2);
    effect->System()->SetEmitterTransform(turn);
    FQuaternion emitterTurn;
    // This turn about x would take +y to +z; the z of 0 expected below shows that the emitter's
    // own rotation is left out.
    FVector3 x(1, 0, 0);
    FtQuaternionRotationAxis(&emitterTurn, &x, FT_PI / 2);
    emitter->SetRotation(emitterTurn);  // not applied
    physics->SetValue(2.5f);
    FParticle* p = Spawn();
    ASSERT_EQ(device->m_Particles.size(), 1u);
    EXPECT_EQ(device->m_Particles[0].Operator, physics);
    EXPECT_NEAR(device->m_Particles[0].Velocity.x, -1.0f, 1e-5f);
    EXPECT_NEAR(device->m_Particles[0].Velocity.y, 0.0f, 1e-5f);
    EXPECT_NEAR(device->m_Particles[0].Velocity.z, 0.0f, 1e-5f);
    // The life time goes into the device's record alone: the particle's own Age stays at 0, while
    // its velocity is set as well.
    EXPECT_EQ(device->m_Particles[0].Age, 2.5f);
    EXPECT_EQ(p->Age, 0.0f);
    EXPECT_NEAR(p->Velocity.x, -1.0f, 1e-5f);
    // Reverse, a life-time spread and the draws: speed, life time.
    physics->SetReverse(1);
    physics->SetVariation(1.0f);
    physics->SetDirection(3);
    // Both draws are read ahead and the generator is then rewound, so the spawn uses the same two
    // numbers. The first goes to the speed, although it has no spread here. The second goes to the
    // life time, 2.5 + (2 * u2 - 1), which lies between 1.5 and 3.5.
    _FtInitMath(0);
    const float u1 = FtFRand(), u2 = FtFRand();
    _FtInitMath(0);
    Spawn();
    ASSERT_EQ(device->m_Particles.size(), 2u);
    // Direction 3 is +z, which the system's turn about z leaves alone, so only the reversal shows.
    EXPECT_NEAR(device->m_Particles[1].Velocity.z, -1.0f, 1e-5f);
    EXPECT_NEAR(device->m_Particles[1].Age, 2.5f + (2.0f * u2 - 1.0f), 1e-6f);
    (void)u1;
    // Keep on a particle at rest, tilted: still at rest, never NaN.
    physics->SetDirection(0);
    physics->SetDirectionVariation(0.5f);
    Spawn();
    ASSERT_EQ(device->m_Particles.size(), 3u);
    EXPECT_EQ(device->m_Particles[2].Velocity.MagnitudeSquared(), 0.0f);
    // The tick changes nothing.
    const FVector3 before = p->Velocity;
    physics->Tick(cluster, 1.0f, 0);
    EXPECT_EQ(p->Velocity.x, before.x);
}

TEST_F(PhysicsOperatorTest, TheLevelGivesItsGamesDevice) {
    level->AddParticleSystem(effect->System());
    EXPECT_EQ(physics->GetPhysicsDevice(), device);
    Spawn();
    EXPECT_EQ(device->m_Particles.size(), 1u);
    // A level without a game gives none, also to a system it already holds.
    FLevel* bare = new (nullptr, FName("Bare"), FName::NONE, 0) FLevel();
    bare->AddParticleSystem(effect->System());
    EXPECT_EQ(physics->GetPhysicsDevice(), nullptr);
    // Adding the system again to a level that already holds it still hands the device over, so the
    // level that added it last decides.
    level->AddParticleSystem(effect->System());
    EXPECT_EQ(physics->GetPhysicsDevice(), device);
    bare->AddParticleSystem(effect->System());
    EXPECT_EQ(physics->GetPhysicsDevice(), nullptr);
    // Each level took the system in twice, so each removes it twice; the bare level does so before
    // it is released.
    bare->RemoveParticleSystem(effect->System());
    bare->RemoveParticleSystem(effect->System());
    bare->Release();
    level->RemoveParticleSystem(effect->System());
    level->RemoveParticleSystem(effect->System());
}

TEST_F(PhysicsOperatorTest, StoredFormRoundTripsWithoutTheDevice) {
    physics->SetPhysicsDevice(device);
    physics->SetVelocity(4.0f);
    physics->SetDirection(6);
    physics->SetReverse(1);
    physics->SetValue(3.0f);
    physics->SetPhysicsFlags(FPhysicsOperator::Flag::DisableGravity);
    for (bool little : {true, false}) {
        ByteArchive a(little);
        a.OpenForSaving();
        physics->Serialize(a);
        a.Close();
        // After the first 16 bytes come 19 values of four bytes each, 92 bytes in all.
        ASSERT_EQ(a.bytes.size(), 16u + 19 * 4);
        FPhysicsOperator* copy = effect->Operator<FPhysicsOperator>(cluster, "Copy");
        a.OpenForLoading();
        copy->Serialize(a);
        ASSERT_FALSE(a.IsFailed());
        a.Close();
        EXPECT_EQ(copy->GetPhysicsDevice(), nullptr);
        EXPECT_EQ(copy->GetVelocity(), 4.0f);
        EXPECT_EQ(copy->GetDirection(), 6);
        EXPECT_EQ(copy->GetReverse(), 1);
        EXPECT_EQ(copy->GetValue(), 3.0f);
        EXPECT_EQ(copy->GetDensity(), 1.0f);
        EXPECT_EQ(copy->GetCollisionResponseCoefficient(), 0.1f);
        EXPECT_EQ(copy->GetPhysicsFlags(), FPhysicsOperator::Flag::DisableGravity);
        // A stored density that is not a number is refused.
        const uint8_t nan[] = {0x7F, 0xC0, 0, 0}, nanLittle[] = {0, 0, 0xC0, 0x7F};
        // Overwrites the eighth value, at byte 16 + 7 * 4 = 44, with the bits 0x7FC00000 in the
        // archive's byte order.
        std::memcpy(a.bytes.data() + 16 + 7 * 4, little ? nanLittle : nan, 4);
        FPhysicsOperator* fresh = effect->Operator<FPhysicsOperator>(cluster, "Fresh");
        a.OpenForLoading();
        fresh->Serialize(a);
        EXPECT_TRUE(a.IsFailed());
        a.Close();
        // The archive holds a velocity of 4, so finding the default of 1 shows that a refused load
        // applies none of the values checked here, not even the valid one.
        EXPECT_EQ(fresh->GetDensity(), 1.0f);
        EXPECT_EQ(fresh->GetVelocity(), 1.0f);
    }
}

}  // namespace physicsoperatortest
