// Contact reports, friction and restitution of contacts, contact
// modification, sensors and contactless pairs, each on a small scene.
#include "engine/physics/b2contactmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2world.h"
#include "b2testscene.h"

namespace orvix2d {

namespace {
struct Report {
    char kind;  // 'A'dd, 'P'ersist, 'R'emove
    b2ContactPoint point;
};

class Recorder : public b2ContactListener {
public:
    void Add(const b2ContactPoint* p, b2ContactModify& m) override { Record('A', p, m); }
    void Persist(const b2ContactPoint* p, b2ContactModify& m) override { Record('P', p, m); }
    void Remove(const b2ContactPoint* p, b2ContactModify& m) override { Record('R', p, m); }
    void Result(const b2ContactResult* r) override { results.push_back(*r); }

    // Reports that name both shapes (in either order).
    std::vector<Report> Between(const b2Shape* a, const b2Shape* b) const {
        std::vector<Report> out;
        for (const Report& r : reports)
            if ((r.point.shape1 == a && r.point.shape2 == b) || (r.point.shape1 == b && r.point.shape2 == a))
                out.push_back(r);
        return out;
    }

    std::vector<Report> reports;
    std::vector<b2ContactResult> results;
    std::function<void(char, const b2ContactPoint*, b2ContactModify&)> hook;

private:
    void Record(char kind, const b2ContactPoint* p, b2ContactModify& m) {
        reports.push_back({kind, *p});
        if (hook) hook(kind, p, m);
    }
};

class ContactScene : public ::testing::Test {
protected:
    ContactScene() : world(Box(-100, -100, 100, 100), FVector2(0, -10), true) { world.SetContactListener(&recorder); }

    // A static slab whose top face is y = 0.
    b2Shape* Ground(float friction, float restitution = 0.0f) {
        b2BodyDef bd;
        bd.position = FVector2(0, -1);
        b2Body* body = world.CreateBody(&bd);
        b2PolygonDef pd;
        pd.SetAsBox(50, 1);
        pd.friction = friction;
        pd.restitution = restitution;
        return body->CreateShape(&pd);
    }

    b2Shape* DynamicBox(FVector2 position, float friction, float restitution = 0.0f) {
        b2BodyDef bd;
        bd.position = position;
        b2Body* body = world.CreateBody(&bd);
        b2PolygonDef pd;
        pd.SetAsBox(0.5f, 0.5f);
        pd.density = 1;
        pd.friction = friction;
        pd.restitution = restitution;
        b2Shape* shape = body->CreateShape(&pd);
        body->SetMassFromShapes();
        return shape;
    }

    b2Shape* DynamicBall(FVector2 position, float radius) {
        b2BodyDef bd;
        bd.position = position;
        b2Body* body = world.CreateBody(&bd);
        b2CircleDef cd;
        cd.radius = radius;
        cd.density = 1;
        b2Shape* shape = body->CreateShape(&cd);
        body->SetMassFromShapes();
        return shape;
    }

    void Run(int steps) {
        for (int i = 0; i < steps; ++i) world.Step(kDt, 10, 8);
    }

    b2World world;
    Recorder recorder;
};
}  // namespace

TEST_F(ContactScene, FrictionIsTheMeanAndRestitutionTheLarger) {
    b2Shape* ground = Ground(0.2f, 0.1f);
    b2Shape* box = DynamicBox(FVector2(0, 0.5f), 0.8f, 0.7f);
    Run(2);
    const std::vector<Report> reports = recorder.Between(ground, box);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0].kind, 'A');
    for (const Report& r : reports) {
        EXPECT_FLOAT_EQ(r.point.friction, 0.5f);  // not sqrt(0.2 * 0.8) = 0.4
        EXPECT_FLOAT_EQ(r.point.restitution, 0.7f);
    }
}

TEST_F(ContactScene, TheSolverSlowsASlidingBoxWithTheMeanFriction) {
    Ground(0.2f);
    b2Shape* box = DynamicBox(FVector2(0, 0.5f), 0.8f);
    box->GetBody()->SetLinearVelocity(FVector2(5, 0));
    Run(30);
    // 0.5 s at mu * g = 5 m/s^2 takes 2.5 m/s off.
    EXPECT_NEAR(box->GetBody()->GetLinearVelocity().x, 2.5f, 0.15f);
}

TEST_F(ContactScene, PersistReportsCarryTheSolvedForces) {
    b2Shape* ground = Ground(0.5f);
    b2Shape* box = DynamicBox(FVector2(0, 0.5f), 0.5f);
    box->GetBody()->AllowSleeping(false);
    Run(30);
    recorder.reports.clear();
    recorder.results.clear();
    Run(1);
    const std::vector<Report> reports = recorder.Between(ground, box);
    ASSERT_FALSE(reports.empty());
    FVector2 total(0, 0);
    for (const Report& r : reports) {
        EXPECT_EQ(r.kind, 'P');
        total = total + r.point.normalForce;
    }
    // The ground carries the box's weight, 1 kg * 10 m/s^2.
    EXPECT_NEAR(total.Magnitude(), 10.0f, 0.5f);
    EXPECT_NEAR(std::fabs(reports[0].point.normal.y), 1.0f, 1e-4f);
    // After the solve the same weight comes as impulses over the step.
    float impulse = 0.0f;
    for (const b2ContactResult& r : recorder.results) {
        if ((r.shape1 == ground && r.shape2 == box) || (r.shape1 == box && r.shape2 == ground)) impulse += r.normalImpulse;
    }
    EXPECT_NEAR(impulse * 60.0f, 10.0f, 0.5f);
}

// A box falling fast onto the ground is stopped by the time-of-impact solve
// of the step it arrives in. Whether it stays down (its points persist) or
// bounces straight off (its points are removed in the next step), the
// reports carry the impact: the step's impulse, m (v in + v out), over the
// step time. Set down gently, the same box reports its weight only.
TEST_F(ContactScene, AnImpactReachesTheReportsWhetherTheBoxStaysOrBouncesOff) {
    struct Case {
        const char* name;
        float height;       // of the box's bottom above the ground
        float restitution;  // of the box; the ground has none
        char impactKind;    // the kind of the report with the impact
    };
    const Case cases[] = {
        {"lands and stays", 11.5f, 0.0f, 'P'},
        {"bounces off at once", 11.5f, 0.8f, 'R'},
        {"set down gently", 0.02f, 0.0f, 'P'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b2World fresh(Box(-100, -100, 100, 100), FVector2(0, -10), true);
        Recorder reports;
        fresh.SetContactListener(&reports);
        b2BodyDef gd;
        gd.position = FVector2(0, -1);
        b2PolygonDef slab;
        slab.SetAsBox(50, 1);
        slab.friction = 0.5f;
        b2Shape* ground = fresh.CreateBody(&gd)->CreateShape(&slab);
        b2BodyDef bd;
        bd.position = FVector2(0, c.height + 0.5f);
        b2Body* body = fresh.CreateBody(&bd);
        b2PolygonDef pd;
        pd.SetAsBox(0.5f, 0.5f);
        pd.density = 1;
        pd.friction = 0.5f;
        pd.restitution = c.restitution;
        b2Shape* box = body->CreateShape(&pd);
        body->SetMassFromShapes();

        // Per step: the box's speed before and after it, and the sum of the
        // normal forces of the pair's points reported in it.
        float strongest = 0.0f, expected = 0.0f;
        char strongestKinds = 0;
        for (int step = 0; step < 150; ++step) {
            const float before = body->GetLinearVelocity().y;
            reports.reports.clear();
            fresh.Step(kDt, 10, 8);
            const float after = body->GetLinearVelocity().y;
            // The step of the impact: the box turns from falling to not.
            if (before < -1.0f && after > before + 1.0f) expected = (after - before) * 60.0f;
            float sum = 0.0f;
            char kinds = 0;
            for (const Report& r : reports.Between(ground, box)) {
                sum += r.point.normalForce.Magnitude();
                if (r.point.normalForce.Magnitude() > 0.0f) kinds = r.kind;
            }
            if (sum > strongest) {
                strongest = sum;
                strongestKinds = kinds;
            }
        }
        if (c.height < 1.0f) {
            // The weight, 1 kg at 10 m/s^2, and nothing like an impact.
            EXPECT_EQ(expected, 0.0f);
            EXPECT_LT(strongest, 30.0f);
            continue;
        }
        ASSERT_GT(expected, 500.0f);
        EXPECT_NEAR(strongest, expected, 0.15f * expected);
        EXPECT_EQ(strongestKinds, c.impactKind);
    }
}

TEST_F(ContactScene, AFrictionOverrideLastsOneEvaluation) {
    Ground(0.5f);
    b2Shape* box = DynamicBox(FVector2(0, 0.5f), 0.5f, 0.3f);
    box->GetBody()->SetLinearVelocity(FVector2(5, 0));
    bool slippery = true;
    std::vector<float> frictionSeen;
    recorder.hook = [&](char kind, const b2ContactPoint* p, b2ContactModify& m) {
        if (kind == 'R') return;
        frictionSeen.push_back(m.friction);
        EXPECT_FLOAT_EQ(m.restitution, 0.3f);
        EXPECT_FLOAT_EQ(p->restitution, 0.3f);
        if (slippery) {
            m.flags = b2ContactModify::e_friction;
            m.friction = 0.0f;
        }
    };
    Run(15);
    EXPECT_NEAR(box->GetBody()->GetLinearVelocity().x, 5.0f, 0.01f);
    // The record always starts from the contact's own friction.
    for (float f : frictionSeen) EXPECT_FLOAT_EQ(f, 0.5f);
    slippery = false;
    Run(30);
    EXPECT_NEAR(box->GetBody()->GetLinearVelocity().x, 2.5f, 0.15f);
}

TEST_F(ContactScene, ARestitutionOverrideStaysUntilReplaced) {
    b2Shape* ground = Ground(0.5f);
    b2Shape* ball = DynamicBall(FVector2(0, 2), 0.5f);
    bool done = false;
    recorder.hook = [&](char kind, const b2ContactPoint*, b2ContactModify& m) {
        if (kind == 'A' && !done) {
            m.flags = b2ContactModify::e_restitution;
            m.restitution = 1.0f;
            done = true;
        }
    };
    float highest = 0.0f;
    bool landed = false;
    for (int i = 0; i < 90; ++i) {
        world.Step(kDt, 10, 8);
        landed = landed || done;
        if (landed) highest = std::max(highest, ball->GetBody()->GetPosition().y);
    }
    ASSERT_TRUE(done);
    // A full bounce climbs back near the drop height.
    EXPECT_GT(highest, 1.5f);
    const std::vector<Report> reports = recorder.Between(ground, ball);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_FLOAT_EQ(reports.back().point.restitution, 1.0f);
}

TEST_F(ContactScene, ASensorOverlapGivesOneAddThenPersistThenRemove) {
    world.SetGravity(FVector2(0, 0));
    b2Shape* sensor;
    {
        b2BodyDef bd;
        b2Body* body = world.CreateBody(&bd);
        b2CircleDef cd;
        cd.radius = 1.0f;
        cd.isSensor = true;
        sensor = body->CreateShape(&cd);
    }
    b2Shape* box = DynamicBox(FVector2(0.5f, 0), 0.5f);
    box->GetBody()->SetLinearVelocity(FVector2(0.2f, 0));
    Run(6);
    std::vector<Report> reports = recorder.Between(sensor, box);
    ASSERT_FALSE(reports.empty());
    int adds = 0, persists = 0;
    for (const Report& r : reports) {
        if (r.kind == 'A') {
            ++adds;
            EXPECT_EQ(persists, 0) << "an Add after a Persist";
        }
        if (r.kind == 'P') ++persists;
        EXPECT_NE(r.kind, 'R');
    }
    EXPECT_EQ(adds, 1);
    EXPECT_GE(persists, 4);
    // The sensor does not hold the box back.
    EXPECT_NEAR(box->GetBody()->GetLinearVelocity().x, 0.2f, 1e-5f);

    box->GetBody()->SetXForm(FVector2(10, 0), 0);
    recorder.reports.clear();
    Run(2);
    reports = recorder.Between(sensor, box);
    ASSERT_FALSE(reports.empty());
    for (const Report& r : reports) EXPECT_EQ(r.kind, 'R');
}

TEST_F(ContactScene, DestroyingABodyRemovesItsPoints) {
    b2Shape* ground = Ground(0.5f);
    b2Shape* box = DynamicBox(FVector2(0, 0.5f), 0.5f);
    Run(10);
    recorder.reports.clear();
    world.DestroyBody(box->GetBody());
    ASSERT_FALSE(recorder.reports.empty());
    for (const Report& r : recorder.reports) {
        EXPECT_EQ(r.kind, 'R');
        EXPECT_TRUE(r.point.shape1 == ground || r.point.shape2 == ground);
    }
    recorder.reports.clear();
    Run(2);
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(ContactScene, AContactlessPairNeverTouchesButCollidesWithOthers) {
    b2Shape* ground = Ground(0.5f);
    b2Shape* low = DynamicBox(FVector2(0, 0.5f), 0.5f);
    b2Shape* high = DynamicBox(FVector2(0.2f, 2.0f), 0.5f);
    world.EnableCollision(low->GetBody(), high->GetBody(), 0);
    Run(90);
    EXPECT_TRUE(recorder.Between(low, high).empty());
    EXPECT_FALSE(recorder.Between(ground, low).empty());
    EXPECT_FALSE(recorder.Between(ground, high).empty());
    // The upper box fell through the lower one onto the ground.
    EXPECT_NEAR(high->GetBody()->GetPosition().y, 0.5f, 0.05f);

    // Switched back on, the overlapping boxes meet and push apart.
    world.EnableCollision(high->GetBody(), low->GetBody(), 1);
    high->GetBody()->WakeUp();
    Run(2);
    EXPECT_FALSE(recorder.Between(low, high).empty());
}

namespace {
// A static slab whose top face is y = 0, sensor or solid, and a box resting
// 5 cm deep in it; what was reported about the pair in each step.
class SensorSwitch : public ContactScene {
protected:
    void SetUp() override {
        b2BodyDef bd;
        bd.position = FVector2(0, -1);
        b2Body* body = world.CreateBody(&bd);
        slab.SetAsBox(5, 1);
        slab.friction = 0.5f;
        slab.isSensor = true;
        ground = body->CreateShape(&slab);
        box = DynamicBox(FVector2(0, 0.45f), 0.5f);
        box->GetBody()->AllowSleeping(false);
    }

    // Sets the slab's sensor flag through a shape update.
    void MakeSensor(bool sensor) {
        slab.isSensor = sensor;
        ground->Update(&slab);
    }

    // One string of report kinds per step.
    std::vector<std::string> RunSteps(int steps) {
        std::vector<std::string> kinds;
        for (int i = 0; i < steps; ++i) {
            recorder.reports.clear();
            world.Step(kDt, 10, 8);
            kinds.push_back(KindsBetween());
            // No point is reported twice the same way in one step.
            std::vector<std::pair<char, uint32_t>> seen;
            for (const Report& r : recorder.Between(ground, box)) {
                const std::pair<char, uint32_t> report(r.kind, r.point.id);
                EXPECT_EQ(std::count(seen.begin(), seen.end(), report), 0) << "step " << i << ": " << kinds.back();
                seen.push_back(report);
            }
        }
        return kinds;
    }

    std::string KindsBetween() const {
        std::string kinds;
        for (const Report& r : recorder.Between(ground, box)) kinds += r.kind;
        return kinds;
    }

    b2PolygonDef slab;
    b2Shape* ground = nullptr;
    b2Shape* box = nullptr;
};
}  // namespace

TEST_F(SensorSwitch, ASensorThatTurnsSolidEndsTheOverlapAndTouchesAnew) {
    world.SetGravity(FVector2(0, 0));
    std::vector<std::string> steps = RunSteps(3);
    ASSERT_FALSE(steps[0].empty());
    EXPECT_EQ(steps[0].find_first_not_of('A'), std::string::npos) << steps[0];
    EXPECT_EQ(steps[2], std::string(steps[0].size(), 'P'));

    recorder.reports.clear();
    MakeSensor(false);
    // The sensor's points end at once.
    EXPECT_EQ(KindsBetween(), std::string(steps[0].size(), 'R'));

    world.SetGravity(FVector2(0, -10));
    steps = RunSteps(30);
    // The solid contact adds its points, then keeps them, once per step.
    ASSERT_FALSE(steps[0].empty());
    EXPECT_EQ(steps[0].find_first_not_of('A'), std::string::npos) << steps[0];
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_FALSE(steps[i].empty()) << "step " << i;
        EXPECT_EQ(steps[i].find_first_of("AR"), std::string::npos) << "step " << i << ": " << steps[i];
    }
    // And the box now rests on the slab.
    EXPECT_NEAR(box->GetBody()->GetPosition().y, 0.5f, 0.02f);
}

TEST_F(SensorSwitch, ASolidShapeThatTurnsSensorEndsItsContactAndOverlapsAnew) {
    MakeSensor(false);
    RunSteps(30);
    EXPECT_NEAR(box->GetBody()->GetPosition().y, 0.5f, 0.02f);

    recorder.reports.clear();
    MakeSensor(true);
    // The solid contact's points end at once.
    const std::string ended = KindsBetween();
    ASSERT_FALSE(ended.empty());
    EXPECT_EQ(ended.find_first_not_of('R'), std::string::npos) << ended;

    // The box falls into the slab: one Add for the overlap, then Persist.
    const std::vector<std::string> steps = RunSteps(10);
    std::string all;
    for (const std::string& s : steps) all += s;
    ASSERT_FALSE(all.empty());
    // Every point of the overlap's first report is added, none later.
    const size_t adds = all.find_first_not_of('A');
    ASSERT_NE(adds, 0u) << all;
    EXPECT_EQ(all.find('A', adds), std::string::npos) << all;
    EXPECT_GE(std::count(all.begin(), all.end(), 'P'), 8) << all;
    EXPECT_LT(box->GetBody()->GetPosition().y, 0.4f);
}

TEST_F(SensorSwitch, ASensorFlagChangedWhileTheWorldStepsWaitsForTheEndOfTheStep) {
    MakeSensor(false);
    RunSteps(10);
    bool changed = false;
    recorder.hook = [&](char kind, const b2ContactPoint*, b2ContactModify&) {
        if (kind != 'P' || changed) return;
        changed = true;
        MakeSensor(true);
        EXPECT_FALSE(ground->IsSensor());
    };
    const std::vector<std::string> steps = RunSteps(1);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(ground->IsSensor());
    // The step's own reports come first, then the end of the solid contact.
    const std::string& kinds = steps[0];
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), 'R') << kinds;
    EXPECT_LT(kinds.find('P'), kinds.find('R')) << kinds;
    recorder.hook = nullptr;
    const std::vector<std::string> next = RunSteps(1);
    ASSERT_FALSE(next[0].empty());
    EXPECT_EQ(next[0].find_first_not_of('A'), std::string::npos) << next[0];
}

// Bodies falling through a box sensor, turning or not: the manifold's
// point count and ids change on the way, yet every point added is removed
// once, never more, and nothing is left once the body is through.
TEST_F(ContactScene, EveryPointAddedToASensorIsRemovedOnce) {
    struct Case {
        const char* name;
        bool round;
        float x, spin;
    };
    const Case cases[] = {
        {"flat box", false, 0.0f, 0.0f},
        {"box off centre", false, 0.7f, 0.0f},
        {"slowly turning box", false, 0.0f, 0.1f},
        {"box turning back", false, 0.3f, -0.2f},
        {"turning box", false, 0.1f, 0.7f},
        {"fast turning box", false, -0.3f, 4.0f},
        {"ball", true, 0.2f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b2BodyDef zoneDef;
        b2Body* zoneBody = world.CreateBody(&zoneDef);
        b2PolygonDef zoneShape;
        zoneShape.SetAsBox(1.0f, 0.5f);
        zoneShape.isSensor = true;
        b2Shape* sensor = zoneBody->CreateShape(&zoneShape);
        b2Shape* body = c.round ? DynamicBall(FVector2(c.x, 1.5f), 0.4f) : DynamicBox(FVector2(c.x, 1.5f), 0.5f);
        body->GetBody()->SetAngularVelocity(c.spin);
        recorder.reports.clear();
        int inside = 0, added = 0, most = 0;
        for (int i = 0; i < 120; ++i) {
            const size_t before = recorder.reports.size();
            world.Step(kDt, 10, 8);
            for (size_t k = before; k < recorder.reports.size(); ++k) {
                const Report& r = recorder.reports[k];
                if (!((r.point.shape1 == sensor && r.point.shape2 == body) ||
                      (r.point.shape1 == body && r.point.shape2 == sensor))) {
                    continue;
                }
                if (r.kind == 'A') ++inside, ++added;
                if (r.kind == 'R') --inside;
                EXPECT_GE(inside, 0) << "step " << i;
                most = std::max(most, inside);
            }
        }
        EXPECT_GT(added, 0);
        EXPECT_LE(most, 2);  // two points at most in a manifold
        EXPECT_EQ(inside, 0) << added << " points added";
        EXPECT_LT(body->GetBody()->GetPosition().y, -3.0f);
        world.DestroyBody(body->GetBody());
        world.DestroyBody(zoneBody);
    }
}

}  // namespace orvix2d
