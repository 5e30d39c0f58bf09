// Joints: the fixed joint, breaking, destruction reports, gears and moved
// revolute anchors, each on a small scene.
#include "engine/physics/b2joint.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/physics/b2body.h"
#include "engine/physics/b2fixedjoint.h"
#include "engine/physics/b2gearjoint.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2revolutejoint.h"
#include "engine/physics/b2world.h"
#include "b2testscene.h"

namespace orvix2d {

namespace {
// Destruction reports in the order they came.
class Goodbyes : public b2DestructionListener {
public:
    void SayGoodbye(b2Joint* joint) override { order.push_back({joint, nullptr}); }
    void SayGoodbye(b2Body* body) override { order.push_back({nullptr, body}); }
    // Compares addresses and does not follow them, so it can be asked about a joint or body that
    // is already destroyed. A null argument would match every entry, as each has one null pointer.
    int Count(const void* p) const {
        int n = 0;
        for (const Entry& e : order) n += (e.joint == p || e.body == p) ? 1 : 0;
        return n;
    }
    // Exactly one of the two pointers is set; which one tells a joint's report from a body's.
    struct Entry {
        b2Joint* joint;
        b2Body* body;
    };
    std::vector<Entry> order;
};

class JointScene : public ::testing::Test {
protected:
    JointScene() { NewWorld(); }

    // Can be called again within a test to start over with an empty world.
    void NewWorld() {
        world = std::make_unique<b2World>(Box(-50, -50, 50, 50), FVector2(0, -10), true);
        world->SetDestructionListener(&goodbyes);
        // Comes last because replacing the world destroys the old one, which reports its ground
        // body and that body's joints to this same listener.
        goodbyes.order.clear();
    }

    // A 1 m square of mass 1, not colliding with the other squares.
    b2Body* Square(FVector2 position, float angle = 0.0f) {
        b2BodyDef bd;
        bd.position = position;
        bd.angle = angle;
        b2Body* body = world->CreateBody(&bd);
        b2PolygonDef pd;
        pd.SetAsBox(0.5f, 0.5f);
        pd.density = 1;
        // Box2D never lets shapes that share a negative group collide.
        pd.filter.groupIndex = -1;
        body->CreateShape(&pd);
        body->SetMassFromShapes();
        return body;
    }

    // Both bodies get the same world point as anchor and are joined in their current pose, so
    // place and turn them before the call. A breakForce of zero or less, or FLT_MAX, means the
    // weld holds under any load.
    b2Joint* Weld(b2Body* a, b2Body* b, FVector2 anchor, float breakForce) {
        b2FixedJointDef jd;
        jd.Initialize(a, b, anchor, anchor);
        jd.breakForce = breakForce;
        return world->CreateJoint(&jd);
    }

    // The default breakForce of 0 leaves the hinge unbreakable, which the tests without a limit
    // rely on.
    b2Joint* Hinge(b2Body* a, b2Body* b, FVector2 anchor, float breakForce = 0.0f) {
        b2RevoluteJointDef jd;
        jd.Initialize(a, b, anchor, anchor);
        jd.breakForce = breakForce;
        return world->CreateJoint(&jd);
    }

    void Run(int steps) {
        for (int i = 0; i < steps; ++i) world->Step(kDt, 40, 5);
    }

    // Must be declared before the world: members are destroyed in reverse order, and the world
    // still reports to this listener while it goes.
    Goodbyes goodbyes;
    std::unique_ptr<b2World> world;
};
}  // namespace

TEST_F(JointScene, WeldedBodiesKeepTheirRelativeAngle) {
    b2Body* a = Square(FVector2(0, 0), 0.2f);
    b2Body* b = Square(FVector2(1, 0), 0.7f);
    b2Joint* joint = Weld(a, b, FVector2(0.5f, 0), 0.0f);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetType(), e_fixedJoint);
    // The weld keeps the angle between the bodies at creation: 0.7 - 0.2 = 0.5.
    EXPECT_FLOAT_EQ(static_cast<b2FixedJoint*>(joint)->GetReferenceAngle(), 0.5f);
    a->SetAngularVelocity(3.0f);
    b->SetLinearVelocity(FVector2(0, 4));
    Run(60);
    EXPECT_NEAR(b->GetAngle() - a->GetAngle(), 0.5f, 0.01f);
    EXPECT_LT((joint->GetAnchor1() - joint->GetAnchor2()).Magnitude(), 0.01f);
    EXPECT_GT(std::fabs(a->GetAngle() - 0.2f), 0.5f);  // the pair did turn
}

TEST_F(JointScene, AWeldBreaksPastItsForceAndIsReportedOnceAtTheNextStep) {
    // A 1 kg square hangs from the ground body: the weld carries 10 N.
    struct Case {
        float breakForce;
        bool breaks;
    } cases[] = {{5.0f, true}, {9.0f, true}, {0.0f, false}, {-1.0f, false}, {FLT_MAX, false}, {20.0f, false}};
    // The load is 1 kg * 10 = 10 N, so limits of 5 and 9 break and 20 holds. The values 0, -1 and
    // FLT_MAX stand for no limit.
    for (const Case& c : cases) {
        NewWorld();
        b2Body* hanging = Square(FVector2(0, 0));
        b2Joint* joint = Weld(world->GetGroundBody(), hanging, FVector2(0, 0.5f), c.breakForce);
        Run(1);
        // Reading the joint is still allowed here: breaking only marks it, and the next step
        // destroys it. After that only its address is compared.
        EXPECT_EQ(joint->IsBroken(), c.breaks) << c.breakForce;
        EXPECT_TRUE(goodbyes.order.empty()) << "reported in the step it broke";
        Run(1);
        if (c.breaks) {
            ASSERT_EQ(goodbyes.order.size(), 1u) << c.breakForce;
            EXPECT_EQ(goodbyes.order[0].joint, joint);
            EXPECT_EQ(world->GetJointCount(), 0);
            Run(20);
            EXPECT_EQ(goodbyes.order.size(), 1u);
            EXPECT_LT(hanging->GetPosition().y, -0.5f);  // it fell
        } else {
            Run(20);
            EXPECT_TRUE(goodbyes.order.empty()) << c.breakForce;
            EXPECT_NEAR(hanging->GetPosition().y, 0.0f, 0.01f);
        }
    }
}

TEST_F(JointScene, ARevoluteJointBreaksOnItsConstraintForce) {
    b2Body* weak = Square(FVector2(0, 0));
    b2Body* strong = Square(FVector2(3, 0));
    // Each hinge carries 10 N, which is over this limit of 5 and well under the other's 50.
    b2Joint* weakHinge = Hinge(world->GetGroundBody(), weak, FVector2(0, 0.5f), 5.0f);
    b2Joint* strongHinge = Hinge(world->GetGroundBody(), strong, FVector2(3, 0.5f), 50.0f);
    // One step to break and the next to report; the third would show a second report.
    Run(3);
    EXPECT_EQ(goodbyes.Count(weakHinge), 1);
    EXPECT_EQ(goodbyes.Count(strongHinge), 0);
    EXPECT_EQ(world->GetJointCount(), 1);
}

TEST_F(JointScene, DestructionReportsJointsFirstThenTheBody) {
    b2Body* a = Square(FVector2(0, 0));
    b2Body* b = Square(FVector2(2, 0));
    b2Joint* toGround = Hinge(world->GetGroundBody(), b, FVector2(2, 1));
    b2Joint* toA = Weld(a, b, FVector2(1, 0), 0.0f);
    b2Joint* removed = Hinge(world->GetGroundBody(), a, FVector2(0, 1));

    world->DestroyJoint(removed);
    ASSERT_EQ(goodbyes.order.size(), 1u);
    EXPECT_EQ(goodbyes.order[0].joint, removed);

    world->DestroyBody(b);
    ASSERT_EQ(goodbyes.order.size(), 4u);
    // The two joints may come in either order, so only their kind is checked here and Count looks
    // for each one.
    EXPECT_NE(goodbyes.order[1].joint, nullptr);
    EXPECT_NE(goodbyes.order[2].joint, nullptr);
    EXPECT_EQ(goodbyes.Count(toGround), 1);
    EXPECT_EQ(goodbyes.Count(toA), 1);
    EXPECT_EQ(goodbyes.order[3].body, b);
    EXPECT_EQ(world->GetJointCount(), 0);
    // Destroying b must also take the weld out of the list of the surviving body.
    EXPECT_EQ(a->GetJointList(), nullptr);

    world->DestroyBody(a);
    EXPECT_EQ(goodbyes.Count(removed), 1);  // never again
    EXPECT_EQ(goodbyes.order.back().body, a);
}

TEST_F(JointScene, BodiesCollideOnceTheJointBetweenThemIsGone) {
    // Without gravity only a contact can push the squares apart.
    world->SetGravity(FVector2(0, 0));
    // Two overlapping squares of the same group would never collide; give
    // the second one its own group.
    b2Body* a = Square(FVector2(0, 0));
    b2BodyDef bd;
    bd.position = FVector2(0.6f, 0);
    b2Body* b = world->CreateBody(&bd);
    b2PolygonDef pd;
    pd.SetAsBox(0.5f, 0.5f);
    pd.density = 1;
    b->CreateShape(&pd);
    b->SetMassFromShapes();
    // The squares are 1 m wide and 0.6 m apart, so they overlap by 0.4 m. The hinge sits midway
    // and suppresses the collision while it exists.
    b2Joint* hinge = Hinge(a, b, FVector2(0.3f, 0));
    Run(5);
    EXPECT_NEAR(b->GetPosition().x - a->GetPosition().x, 0.6f, 1e-4f);
    world->DestroyJoint(hinge);
    Run(5);
    // Separated squares would be 1.0 m apart; the lower bound leaves room for the overlap the
    // solver tolerates.
    EXPECT_GT(b->GetPosition().x - a->GetPosition().x, 0.9f);
}

TEST_F(JointScene, DeletingTheWorldReportsOnlyTheGroundBodyAndItsJoints) {
    b2Body* a = Square(FVector2(0, 0));
    b2Body* b = Square(FVector2(2, 0));
    b2Joint* toGround = Hinge(world->GetGroundBody(), a, FVector2(0, 1));
    Weld(a, b, FVector2(1, 0), 0.0f);
    // Fetched beforehand, since the world cannot be asked for it after the reset.
    b2Body* ground = world->GetGroundBody();
    world.reset();
    // Of two joints and three bodies only two reports come: the weld between a and b and the
    // squares themselves go silently.
    ASSERT_EQ(goodbyes.order.size(), 2u);
    EXPECT_EQ(goodbyes.order[0].joint, toGround);
    EXPECT_EQ(goodbyes.order[1].body, ground);
}

TEST_F(JointScene, AGearGoesBeforeTheJointItCouples) {
    world->SetGravity(FVector2(0, 0));
    b2Body* a = Square(FVector2(0, 0));
    b2Body* b = Square(FVector2(3, 0));
    b2Joint* hingeA = Hinge(world->GetGroundBody(), a, FVector2(0, 0));
    b2Joint* hingeB = Hinge(world->GetGroundBody(), b, FVector2(3, 0));
    b2GearJointDef gd;
    gd.Initialize(a, b);
    gd.joint1 = hingeA;
    gd.joint2 = hingeB;
    gd.ratio = 2.0f;
    b2Joint* gear = world->CreateJoint(&gd);
    ASSERT_NE(gear, nullptr);

    a->SetAngularVelocity(2.0f);
    Run(30);
    // angle A + 2 angle B stays where it started.
    EXPECT_NEAR(a->GetAngle() + 2.0f * b->GetAngle(), 0.0f, 0.01f);
    // Without real motion the sum above would be zero even with no gear at work.
    EXPECT_GT(std::fabs(a->GetAngle()), 0.3f);

    // The gear depends on this hinge, so it is destroyed and reported first; only hingeB is left.
    world->DestroyJoint(hingeA);
    ASSERT_EQ(goodbyes.order.size(), 2u);
    EXPECT_EQ(goodbyes.order[0].joint, gear);
    EXPECT_EQ(goodbyes.order[1].joint, hingeA);
    EXPECT_EQ(world->GetJointCount(), 1);
    Run(10);
    EXPECT_EQ(goodbyes.order.size(), 2u);
}

TEST_F(JointScene, MovedRevoluteAnchorsTakeEffectAtTheNextStep) {
    b2Body* pendulum = Square(FVector2(0, -2));
    // Damping wears off the kick given later, so the pendulum can settle on its new pivot.
    pendulum->SetAngularDamping(2.0f);
    pendulum->SetLinearDamping(2.0f);
    b2Body* wheel = Square(FVector2(5, 0));
    b2Joint* hinge = Hinge(world->GetGroundBody(), pendulum, FVector2(0, 0));
    b2Joint* axle = Hinge(world->GetGroundBody(), wheel, FVector2(5, 0));
    b2GearJointDef gd;
    gd.Initialize(pendulum, wheel);
    gd.joint1 = hinge;
    gd.joint2 = axle;
    b2Joint* gear = world->CreateJoint(&gd);
    ASSERT_NE(gear, nullptr);
    Run(10);

    // Pin the pendulum at its own centre instead of 2 m above it.
    b2RevoluteJoint* revolute = static_cast<b2RevoluteJoint*>(hinge);
    // Taken after the first steps, so the new pivot is where the body is now rather than where it
    // was created.
    const FVector2 centre = pendulum->GetPosition();
    revolute->SetAnchor1(centre);
    // Both anchors are world points and must move together; with only one moved, the joint would
    // see a gap of about 2 m and drag the body to close it.
    revolute->SetAnchor2(centre);
    EXPECT_NEAR((revolute->GetAnchor1() - centre).Magnitude(), 0.0f, 1e-5f);
    EXPECT_NEAR((revolute->GetAnchor2() - centre).Magnitude(), 0.0f, 1e-5f);
    // Kicked sideways, it can only spin about the new pivot.
    pendulum->SetLinearVelocity(FVector2(3, 0));
    Run(120);
    EXPECT_NEAR((pendulum->GetPosition() - centre).Magnitude(), 0.0f, 0.02f);
    // The joints are the same objects; the gear still couples them.
    EXPECT_EQ(world->GetJointCount(), 3);
    // No goodbye may come from moving the anchors: a caller holding the hinge or the gear must be
    // able to keep its pointer.
    EXPECT_TRUE(goodbyes.order.empty());
    EXPECT_EQ(static_cast<b2GearJoint*>(gear)->GetJoint1(), hinge);
}

}  // namespace orvix2d
