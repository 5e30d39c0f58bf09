// Values that must never reach the solver: every bad joint, shape, body and
// world value is refused with exactly one logged error and changes nothing,
// and a scene handed all of them keeps stepping with every body finite.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2distancejoint.h"
#include "engine/physics/b2fixedjoint.h"
#include "engine/physics/b2gearjoint.h"
#include "engine/physics/b2mousejoint.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2prismaticjoint.h"
#include "engine/physics/b2revolutejoint.h"
#include "engine/physics/b2world.h"
#include "b2testscene.h"
#include "engine/system/core.h"
#include "support/logcapture.h"

namespace orvix2d {

namespace {
// Builds one crowded world per test, passes it unusable floats through create calls, setters and
// queries, then compares the error count and a flat snapshot of floats taken before and after. Two
// tables of named closures carry the values: one offers definitions to the world and to a body,
// the other calls objects that already exist. Both tables copy pointers to bodies and joints made
// in SetUp, so they can be built only after it has run. The last test runs both tables against a
// single world and then steps it while a contact listener spoils some records.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Spoils the first few contact reports with a friction and a restitution
// that are not numbers.
class Spoiler : public b2ContactListener {
public:
    // New and lasting contacts draw on the same budget, so the spoilt records can come from either
    // kind of report.
    void Add(const b2ContactPoint*, b2ContactModify& m) override { Spoil(m); }
    void Persist(const b2ContactPoint*, b2ContactModify& m) override { Spoil(m); }
    int spoilt = 0;
    // Zero leaves contacts alone. SetUp registers the listener for each test, so a test that wants
    // spoilt records has to raise this before it steps the world.
    int budget = 0;

private:
    void Spoil(b2ContactModify& m) {
        // The check comes before the count, so spoilt cannot pass budget: with a budget of 5 the
        // first five reports are changed and the sixth returns here.
        if (spoilt >= budget) return;
        ++spoilt;
        // Assigned rather than or-ed, so the record asks for these two overrides and no others.
        // Two marked values per record are the reason the last test expects two errors for each.
        m.flags = b2ContactModify::e_friction | b2ContactModify::e_restitution;
        m.friction = kNaN;
        m.restitution = kNaN;
    }
};

// A pile on the ground with a joint of every kind.
class BadValues : public ::testing::Test {
protected:
    void SetUp() override {
        // The capturing log is installed before the world exists, so an error logged while the
        // scene is being built is caught by the check at the end of SetUp.
        FtInit(L"", nullptr, &log, nullptr, nullptr);
        world = std::make_unique<b2World>(Box(-50, -50, 50, 50), FVector2(0, -10), true);
        world->SetContactListener(&spoiler);
        b2BodyDef gd;
        gd.position = FVector2(0, -1);
        ground = world->CreateBody(&gd);
        b2PolygonDef slab;
        // A half height of 1 around a centre at y = -1 puts the top face at y = 0, the level the
        // pile stands on.
        slab.SetAsBox(20, 1);
        ground->CreateShape(&slab);
        // Centres rise by 1.05 m for squares 1 m high, which leaves gaps of 0.05 m, and every
        // second square is shifted by 0.3 m. The first sits at (0, 0.5), touching the ground, and
        // the last at (0.3, 5.75).
        for (int i = 0; i < 6; ++i) pile.push_back(Square(FVector2(0.3f * static_cast<float>(i % 2), 0.5f + 1.05f * i)));
        // The world's own ground body, not the slab made above. It serves as the fixed end of the
        // hinge, the rail, the axle and the mouse joint.
        b2Body* g = world->GetGroundBody();
        pendulum = Square(FVector2(-6, 4));
        b2RevoluteJointDef rd;
        // The anchor is 2 m above the body's centre, so the square hangs straight below its pivot
        // and starts in the middle of its limits of -1 to 1.
        rd.Initialize(g, pendulum, FVector2(-6, 6), FVector2(-6, 6));
        rd.enableLimit = true;
        rd.lowerAngle = -1;
        rd.upperAngle = 1;
        hinge = static_cast<b2RevoluteJoint*>(world->CreateJoint(&rd));
        slider = Square(FVector2(6, 4));
        b2PrismaticJointDef pd;
        pd.Initialize(g, slider, FVector2(6, 4), FVector2(6, 4), FVector2(1, 1));
        pd.enableLimit = true;
        pd.lowerTranslation = -1;
        pd.upperTranslation = 1;
        rail = static_cast<b2PrismaticJoint*>(world->CreateJoint(&pd));
        b2Body* wheel = Square(FVector2(-10, 4));
        b2RevoluteJointDef ad;
        // Pinned through its own centre, so this square can only turn in place. It exists to give
        // the gear a second revolute joint.
        ad.Initialize(g, wheel, FVector2(-10, 4), FVector2(-10, 4));
        b2Joint* axle = world->CreateJoint(&ad);
        b2GearJointDef gear;
        gear.Initialize(pendulum, wheel);
        // The gear refers to two joints rather than just two bodies, so the hinge and the axle
        // have to be created before it.
        gear.joint1 = hinge;
        gear.joint2 = axle;
        gears = static_cast<b2GearJoint*>(world->CreateJoint(&gear));
        dragged = Square(FVector2(10, 4));
        b2MouseJointDef md;
        md.body1 = g;
        md.body2 = dragged;
        md.target = FVector2(10, 6);
        // The square has mass 1 and gravity is 10, so the pull may reach ten times its weight.
        // That lets the joint lift the body as well as drag it sideways.
        md.maxForce = 100;
        mouse = static_cast<b2MouseJoint*>(world->CreateJoint(&md));
        b2FixedJointDef fd;
        // Joins the top two squares, while the distance joint below joins the bottom two. The
        // middle two, pile[2] and pile[3], stay free of joints and are the ones the bad
        // definitions use.
        fd.Initialize(pile[4], pile[5], FVector2(0.3f, 5.5f), FVector2(0.3f, 5.5f));
        world->CreateJoint(&fd);
        b2DistanceJointDef dd;
        dd.Initialize(pile[0], pile[1], pile[0]->GetPosition(), pile[1]->GetPosition());
        dd.frequencyHz = 4;
        dd.dampingRatio = 0.5f;
        world->CreateJoint(&dd);
        ASSERT_TRUE(hinge && rail && gears && mouse);
        // Hinge, rail, axle, gear, mouse, fixed and distance joint make seven. The last test
        // compares with the same number to show that none was lost or added.
        ASSERT_EQ(world->GetJointCount(), 7);
        // The scene itself must log nothing, or the totals the tests compare would include errors
        // that no bad value caused. A failed assertion here also stops the test body from running.
        ASSERT_EQ(Errors(), 0);
    }
    void TearDown() override {
        // The world goes while the log handed to FtInit is still in place. From here on the body
        // and joint pointers in the fixture dangle.
        world.reset();
        FtExit();
    }

    // The qualified name is needed: inside the class a plain Square finds this member first and
    // hides the shared builder.
    b2Body* Square(const FVector2& position) { return orvix2d::Square(*world, position); }

    // A running total that is not reset between cases, so a test reads it before and after a call
    // and compares the two.
    int Errors() const { return log.CountUpTo(FTextDevice::FORMAT_ERROR, L""); }

    // Everything a refused value could have changed, as numbers.
    std::vector<float> State() const {
        std::vector<float> s;
        const FVector2 gravity = world->GetGravity();
        s.insert(s.end(), {gravity.x, gravity.y});
        const b2AABB& box = world->GetBroadPhase()->GetWorldAABB();
        s.insert(s.end(), {box.lowerBound.x, box.lowerBound.y, box.upperBound.x, box.upperBound.y});
        // Values are stored in list order without labels, so two snapshots can be compared only by
        // position. A body, shape or joint added or removed changes the length, which is why the
        // length is checked first.
        for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
            const FVector2 p = b->GetPosition();
            const FVector2 v = b->GetLinearVelocity();
            const FVector2 c = b->GetLocalCenter();
            // The flags are stored as a number too, so a call that only flips a state bit shows
            // up. A float holds whole numbers up to 2^24 exactly.
            s.insert(s.end(), {p.x, p.y, b->GetAngle(), v.x, v.y, b->GetAngularVelocity(), b->GetMass(),
                               b->GetInertia(), c.x, c.y, b->GetLinearDamping(), b->GetAngularDamping(),
                               static_cast<float>(b->GetFlags())});
            for (b2Shape* shape = b->GetShapeList(); shape; shape = shape->GetNext()) {
                s.insert(s.end(), {shape->GetFriction(), shape->GetRestitution(), shape->GetDensity(),
                                   shape->GetSurfaceVelocity(), static_cast<float>(shape->IsSensor())});
            }
        }
        for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) s.push_back(j->GetBreakForce());
        const FVector2 a1 = hinge->GetLocalAnchor1();
        const FVector2 target = mouse->GetTarget();
        // Limits, speeds and targets belong to particular joint types, so they are read through
        // the typed pointers kept by SetUp. The loop above reads only what each joint shares.
        s.insert(s.end(), {hinge->GetLowerLimit(), hinge->GetUpperLimit(), hinge->GetMotorSpeed(), a1.x, a1.y,
                           rail->GetLowerLimit(), rail->GetUpperLimit(), rail->GetMotorSpeed(), target.x, target.y,
                           mouse->GetMaxForce(), gears->GetRatio()});
        return s;
    }

    // A closure without arguments lets one table mix calls of quite different shapes. The name is
    // printed when a check fails, since the loop over the table would not otherwise tell which
    // case it was.
    struct Case {
        const char* name;
        std::function<void()> hand;
    };

    // Definitions that must make nothing.
    std::vector<Case> BadDefinitions() {
        b2Body* g = world->GetGroundBody();
        b2Body* a = pile[2];
        b2Body* b = pile[3];
        // Takes the base by reference and passes its address on, so the derived definition reaches
        // the world whole. A parameter by value would slice off the fields being tested.
        auto joint = [this](const b2JointDef& def) { EXPECT_EQ(world->CreateJoint(&def), nullptr); };
        // Fills in an ordinary definition and applies the change last, so Initialize cannot
        // overwrite it. With upperAngle set to NaN, the limit is switched on, CreateJoint has to
        // return null, and the error count goes up by one. The motor is on as well, so its speed
        // and torque are in use.
        auto revolute = [=](std::function<void(b2RevoluteJointDef&)> spoil) {
            b2RevoluteJointDef d;
            d.Initialize(a, b, FVector2(0, 2), FVector2(0, 2));
            d.enableLimit = true;
            d.enableMotor = true;
            spoil(d);
            joint(d);
        };
        auto prismatic = [=](std::function<void(b2PrismaticJointDef&)> spoil) {
            b2PrismaticJointDef d;
            d.Initialize(g, a, FVector2(0, 2), FVector2(0, 2), FVector2(0, 1));
            d.enableLimit = true;
            spoil(d);
            joint(d);
        };
        auto distance = [=](std::function<void(b2DistanceJointDef&)> spoil) {
            b2DistanceJointDef d;
            d.Initialize(a, b, a->GetPosition(), b->GetPosition());
            // A frequency above zero makes the joint a spring, so the damping ratio counts and the
            // cases that spoil only the damping test something.
            d.frequencyHz = 2;
            spoil(d);
            joint(d);
        };
        auto mouseJoint = [=](std::function<void(b2MouseJointDef&)> spoil) {
            b2MouseJointDef d;
            d.body1 = g;
            d.body2 = a;
            d.target = FVector2(0, 3);
            d.maxForce = 50;
            spoil(d);
            joint(d);
        };
        auto fixed = [=](std::function<void(b2FixedJointDef&)> spoil) {
            b2FixedJointDef d;
            d.Initialize(a, b, FVector2(0, 2), FVector2(0, 2));
            spoil(d);
            joint(d);
        };
        // The ratio is the one field these cases change, so it is passed directly instead of
        // through a closure. The gear links two joints that SetUp already made, one that turns and
        // one that slides.
        auto gear = [=, this](float ratio) {
            b2GearJointDef d;
            d.Initialize(pendulum, slider);
            d.joint1 = hinge;
            d.joint2 = rail;
            d.ratio = ratio;
            joint(d);
        };
        auto body = [this](std::function<void(b2BodyDef&)> spoil) {
            b2BodyDef d;
            spoil(d);
            EXPECT_EQ(world->CreateBody(&d), nullptr);
        };
        // The shape is offered to pile[2], which already has one. The test afterwards looks at
        // that body's shape list to see that nothing was attached.
        auto polygon = [=](std::function<void(b2PolygonDef&)> spoil) {
            b2PolygonDef d;
            d.SetAsBox(0.2f, 0.2f);
            spoil(d);
            EXPECT_EQ(a->CreateShape(&d), nullptr);
        };
        auto circle = [=](std::function<void(b2CircleDef&)> spoil) {
            b2CircleDef d;
            d.radius = 0.2f;
            spoil(d);
            EXPECT_EQ(a->CreateShape(&d), nullptr);
        };
        // The closures run after this function has returned, so they copy the builder lambdas and
        // body pointers; captured by reference, those locals would be gone. Values such as 1e10
        // and 1e20 are finite, so a check for NaN and infinity alone would let them through.
        return {
            {"revolute upper limit NaN", [=] { revolute([](auto& d) { d.upperAngle = kNaN; }); }},
            {"revolute lower limit infinite", [=] { revolute([](auto& d) { d.lowerAngle = -kInf; }); }},
            {"revolute anchor NaN", [=] { revolute([](auto& d) { d.localAnchor1.x = kNaN; }); }},
            {"revolute anchor far away", [=] { revolute([](auto& d) { d.localAnchor2.y = 1e10f; }); }},
            {"revolute reference angle NaN", [=] { revolute([](auto& d) { d.referenceAngle = kNaN; }); }},
            {"revolute motor speed infinite", [=] { revolute([](auto& d) { d.motorSpeed = kInf; }); }},
            {"revolute motor torque negative", [=] { revolute([](auto& d) { d.maxMotorTorque = -1; }); }},
            {"revolute break force NaN", [=] { revolute([](auto& d) { d.breakForce = kNaN; }); }},
            {"prismatic upper limit NaN", [=] { prismatic([](auto& d) { d.upperTranslation = kNaN; }); }},
            {"prismatic axis NaN", [=] { prismatic([](auto& d) { d.localAxis1 = FVector2(kNaN, 1); }); }},
            {"prismatic axis of no length", [=] { prismatic([](auto& d) { d.localAxis1 = FVector2(0, 0); }); }},
            {"prismatic reference angle infinite", [=] { prismatic([](auto& d) { d.referenceAngle = kInf; }); }},
            {"prismatic motor force NaN", [=] { prismatic([](auto& d) { d.maxMotorForce = kNaN; }); }},
            {"distance frequency NaN", [=] { distance([](auto& d) { d.frequencyHz = kNaN; }); }},
            {"distance frequency absurd", [=] { distance([](auto& d) { d.frequencyHz = 1e20f; }); }},
            {"distance damping infinite", [=] { distance([](auto& d) { d.dampingRatio = kInf; }); }},
            {"distance damping absurd", [=] { distance([](auto& d) { d.dampingRatio = 1e30f; }); }},
            {"distance frequency negative", [=] { distance([](auto& d) { d.frequencyHz = -3; }); }},
            {"distance length NaN", [=] { distance([](auto& d) { d.length = kNaN; }); }},
            {"mouse frequency absurd", [=] { mouseJoint([](auto& d) { d.frequencyHz = 1e30f; }); }},
            {"mouse frequency NaN", [=] { mouseJoint([](auto& d) { d.frequencyHz = kNaN; }); }},
            {"mouse damping NaN", [=] { mouseJoint([](auto& d) { d.dampingRatio = kNaN; }); }},
            {"mouse force NaN", [=] { mouseJoint([](auto& d) { d.maxForce = kNaN; }); }},
            {"mouse force negative", [=] { mouseJoint([](auto& d) { d.maxForce = -5; }); }},
            {"mouse target infinite", [=] { mouseJoint([](auto& d) { d.target = FVector2(0, kInf); }); }},
            {"fixed anchor NaN", [=] { fixed([](auto& d) { d.localAnchor2 = FVector2(kNaN, kNaN); }); }},
            {"fixed reference angle NaN", [=] { fixed([](auto& d) { d.referenceAngle = kNaN; }); }},
            {"gear ratio NaN", [=] { gear(kNaN); }},
            {"gear ratio infinite", [=] { gear(kInf); }},
            {"body position NaN", [=] { body([](auto& d) { d.position = FVector2(kNaN, 0); }); }},
            {"body angle infinite", [=] { body([](auto& d) { d.angle = kInf; }); }},
            {"body damping negative", [=] { body([](auto& d) { d.linearDamping = -1; }); }},
            {"body mass NaN", [=] { body([](auto& d) { d.massData.mass = kNaN; }); }},
            {"body inertia infinite", [=] { body([](auto& d) { d.massData.I = kInf; }); }},
            {"polygon vertex NaN", [=] { polygon([](auto& d) { d.vertices[2].y = kNaN; }); }},
            {"polygon friction NaN", [=] { polygon([](auto& d) { d.friction = kNaN; }); }},
            {"polygon density negative", [=] { polygon([](auto& d) { d.density = -1; }); }},
            {"circle radius NaN", [=] { circle([](auto& d) { d.radius = kNaN; }); }},
            {"circle position infinite", [=] { circle([](auto& d) { d.localPosition = FVector2(kInf, 0); }); }},
            {"circle restitution infinite", [=] { circle([](auto& d) { d.restitution = kInf; }); }},
            {"circle surface velocity NaN", [=] { circle([](auto& d) { d.surfaceVelocity = kNaN; }); }},
        };
    }

    // Settings that must change nothing.
    std::vector<Case> BadSettings() {
        // One body and its single shape take all the body and shape cases, so the snapshot's other
        // entries should stay put as well.
        b2Body* a = pile[2];
        b2Shape* shape = a->GetShapeList();
        // Calls that return something check it inside the closure, while the setters without a
        // result are judged only by the error count and the snapshot. The cases with the largest
        // float need a range check: FLT_MAX is finite, but squaring it gives infinity.
        return {
            {"placement NaN", [=] { EXPECT_FALSE(a->SetXForm(FVector2(kNaN, 0), 0)); }},
            {"placement infinite", [=] { EXPECT_FALSE(a->SetXForm(FVector2(0, -kInf), 0)); }},
            {"angle NaN", [=] { EXPECT_FALSE(a->SetXForm(FVector2(0, 1), kNaN)); }},
            {"linear velocity NaN", [=] { a->SetLinearVelocity(FVector2(kNaN, 0)); }},
            {"linear velocity of the largest float", [=] { a->SetLinearVelocity(FVector2(FLT_MAX, -FLT_MAX)); }},
            {"angular velocity infinite", [=] { a->SetAngularVelocity(kInf); }},
            {"force NaN", [=] { a->ApplyForce(FVector2(kNaN, 0), a->GetWorldCenter()); }},
            {"force of the largest float", [=] { a->ApplyForce(FVector2(FLT_MAX, FLT_MAX), a->GetWorldCenter()); }},
            {"force at a point NaN", [=] { a->ApplyForce(FVector2(1, 0), FVector2(0, kNaN)); }},
            {"torque NaN", [=] { a->ApplyTorque(kNaN); }},
            {"impulse infinite", [=] { a->ApplyImpulse(FVector2(0, kInf), a->GetWorldCenter()); }},
            {"linear damping NaN", [=] { a->SetLinearDamping(kNaN); }},
            {"angular damping negative", [=] { a->SetAngularDamping(-2); }},
            {"mass NaN", [=] {
                 b2MassData md;
                 md.mass = kNaN;
                 a->SetMass(&md);
             }},
            {"centre of mass infinite", [=] { a->SetLocalCenter(FVector2(kInf, 0)); }},
            {"gravity NaN", [this] { world->SetGravity(FVector2(0, kNaN)); }},
            {"explosion strength NaN", [this] { world->ApplyExplosion(FVector2(0, 1), kNaN, 5); }},
            {"explosion centre infinite", [this] { world->ApplyExplosion(FVector2(kInf, 1), 50, 5); }},
            {"explosion radius NaN", [this] { world->ApplyExplosion(FVector2(0, 1), 50, kNaN); }},
            {"ray origin NaN", [this] {
                 // The single-hit form reports a miss by returning false; the array form in the
                 // next case reports it by a count of 0.
                 b2RayCastData hit;
                 EXPECT_FALSE(world->RayCast(FVector2(kNaN, 0), FVector2(10, 0), hit, 0xFFFF));
             }},
            {"ray direction infinite", [this] {
                 FTArray<b2RayCastData> hits;
                 EXPECT_EQ(world->RayCast(FVector2(0, 0), FVector2(kInf, 0), hits, 0xFFFF), 0);
             }},
            {"time step NaN", [this] { world->Step(kNaN, 40, 5); }},
            {"time step infinite", [this] { world->Step(kInf, 40, 5); }},
            {"world box NaN", [this] { world->GetBroadPhase()->SetWorldAABB(Box(kNaN, -50, 50, 50)); }},
            {"world box inside out", [this] { world->GetBroadPhase()->SetWorldAABB(Box(50, 50, -50, -50)); }},
            {"revolute limit NaN", [this] { hinge->SetLimits(0, kNaN); }},
            {"revolute motor speed NaN", [this] { hinge->SetMotorSpeed(kNaN); }},
            {"revolute motor torque negative", [this] { hinge->SetMaxMotorTorque(-1); }},
            {"revolute anchor NaN", [this] { hinge->SetAnchor1(FVector2(kNaN, 0)); }},
            {"revolute anchor far away", [this] { hinge->SetAnchor2(FVector2(0, 1e12f)); }},
            {"break force NaN", [this] { hinge->SetBreakForce(kNaN); }},
            {"prismatic limit NaN", [this] { rail->SetLimits(kNaN, 1); }},
            {"prismatic motor force NaN", [this] { rail->SetMaxMotorForce(kNaN); }},
            {"prismatic motor speed infinite", [this] { rail->SetMotorSpeed(-kInf); }},
            {"mouse target NaN", [this] { mouse->SetTarget(FVector2(kNaN, 0)); }},
            {"mouse force negative", [this] { mouse->SetMaxForce(-1); }},
            {"gear ratio NaN", [this] { gears->SetRatio(kNaN); }},
            {"surface velocity NaN", [=] { shape->SetSurfaceVelocity(kNaN); }},
            {"shape update with friction NaN", [=] {
                 b2PolygonDef d;
                 // The same box the square was built with, so friction is the only thing wrong
                 // with the update. If it were applied in part, the friction in the snapshot would
                 // change.
                 d.SetAsBox(0.5f, 0.5f);
                 d.friction = kNaN;
                 shape->Update(&d);
             }},
            {"shape update with a vertex NaN", [=] {
                 b2PolygonDef d;
                 d.SetAsBox(0.5f, 0.5f);
                 d.vertices[1].x = kNaN;
                 shape->Update(&d);
             }},
        };
    }

    // Members are destroyed in reverse order, so the log and the spoiler outlive the world even if
    // it is still there when the fixture goes. The world keeps using the listener it was given.
    LogCapture log;
    Spoiler spoiler;
    std::unique_ptr<b2World> world;
    b2Body* ground = nullptr;
    // Owned by the world, like the pointers below. By index: 0 and 1 share the distance joint, 2
    // and 3 take the bad values, and 4 and 5 are fixed together.
    std::vector<b2Body*> pile;
    b2Body* pendulum = nullptr;
    b2Body* slider = nullptr;
    b2Body* dragged = nullptr;
    b2RevoluteJoint* hinge = nullptr;
    b2PrismaticJoint* rail = nullptr;
    b2GearJoint* gears = nullptr;
    b2MouseJoint* mouse = nullptr;
};

// Covers the six numbers that stepping changes in a body. std::isfinite turns down NaN and both
// infinities, so one test per number is enough.
bool Finite(const b2Body* b) {
    const FVector2 p = b->GetPosition();
    const FVector2 v = b->GetLinearVelocity();
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(b->GetAngle()) && std::isfinite(v.x) &&
           std::isfinite(v.y) && std::isfinite(b->GetAngularVelocity());
}
}  // namespace

TEST_F(BadValues, EachBadDefinitionMakesNothingAndLogsOneError) {
    const int bodies = world->GetBodyCount();
    const int joints = world->GetJointCount();
    for (const Case& c : BadDefinitions()) {
        // Read again for each case, so one case that logs too much or too little does not make the
        // following ones fail.
        const int before = Errors();
        c.hand();
        EXPECT_EQ(Errors(), before + 1) << c.name;
    }
    EXPECT_EQ(world->GetBodyCount(), bodies);
    EXPECT_EQ(world->GetJointCount(), joints);
    // The square began with one shape, so a first shape without a successor means no bad polygon
    // or circle was attached.
    EXPECT_EQ(pile[2]->GetShapeList()->GetNext(), nullptr);
}

TEST_F(BadValues, EachBadSettingChangesNothingAndLogsOneError) {
    for (const Case& c : BadSettings()) {
        const std::vector<float> before = State();
        const int errors = Errors();
        c.hand();
        EXPECT_EQ(Errors(), errors + 1) << c.name;
        const std::vector<float> after = State();
        // Fatal, because the loop below indexes the second snapshot by the size of the first.
        ASSERT_EQ(after.size(), before.size()) << c.name;
        // The comparison is exact on purpose: a refused call has no reason to move a value by even
        // one bit. A NaN that got in fails as well, since it equals nothing, not even itself.
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << c.name << " value " << i;
    }
    // The world box stayed usable: nothing was frozen by the refused boxes.
    world->Step(kDt, 40, 5);
    for (b2Body* b : pile) EXPECT_FALSE(b->IsFrozen());
}

TEST_F(BadValues, LimitsGivenTheWrongWayRoundArePutInOrder) {
    // Swapped limits are treated as a mistake in order, not as a bad value: (0.5, -0.25) becomes
    // lower -0.25 and upper 0.5 without an error. These numbers are exact in binary, so they can
    // be compared directly.
    hinge->SetLimits(0.5f, -0.25f);
    EXPECT_EQ(hinge->GetLowerLimit(), -0.25f);
    EXPECT_EQ(hinge->GetUpperLimit(), 0.5f);
    rail->SetLimits(2, -3);
    EXPECT_EQ(rail->GetLowerLimit(), -3.0f);
    EXPECT_EQ(rail->GetUpperLimit(), 2.0f);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(BadValues, ASceneHandedEveryBadValueStepsSixHundredTimesWithoutANumberGoingBad) {
    spoiler.budget = 5;
    int refused = 0;
    for (const Case& c : BadDefinitions()) {
        c.hand();
        ++refused;
    }
    for (const Case& c : BadSettings()) {
        c.hand();
        ++refused;
    }
    // One error per case must also hold when the cases follow one another on the same world, with
    // nothing rebuilt in between.
    EXPECT_EQ(Errors(), refused);
    // From here on the values are good ones, given to the same joints that have just refused bad
    // ones. They also put the scene to work, with the hinge driven by its motor and a body pulled
    // sideways.
    mouse->SetTarget(FVector2(12, 8));
    hinge->EnableMotor(true);
    hinge->SetMotorSpeed(2);
    hinge->SetMaxMotorTorque(50);
    const FVector2 start = dragged->GetPosition();
    // Six hundred steps of 1/60 s are ten seconds, enough for a bad number hidden in a joint or
    // contact to spread to a body. The fatal check stops at the first step where one appears.
    for (int step = 0; step < 600; ++step) {
        world->Step(kDt, 40, 5);
        for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) ASSERT_TRUE(Finite(b)) << "step " << step;
    }
    // Each spoilt contact record gave one error for each of its two values.
    EXPECT_EQ(spoiler.spoilt, 5);
    // With the tables as they stand, 41 definitions and 40 settings give 81 refusals, and five
    // spoilt records add ten errors, 91 in all. Any further error during the steps would break the
    // equality.
    EXPECT_EQ(Errors(), refused + 2 * spoiler.spoilt);
    // The scene did move: the mouse joint pulled its body towards the target.
    EXPECT_GT((dragged->GetPosition() - start).Magnitude(), 1.0f);
    EXPECT_EQ(world->GetJointCount(), 7);
}

}  // namespace orvix2d
