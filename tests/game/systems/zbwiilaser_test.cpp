// The laser system on the game's physics device: beams against walls and
// into nothing, the power an emitter needs, mirrors and their conditions,
// two mirrors facing each other, the lens's bend, target shapes, the cap on
// branching beams, emitters without a direction, who takes part, and the
// effect's beams, glows and sparkles.
#include "game/systems/zbwiilaser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/math/ray.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/objectloader.h"
#include "support/game/laserdouble.h"
#include "support/game/lightdouble.h"

namespace zbwiilasertest {

using V = ZBWiiSystemValue;
using L = ZBWiiLaserValue;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Fixture shared by the tests below. Parts and the effect have to exist before the laser is made
// or started, so a test body first builds its scene in world, then calls Make or Started, and
// after that either traces single beams with Trace or runs whole steps with Tick.
class LaserTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the laser is stopped and released while its level
    // still exists. The pointer stays null in a test that makes its own systems. A test may
    // already have stopped the laser at the end of its loop, so Stop has to bear a second call.
    void TearDown() override {
        if (laser) {
            laser->Stop(world.level);
            laser->Release();
        }
    }
    // The system, made through its class once the effect (if any) is on the disc.
    ZBWiiLaser* Make() {
        // The last argument, 1, makes the system ask for its effect with a background job, as the
        // loader test at the end shows. The reference returned here is the one TearDown releases.
        laser = static_cast<ZBWiiLaser*>(
            FObject::StaticConstructObject(ZBWiiLaser::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
        return laser;
    }
    // Start fills the lists of sources and receivers, and Stop empties the sources again. A part
    // spawned after this call therefore needs another Start before it can be expected to fire.
    ZBWiiLaser* Started() {
        Make()->Start(world.level);
        return laser;
    }
    void Tick(int steps = 1) {
        for (int i = 0; i < steps; i++) laser->Tick(1.0f / 60.0f, 0);
    }
    // A powered cannon at (x, y) (a crate unless told otherwise) firing along the angle.
    L::Emitter* Cannon(float x, float y, float degrees, ZBWiiTestLaserPart** part = nullptr, bool body = true) {
        // Without a body there is nothing at the cannon's place to hit, which matters where
        // bounced beams cross that place again. A crate reaches 0.5 to either side of its centre,
        // so one at x = 5 has its near face at 4.5.
        ZBWiiTestLaserPart* p = world.Spawn("Cannon", x, y, body ? world.Crate() : nullptr);
        // 100 is far above the 0.001 that an emitter's input has to exceed, so a cannon made here
        // fires in every step unless its transform is spoiled.
        world.Power(p, 100.0f);
        if (part) *part = p;
        return LaserWorld::AddEmitter(p, x, y, degrees);
    }
    // The segments one emitter of the part traces from (x, y) along the angle.
    std::vector<ZBWiiLaser::Ray> Trace(ZBWiiPart* part, L::Emitter* emitter, float x, float y, float degrees) {
        const float a = kPi * degrees / 180.0f;
        ZBWiiLaser::EmitterRays rays;
        rays.Color = emitter->Color;
        // The direction has length 1 because it is made from a cosine and a sine. The closing 0 is
        // the depth at which the trace starts; bounces go deeper from there up to MAX_DEPTH.
        laser->CreateLaserPath(FRay(FVector3(x, y, 0), FVector3(std::cos(a), std::sin(a), 0)), part, emitter, &rays,
                               0);
        std::vector<ZBWiiLaser::Ray> out;
        // The list belongs to the local EmitterRays, so the segments are copied out in list order.
        // That order is deepest first: with one bounce, index 0 is the reflected segment and the
        // last element is the one that leaves the emitter.
        for (FTList<ZBWiiLaser::Ray>::Iterator it = rays.Rays.Begin(); it; ++it) out.push_back(*it);
        return out;
    }
    // A missing cluster counts as 0, so tests that run without an effect can use the same check.
    // Count and particle have to be read from the same buffer, which is why both go through
    // Buffer().
    int Count(FParticleCluster* cluster) const { return cluster ? cluster->GetParticleCount(Buffer()) : 0; }
    int Buffer() const { return world.level->GetClusterIndex(); }

    // Holds the level and the device that the laser works on; it outlives the laser because
    // TearDown has released that before members are destroyed.
    LaserWorld world;
    ZBWiiLaser* laser = nullptr;
};

// Only x and y get a tolerance. z is compared exactly, because beams start in the plane z = 0 and
// no step may lift them out of it.
void ExpectNear(const FVector3& v, float x, float y, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_EQ(v.z, 0.0f);
}

TEST_F(LaserTest, ABeamAgainstAWallIsOneStoppedSegmentDrawnWithABeamTwoGlowsAndSometimesASparkle) {
    LaserEffect effect(world);
    ZBWiiTestLaserPart* cannon = nullptr;
    L::Emitter* emitter = Cannon(0, 0, 0, &cannon);
    // The alpha differs from the colour channels on purpose: the channels may be jittered by up to
    // 0.1, but the alpha has to arrive unchanged, which the exact comparison with 0.75 further
    // down relies on.
    emitter->Color = FColorVec4(0.5f, 0.5f, 0.5f, 0.75f);
    world.Spawn("Wall", 5, 0, world.Crate());
    Started();
    ASSERT_NE(laser->GetParticleSystem(), nullptr);

    // The cannon's own body around the emitter is not hit.
    const auto rays = Trace(cannon, emitter, 0, 0, 0);
    // A fatal check, because the next lines index into the vector. The same holds for the other
    // ASSERT lines that stand in front of an index or a pointer.
    ASSERT_EQ(rays.size(), 1u);
    ExpectNear(rays[0].Start, 0, 0);
    ExpectNear(rays[0].End, 4.5f, 0);
    ExpectNear(rays[0].Normal, -1, 0);
    EXPECT_EQ(rays[0].Stopped, 1);
    // Trace has already added two corners. They are dropped so that the count after the loop comes
    // from Tick alone.
    emitter->PathPoints.Empty(0);

    int sparkled = 0;
    const int steps = 60;
    for (int step = 0; step < steps; step++) {
        // The running total of spawned sparkles is compared before and after the step, so the
        // difference is what this one step added, however many older sparkles are still in the
        // cluster.
        const int before = laser->GetSparkleCluster()->GetSpawnedTotal(Buffer());
        Tick();
        // Each step leaves only its own beam and glows.
        ASSERT_EQ(Count(laser->GetBeamCluster()), 1);
        ASSERT_EQ(Count(laser->GetGlowCluster()), 2);
        sparkled += laser->GetSparkleCluster()->GetSpawnedTotal(Buffer()) - before;
    }
    // The emitter is given the beam's corners every step.
    ASSERT_EQ(emitter->PathPoints.GetCount(), 2 * steps);
    ExpectNear(emitter->PathPoints[0], 0, 0);
    ExpectNear(emitter->PathPoints[1], 4.5f, 0);

    const FParticle* beam = laser->GetBeamCluster()->GetParticle(0, Buffer());
    // The beam is one stretched particle: it sits halfway between the corners, (0 + 4.5) / 2 =
    // 2.25, and its x scale is the full length of 4.5. Its width is 0.25 with a jitter of a tenth,
    // and the extra 1e-6 leaves room for float rounding at the edge of that range.
    ExpectNear(beam->Position, 2.25f, 0);
    ExpectNear(beam->Velocity, 0.1f, 0);
    EXPECT_NEAR(beam->Scale.x, 4.5f, 1e-4);
    EXPECT_NEAR(beam->Scale.y, 0.25f, 0.025f + 1e-6);
    EXPECT_NEAR(beam->Color.r, 0.5f, 0.1f + 1e-6);
    EXPECT_EQ(beam->Color.a, 0.75f);
    const FParticle* start = laser->GetGlowCluster()->GetParticle(0, Buffer());
    const FParticle* end = laser->GetGlowCluster()->GetParticle(1, Buffer());
    ExpectNear(start->Position, 0, 0);
    ExpectNear(end->Position, 4.5f, 0);
    ExpectNear(end->Velocity, 0.01f, 0);
    EXPECT_NEAR(end->Scale.x, 1.0f, 0.025f + 1e-6);
    EXPECT_NEAR(end->Scale.y, 1.0f, 0.025f + 1e-6);
    // All particles of one beam share its jittered colour.
    EXPECT_EQ(start->Color.g, beam->Color.g);
    EXPECT_EQ(end->Color.b, beam->Color.b);

    // About half of the steps sparkle at the wall, away from it at speed 3.
    EXPECT_GT(sparkled, steps / 5);
    EXPECT_LT(sparkled, steps * 4 / 5);
    FParticleCluster* sparkles = laser->GetSparkleCluster();
    // Only the laser is stepped in this test, not the particles, so no sparkle has aged or moved.
    // That is why the cluster still holds every one that was spawned, and why they all sit at the
    // wall in spite of their speed.
    ASSERT_EQ(Count(sparkles), sparkled);
    for (int i = 0; i < Count(sparkles); i++) {
        const FParticle* p = sparkles->GetParticle(i, Buffer());
        ExpectNear(p->Position, 4.5f, 0);
        EXPECT_NEAR(p->Velocity.Magnitude(), 3.0f, 1e-4);
        // The wall's normal points along -x, so a sparkle may fly anywhere into that half plane.
        // The small positive bound admits one that runs straight along the wall.
        EXPECT_LT(p->Velocity.x, 1e-4f);
        EXPECT_EQ(p->Scale.x, 0.1f);
    }

    // Stopping empties the effect; the next run plays it again.
    laser->Stop(world.level);
    EXPECT_FALSE(laser->GetParticleSystem()->IsPlaying());
    EXPECT_EQ(Count(laser->GetBeamCluster()), 0);
    EXPECT_EQ(Count(sparkles), 0);
    EXPECT_EQ(laser->GetSourceCount(), 0);
    laser->Start(world.level);
    EXPECT_TRUE(laser->GetParticleSystem()->IsPlaying());
}

TEST_F(LaserTest, AnEmitterFiresOnlyWhenActiveAndItsPartsInputHasPower) {
    // The three booleans build on each other: an input needs the electricity value, and a record
    // needs the input. The level only counts when all three are set.
    struct Case {
        const char* what;
        bool value;
        bool input;
        bool record;
        float level;
        uint32_t flags;
        bool fires;
    };
    // The limit itself does not fire: 0.0011 passes, 0.001 does not. The NaN case fixes the form
    // of the comparison as well: "level > limit" is false for NaN and keeps the emitter dark,
    // while "not (level <= limit)" would let it fire.
    const Case cases[] = {
        {"powered", true, true, true, 100.0f, V::SHAPE_ACTIVE, true},
        {"just above the threshold", true, true, true, 0.0011f, V::SHAPE_ACTIVE, true},
        {"at the threshold", true, true, true, 0.001f, V::SHAPE_ACTIVE, false},
        {"no level", true, true, true, 0.0f, V::SHAPE_ACTIVE, false},
        {"a level that is not a number", true, true, true, kNaN, V::SHAPE_ACTIVE, false},
        {"an input without its record", true, true, false, 100.0f, V::SHAPE_ACTIVE, false},
        {"a value without an input", true, false, false, 0.0f, V::SHAPE_ACTIVE, false},
        {"no electricity value", false, false, false, 0.0f, V::SHAPE_ACTIVE, false},
        {"an inactive emitter", true, true, true, 100.0f, 0u, false},
    };
    LaserEffect effect(world);
    Make();
    ZBWiiTestLaserPart* target = world.Spawn("Target", 5, 0, world.Crate());
    L::Hit* hit = LaserWorld::AddTarget(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestLaserPart* cannon = world.Spawn("Cannon", 0, 0, world.Crate());
        L::Emitter* emitter = LaserWorld::AddEmitter(cannon, 0, 0, 0);
        emitter->SetShapeFlags(c.flags);
        if (c.value) {
            auto* value = new (cannon, FName::NONE, FName::NONE, 0) ZBWiiElectricityValue();
            cannon->AddSystemValue(FName("ElectricitySystem"), value);
            // Drops the reference from creation. The lines below go on using the pointer and so
            // rely on the part holding its own reference to the value.
            value->Release();
            if (c.input) {
                if (c.record) {
                    world.Power(cannon, c.level);
                } else {
                    // A bare point shape gives the part an input with no power record behind it,
                    // which must count as unpowered and not as an error.
                    auto* input = new V::PointShape();
                    value->AddReceiverShape(input);
                    input->Release();
                }
            }
        }
        // The target is shared by all cases, so the mark left by an earlier firing case has to be
        // wiped; otherwise the cases that expect silence would still find SHAPE_REACHED set.
        hit->SetShapeFlags(V::SHAPE_ACTIVE);
        laser->Start(world.level);
        Tick();
        EXPECT_EQ(emitter->PathPoints.GetCount(), c.fires ? 2 : 0);
        EXPECT_EQ(bool(hit->GetShapeFlags() & V::SHAPE_REACHED), c.fires);
        EXPECT_EQ(Count(laser->GetBeamCluster()), c.fires ? 1 : 0);
        EXPECT_EQ(Count(laser->GetGlowCluster()), c.fires ? 2 : 0);
        // The order matters: the laser lets go of its parts first, then the device drops the body,
        // then the level destroys the part. A powered cannon left behind would be gathered again
        // by the next Start and would mark the target in the cases that must not fire.
        laser->Stop(world.level);
        world.device->RemoveEntity(cannon);
        world.level->DestroyEntity(cannon, 0);
    }
}

TEST_F(LaserTest, ABeamThatHitsNothingRunsAThousandUnitsAndNeverSparkles) {
    LaserEffect effect(world);
    ZBWiiTestLaserPart* cannon = nullptr;
    L::Emitter* emitter = Cannon(1, 2, 90, &cannon);
    Started();
    const auto rays = Trace(cannon, emitter, 1, 2, 90);
    ASSERT_EQ(rays.size(), 1u);
    // The end is 1000 units from the start: 2 + 1000 = 1002. The tolerance is wider than usual
    // because floats near 1000 are about 0.00006 apart and the cosine of 90 degrees is not exactly
    // 0 in float, an error that the length multiplies.
    ExpectNear(rays[0].End, 1, 1002, 1e-3f);
    // With no surface to take a normal from, the segment carries the reversed beam direction, here
    // (0, -1) for a beam going up.
    ExpectNear(rays[0].Normal, 0, -1);
    EXPECT_EQ(rays[0].Stopped, 0);
    emitter->PathPoints.Empty(0);

    // 30 steps make the missing sparkles meaningful: at a chance of one half, none in 30 would
    // happen about once in a billion runs.
    Tick(30);
    ASSERT_EQ(emitter->PathPoints.GetCount(), 60);
    ExpectNear(emitter->PathPoints[0], 1, 2);
    ExpectNear(emitter->PathPoints[1], 1, 1002, 1e-3f);
    const FParticle* beam = laser->GetBeamCluster()->GetParticle(0, Buffer());
    ExpectNear(beam->Position, 1, 502, 1e-3f);
    EXPECT_NEAR(beam->Scale.x, 1000.0f, 1e-3);
    // The far end gets its glow even though nothing was hit there.
    EXPECT_EQ(Count(laser->GetGlowCluster()), 2);
    EXPECT_EQ(laser->GetSparkleCluster()->GetSpawnedTotal(Buffer()), 0);
}

// A mirror plate turned by 45 degrees at (5, 0) sends a beam along +x down
// onto a target at (5, -5).
TEST_F(LaserTest, AMirrorReflectsOnlyWhenOnAndHitOnItsBodyAndShape) {
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t bone;
        int32_t shape;
        bool reflects;
    };
    // On a mirror SHAPE_REACHED is an input that means switched on, while on a target it is the
    // result of a hit. A mirror needs it together with SHAPE_ACTIVE, and the body and shape that
    // were hit must both match its own; bone -1 and shape 0 are what the ray reports for this
    // plate.
    const Case cases[] = {
        {"switched on, its body and shape", V::SHAPE_ACTIVE | V::SHAPE_REACHED, -1, 0, true},
        {"switched off", V::SHAPE_ACTIVE, -1, 0, false},
        {"inactive", V::SHAPE_REACHED, -1, 0, false},
        {"another bone", V::SHAPE_ACTIVE | V::SHAPE_REACHED, 0, 0, false},
        {"another shape", V::SHAPE_ACTIVE | V::SHAPE_REACHED, -1, 1, false},
    };
    ZBWiiTestLaserPart* cannon = nullptr;
    L::Emitter* emitter = Cannon(0, 0, 0, &cannon);
    ZBWiiTestLaserPart* mirrorPart = world.Spawn("Mirror", 5, 0, world.Plate(0.1f, 1.0f), 45.0f);
    L::Mirror* mirror = LaserWorld::AddMirror(mirrorPart, -1, 0);
    ZBWiiTestLaserPart* floor = world.Spawn("Floor", 5, -5, world.Crate());
    L::Hit* below = LaserWorld::AddTarget(floor);
    Started();
    // The plate is 0.1 thick on each side of its centre, and a beam along x meets the tilted face
    // 0.1 / cos 45 = 0.1414 before the centre, so at about 4.8586. The reflected beam falls
    // straight down from there and lands on the floor crate, which spans x from 4.5 to 5.5 and has
    // its top at -4.5.
    const float face = 5.0f - 0.1f * std::sqrt(2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mirror->SetShapeFlags(c.flags);
        mirror->SetBoneID(c.bone);
        mirror->SetShapeID(c.shape);
        // Wiped in each round, because the first case marks the target and the following ones have
        // to leave it unmarked.
        below->SetShapeFlags(V::SHAPE_ACTIVE);
        emitter->PathPoints.Empty(0);
        const auto rays = Trace(cannon, emitter, 0, 0, 0);
        ASSERT_EQ(rays.size(), c.reflects ? 2u : 1u);
        // The segment to the mirror comes last, after its continuation.
        const ZBWiiLaser::Ray& first = rays.back();
        ExpectNear(first.End, face, 0, 1e-3f);
        EXPECT_EQ(first.Stopped, c.reflects ? 0 : 1);
        EXPECT_EQ(bool(below->GetShapeFlags() & V::SHAPE_REACHED), c.reflects);
        if (!c.reflects) continue;
        ExpectNear(rays[0].Start, face, 0, 1e-3f);
        ExpectNear(rays[0].End, face, -4.5f, 1e-3f);
        ExpectNear(rays[0].Normal, 0, 1);
        EXPECT_EQ(rays[0].Stopped, 1);
        // The corners are in the order of travel (emitter, mirror, floor), unlike the segments,
        // which come deepest first. So the last corner equals the end of rays[0].
        ASSERT_EQ(emitter->PathPoints.GetCount(), 3);
        ExpectNear(emitter->PathPoints[2], face, -4.5f, 1e-3f);
        ExpectNear(below->HitPoint, face, -4.5f, 1e-3f);
    }
}

TEST_F(LaserTest, MirrorsAndTargetsOnPartsOfSeveralBodiesAndShapesGoByTheBodyAndShapeHit) {
    // An arm of three bodies upwards from (5, 0), reflecting on its middle
    // body only; and a plate of two shapes at (-5, 10) reflecting on its
    // upper one. Reflected beams leave into nothing.
    ZBWiiTestLaserPart* arm = world.SpawnArm("Arm", 5, 0);
    L::Mirror* onMiddle = LaserWorld::AddMirror(arm, 1, 0);
    L::Hit* armHit = LaserWorld::AddTarget(arm);
    L::Hit* armSecond = LaserWorld::AddTarget(arm);
    L::Hit* armOff = LaserWorld::AddTarget(arm, 0);
    ZBWiiTestLaserPart* plate = world.Spawn("Plate", -5, 10, world.Plate(0.1f, 0.4f, 1.0f));
    LaserWorld::AddMirror(plate, -1, 1);
    ZBWiiTestLaserPart* cannon = nullptr;
    // The cannon's own place does not matter here, since Trace is given the start of each ray. It
    // has no body and stands below the beams, out of their way.
    L::Emitter* emitter = Cannon(0, -3, 0, &cannon, false);
    Started();
    // Receivers are counted by part, not by shape: the arm with its mirror and three targets is
    // one, the plate is the other.
    ASSERT_EQ(laser->GetReceiverCount(), 2);
    ASSERT_EQ(onMiddle->GetBoneID(), 1);

    struct Case {
        const char* what;
        float y;
        float degrees;
        int32_t body;  // of the arm's target; -2: the arm is not hit
        size_t segments;
    };
    const Case cases[] = {
        {"the arm's lowest body", 0.0f, 0.0f, 0, 1},
        {"the arm's middle body", 1.0f, 0.0f, 1, 2},
        {"the plate's lower shape", 10.0f, 180.0f, -2, 1},
        {"the plate's upper shape", 11.0f, 180.0f, -2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        armHit->SetShapeFlags(V::SHAPE_ACTIVE);
        // -2 is a value that no hit reports, since -1 already stands for the body of a single-body
        // part. If it is still there afterwards, the trace did not touch the target.
        armHit->BodyIndex = -2;
        armSecond->SetShapeFlags(V::SHAPE_ACTIVE);
        const auto rays = Trace(cannon, emitter, 0, c.y, c.degrees);
        ASSERT_EQ(rays.size(), c.segments);
        // The last element is the segment from the emitter. It is stopped when it is the only one,
        // and sent on when the matching mirror has added a second.
        EXPECT_EQ(rays.back().Stopped, c.segments == 1 ? 1 : 0);
        EXPECT_EQ(armHit->BodyIndex, c.body);
        // Every active target of the part is marked, whichever body was hit.
        EXPECT_EQ(bool(armHit->GetShapeFlags() & V::SHAPE_REACHED), c.body != -2);
        EXPECT_EQ(bool(armSecond->GetShapeFlags() & V::SHAPE_REACHED), c.body != -2);
        if (c.body != -2) {
            EXPECT_NEAR(armHit->HitPoint.y, c.y, 1e-4);
        }
        // This target was added with no flags, so it must stay unmarked even when its part is hit.
        EXPECT_FALSE(armOff->GetShapeFlags() & V::SHAPE_REACHED);
    }
}

TEST_F(LaserTest, TwoFacingMirrorsBounceTheBeamDownToTheDepthLimit) {
    ZBWiiTestLaserPart* left = world.Spawn("Left", -3, 0, world.Plate(0.1f, 2.0f));
    ZBWiiTestLaserPart* right = world.Spawn("Right", 3, 0, world.Plate(0.1f, 2.0f));
    LaserWorld::AddMirror(left, -1, 0);
    LaserWorld::AddMirror(right, -1, 0);
    LaserEffect effect(world);
    ZBWiiTestLaserPart* cannon = nullptr;
    L::Emitter* emitter = Cannon(0, 0.5f, 0, &cannon, false);
    Started();
    const auto rays = Trace(cannon, emitter, 0, 0.5f, 0);
    // One segment leaves the emitter and each level of depth adds one more. The counts of 21 below
    // fix MAX_DEPTH at 20.
    ASSERT_EQ(rays.size(), size_t(ZBWiiLaser::MAX_DEPTH + 1));
    // The deepest segment comes first; each is sent on, the last one into nothing.
    for (const auto& ray : rays) EXPECT_EQ(ray.Stopped, 0);
    ExpectNear(rays.back().Start, 0, 0.5f);
    ExpectNear(rays.back().End, 2.9f, 0.5f);
    // The inner faces are at 3 - 0.1 = 2.9 on both sides. Segment 1 runs to the right, segment 2
    // to the left, so the odd 21st runs from -2.9 to 2.9 again.
    ExpectNear(rays.front().Start, -2.9f, 0.5f);
    ExpectNear(rays.front().End, 2.9f, 0.5f);
    ASSERT_EQ(emitter->PathPoints.GetCount(), 1 + 21);
    // Starts at 1 because point 0 is the emitter at x = 0; the others lie on one of the two faces.
    for (int i = 1; i < emitter->PathPoints.GetCount(); i++) {
        EXPECT_NEAR(std::fabs(emitter->PathPoints[i].x), 2.9f, 1e-4) << i;
    }
    emitter->PathPoints.Empty(0);
    Tick();
    EXPECT_EQ(Count(laser->GetBeamCluster()), 21);
    // One glow at the start of the path and one at the end of every segment: 1 + 21. No sparkles
    // appear because no segment counts as stopped, not even the deepest one that ends on a mirror.
    EXPECT_EQ(Count(laser->GetGlowCluster()), 22);
    EXPECT_EQ(laser->GetSparkleCluster()->GetSpawnedTotal(Buffer()), 0);
    // The first glow sits at the start of the first segment completed: the deepest.
    ExpectNear(laser->GetGlowCluster()->GetParticle(0, Buffer())->Position, -2.9f, 0.5f, 1e-3f);
}

TEST_F(LaserTest, ALensBendsTheBeamClockwiseByTheAngleOfRefraction) {
    // A block whose left face is at x = 4.5; the bent beam leaves it unhindered.
    ZBWiiTestLaserPart* block = world.Spawn("Lens", 5, 0, world.Plate(0.5f, 5.0f));
    L::Lens* lens = LaserWorld::AddLens(block, -1, 0);
    ZBWiiTestLaserPart* cannon = nullptr;
    L::Emitter* emitter = Cannon(0, 0, 0, &cannon, false);
    Started();
    // For a beam at 30 degrees to the normal: sin 30 / 1.3 = 0.3846, which is an angle of about
    // 22.6 degrees.
    const float refraction = std::asin(std::sin(kPi / 6) / 1.3f);
    const struct {
        float degrees;
        float along;  // the bent beam's angle
    } cases[] = {{30.0f, -refraction}, {-30.0f, -refraction}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const auto rays = Trace(cannon, emitter, 0, 0, c.degrees);
        ASSERT_EQ(rays.size(), 2u);
        EXPECT_EQ(rays[1].Stopped, 0);
        ExpectNear(rays[1].End, 4.5f, 4.5f * std::tan(kPi * c.degrees / 180.0f), 1e-3f);
        // The bent beam hits nothing and so is 1000 units long; dividing by that gives its unit
        // direction to compare with cosine and sine.
        const FVector3 bent = (rays[0].End - rays[0].Start) * (1.0f / 1000.0f);
        EXPECT_NEAR(bent.x, std::cos(c.along), 1e-5);
        EXPECT_NEAR(bent.y, std::sin(c.along), 1e-5);
    }
    // Switched off, the lens stops the beam like a wall.
    lens->ClearShapeFlags(V::SHAPE_REACHED);
    const auto rays = Trace(cannon, emitter, 0, 0, 30);
    ASSERT_EQ(rays.size(), 1u);
    EXPECT_EQ(rays[0].Stopped, 1);
}

TEST_F(LaserTest, BranchingBeamsAreCutAtTheSegmentCapAndThatIsLoggedOnceARun) {
    // Two matching mirror shapes on each of two facing mirrors double the
    // beam at every bounce.
    ZBWiiTestLaserPart* left = world.Spawn("Left", -3, 0, world.Plate(0.1f, 2.0f));
    ZBWiiTestLaserPart* right = world.Spawn("Right", 3, 0, world.Plate(0.1f, 2.0f));
    // Both shapes on a part match the same body and shape, so a hit sends on two beams. Without
    // the cap the number would double down to the depth limit: 1 + 2 + 4 and so on over 21 levels,
    // more than two million segments from one emitter.
    for (ZBWiiTestLaserPart* part : {left, right}) {
        LaserWorld::AddMirror(part, -1, 0);
        LaserWorld::AddMirror(part, -1, 0);
    }
    ZBWiiTestLaserPart* cannon = nullptr;
    L::Emitter* emitter = Cannon(0, 0, 0, &cannon, false);
    Started();
    const auto rays = Trace(cannon, emitter, 0, 0, 0);
    EXPECT_EQ(rays.size(), size_t(ZBWiiLaser::MAX_SEGMENTS));
    // The cap holds for corners too: one for the start and one for each of the 256 segments.
    EXPECT_EQ(emitter->PathPoints.GetCount(), 1 + ZBWiiLaser::MAX_SEGMENTS);
    const wchar_t* line = L"LaserSystem: a beam branching into more than 256 segments is cut there.";
    EXPECT_EQ(world.harness->log.Count(FTextDevice::FORMAT_WARNING, line), 1);
    emitter->PathPoints.Empty(0);
    Tick(2);
    EXPECT_EQ(emitter->PathPoints.GetCount(), 2 * (1 + ZBWiiLaser::MAX_SEGMENTS));
    // Two more steps were cut just the same, but the warning was already given in this run.
    // Starting again allows it once more, hence 2 at the end.
    EXPECT_EQ(world.harness->log.Count(FTextDevice::FORMAT_WARNING, line), 1);
    laser->Stop(world.level);
    laser->Start(world.level);
    Tick();
    EXPECT_EQ(world.harness->log.Count(FTextDevice::FORMAT_WARNING, line), 2);
}

TEST_F(LaserTest, AnEmitterWithoutADirectionOrAFinitePlaceFiresNothing) {
    LaserEffect effect(world);
    ZBWiiTestLaserPart* target = world.Spawn("Target", 5, 0, world.Crate());
    L::Hit* hit = LaserWorld::AddTarget(target);
    ZBWiiTestLaserPart* cannon = nullptr;
    L::Emitter* emitter = Cannon(0, 0, 0, &cannon, false);
    // Three ways to spoil a transform: flat has no axis left to take a direction from, lost has a
    // y position that is not a number, and wild has an infinite axis. The last two are copied from
    // the emitter before the loop overwrites its transform, so each carries a single defect.
    FMatrix4 flat;
    FtMatrixScaling(&flat, 0.0f, 0.0f, 0.0f);
    FMatrix4 lost = emitter->GetTransform();
    lost.m[1][3] = kNaN;
    FMatrix4 wild = emitter->GetTransform();
    wild.m[0][0] = std::numeric_limits<float>::infinity();
    Started();
    for (const FMatrix4& transform : {flat, lost, wild}) {
        emitter->SetTransform(transform);
        // None of these transforms may reach the ray cast or the path: the corners stay at 0, so
        // no NaN or infinity is passed on to whoever reads them.
        Tick();
        EXPECT_EQ(emitter->PathPoints.GetCount(), 0);
        EXPECT_FALSE(hit->GetShapeFlags() & V::SHAPE_REACHED);
        EXPECT_EQ(Count(laser->GetBeamCluster()), 0);
    }
    EXPECT_EQ(world.harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 0);
}

TEST_F(LaserTest, PartsTakePartByTheirLaserValueAndTheEffectJoinsTheLevel) {
    LaserEffect effect(world);
    ZBWiiTestLaserPart* cannon = nullptr;
    Cannon(0, 0, 0, &cannon);
    ZBWiiTestLaserPart* both = world.Spawn("Both", 2, 0, nullptr);
    LaserWorld::AddEmitter(both, 2, 0, 0);
    LaserWorld::AddTarget(both);
    LaserWorld::AddTarget(world.Spawn("Target", 4, 0, nullptr));
    // A laser value without any shape makes the part neither a source nor a receiver.
    LaserWorld::Laser(world.Spawn("Empty", 6, 0, nullptr));
    // A plain value under the laser's name is no laser value.
    ZBWiiTestLaserPart* plain = world.Spawn("Plain", 8, 0, nullptr);
    // The name matches but the type does not, and it even carries a proper target shape. The part
    // may only be turned away by the type of its value.
    auto* value = new (plain, FName::NONE, FName::NONE, 0) ZBWiiSystemValue();
    plain->AddSystemValue(FName("LaserSystem"), value);
    value->AddReceiverShape(new L::Hit());
    // The value keeps its own reference to the shape, so the one from creation is given up here
    // through the getter.
    value->GetReceiverShape(0)->Release();
    value->Release();
    ZBWiiTestLaserPart* hidden = world.Spawn("Hidden", 10, 0, nullptr);
    LaserWorld::AddTarget(hidden);
    // Visibility and the template flag below are set before Start, because that is when the parts
    // are chosen.
    hidden->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    ZBWiiTestLaserPart* producer = world.Spawn("Template", 12, 0, nullptr);
    LaserWorld::AddEmitter(producer, 12, 0, 0);
    producer->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);

    Started();
    EXPECT_EQ(laser->GetSystemName(), FName("LaserSystem"));
    EXPECT_EQ(LaserWorld::Laser(cannon)->GetSystemName(), FName("LaserSystem"));
    // A part is listed by what its value holds, in the order of spawning. "Both" has an emitter
    // and a target and so stands in both lists.
    ASSERT_EQ(laser->GetSourceCount(), 2);
    EXPECT_STREQ(laser->GetSource(0).GetPart()->GetName(), "Cannon");
    EXPECT_STREQ(laser->GetSource(1).GetPart()->GetName(), "Both");
    ASSERT_EQ(laser->GetReceiverCount(), 2);
    EXPECT_STREQ(laser->GetReceiver(0).GetPart()->GetName(), "Both");
    EXPECT_STREQ(laser->GetReceiver(1).GetPart()->GetName(), "Target");

    // The effect plays in the level, its count rising with every run.
    FParticleSystem* system = laser->GetParticleSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->IsPlaying());
    // Held as a reference, so the check after the restart reads the live entry. Stop does not
    // lower the use count, which is why a second run brings it to 2.
    const auto& list = world.level->GetParticleSystems();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0].pSystem, system);
    EXPECT_EQ(list[0].UseCount, 1);
    EXPECT_NE(laser->GetBeamCluster(), nullptr);
    EXPECT_NE(laser->GetGlowCluster(), nullptr);
    EXPECT_NE(laser->GetSparkleCluster(), nullptr);
    laser->Stop(world.level);
    laser->Start(world.level);
    EXPECT_EQ(list[0].UseCount, 2);

    // Nothing is drawn as lines; the colour is the systems' own.
    laser->UpdateVisualizationData();
    EXPECT_EQ(laser->GetLineCount(), 0);
    EXPECT_EQ(laser->GetLinePtr(), nullptr);
    EXPECT_EQ(laser->GetTextCount(), 0);
    const FColorVec4 colour = laser->GetColor();
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.5f);
    EXPECT_EQ(colour.b, 0.5f);
    EXPECT_EQ(colour.a, 1.0f);

    // A part removed during the run leaves both lists.
    laser->RemoveEntity(both);
    EXPECT_EQ(laser->GetSourceCount(), 1);
    EXPECT_EQ(laser->GetReceiverCount(), 1);
}

// Says what is stored under the effect's name and which clusters it has. effect and particles
// differ in the last case: something is there, but it is a text, so the laser must end up without
// an effect and log an error.
struct EffectCase {
    const char* what;
    bool effect, beams, glows, sparkles;
    bool particles = true;  // "LaserPSys" is a particle system
};

class LaserEffectTest : public LaserTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(LaserEffectTest, BeamsAreTracedWithoutTheEffectOrSomeOfItsClustersAndShowWhatThereIs) {
    const EffectCase& c = GetParam();
    std::unique_ptr<LaserEffect> effect;
    // A text under the effect's name has to be stored as well, so the helper is also needed when
    // no usable effect is expected. It has to exist before Started makes the laser.
    if (c.effect || !c.particles) {
        effect = std::make_unique<LaserEffect>(world, c.beams, c.glows, c.sparkles, c.particles);
    }
    L::Emitter* emitter = Cannon(0, 0, 0);
    L::Hit* hit = LaserWorld::AddTarget(world.Spawn("Target", 5, 0, world.Crate()));
    Started();
    Tick(20);
    // 20 steps with two corners each. The path and the mark on the target must not depend on
    // whether anything can be drawn.
    EXPECT_EQ(emitter->PathPoints.GetCount(), 40);
    EXPECT_TRUE(hit->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(laser->GetParticleSystem() != nullptr, c.effect);
    EXPECT_EQ(laser->GetBeamCluster() != nullptr, c.beams);
    EXPECT_EQ(laser->GetGlowCluster() != nullptr, c.glows);
    EXPECT_EQ(laser->GetSparkleCluster() != nullptr, c.sparkles);
    if (c.beams) {
        EXPECT_EQ(Count(laser->GetBeamCluster()), 1);
    }
    if (c.glows) {
        EXPECT_EQ(Count(laser->GetGlowCluster()), 2);
    }
    if (c.sparkles) {
        // At a chance of one half per step, 20 steps without a sparkle would come up about once in
        // a million runs.
        EXPECT_GT(laser->GetSparkleCluster()->GetSpawnedTotal(Buffer()), 0);
    }
    EXPECT_EQ(world.level->GetParticleSystems().GetCount(), c.effect ? 1 : 0);
    const wchar_t* wrong = L"ZBWiiLaser: \"LaserPSys\" of \"Laser\" is no particle system.";
    EXPECT_EQ(world.harness->log.Count(FTextDevice::FORMAT_ERROR, wrong), c.particles ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Effects, LaserEffectTest,
                         ::testing::Values(EffectCase{"no effect", false, false, false, false},
                                           EffectCase{"glows only", true, false, true, false},
                                           EffectCase{"beams and sparkles", true, true, false, true},
                                           EffectCase{"an effect that is a text", false, false, false, false, false}));

TEST_F(LaserTest, AsksTheLoaderForTheEffectInTheBackgroundOrAtOnce) {
    FRecordingObjectLoader* loader = world.harness->InstallRecordingLoader();
    // Holding the jobs keeps them from finishing, so the state between request and completion can
    // be looked at.
    loader->hold = true;
    const struct {
        // The flags given to the new object decide how the effect is loaded: 1 asks for a
        // background job, 0x10 for one without that flag.
        uint32_t objectFlags;
        uint32_t jobFlags;
    } cases[] = {{1, FObjectLoader::JOB_BACKGROUND}, {0x10, 0}};
    for (const auto& c : cases) {
        loader->jobs.clear();
        FObject* system = FObject::StaticConstructObject(ZBWiiLaser::StaticGetClass(), nullptr, FName::NONE,
                                                         FName::NONE, c.objectFlags);
        ASSERT_EQ(loader->jobs.size(), 1u);
        EXPECT_EQ(loader->jobs[0].flags, c.jobFlags);
        // The order is part of the contract: the resource comes first and the call after it, so
        // EventJobDone finds the effect already loaded.
        EXPECT_EQ(loader->jobs[0].parts, (std::vector<std::string>{"resource Laser/LaserPSys", "call"}));
        ASSERT_EQ(loader->jobs[0].calls.size(), 1u);
        EXPECT_TRUE(loader->jobs[0].calls[0] == static_cast<FObject::HANDLER>(&ZBWiiLaser::EventJobDone));
        // Until the job is done there is no effect.
        EXPECT_EQ(static_cast<ZBWiiLaser*>(system)->GetParticleSystem(), nullptr);
        system->Release();
    }
}

// Uses a device that answers with hits written by the test, since a real one would not return NaN
// points, infinite normals or hits without an entity on demand. It builds its own world for that
// and so does not use the fixture.
TEST(LaserHitTest, TheNearestFiniteHitOfAnotherEntityDecidesAndABendWithoutADirectionStopsTheBeam) {
    using Device = FScriptedRayDevice;
    LaserWorld world("FScriptedRayDevice", &Device::StaticGetClass, &Device::StaticUnregisterClass);
    ZBWiiTestLaserPart* cannon = world.Spawn("Cannon", 0, 0, nullptr);
    LaserWorld::Power(cannon, 100.0f);
    L::Emitter* emitter = LaserWorld::AddEmitter(cannon, 0, 0, 0);
    ZBWiiTestLaserPart* nearPart = world.Spawn("Near", 2, 0, nullptr);
    ZBWiiTestLaserPart* farPart = world.Spawn("Far", 5, 0, nullptr);
    ZBWiiTestLaserPart* lensPart = world.Spawn("Lens", 3, 0, nullptr);
    L::Hit* nearHit = LaserWorld::AddTarget(nearPart);
    L::Hit* farHit = LaserWorld::AddTarget(farPart);
    LaserWorld::AddLens(lensPart, -1, 0);
    auto* laser = static_cast<ZBWiiLaser*>(
        FObject::StaticConstructObject(ZBWiiLaser::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
    laser->Start(world.level);

    // Hits lie on the x axis, the line of the beam, so x is also the distance. Body -1 and shape 0
    // are what the lens was set up with, so a hit on it does match.
    auto hit = [](FEntity* entity, float x, float nx, float ny = 0.0f) {
        FPhysicsDevice::Hit h;
        h.pEntity = entity;
        h.Body = -1;
        h.Shape = 0;
        h.Point = FVector3(x, 0, 0);
        h.Normal = FVector3(nx, ny, 0);
        return h;
    };
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<FPhysicsDevice::Hit> hits;
        float end;
        int32_t stopped;
        int corners;  // path points
        bool nearMarked, farMarked;
    };
    // Hits are given in the order the device reports them. An unusable one is skipped and not
    // taken as the end: with the near point NaN the beam goes on to 5, and with the only hit
    // dropped it runs the full 1000. On a tie only a strictly nearer hit may replace the first.
    const Case cases[] = {
        {"a point that is not a number is no hit", {hit(nearPart, kNaN, -1), hit(farPart, 5, -1)}, 5, 1, 2, false, true},
        {"nor is a normal that is not finite", {hit(nearPart, 2, inf)}, 1000, 0, 2, false, false},
        {"a hit on no entity stops without a corner", {hit(nullptr, 3, -1)}, 3, 1, 1, false, false},
        {"of equal distances the first stays", {hit(nearPart, 4, -1), hit(farPart, 4, -1)}, 4, 1, 2, true, false},
        {"the emitting part is passed over", {hit(cannon, 1, -1), hit(farPart, 5, -1)}, 5, 1, 2, false, true},
        {"a lens hit without a normal bends nowhere", {hit(lensPart, 3, 0)}, 3, 1, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Device::ScriptedHits() = c.hits;
        Device::Rays().clear();
        nearHit->SetShapeFlags(V::SHAPE_ACTIVE);
        farHit->SetShapeFlags(V::SHAPE_ACTIVE);
        emitter->PathPoints.Empty(0);
        ZBWiiLaser::EmitterRays rays;
        laser->CreateLaserPath(FRay(FVector3(0, 0, 0), FVector3(1, 0, 0)), cannon, emitter, &rays, 0);
        // One segment in every case, the lens included: with a normal of (0, 0) there is no
        // direction to bend to, so the beam ends at 3 as stopped and no second ray is cast.
        ASSERT_EQ(rays.Rays.GetCount(), 1);
        const ZBWiiLaser::Ray& ray = *rays.Rays.Begin();
        ExpectNear(ray.End, c.end, 0);
        EXPECT_EQ(ray.Stopped, c.stopped);
        // The hit on no entity is the one case with a single corner: the segment ends at 3, but
        // only the start is written to the path.
        EXPECT_EQ(emitter->PathPoints.GetCount(), c.corners);
        EXPECT_EQ(bool(nearHit->GetShapeFlags() & V::SHAPE_REACHED), c.nearMarked);
        EXPECT_EQ(bool(farHit->GetShapeFlags() & V::SHAPE_REACHED), c.farMarked);
        // One ray cast, and nothing that is not finite was written.
        ASSERT_EQ(Device::Rays().size(), 1u);
        for (int i = 0; i < emitter->PathPoints.GetCount(); i++) {
            EXPECT_TRUE(std::isfinite(emitter->PathPoints[i].x) && std::isfinite(emitter->PathPoints[i].y));
        }
    }
    laser->Stop(world.level);
    laser->Release();
    // The scripted hits and the recorded rays belong to the device class and outlive this world,
    // so they are emptied for whoever uses the device next.
    Device::ScriptedHits().clear();
    Device::Rays().clear();
}

}  // namespace zbwiilasertest
