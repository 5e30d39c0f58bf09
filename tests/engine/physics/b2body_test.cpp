// Body flags, automatic bullets, mass modes, explosions and the world box,
// each on a small scene.
#include "engine/physics/b2body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2world.h"

namespace orvix2d {

namespace {
constexpr float kDt = 1.0f / 60.0f;

b2AABB Box(float x0, float y0, float x1, float y1) {
    b2AABB b;
    b.lowerBound.Set(x0, y0);
    b.upperBound.Set(x1, y1);
    return b;
}

class BodyScene : public ::testing::Test {
protected:
    BodyScene() : world(Box(-10, -10, 10, 10), b2Vec2(0, 0), true) {}

    // A 1 m square of density 1 (mass 1) with the body's definition.
    b2Body* Square(const b2BodyDef& bd) {
        b2Body* body = world.CreateBody(&bd);
        b2PolygonDef pd;
        pd.SetAsBox(0.5f, 0.5f);
        pd.density = 1;
        body->CreateShape(&pd);
        body->SetMassFromShapes();
        return body;
    }
    b2Body* Square(b2Vec2 position) {
        b2BodyDef bd;
        bd.position = position;
        return Square(bd);
    }

    b2World world;
};
}  // namespace

TEST_F(BodyScene, FastBodiesBecomeBulletsUnlessForbidden) {
    struct Case {
        const char* name;
        float spin;
        b2Vec2 velocity;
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
        world.Step(kDt, 10, 8);
        EXPECT_EQ(body->IsBullet(), c.bullet) << c.name;
        EXPECT_EQ((body->GetFlags() & b2Body::e_bulletFlag) != 0, c.bullet) << c.name;
        world.DestroyBody(body);
    }
}

TEST_F(BodyScene, MassModeOneLeavesABodyStatic) {
    world.SetGravity(b2Vec2(0, -10));
    b2Body* body = Square(b2Vec2(0, 0));
    b2CircleDef sensor;
    sensor.radius = 2;
    sensor.density = 100;
    sensor.isSensor = true;
    body->CreateShape(&sensor);

    body->SetMassFromShapes(0);
    EXPECT_TRUE(body->IsDynamic());
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);  // the sensor adds nothing

    body->SetLinearVelocity(b2Vec2(3, 0));
    body->SetMassFromShapes(1);
    EXPECT_TRUE(body->IsStatic());
    EXPECT_EQ(body->GetMass(), 0.0f);
    EXPECT_EQ(body->GetInertia(), 0.0f);
    EXPECT_EQ(body->GetLinearVelocity().x, 0.0f);
    for (int i = 0; i < 20; ++i) world.Step(kDt, 10, 8);
    EXPECT_EQ(body->GetPosition().y, 0.0f);

    body->SetMassFromShapes(0);
    EXPECT_TRUE(body->IsDynamic());
    for (int i = 0; i < 20; ++i) world.Step(kDt, 10, 8);
    EXPECT_LT(body->GetPosition().y, -0.5f);
}

TEST_F(BodyScene, SetLocalCenterKeepsMassAndInertia) {
    b2Body* body = Square(b2Vec2(1, 2));
    const float mass = body->GetMass();
    const float inertia = body->GetInertia();
    EXPECT_NEAR(inertia, 1.0f / 6.0f, 1e-5f);  // m (w^2 + h^2) / 12
    body->SetLocalCenter(b2Vec2(0.3f, -0.1f));
    EXPECT_FLOAT_EQ(body->GetMass(), mass);
    EXPECT_FLOAT_EQ(body->GetInertia(), inertia);
    EXPECT_FLOAT_EQ(body->GetLocalCenter().x, 0.3f);
    EXPECT_NEAR(body->GetWorldCenter().x, 1.3f, 1e-6f);
    EXPECT_NEAR(body->GetWorldCenter().y, 1.9f, 1e-6f);
    // A push through the new centre does not turn the body.
    body->ApplyForce(b2Vec2(0, 50), body->GetWorldCenter());
    world.Step(kDt, 10, 8);
    EXPECT_NEAR(body->GetAngularVelocity(), 0.0f, 1e-5f);
    EXPECT_GT(body->GetLinearVelocity().y, 0.0f);
}

TEST_F(BodyScene, ExplosionsPushBodiesInsideTheRadiusOnly) {
    auto sleeper = [&](b2Vec2 p, bool shielded) {
        b2BodyDef bd;
        bd.position = p;
        bd.isSleeping = true;
        bd.noExplosion = shielded;
        return Square(bd);
    };
    b2Body* near = sleeper(b2Vec2(2, 0), false);
    b2Body* edge = sleeper(b2Vec2(5, 0), false);
    b2Body* far = sleeper(b2Vec2(0, 7), false);
    b2Body* shielded = sleeper(b2Vec2(-2, 0), true);
    b2Body* centre = Square(b2Vec2(0, 0));
    ASSERT_TRUE(near->IsSleeping());
    world.EnableCollision(centre, near, 0);
    world.EnableCollision(centre, shielded, 0);

    world.ApplyExplosion(b2Vec2(0, 0), 100.0f, 5.0f);
    world.Step(kDt, 10, 8);

    EXPECT_FALSE(near->IsSleeping());
    // 100 N * (1 - 2/5) on 1 kg for one step.
    EXPECT_NEAR(near->GetLinearVelocity().x, 1.0f, 1e-4f);
    EXPECT_NEAR(near->GetLinearVelocity().y, 0.0f, 1e-6f);
    for (b2Body* b : {edge, far, shielded}) {
        EXPECT_EQ(b->GetLinearVelocity().LengthSquared(), 0.0f);
    }
    EXPECT_TRUE(edge->IsSleeping());
    EXPECT_TRUE(far->IsSleeping());
    EXPECT_TRUE(std::isfinite(centre->GetPosition().x) && std::isfinite(centre->GetLinearVelocity().x));
    EXPECT_EQ(centre->GetLinearVelocity().LengthSquared(), 0.0f);
}

namespace {
class BoundaryRecorder : public b2BoundaryListener {
public:
    void Violation(b2Body* body) override { bodies.push_back(body); }
    std::vector<b2Body*> bodies;
};
}  // namespace

TEST_F(BodyScene, ABodyLeavingTheWorldBoxIsReportedOnceAndFrozen) {
    BoundaryRecorder recorder;
    world.SetBoundaryListener(&recorder);
    b2Body* runner = Square(b2Vec2(0, 0));
    b2Body* stayer = Square(b2Vec2(0, 5));
    runner->SetLinearVelocity(b2Vec2(60, 0));
    stayer->SetLinearVelocity(b2Vec2(0, 1));
    for (int i = 0; i < 30; ++i) world.Step(kDt, 10, 8);
    ASSERT_EQ(recorder.bodies.size(), 1u);
    EXPECT_EQ(recorder.bodies[0], runner);
    EXPECT_TRUE(runner->IsFrozen());
    EXPECT_EQ(runner->GetLinearVelocity().LengthSquared(), 0.0f);
    EXPECT_GT(runner->GetPosition().x, 10.0f);
    EXPECT_LT(runner->GetPosition().x, 12.5f);  // it stopped where it left
    EXPECT_FALSE(stayer->IsFrozen());
    // A frozen body cannot be placed any more.
    EXPECT_FALSE(runner->SetXForm(b2Vec2(0, 0), 0));
}

TEST_F(BodyScene, PlacingABodyOutsideTheWorldBoxFreezesIt) {
    b2Body* body = Square(b2Vec2(0, 0));
    EXPECT_TRUE(body->SetXForm(b2Vec2(9.8f, 0), 0.5f));  // still overlaps the box
    EXPECT_FLOAT_EQ(body->GetAngle(), 0.5f);
    EXPECT_FALSE(body->SetXForm(b2Vec2(20, 0), 0));
    EXPECT_TRUE(body->IsFrozen());
}

TEST_F(BodyScene, TheNoGravityFlagKeepsGravityOff) {
    world.SetGravity(b2Vec2(0, -10));
    b2BodyDef bd;
    bd.noGravity = true;
    b2Body* floating = Square(bd);
    bd.noGravity = false;
    bd.position.Set(3, 0);
    b2Body* falling = Square(bd);
    for (int i = 0; i < 10; ++i) world.Step(kDt, 10, 8);
    EXPECT_EQ(floating->GetPosition().y, 0.0f);
    EXPECT_LT(falling->GetPosition().y, 0.0f);

    floating->SetFlags(floating->GetFlags() & ~b2Body::e_noGravityFlag);
    for (int i = 0; i < 10; ++i) world.Step(kDt, 10, 8);
    EXPECT_LT(floating->GetPosition().y, 0.0f);
}

TEST_F(BodyScene, StaticBodiesDoNotReportSleepUnlessToldTo) {
    b2BodyDef bd;
    b2Body* plain = world.CreateBody(&bd);
    EXPECT_FALSE(plain->IsSleeping());
    bd.isSleeping = true;
    b2Body* sleeping = world.CreateBody(&bd);
    EXPECT_TRUE(sleeping->IsSleeping());
    sleeping->WakeUp();
    EXPECT_FALSE(sleeping->IsSleeping());
}

}  // namespace orvix2d
