// The world's lock while it steps, nested destruction, and resets.
#include "engine/physics/b2world.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <memory>
#include <vector>

#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2fixedjoint.h"
#include "engine/physics/b2gearjoint.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2revolutejoint.h"
#include "b2testscene.h"

namespace orvix2d {

namespace {
// Records destruction reports and runs a hook on each contact point added.
class Listener : public b2DestructionListener, public b2ContactListener {
public:
    // The joint is recorded before the hook runs, so whatever the hook destroys appears later in
    // the list. The tests that check the order of reports depend on this.
    void SayGoodbye(b2Joint* joint) override {
        goodbyes.push_back(joint);
        if (onJoint) onJoint(joint);
    }
    void SayGoodbye(b2Body* body) override { goodbyes.push_back(body); }
    void Add(const b2ContactPoint* point, b2ContactModify&) override {
        if (onAdd) onAdd(point);
    }
    // Kept as bare addresses because the objects are on their way out; the tests compare them and
    // do not follow them.
    std::vector<const void*> goodbyes;
    std::function<void(const b2ContactPoint*)> onAdd;
    std::function<void(b2Joint*)> onJoint;
};

// Gives each test an empty world with one listener registered for both destruction and contacts. A
// test steers what happens inside a report by filling in a hook, and an empty hook does nothing.
class WorldScene : public ::testing::Test {
protected:
    WorldScene() : world(Box(-50, -50, 50, 50), FVector2(0, -10), true) {
        world.SetDestructionListener(&listener);
        world.SetContactListener(&listener);
    }

    b2Body* Ground() {
        b2BodyDef bd;
        bd.position = FVector2(0, -1);
        b2Body* body = world.CreateBody(&bd);
        b2PolygonDef pd;
        pd.SetAsBox(20, 1);
        body->CreateShape(&pd);
        return body;
    }

    b2Body* Square(const FVector2& position) { return orvix2d::Square(world, position); }

    // One anchor serves both bodies, so the joint starts with its two points together and does not
    // jerk them into place on the first step.
    b2Joint* Hinge(b2Body* a, b2Body* b, FVector2 anchor) {
        b2RevoluteJointDef jd;
        jd.Initialize(a, b, anchor, anchor);
        return world.CreateJoint(&jd);
    }

    // Declared ahead of the world, so it is destroyed after it and a report sent while the world
    // is being taken down still finds a live listener.
    Listener listener;
    b2World world;
};
}  // namespace

TEST_F(WorldScene, ABodyDestroyedFromAContactReportIsOnlyMarked) {
    Ground();
    b2Body* box = Square(FVector2(0, 1));
    // It swings down about the hinge into the ground.
    b2Joint* rope = Hinge(world.GetGroundBody(), box, FVector2(2, 1));
    bool requested = false;
    listener.onAdd = [&](const b2ContactPoint*) {
        EXPECT_TRUE(world.IsLocked());
        world.DestroyBody(box);
        requested = true;
    };
    // Runs for at most a second of simulated time and stops after the step in which the hook
    // fired, so the checks below see the world straight after that step.
    for (int i = 0; i < 60 && !requested; ++i) world.Step(kDt, 10, 8);
    ASSERT_TRUE(requested);
    EXPECT_TRUE(listener.goodbyes.empty());
    // The world's own ground body, the slab and the box: the marked box is still counted, its
    // joint is still there and nobody has been told goodbye.
    EXPECT_EQ(world.GetBodyCount(), 3);
    EXPECT_TRUE(box->GetFlags() & b2Body::e_destroyFlag);
    EXPECT_EQ(world.GetJointCount(), 1);

    // The hook holds on to box, which is gone after the next call, so it must not run again.
    listener.onAdd = nullptr;
    // Outside a step the same call does the whole job: first the joint is reported, then the body,
    // since the joint cannot outlive it.
    world.DestroyBody(box);
    ASSERT_EQ(listener.goodbyes.size(), 2u);
    EXPECT_EQ(listener.goodbyes[0], rope);
    EXPECT_EQ(listener.goodbyes[1], box);
    EXPECT_EQ(world.GetBodyCount(), 2);
    world.Step(kDt, 10, 8);
}

TEST_F(WorldScene, NothingIsMadeWhileTheWorldSteps) {
    Ground();
    // The square is 1 m high, so a centre at 0.5 rests it on the ground and the first step already
    // reports a contact.
    b2Body* box = Square(FVector2(0, 0.5f));
    b2Body* other = Square(FVector2(5, 0.5f));
    bool tried = false;
    listener.onAdd = [&](const b2ContactPoint*) {
        if (tried) return;
        // Set before the attempts, so a second contact point in the same step does not repeat
        // them.
        tried = true;
        b2BodyDef bd;
        EXPECT_EQ(world.CreateBody(&bd), nullptr);
        b2FixedJointDef jd;
        jd.Initialize(box, other, FVector2(0, 0), FVector2(0, 0));
        EXPECT_EQ(world.CreateJoint(&jd), nullptr);
        b2CircleDef cd;
        EXPECT_EQ(box->CreateShape(&cd), nullptr);
        box->SetMassFromShapes(1);  // ignored
    };
    world.Step(kDt, 10, 8);
    ASSERT_TRUE(tried);
    // The world's own ground body, the slab and the two squares. A body made inside the hook would
    // be the fifth.
    EXPECT_EQ(world.GetBodyCount(), 4);
    EXPECT_EQ(world.GetJointCount(), 0);
    EXPECT_TRUE(box->IsDynamic());
}

TEST_F(WorldScene, AJointDestroyedWhileSteppingIsReportedOnce) {
    Ground();
    b2Body* box = Square(FVector2(0, 0.5f));
    b2Body* hanging = Square(FVector2(5, 3));
    b2Joint* hinge = Hinge(world.GetGroundBody(), hanging, FVector2(5, 4));
    listener.onAdd = [&](const b2ContactPoint*) {
        // Further contact points can be reported later, in this step or the next ones. Asking only
        // while a joint is counted keeps the hook from using the pointer once the joint is gone.
        if (world.GetJointCount() == 1) world.DestroyJoint(hinge);
    };
    world.Step(kDt, 10, 8);
    ASSERT_EQ(listener.goodbyes.size(), 1u);
    EXPECT_EQ(listener.goodbyes[0], hinge);
    EXPECT_EQ(world.GetJointCount(), 0);
    // The joint has to leave the body's own list too, or a later walk over that list would reach a
    // destroyed joint.
    EXPECT_EQ(hanging->GetJointList(), nullptr);
    // The square hung at rest at y = 3 below its pivot. Half a second of free fall under gravity
    // 10 takes it down about 1.25 m to roughly 1.75, below the 2.0 checked here, while a joint
    // still holding would keep it near 3.
    for (int i = 0; i < 30; ++i) world.Step(kDt, 10, 8);
    EXPECT_EQ(listener.goodbyes.size(), 1u);
    EXPECT_LT(hanging->GetPosition().y, 2.0f);  // free now
    (void)box;
}

TEST_F(WorldScene, ABodyDestroyedFromAJointReportGoesAfterThatReport) {
    b2Body* a = Square(FVector2(0, 0));
    b2Body* b = Square(FVector2(3, 0));
    b2Joint* ab = Hinge(a, b, FVector2(1.5f, 0));
    b2Joint* bGround = Hinge(world.GetGroundBody(), b, FVector2(3, 2));
    listener.onJoint = [&](b2Joint* j) {
        // Asks for b while a is still being destroyed. The comparison matters because b's own
        // joint is reported through this hook as well, and b must not be asked for a second time
        // then.
        if (j == ab) world.DestroyBody(b);
    };
    world.DestroyBody(a);
    // a's joint, a, then b's remaining joint and b.
    ASSERT_EQ(listener.goodbyes.size(), 4u);
    EXPECT_EQ(listener.goodbyes[0], ab);
    EXPECT_EQ(listener.goodbyes[1], a);
    EXPECT_EQ(listener.goodbyes[2], bGround);
    EXPECT_EQ(listener.goodbyes[3], b);
    // Only the world's own ground body is left.
    EXPECT_EQ(world.GetBodyCount(), 1);
    EXPECT_EQ(world.GetJointCount(), 0);
}

namespace {
// A little pile: the same scene, built and run the same way, must end the same.
std::vector<FVector2> RunPile(b2World& world) {
    b2BodyDef gd;
    gd.position = FVector2(0, -1);
    b2Body* ground = world.CreateBody(&gd);
    b2PolygonDef slab;
    slab.SetAsBox(20, 1);
    ground->CreateShape(&slab);
    std::vector<b2Body*> bodies;
    for (int i = 0; i < 24; ++i) {
        b2BodyDef bd;
        // Five columns between x = -0.7 and 0.78, each body 1.1 m above the one before and tilted
        // 0.1 further. The stack topples into many contacts, so a different order of solving would
        // show in the final positions.
        bd.position = FVector2(0.37f * static_cast<float>(i % 5) - 0.7f, 0.6f + 1.1f * static_cast<float>(i));
        bd.angle = 0.1f * static_cast<float>(i);
        b2Body* body = world.CreateBody(&bd);
        b2PolygonDef pd;
        pd.SetAsBox(0.5f, 0.3f);
        pd.density = 1;
        body->CreateShape(&pd);
        body->SetMassFromShapes();
        bodies.push_back(body);
    }
    for (int i = 0; i < 120; ++i) world.Step(kDt, 10, 8);
    std::vector<FVector2> out;
    // Positions are returned in order of creation, so two runs can be compared index by index. The
    // bodies stay in the world, and a caller that wants to reset it has to destroy them first.
    for (b2Body* b : bodies) out.push_back(b->GetPosition());
    return out;
}
}  // namespace

TEST(WorldReset, AResetWorldRunsLikeANewOne) {
    b2World fresh(Box(-50, -50, 50, 50), FVector2(0, -10), true);
    const std::vector<FVector2> expected = RunPile(fresh);

    b2World used(Box(-50, -50, 50, 50), FVector2(0, -10), true);
    // An earlier run, taken apart out of order, leaves the solver's pools
    // handing out their slots in another order.
    std::vector<FVector2> ignored = RunPile(used);
    EXPECT_FALSE(used.Reset()) << "bodies are still there";
    std::vector<b2Body*> bodies;
    // The pointers are collected first because destroying a body during the walk would lose its
    // link to the next. The walk stops at the world's own ground body, which is not the test's to
    // destroy.
    for (b2Body* b = used.GetBodyList(); b != used.GetGroundBody(); b = b->GetNext()) bodies.push_back(b);
    // Every second body goes first and the rest after: of 25 bodies, 13 at even places and then 12
    // at odd ones.
    for (size_t i = 0; i < bodies.size(); i += 2) used.DestroyBody(bodies[i]);
    for (size_t i = 1; i < bodies.size(); i += 2) used.DestroyBody(bodies[i]);
    ASSERT_TRUE(used.Reset());
    const std::vector<FVector2> replay = RunPile(used);
    ASSERT_EQ(replay.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Compared exactly, not within a tolerance: the claim is the same run, and a change in the
        // order of solving may show only in the last bits.
        EXPECT_EQ(replay[i].x, expected[i].x) << i;
        EXPECT_EQ(replay[i].y, expected[i].y) << i;
    }
}

namespace {
// Destroys, moves and re-makes things from inside every kind of report.
class Vandal : public b2DestructionListener, public b2ContactListener, public b2BoundaryListener {
public:
    // Shares the generator with the code that builds the scene, so a single seed settles both the
    // placement and the damage.
    Vandal(b2World& world, std::mt19937& random) : m_world(world), m_random(random) {}
    void SayGoodbye(b2Joint*) override {
        // Destroying something here causes another goodbye, which may in turn destroy more, so
        // reports nest inside one another to a random depth.
        if (Chance(4)) Hit();
    }
    void SayGoodbye(b2Body*) override {
        if (Chance(4)) Hit();
    }
    void Add(const b2ContactPoint* point, b2ContactModify&) override { Touch(point); }
    void Persist(const b2ContactPoint* point, b2ContactModify&) override { Touch(point); }
    void Remove(const b2ContactPoint*, b2ContactModify&) override {
        if (Chance(8)) Hit();
    }
    // A body that leaves the world box is destroyed from inside the very report that says so.
    void Violation(b2Body* body) override { m_world.DestroyBody(body); }

private:
    // True once in oneIn draws on average: for 4 the draw is 0 to 3, and only 0 counts.
    bool Chance(int oneIn) { return std::uniform_int_distribution<int>(0, oneIn - 1)(m_random) == 0; }
    // The three draws are independent, so a single report can mark one body, move the other and
    // destroy something else as well. Either body may be the slab.
    void Touch(const b2ContactPoint* point) {
        if (Chance(40)) m_world.DestroyBody(point->shape2->GetBody());
        if (Chance(40)) point->shape1->GetBody()->SetXForm(FVector2(0, 8), 0.3f);
        if (Chance(60)) Hit();
    }
    // Destroys some joint or body.
    void Hit() {
        // When the draw picks a joint but none is left, control falls through to the bodies. The
        // comparison with the ground body spares the world's own body, so an empty scene is left
        // alone.
        if (Chance(2) && m_world.GetJointList()) {
            m_world.DestroyJoint(m_world.GetJointList());
        } else if (m_world.GetBodyList() != m_world.GetGroundBody()) {
            m_world.DestroyBody(m_world.GetBodyList());
        }
    }
    b2World& m_world;
    std::mt19937& m_random;
};
}  // namespace

namespace {
void RunVandalised(unsigned seed) {
    std::mt19937 random(seed);
    b2World world(Box(-20, -20, 20, 20), FVector2(0, -10), true);
    Vandal vandal(world, random);
    world.SetDestructionListener(&vandal);
    world.SetContactListener(&vandal);
    world.SetBoundaryListener(&vandal);
    std::uniform_real_distribution<float> place(-6.0f, 6.0f);
    // The rounds share one world and nothing is cleared between them, so survivors of one round
    // are hit by the bodies and joints of the next.
    for (int round = 0; round < 6; ++round) {
        b2BodyDef gd;
        gd.position = FVector2(0, -3);
        b2Body* ground = world.CreateBody(&gd);
        b2PolygonDef slab;
        slab.SetAsBox(8, 0.5f);
        ground->CreateShape(&slab);
        std::vector<b2Body*> bodies;
        for (int i = 0; i < 30; ++i) {
            b2BodyDef bd;
            bd.position = FVector2(place(random), 2.0f + std::fabs(place(random)));
            b2Body* body = world.CreateBody(&bd);
            if (i % 3 == 0) {
                b2CircleDef cd;
                cd.radius = 0.4f;
                cd.density = 1;
                // Every third body is a circle, and those at 0, 9, 18 and 27 are sensors, so
                // reports also come from shapes that touch without pushing.
                cd.isSensor = i % 9 == 0;
                body->CreateShape(&cd);
            } else {
                b2PolygonDef pd;
                pd.SetAsBox(0.4f, 0.3f);
                pd.density = 1;
                body->CreateShape(&pd);
            }
            body->SetMassFromShapes();
            body->SetLinearVelocity(FVector2(place(random), place(random)));
            bodies.push_back(body);
        }
        std::vector<b2Joint*> hinges;
        // Bodies are taken in pairs, 15 in all: the first is hinged to the world's ground body at
        // its own centre and the second is fixed to the first. The low break forces let joints
        // also go by breaking, besides being destroyed by the listener.
        for (int i = 0; i + 1 < 30; i += 2) {
            b2RevoluteJointDef rd;
            rd.Initialize(world.GetGroundBody(), bodies[i], bodies[i]->GetPosition(), bodies[i]->GetPosition());
            rd.breakForce = 40.0f;
            hinges.push_back(world.CreateJoint(&rd));
            b2FixedJointDef fd;
            fd.Initialize(bodies[i], bodies[i + 1], bodies[i]->GetPosition(), bodies[i]->GetPosition());
            fd.breakForce = 30.0f;
            world.CreateJoint(&fd);
        }
        // Pairs up neighbouring hinges: 15 hinges give seven gears, and the last hinge has none.
        for (size_t i = 0; i + 1 < hinges.size(); i += 2) {
            b2GearJointDef gd2;
            gd2.joint1 = hinges[i];
            gd2.joint2 = hinges[i + 1];
            world.CreateJoint(&gd2);
        }
        for (int step = 0; step < 120; ++step) {
            world.Step(1.0f / 60.0f, 10, 8);
            if (step % 17 == 0 && !hinges.empty() && world.GetJointList()) {
                // Anchors moved between steps rebuild joints and their gears.
                for (b2Joint* j = world.GetJointList(); j; j = j->GetNext()) {
                    // Joints are found through the world's list because the pointers in hinges may
                    // be dead by now. The type check makes the cast below valid.
                    if (j->GetType() != e_revoluteJoint) continue;
                    static_cast<b2RevoluteJoint*>(j)->SetAnchor2(j->GetBody2()->GetWorldCenter());
                }
            }
            if (step % 23 == 0) world.ApplyExplosion(FVector2(place(random), 0), 200.0f, 5.0f);
        }
        int bodies2 = 0, joints = 0;
        for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) ++bodies2;
        for (b2Joint* j = world.GetJointList(); j; j = j->GetNext()) ++joints;
        // The lists are counted by hand and compared with the world's own totals, so an object
        // unlinked twice, or dropped from one but not the other, is noticed at the end of each
        // round.
        EXPECT_EQ(bodies2, world.GetBodyCount());
        EXPECT_EQ(joints, world.GetJointCount());
        // Marked bodies are destroyed between steps (each destruction may
        // take others with it, so look again from the start).
        for (;;) {
            b2Body* b = world.GetBodyList();
            while (b && !(b->GetFlags() & b2Body::e_destroyFlag)) b = b->GetNext();
            if (!b) break;
            world.DestroyBody(b);
        }
    }
    // The world outlives the listener.
    world.SetDestructionListener(nullptr);
    world.SetContactListener(nullptr);
    world.SetBoundaryListener(nullptr);
}
}  // namespace

TEST(WorldStress, DestroyingFromInsideReportsKeepsTheWorldWhole) {
    for (unsigned seed : {1234u, 7u, 99u, 2024u, 31337u}) {
        // Prints the seed with any failure inside the run, so that one run can be repeated alone.
        SCOPED_TRACE(seed);
        RunVandalised(seed);
    }
}

}  // namespace orvix2d
