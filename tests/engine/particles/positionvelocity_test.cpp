// The position and velocity operators: starting places and velocities, the
// definite-position set, the number of random draws, animated speeds and the
// stored forms.
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "engine/core/property.h"
#include "engine/math/floatcontroller.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/particles/positionoperator.h"
#include "engine/particles/velocityoperator.h"
#include "particlefixture.h"

namespace positionvelocitytest {

// Checks the operators that give a new particle its starting place and its starting velocity. Each
// test adds one operator to a cluster fed by an emitter at (1, 2, 3) with scale (2, 4, 6), spawns
// particles and reads the result from them. Random results are made predictable by resetting the
// shared generator with _FtInitMath(0), so the number and order of draws matter as much as the
// values. The stored-form tests patch single fields in the written bytes to see which values a
// load accepts and what a refused load leaves behind.
class PositionVelocityTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        cluster = effect->Cluster("Sparks", 2000);
        emitter = effect->Emitter("Source", {cluster});
        emitter->SetPosition(FVector3(1, 2, 3));
        emitter->SetScale(FVector3(2, 4, 6));
    }
    // Spawning runs the cluster's operators, so the particle comes back with its starting values
    // already set. The emitter may be null.
    FParticle* Spawn(FParticleEmitter* from) {
        return cluster->GetParticle(cluster->SpawnParticle(from, nullptr, 0), 0);
    }
    void MoveSystem(const FMatrix4& transform) { effect->System()->SetEmitterTransform(transform); }
    FParticleCluster* cluster = nullptr;
    FParticleEmitter* emitter = nullptr;
};

// Gives points an order so that they can go into a std::set. The comparison is exact, so two
// particles count as one point only when all three coordinates are equal.
std::tuple<float, float, float> Key(const FVector3& v) { return {v.x, v.y, v.z}; }

// Compares component by component. A NaN makes its comparison false, so a vector that holds one is
// the same as nothing, itself included.
bool Same(const FVector3& a, const FVector3& b, float tolerance = 1e-5f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

TEST_F(PositionVelocityTest, PositionByModeAndTransform) {
    FPositionOperator* position = effect->Operator<FPositionOperator>(cluster, "Position");
    EXPECT_EQ(position->GetPosition(), FPositionOperator::POSITION_PIVOT);
    EXPECT_EQ(position->GetDefinitePositionCount(), 10);
    EXPECT_EQ(position->GetReserved(), 1.0f);
    for (const char* name : {"NoEmitterTransform", "Position", "DefinitePositionCount"}) {
        ASSERT_NE(position->FindProperty(FName(name)), nullptr) << name;
        EXPECT_EQ(position->FindProperty(FName(name))->GetCategory(), FName("Position")) << name;
    }
    EXPECT_TRUE(Same(Spawn(emitter)->Position, FVector3(1, 2, 3)));
    // Each sampling mode takes its point from the emitter's own sampler.
    const struct {
        int32_t Mode;
        // A pointer to a member function, so that one loop can call the sampler that belongs to
        // each mode.
        FVector3 (FParticleEmitter::*Sampler)() const;
    } modes[] = {{FPositionOperator::POSITION_VERTICES, &FParticleEmitter::GetShapeVertexPosition},
                 {FPositionOperator::POSITION_EDGES, &FParticleEmitter::GetShapeEdgePosition},
                 {FPositionOperator::POSITION_SURFACE, &FParticleEmitter::GetShapeSurfacePosition},
                 {FPositionOperator::POSITION_VOLUME, &FParticleEmitter::GetShapeVolumePosition}};
    for (const auto& mode : modes) {
        position->SetPosition(mode.Mode);
        for (int i = 0; i < 5; i++) {
            // The generator is set to the same state twice, once for the direct call of the
            // sampler and once for the spawn. The points agree only if the operator makes no draw
            // of its own before it samples. Skipping i draws of each kind starts the five rounds
            // at different places in the sequence.
            _FtInitMath(0);
            for (int skip = 0; skip < i; skip++) FtFRand(), FtRand();
            const FVector3 expected = (emitter->*mode.Sampler)();
            _FtInitMath(0);
            for (int skip = 0; skip < i; skip++) FtFRand(), FtRand();
            EXPECT_TRUE(Same(Spawn(emitter)->Position, expected)) << mode.Mode;
        }
    }
    // An unknown mode starts at the system's origin.
    position->SetPosition(9);
    EXPECT_TRUE(Same(Spawn(emitter)->Position, FVector3(0, 0, 0)));
    // The system's transform moves the point unless NoEmitterTransform is set.
    FMatrix4 moved;
    // The pivot (1, 2, 3) moved by 10 along x gives (11, 2, 3); with the flag set the same spawn
    // gives (1, 2, 3) again.
    moved.Translation(10, 0, 0);
    MoveSystem(moved);
    position->SetPosition(FPositionOperator::POSITION_PIVOT);
    EXPECT_TRUE(Same(Spawn(emitter)->Position, FVector3(11, 2, 3)));
    position->SetPositionFlags(FPositionOperator::Flag::NoEmitterTransform);
    EXPECT_TRUE(Same(Spawn(emitter)->Position, FVector3(1, 2, 3)));
    // A particle without an emitter keeps where it was made.
    EXPECT_TRUE(Same(Spawn(nullptr)->Position, FVector3(0, 0, 0)));
}

TEST_F(PositionVelocityTest, DefinitePositionsAreSampledOnceAndShared) {
    FPositionOperator* position = effect->Operator<FPositionOperator>(cluster, "Position");
    position->SetPosition(FPositionOperator::POSITION_SURFACE);
    position->SetPositionFlags(FPositionOperator::Flag::DefinitePositions);
    ASSERT_TRUE(position->SetDefinitePositionCount(3));
    // This emitter stands at x = 100, far from the first, so a point sampled from it could not be
    // mistaken for one in the shared set.
    FParticleEmitter* second = effect->Emitter("Far", {cluster});
    second->SetPosition(FVector3(100, 0, 0));
    std::set<std::tuple<float, float, float>> first, seen;
    // Many more spawns than points, so that each of the three has ample chance to turn up.
    for (int i = 0; i < 1000; i++) first.insert(Key(Spawn(emitter)->Position));
    EXPECT_EQ(position->GetCachedCount(), 3);
    EXPECT_EQ(first.size(), 3u);
    // With the emitter at x = 1 and a scale of 2, its surface reaches from x = 0 to x = 2, at most
    // 1 from the centre.
    for (const auto& point : first) EXPECT_LT(std::fabs(std::get<0>(point) - 1.0f), 1.0001f);
    // The second emitter's particles start on the first one's points.
    cluster->SetMaxParticleCount(1000);
    for (int i = 0; i < 200; i++) seen.insert(Key(Spawn(second)->Position));
    EXPECT_EQ(seen, first);
    // A larger count later, or a refused one, never reads past the set.
    EXPECT_TRUE(position->SetDefinitePositionCount(500));
    EXPECT_FALSE(position->SetDefinitePositionCount(0));
    EXPECT_FALSE(position->SetDefinitePositionCount(70000));
    // Writes -4 straight into the field, past the check in the setter. PropertyChanged then has to
    // catch it: it brings back the last accepted count, 500, and logs one problem.
    FProperty* count = position->FindProperty(FName("DefinitePositionCount"));
    *static_cast<int32_t*>(count->GetValueAddress(position)) = -4;
    position->PropertyChanged(count);
    EXPECT_EQ(position->GetDefinitePositionCount(), 500);
    EXPECT_EQ(TakeProblems(), 1);
    for (int i = 0; i < 200; i++) seen.insert(Key(Spawn(emitter)->Position));
    EXPECT_EQ(seen, first);
    EXPECT_EQ(position->GetCachedCount(), 3);
}

TEST_F(PositionVelocityTest, PositionStoredFormAndStoredCounts) {
    FPositionOperator* position = effect->Operator<FPositionOperator>(cluster, "Position");
    // The extra bit 0x40 is there to show that loading keeps the flags whole instead of masking
    // them.
    position->SetPositionFlags(FPositionOperator::Flag::DefinitePositions | 0x40);
    position->SetPosition(FPositionOperator::POSITION_VOLUME);
    position->SetDefinitePositionCount(7);
    // One spawn is enough to sample the whole set of seven points.
    Spawn(emitter);
    ASSERT_EQ(position->GetCachedCount(), 7);
    for (bool little : {kLittle, kBig}) {
        ByteArchive a(little);
        Write(position, a);
        // Four values of four bytes follow the first 16 bytes. The count is at byte 24 and the
        // reserved value at byte 28, where the patches below go.
        ASSERT_EQ(a.bytes.size(), 16u + 16);
        // Reloading keeps every value, the reserved one included, and drops the set.
        const uint8_t two[] = {0x40, 0, 0, 0}, twoLittle[] = {0, 0, 0, 0x40};
        std::memcpy(a.bytes.data() + 28, little ? twoLittle : two, 4);  // a stored reserved value of 2.0
        ASSERT_TRUE(ReadInto(position, a));
        EXPECT_EQ(position->GetPositionFlags(), FPositionOperator::Flag::DefinitePositions | 0x40u);
        EXPECT_EQ(position->GetPosition(), FPositionOperator::POSITION_VOLUME);
        EXPECT_EQ(position->GetDefinitePositionCount(), 7);
        EXPECT_EQ(position->GetReserved(), 2.0f);
        EXPECT_EQ(position->GetCachedCount(), 0);
        // A stored count of 0 samples each particle; one above 65536 is refused.
        const uint8_t zero[4] = {0, 0, 0, 0};
        std::memcpy(a.bytes.data() + 24, zero, 4);
        ASSERT_TRUE(ReadInto(position, a));
        std::set<std::tuple<float, float, float>> points;
        // With a count of 0 nothing is cached, so 20 spawns give 20 different points.
        for (int i = 0; i < 20; i++) points.insert(Key(Spawn(emitter)->Position));
        EXPECT_EQ(points.size(), 20u);
        EXPECT_EQ(position->GetCachedCount(), 0);
        const uint8_t huge[4] = {0, 1, 0, 1};  // 0x01000100 or 0x00010001: both above 65536
        std::memcpy(a.bytes.data() + 24, huge, 4);
        // Empties the log first, so that the one problem counted below is the one from this load.
        m_Log.lines.clear();
        EXPECT_FALSE(ReadInto(position, a));
        EXPECT_EQ(TakeProblems(), 1);
        // The 0 comes from the load before: the refused one left it as it was.
        EXPECT_EQ(position->GetDefinitePositionCount(), 0);
        // Puts back the count that the pass for the other byte order writes and expects.
        position->SetDefinitePositionCount(7);
    }
}

TEST_F(PositionVelocityTest, VelocityTable) {
    FVelocityOperator* velocity = effect->Operator<FVelocityOperator>(cluster, "Velocity");
    const char* names[] = {"NoEmitterTransform", "Velocity", "VelocityVariation", "Direction",
                           "DirectionVariation", "Reverse",  "Animation"};
    const char* categories[] = {"Velocity", "Velocity", "Velocity", "Direction", "Direction", "Direction", "Velocity"};
    for (int i = 0; i < 7; i++) {
        ASSERT_NE(velocity->FindProperty(FName(names[i])), nullptr) << names[i];
        EXPECT_EQ(velocity->FindProperty(FName(names[i]))->GetCategory(), FName(categories[i])) << names[i];
    }
    // Two forms of the same quarter turn about z, a matrix for the system and a quaternion for the
    // emitter. Either takes +y to -x, so the table shows which of the two had an effect.
    FMatrix4 quarterZ;
    quarterZ.RotationZ(FT_PI / 2);
    FQuaternion turned;
    FVector3 z(0, 0, 1);
    FtQuaternionRotationAxis(&turned, &z, FT_PI / 2);
    const FQuaternion identity(0, 0, 0, 1);
    // In the table, a speed of 2 with a spread of 0.5 gives lengths from 1.5 to 2.5. Direction 0
    // keeps the heading but sets the speed: (0, 0, 2) at speed 3 becomes (0, 0, 3). An unknown
    // direction ignores the speed and still obeys the reversal, so (1, 2, 0) becomes (-1, -2, 0).
    // With NoEmitterTransform the system's turn is skipped, while the emitter's own rotation does
    // apply.
    const struct Case {
        const char* What;
        int32_t Direction;
        float Speed, Spread, Tilt;
        int32_t Reverse;
        uint32_t Flags;
        bool TurnSystem;
        bool TurnEmitter;
        FVector3 Start;
        // Expected: exact velocity, or a length range and an axis within the tilt.
        bool Exact;
        FVector3 Velocity;
        float MinLength, MaxLength;
    } cases[] = {
        {"default", 2, 1, 0, 0, 0, 0, false, false, {0, 0, 0}, true, {0, 1, 0}, 0, 0},
        {"x with a spread", 1, 2, 0.5f, 0, 0, 0, false, false, {0, 0, 0}, false, {1, 0, 0}, 1.5f, 2.5f},
        {"y tilted", 2, 1, 0, 0.2f, 0, 0, false, false, {0, 0, 0}, false, {0, 1, 0}, 1.0f, 1.0f},
        {"z reversed", 3, 1, 0, 0, 1, 0, false, false, {0, 0, 0}, true, {0, 0, -1}, 0, 0},
        {"system turned", 2, 1, 0, 0, 0, 0, true, false, {0, 0, 0}, true, {-1, 0, 0}, 0, 0},
        {"system turned, no transform",
         2,
         1,
         0,
         0,
         0,
         FVelocityOperator::Flag::NoEmitterTransform,
         true,
         false,
         {0, 0, 0},
         true,
         {0, 1, 0},
         0,
         0},
        {"emitter turned",
         2,
         1,
         0,
         0,
         0,
         FVelocityOperator::Flag::NoEmitterTransform,
         false,
         true,
         {0, 0, 0},
         true,
         {-1, 0, 0},
         0,
         0},
        {"keep", 0, 3, 0, 0, 0, 0, false, false, {0, 0, 2}, true, {0, 0, 3}, 0, 0},
        {"keep at rest, tilted", 0, 3, 0, 0.3f, 0, 0, false, false, {0, 0, 0}, true, {0, 0, 0}, 0, 0},
        {"unknown keeps", 12, 3, 0, 0, 1, 0, false, false, {1, 2, 0}, true, {-1, -2, 0}, 0, 0},
        {"random", 4, 2, 0, 0, 0, 0, false, false, {0, 0, 0}, false, {0, 0, 0}, 2.0f, 2.0f},
        {"random in xz", 6, 2, 0, 0, 0, 0, false, false, {0, 0, 0}, false, {0, 0, 0}, 0.0f, 2.0f},
    };
    FMatrix4 identityMatrix;
    identityMatrix.Identity();
    for (const Case& c : cases) {
        velocity->SetDirection(c.Direction);
        velocity->SetVelocity(c.Speed);
        velocity->SetVelocityVariation(c.Spread);
        velocity->SetDirectionVariation(c.Tilt);
        velocity->SetReverse(c.Reverse);
        velocity->SetVelocityFlags(c.Flags);
        // Both turns are set for every case, so that none carries over from the case before.
        MoveSystem(c.TurnSystem ? quarterZ : identityMatrix);
        emitter->SetRotation(c.TurnEmitter ? turned : identity);
        for (int i = 0; i < 50; i++) {
            // With the buffer emptied, the new particle is at index 0, which the direct call of
            // Spawned below relies on.
            cluster->EmptyBuffer(0);
            FParticle* p = cluster->GetParticle(cluster->SpawnParticle(emitter, nullptr, 0), 0);
            // Spawning has already run the operator once, so the starting velocity is written over
            // its result and the operator is run again by hand. Without this the cases that keep a
            // velocity could not choose what they start from.
            p->Velocity = c.Start;
            velocity->Spawned(cluster, 0, 0);
            const FVector3 v = p->Velocity;
            // A tilt of a particle at rest has no direction to work from, so a division by its
            // zero length would show up here as NaN.
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.What;
            if (c.Exact) {
                ASSERT_TRUE(Same(v, c.Velocity)) << c.What << " " << v.x << " " << v.y << " " << v.z;
                // Exact cases leave their length range at 0, so they must not reach the checks
                // below.
                continue;
            }
            const float length = v.Magnitude();
            ASSERT_GE(length, c.MinLength - 1e-4f) << c.What;
            ASSERT_LE(length, c.MaxLength + 1e-4f) << c.What;
            if (c.Direction == 6) {
                // Exactly zero, not merely close: the direction is drawn within the xz plane.
                ASSERT_EQ(v.y, 0.0f) << c.What;
            }
            if (c.Direction == 1) {
                ASSERT_TRUE(v.y == 0.0f && v.z == 0.0f) << c.What;
            }
            if (c.Tilt > 0.0f) {
                // The dot product divided by the length is the cosine of the angle to the axis,
                // which has length 1. Rounding can push it just above 1, where acos would return
                // NaN, hence the limit.
                ASSERT_LE(std::acos(std::fmin(1.0f, (v | c.Velocity) / length)), c.Tilt + 1e-4f) << c.What;
            }
        }
    }
}

TEST_F(PositionVelocityTest, VelocityDrawsInOrder) {
    FVelocityOperator* velocity = effect->Operator<FVelocityOperator>(cluster, "Velocity");
    // The speed takes one draw even without a spread, a random direction takes two more and a tilt
    // another two. Direction 6 with a tilt therefore needs 1 + 2 + 2 = 5, while the unknown
    // direction 9 needs only the one for the speed.
    const struct {
        int32_t Direction;
        float Tilt;
        int Draws;
    } cases[] = {{0, 0, 1}, {1, 0, 1},    {2, 0.1f, 3}, {3, 0, 1}, {4, 0, 3},
                 {5, 0, 3}, {6, 0.1f, 5}, {7, 0, 3},    {9, 0, 1}};
    // The table holds the first eight numbers of the sequence. After a spawn that made n draws
    // from the same start, the next number must be entry n, so the table has to be longer than the
    // largest count, 5.
    _FtInitMath(0);
    std::vector<float> table;
    for (int i = 0; i < 8; i++) table.push_back(FtFRand());
    for (const auto& c : cases) {
        velocity->SetDirection(c.Direction);
        velocity->SetDirectionVariation(c.Tilt);
        _FtInitMath(0);
        Spawn(emitter);
        EXPECT_EQ(FtFRand(), table[c.Draws]) << c.Direction;
    }
}

TEST_F(PositionVelocityTest, VelocityAnimatedByAgeKeepsDirections) {
    FVelocityOperator* velocity = effect->Operator<FVelocityOperator>(cluster, "Velocity");
    FFloatController* controller = static_cast<FFloatController*>(
        FObject::StaticConstructObject(FFloatController::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    controller->InsertKey(0.0f);
    controller->SetKeyCurveValue(0, 0, 0.0f);
    controller->InsertKey(10.0f);
    controller->SetKeyCurveValue(1, 0, 20.0f);  // speed = 2 x age
    ASSERT_TRUE(velocity->SetMutator(velocity->FindProperty(FName("Velocity")), controller));
    // Gives up the test's own reference; the controller is still used by the ticks below through
    // the operator.
    controller->Release();
    FParticle* a = Spawn(emitter);
    // Ages and velocities are set by hand after spawning, because the spawn itself has already run
    // the operator.
    a->Age = 1.0f;
    a->Velocity = FVector3(5, 0, 0);
    FParticle* b = Spawn(emitter);
    b->Age = 3.0f;
    b->Velocity = FVector3(0, 0, -0.5f);
    FParticle* resting = Spawn(emitter);
    resting->Age = 2.0f;
    resting->Velocity = FVector3(0, 0, 0);
    // Once and ByTime leave velocities alone.
    for (int32_t animation : {FVelocityOperator::ANIMATION_ONCE, FVelocityOperator::ANIMATION_BY_TIME}) {
        velocity->SetAnimation(animation);
        velocity->Tick(cluster, 0.1f, 0);
        EXPECT_TRUE(Same(a->Velocity, FVector3(5, 0, 0)));
    }
    velocity->SetAnimation(FVelocityOperator::ANIMATION_BY_AGE);
    // Ticks the operator alone, not the cluster, so the ages stay as set. Age 1 gives speed 2 and
    // age 3 gives speed 6, each along the particle's present heading. The resting particle has no
    // heading and stays at rest.
    velocity->Tick(cluster, 0.1f, 0);
    EXPECT_TRUE(Same(a->Velocity, FVector3(2, 0, 0)));
    EXPECT_TRUE(Same(b->Velocity, FVector3(0, 0, -6)));
    EXPECT_TRUE(Same(resting->Velocity, FVector3(0, 0, 0)));
    // The operator's own velocity field holds the animated value as it goes from particle to
    // particle. It ends at 2 * 2 = 4, from the resting particle of age 2.
    EXPECT_NEAR(velocity->GetVelocity(), 4.0f, 1e-5f);  // the last particle's value
    velocity->SetAnimation(FVelocityOperator::ANIMATION_BY_DISTANCE);
    // Now the distance is looked up on the same curve: 0.5 gives a speed of 1, whatever the age.
    a->Distance = 0.5f;
    velocity->Tick(cluster, 0.1f, 0);
    EXPECT_TRUE(Same(a->Velocity, FVector3(1, 0, 0)));
}

TEST_F(PositionVelocityTest, VelocityStoredFormRoundTripsAndRefusesNonFiniteValues) {
    FVelocityOperator* velocity = effect->Operator<FVelocityOperator>(cluster, "Velocity");
    velocity->SetVelocity(3.5f);
    velocity->SetVelocityVariation(0.25f);
    velocity->SetDirection(FVelocityOperator::DIRECTION_RANDOM_YZ);
    velocity->SetDirectionVariation(0.125f);
    velocity->SetReverse(1);
    velocity->SetAnimation(FVelocityOperator::ANIMATION_BY_DISTANCE);
    velocity->SetVelocityFlags(FVelocityOperator::Flag::NoEmitterTransform);
    for (bool little : {kLittle, kBig}) {
        ByteArchive a(little);
        Write(velocity, a);
        // Seven values of four bytes follow the first 16 bytes.
        ASSERT_EQ(a.bytes.size(), 16u + 28);
        FVelocityOperator* copy = effect->Operator<FVelocityOperator>(cluster, "Copy");
        ASSERT_TRUE(ReadInto(copy, a));
        EXPECT_EQ(copy->GetVelocity(), 3.5f);
        EXPECT_EQ(copy->GetVelocityVariation(), 0.25f);
        EXPECT_EQ(copy->GetDirection(), FVelocityOperator::DIRECTION_RANDOM_YZ);
        EXPECT_EQ(copy->GetDirectionVariation(), 0.125f);
        EXPECT_EQ(copy->GetReverse(), 1);
        EXPECT_EQ(copy->GetAnimation(), FVelocityOperator::ANIMATION_BY_DISTANCE);
        EXPECT_EQ(copy->GetVelocityFlags(), FVelocityOperator::Flag::NoEmitterTransform);
        FVelocityOperator* fresh = effect->Operator<FVelocityOperator>(cluster, "Fresh");
        const uint8_t inf[] = {0x7F, 0x80, 0, 0}, infLittle[] = {0, 0, 0x80, 0x7F};
        // Replaces the fourth value with the bits 0x7F800000, which are positive infinity, in the
        // archive's byte order.
        std::memcpy(a.bytes.data() + 16 + 12, little ? infLittle : inf, 4);
        m_Log.lines.clear();
        EXPECT_FALSE(ReadInto(fresh, a));
        EXPECT_EQ(TakeProblems(), 1);
        // The archive holds 3.5 and another direction, so the defaults here show that a refused
        // load does not leave the operator half filled.
        EXPECT_EQ(fresh->GetVelocity(), 1.0f);
        EXPECT_EQ(fresh->GetDirection(), FVelocityOperator::DIRECTION_Y);
    }
}

}  // namespace positionvelocitytest
