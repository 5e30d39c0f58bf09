// Body flags, automatic bullets, mass modes, explosions and the world box,
// each on a small scene.
#include "engine/physics/b2body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2world.h"
#include "b2testscene.h"

namespace orvix2d {

namespace {
// There is no gravity unless a test sets it, so a body's motion comes from what the test does to
// it.
class BodyScene : public ::testing::Test {
protected:
    BodyScene() : world(Box(-10, -10, 10, 10), FVector2(0, 0), true) {}

    // The namespace must be spelled out: inside the class the member name Square hides the free
    // functions of that name.
    b2Body* Square(const b2BodyDef& bd) { return orvix2d::Square(world, bd); }
    b2Body* Square(const FVector2& position) { return orvix2d::Square(world, position); }

    b2World world;
};
}  // namespace

// The step sets the bullet flag and also takes it away. Spin and speed are judged separately and
// by size, not sign: 7 rad/s together with 14 m/s is not enough, while 9 rad/s or 16 m/s alone is.
// With noAutoBullet the flag stays as the definition gave it, in both directions.
TEST_F(BodyScene, FastBodiesBecomeBulletsUnlessForbidden) {
    struct Case {
        const char* name;
        float spin;
        FVector2 velocity;
        bool noAutoBullet;
        bool wasBullet;
        bool bullet;
    } cases[] = {
        {"spins at 9 rad/s", 9, {0, 0}, false, false, true},
        {"spins backwards at 9 rad/s", -9, {0, 0}, false, false, true},
        {"spins at 9 rad/s, flag 0x200", 9, {0, 0}, true, false, false},
        {"spins at 7 rad/s and moves slowly", 7, {14, 0}, false, false, false},
        {"moves at 16 m/s", 0, {0, 16}, false, false, true},
        {"was a bullet, now slow", 1, {1, 0}, false, true, false},
        {"was a bullet, now slow, flag 0x200", 1, {1, 0}, true, true, true},
    };
    for (const Case& c : cases) {
        b2BodyDef bd;
        bd.isBullet = c.wasBullet;
        bd.noAutoBullet = c.noAutoBullet;
        b2Body* body = Square(bd);
        body->SetAngularVelocity(c.spin);
        body->SetLinearVelocity(c.velocity);
        // The flag is decided during a step, so one is needed before it is read.
        world.Step(kDt, 10, 8);
        EXPECT_EQ(body->IsBullet(), c.bullet) << c.name;
        EXPECT_EQ((body->GetFlags() & b2Body::e_bulletFlag) != 0, c.bullet) << c.name;
        // The cases all use the same default position; a body left behind would overlap the next
        // one.
        world.DestroyBody(body);
    }
}

// Mode 0 takes the mass from the shapes and mode 1 makes the body static, whatever shapes it has.
// The test goes 0, 1, 0 to show that mode 1 can be undone.
TEST_F(BodyScene, MassModeOneLeavesABodyStatic) {
    world.SetGravity(FVector2(0, -10));
    b2Body* body = Square(FVector2(0, 0));
    b2CircleDef sensor;
    sensor.radius = 2;
    // If the sensor counted, it would add 100 * pi * 2^2, about 1257 kg, to the square's 1 kg.
    sensor.density = 100;
    sensor.isSensor = true;
    body->CreateShape(&sensor);

    body->SetMassFromShapes(0);
    EXPECT_TRUE(body->IsDynamic());
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);  // the sensor adds nothing

    // Gives the body a speed first, so that the zero below shows that turning static clears it.
    body->SetLinearVelocity(FVector2(3, 0));
    body->SetMassFromShapes(1);
    EXPECT_TRUE(body->IsStatic());
    EXPECT_EQ(body->GetMass(), 0.0f);
    EXPECT_EQ(body->GetInertia(), 0.0f);
    EXPECT_EQ(body->GetLinearVelocity().x, 0.0f);
    for (int i = 0; i < 20; ++i) world.Step(kDt, 10, 8);
    EXPECT_EQ(body->GetPosition().y, 0.0f);

    body->SetMassFromShapes(0);
    EXPECT_TRUE(body->IsDynamic());
    // Twenty steps are a third of a second, and 10 m/s^2 over that time gives a fall of about 0.56
    // m, just past the limit below.
    for (int i = 0; i < 20; ++i) world.Step(kDt, 10, 8);
    EXPECT_LT(body->GetPosition().y, -0.5f);
}

// Moving the centre of mass changes where forces act but not how heavy the body is or how hard it
// is to turn. The body stands at (1, 2), so the local centre (0.3, -0.1) lies at (1.3, 1.9) in the
// world.
TEST_F(BodyScene, SetLocalCenterKeepsMassAndInertia) {
    b2Body* body = Square(FVector2(1, 2));
    const float mass = body->GetMass();
    const float inertia = body->GetInertia();
    EXPECT_NEAR(inertia, 1.0f / 6.0f, 1e-5f);  // m (w^2 + h^2) / 12
    body->SetLocalCenter(FVector2(0.3f, -0.1f));
    EXPECT_FLOAT_EQ(body->GetMass(), mass);
    EXPECT_FLOAT_EQ(body->GetInertia(), inertia);
    EXPECT_FLOAT_EQ(body->GetLocalCenter().x, 0.3f);
    EXPECT_NEAR(body->GetWorldCenter().x, 1.3f, 1e-6f);
    EXPECT_NEAR(body->GetWorldCenter().y, 1.9f, 1e-6f);
    // A push through the new centre does not turn the body.
    body->ApplyForce(FVector2(0, 50), body->GetWorldCenter());
    // Forces act in the next step. Measured from the old centre the push would have an arm of 0.3
    // m, a torque of 15 N m, and the body would gain about 1.5 rad/s.
    world.Step(kDt, 10, 8);
    EXPECT_NEAR(body->GetAngularVelocity(), 0.0f, 1e-5f);
    EXPECT_GT(body->GetLinearVelocity().y, 0.0f);
}

// The force falls off in a straight line from its full value at the centre to nothing at the
// radius. The body at distance 5 gets 1 - 5/5 = 0 and is not even woken, just like the one beyond
// the radius.
TEST_F(BodyScene, ExplosionsPushBodiesInsideTheRadiusOnly) {
    // The bodies start asleep, so the test can also tell which ones the explosion woke.
    auto sleeper = [&](FVector2 p, bool shielded) {
        b2BodyDef bd;
        bd.position = p;
        bd.isSleeping = true;
        bd.noExplosion = shielded;
        return Square(bd);
    };
    b2Body* near = sleeper(FVector2(2, 0), false);
    b2Body* edge = sleeper(FVector2(5, 0), false);
    b2Body* far = sleeper(FVector2(0, 7), false);
    b2Body* shielded = sleeper(FVector2(-2, 0), true);
    // This one stands exactly on the explosion, where there is no direction to push in. Dividing
    // by its distance of 0 would give NaN, so it must be left at rest.
    b2Body* centre = Square(FVector2(0, 0));
    ASSERT_TRUE(near->IsSleeping());
    // Without contacts between these pairs, the speeds below come from the explosion alone.
    world.EnableCollision(centre, near, 0);
    world.EnableCollision(centre, shielded, 0);

    world.ApplyExplosion(FVector2(0, 0), 100.0f, 5.0f);
    world.Step(kDt, 10, 8);

    EXPECT_FALSE(near->IsSleeping());
    // 100 N * (1 - 2/5) on 1 kg for one step.
    EXPECT_NEAR(near->GetLinearVelocity().x, 1.0f, 1e-4f);
    EXPECT_NEAR(near->GetLinearVelocity().y, 0.0f, 1e-6f);
    for (b2Body* b : {edge, far, shielded}) {
        EXPECT_EQ(b->GetLinearVelocity().MagnitudeSquared(), 0.0f);
    }
    EXPECT_TRUE(edge->IsSleeping());
    EXPECT_TRUE(far->IsSleeping());
    EXPECT_TRUE(std::isfinite(centre->GetPosition().x) && std::isfinite(centre->GetLinearVelocity().x));
    EXPECT_EQ(centre->GetLinearVelocity().MagnitudeSquared(), 0.0f);
}

namespace {
// Keeps the reports in order with duplicates, so the size of the list is the number of reports.
class BoundaryRecorder : public b2BoundaryListener {
public:
    void Violation(b2Body* body) override { bodies.push_back(body); }
    std::vector<b2Body*> bodies;
};
}  // namespace

// At 60 m/s the runner moves 1 m a step. It counts as outside only when no part of it overlaps the
// box, so its centre stops a little beyond 10. Unfrozen it would reach 30 in these steps, while
// the stayer only gets to 5.5.
TEST_F(BodyScene, ABodyLeavingTheWorldBoxIsReportedOnceAndFrozen) {
    BoundaryRecorder recorder;
    world.SetBoundaryListener(&recorder);
    b2Body* runner = Square(FVector2(0, 0));
    b2Body* stayer = Square(FVector2(0, 5));
    runner->SetLinearVelocity(FVector2(60, 0));
    stayer->SetLinearVelocity(FVector2(0, 1));
    for (int i = 0; i < 30; ++i) world.Step(kDt, 10, 8);
    ASSERT_EQ(recorder.bodies.size(), 1u);
    EXPECT_EQ(recorder.bodies[0], runner);
    EXPECT_TRUE(runner->IsFrozen());
    EXPECT_EQ(runner->GetLinearVelocity().MagnitudeSquared(), 0.0f);
    EXPECT_GT(runner->GetPosition().x, 10.0f);
    EXPECT_LT(runner->GetPosition().x, 12.5f);  // it stopped where it left
    EXPECT_FALSE(stayer->IsFrozen());
    // A frozen body cannot be placed any more.
    EXPECT_FALSE(runner->SetXForm(FVector2(0, 0), 0));
}

TEST_F(BodyScene, PlacingABodyOutsideTheWorldBoxFreezesIt) {
    b2Body* body = Square(FVector2(0, 0));
    EXPECT_TRUE(body->SetXForm(FVector2(9.8f, 0), 0.5f));  // still overlaps the box
    EXPECT_FLOAT_EQ(body->GetAngle(), 0.5f);
    // At x = 20 nothing of the square overlaps the box any more. The call then returns false and
    // freezes the body at once, without a step.
    EXPECT_FALSE(body->SetXForm(FVector2(20, 0), 0));
    EXPECT_TRUE(body->IsFrozen());
}

TEST_F(BodyScene, TheNoGravityFlagKeepsGravityOff) {
    world.SetGravity(FVector2(0, -10));
    b2BodyDef bd;
    bd.noGravity = true;
    b2Body* floating = Square(bd);
    bd.noGravity = false;
    // Set 3 m aside so that the two squares do not touch and the fall is due to gravity alone.
    bd.position = FVector2(3, 0);
    b2Body* falling = Square(bd);
    for (int i = 0; i < 10; ++i) world.Step(kDt, 10, 8);
    EXPECT_EQ(floating->GetPosition().y, 0.0f);
    EXPECT_LT(falling->GetPosition().y, 0.0f);

    // Clears this one bit and keeps the others. The flag is not just read at creation: gravity
    // acts from the next steps on.
    floating->SetFlags(floating->GetFlags() & ~b2Body::e_noGravityFlag);
    for (int i = 0; i < 10; ++i) world.Step(kDt, 10, 8);
    EXPECT_LT(floating->GetPosition().y, 0.0f);
}

TEST_F(BodyScene, StaticBodiesDoNotReportSleepUnlessToldTo) {
    b2BodyDef bd;
    // Without shapes or a mass the body is static. The second one shows that the definition's
    // sleep request is kept for a static body too, until WakeUp clears it.
    b2Body* plain = world.CreateBody(&bd);
    EXPECT_FALSE(plain->IsSleeping());
    bd.isSleeping = true;
    b2Body* sleeping = world.CreateBody(&bd);
    EXPECT_TRUE(sleeping->IsSleeping());
    sleeping->WakeUp();
    EXPECT_FALSE(sleeping->IsSleeping());
}

// A body with inertia is dynamic even if its mass is given as 0, and it then gets a mass of 1 kg.
// Mass and inverse mass must both say so: 60 N for one step of 1/60 s gives 1 m/s.
TEST_F(BodyScene, ABodyWithInertiaButNoMassMovesWithTheMassTheSolverGivesIt) {
    b2Body* body = Square(FVector2(0, 0));
    b2MassData md;
    md.mass = 0.0f;
    md.I = 1.0f;
    body->SetMass(&md);
    ASSERT_TRUE(body->IsDynamic());
    EXPECT_EQ(body->GetMass(), 1.0f);
    EXPECT_EQ(body->GetInverseMass(), 1.0f);
    body->ApplyForce(FVector2(60, 0), body->GetWorldCenter());
    world.Step(kDt, 10, 8);
    EXPECT_NEAR(body->GetLinearVelocity().x, 60.0f * kDt * body->GetInverseMass(), 1e-5f);
}

TEST_F(BodyScene, TheInertiaABodyReportsIsTheOneItTurnsWith) {
    struct Case {
        const char* name;
        float mass;
        FVector2 center;
        float inertia;
        bool fixedRotation;
    } cases[] = {
        {"centre at the origin", 2.0f, {0.0f, 0.0f}, 0.5f, false},
        {"centre off the origin", 1.0f, {0.3f, -0.2f}, 0.25f, false},
        // The inertia moved to the origin and back rounds away to nothing.
        {"centre far from the origin", 1.0f, {1000.0f, 0.0f}, 0.01f, false},
        {"fixed rotation set afterwards", 1.0f, {0.0f, 0.0f}, 0.5f, true},
    };
    for (const Case& c : cases) {
        b2Body* body = Square(FVector2(0, 0));
        b2MassData md;
        md.mass = c.mass;
        md.center = c.center;
        md.I = c.inertia;
        body->SetMass(&md);
        // Set after SetMass, so changing the flag itself has to bring the inertia and its inverse
        // to zero.
        if (c.fixedRotation) body->SetFlags(body->GetFlags() | b2Body::e_fixedRotationFlag);
        // Either both are positive or neither is. The first case then turns at 3 * (1/60) / 0.5 =
        // 0.1 rad/s.
        EXPECT_EQ(body->GetInverseInertia() > 0.0f, body->GetInertia() > 0.0f) << c.name;
        body->ApplyTorque(3.0f);
        world.Step(kDt, 10, 8);
        EXPECT_NEAR(body->GetAngularVelocity(), 3.0f * kDt * body->GetInverseInertia(), 1e-4f) << c.name;
        if (c.fixedRotation) {
            // Free to turn again, it turns with the inertia it was given.
            body->SetFlags(body->GetFlags() & ~b2Body::e_fixedRotationFlag);
            EXPECT_FLOAT_EQ(body->GetInertia(), c.inertia);
            // Only the gain of the next step is compared. It also shows that the torque from the
            // step before is not applied again.
            const float before = body->GetAngularVelocity();
            body->ApplyTorque(3.0f);
            world.Step(kDt, 10, 8);
            EXPECT_NEAR(body->GetAngularVelocity() - before, 3.0f * kDt / c.inertia, 1e-4f);
        }
        world.DestroyBody(body);
    }
}

}  // namespace orvix2d
