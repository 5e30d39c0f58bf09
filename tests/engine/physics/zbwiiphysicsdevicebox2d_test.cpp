// The game's physics device: its world, the step and the results written
// back, and the bodies and shapes it makes from entities.
#include "physicsdevicefixture.h"

#include "engine/app/entity.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2shape.h"
#include "engine/physics/revolutejoint2d.h"

namespace zbwiiphysicsdevicebox2d_test {

class PhysicsDeviceWorldTest : public PhysicsDeviceFixture {};

TEST_F(PhysicsDeviceWorldTest, ABoxFallsUnderTheDefaultGravityAndFetchResultsWritesIt) {
    EXPECT_EQ(device->GetGravity().y, -39.24f);
    FTestPhysicsEntity* box = Add("Box", 1.0f, 5.0f, {Box(0.5f, 0.5f)});
    // Cleared here so that the flag seen after FetchResults must have been set during the run
    // below.
    box->ClearEntityFlags(FEntity::FLAG_TRANSFORM_DIRTY);
    device->Start();
    Step(30);
    EXPECT_EQ(device->FetchResults(), 1);
    FVector2 body = BodyOf(box)->GetPosition();
    EXPECT_EQ(box->GetPosition().x, body.x);
    EXPECT_EQ(box->GetPosition().y, body.y);
    // Half a second of free fall from rest: about g t^2 / 2 = 4.9 units.
    EXPECT_NEAR(5.0f - box->GetPosition().y, 4.9f, 0.2f);
    EXPECT_NE(box->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY, 0u);
    EXPECT_NEAR(device->GetLinearVelocity(box, -1).y, -39.24f * 0.5f, 0.5f);
}

TEST_F(PhysicsDeviceWorldTest, FetchResultsTurnsTheRotationTheEntityHadWhenAdded) {
    FTestPhysicsEntity* box = Make("Box", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
    // A tilt about x at add stays under the body's turn about z.
    const FQuaternion add(std::sin(0.2f), 0.0f, 0.0f, std::cos(0.2f));
    // The sine and cosine of 45 degrees, so turn is a quarter turn about z.
    const float s = std::sqrt(0.5f);
    const FQuaternion turn(0.0f, 0.0f, s, s);
    box->SetRotation(add);
    ASSERT_EQ(device->AddEntity(box), 1);
    // The 0 does not mean that the call was refused: the angle read back next is already a quarter
    // turn.
    EXPECT_EQ(device->SetRotation(box, -1, turn), 0);
    EXPECT_NEAR(device->GetAngle(box, -1).z, 1.5707964f, 1e-5f);
    device->FetchResults();
    FQuaternion expected;
    // Quaternion products do not commute, so the order, add before turn, is part of what is
    // checked. An entity given just the body's turn would lose its tilt about x.
    FtQuaternionMultiply(&expected, &add, &turn);
    const FQuaternion& got = box->GetRotation();
    EXPECT_NEAR(got.x, expected.x, 1e-5f);
    EXPECT_NEAR(got.y, expected.y, 1e-5f);
    EXPECT_NEAR(got.z, expected.z, 1e-5f);
    EXPECT_NEAR(got.w, expected.w, 1e-5f);
}

// For a fixed entity with one body the two positions may part: SetPosition moves the body to (3,
// 4) and reports success, yet FetchResults leaves the entity at (2, 1). Code that wants the moved
// place has to ask the device.
TEST_F(PhysicsDeviceWorldTest, AStaticSingleBodyEntityIsNotWrittenEvenAfterSetPosition) {
    FTestPhysicsEntity* block = Add("Block", 2.0f, 1.0f, {Box(0.5f, 0.5f)}, kFixed);
    EXPECT_EQ(device->SetPosition(block, -1, FVector3(3.0f, 4.0f, 0.0f)), 1);
    Step(2);
    device->FetchResults();
    EXPECT_EQ(block->GetPosition().x, 2.0f);
    EXPECT_EQ(block->GetPosition().y, 1.0f);
    FVector3 body = device->GetPosition(block, -1);
    EXPECT_EQ(body.x, 3.0f);
    EXPECT_EQ(body.y, 4.0f);
}

TEST_F(PhysicsDeviceWorldTest, ContactReportsOnlyBetweenStartAndStopDestructionReportsAlways) {
    // The floor's top is at 0.5 and the box's bottom at 0.7. A fall of 0.2 takes about 0.1
    // seconds, so the 30 steps before Start already bring the two together, and the empty list
    // shows that those contacts were held back.
    Add("Floor", 0.0f, 0.0f, {Box(10.0f, 0.5f)}, kFixed);
    FTestPhysicsEntity* box = Add("Box", 0.0f, 1.2f, {Box(0.5f, 0.5f)}, FEntity::DEFAULT_FLAGS,
                                  FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_CONTACT_MODIFY);
    box->modifyFlags = FPhysicsDevice::ContactModify::USE_FRICTION;
    Step(30);
    EXPECT_TRUE(box->contacts.empty());
    device->Start();
    Step(10);
    size_t during = box->contacts.size();
    EXPECT_GT(during, 0u);
    device->Stop();
    Step(10);
    EXPECT_EQ(box->contacts.size(), during);
    EXPECT_EQ(device->RemoveEntity(box), 1);
    EXPECT_EQ(box->bodiesDestroyed, 1);
    EXPECT_EQ(box->foreignSenders, 0);
}

TEST_F(PhysicsDeviceWorldTest, ResetForgetsEntitiesAndRestoresTheDefaultGravity) {
    FTestPhysicsEntity* box = Add("Box", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
    // Gravity is first moved away from the default on both axes, so the checks after Reset can
    // tell a restored value from an untouched one.
    EXPECT_EQ(device->SetGravity(FVector3(3.0f, 2.0f, 0.0f)), 1);
    EXPECT_EQ(device->GetGravity().x, 3.0f);
    EXPECT_EQ(device->Reset(), 1);
    EXPECT_EQ(device->IsPhysics(box), 0);
    EXPECT_EQ(box->bodiesDestroyed, 1);
    EXPECT_EQ(device->GetGravity().x, 0.0f);
    EXPECT_EQ(device->GetGravity().y, -39.24f);
    EXPECT_EQ(BodyCount(), 0);
    // The level and the device both let go: the level's is the last reference.
    EXPECT_EQ(device->AddEntity(box), 1);
}

TEST_F(PhysicsDeviceWorldTest, GravityChangesOnlyBeyondTheThresholdAndThenWakesBodies) {
    Add("Floor", 0.0f, 0.0f, {Box(10.0f, 0.5f)}, kFixed);
    FTestPhysicsEntity* box = Add("Box", 0.0f, 1.0f, {Box(0.5f, 0.5f)});
    ASSERT_EQ(device->SetGravity(FVector3(0.0f, -2.0f, 0.0f)), 1);
    // The box starts exactly on the floor's top and needs a long rest before the solver lets it
    // sleep, which the rows below depend on.
    Step(300);
    ASSERT_TRUE(BodyOf(box)->IsSleeping());
    // Squared differences exact in binary: 0.0078125 and 0.00390625 stay below 0.01.
    struct Case {
        FVector3 gravity;
        bool changes;
    } cases[] = {
        {{0.0625f, -2.0625f, 0.0f}, false},
        {{0.0f, -1.9375f, 0.0f}, false},
        {{0.125f, -2.0f, 0.0f}, true},
    };
    // The rows run in order on one device: the first two are ignored and leave gravity at (0, -2),
    // so the third differs by 0.125 in x, squared 0.015625, and passes 0.01. It also wakes the
    // box, so a row expecting sleep could not follow it.
    for (const Case& c : cases) {
        FVector3 before = device->GetGravity();
        // Returns 1 for an ignored change too, so the result does not tell whether gravity moved;
        // the NaN below gives 0.
        EXPECT_EQ(device->SetGravity(c.gravity), 1);
        FVector3 after = device->GetGravity();
        if (c.changes) {
            EXPECT_EQ(after.x, c.gravity.x);
            EXPECT_FALSE(BodyOf(box)->IsSleeping());
        } else {
            EXPECT_EQ(after.x, before.x);
            EXPECT_EQ(after.y, before.y);
            EXPECT_TRUE(BodyOf(box)->IsSleeping());
        }
    }
    EXPECT_EQ(device->SetGravity(FVector3(NAN, 0.0f, 0.0f)), 0);
    EXPECT_EQ(device->GetGravity().x, 0.125f);
}

TEST_F(PhysicsDeviceWorldTest, ABodyLeavingTheWorldBoxIsQueuedOnceAndRemovedAtTheNextSimulate) {
    FTestPhysicsEntity* box = Add("Box", 0.0f, 22.0f, {Box(0.5f, 0.5f)});
    // Holds the entity beyond its removal by the device, so its flags and counters can still be
    // read; paired with the Release at the end.
    box->AddRef();
    orvix2d::b2Body* body = BodyOf(box);
    // The velocity is set anew before each step so that gravity cannot slow the climb from 22 to
    // the top of the world box. The loop ends with the step that freezes the body: one more
    // Simulate would already remove the entity.
    for (int i = 0; i < 20 && !body->IsFrozen(); i++) {
        device->SetLinearVelocity(box, -1, FVector3(0.0f, 120.0f, 0.0f));
        device->Simulate(kStep);
    }
    ASSERT_TRUE(body->IsFrozen());
    // Left in the step just made: still held, not destroyed, reported again.
    EXPECT_EQ(device->IsPhysics(box), 1);
    EXPECT_EQ(box->GetEntityFlags() & FEntity::FLAG_DESTROYED, 0u);
    // Reports the same body a second time by hand. The queue must hold it once, or the next
    // Simulate would destroy it twice.
    device->Violation(body);
    // The queued removal happens in this call and destroys the body, so the body pointer must not
    // be used from here on.
    device->Simulate(kStep);
    EXPECT_EQ(device->IsPhysics(box), 0);
    EXPECT_NE(box->GetEntityFlags() & FEntity::FLAG_DESTROYED, 0u);
    EXPECT_EQ(box->bodiesDestroyed, 1);
    device->Simulate(kStep);
    EXPECT_EQ(box->bodiesDestroyed, 1);
    box->Release();
}

TEST_F(PhysicsDeviceWorldTest, WorldBoxesThatCannotHoldABodyAreRefused) {
    EXPECT_EQ(device->SetAABB(FVector3(-5, -5, 0), FVector3(5, 5, 0)), 1);
    // The four values are min x, min y, max x, max y, so index 2 is the right edge. It is read
    // again after the refused calls to show that they leave the last good box in place.
    EXPECT_EQ(device->GetWorldBox()[2], 5.0f);
    EXPECT_EQ(device->SetAABB(FVector3(5, -5, 0), FVector3(-5, 5, 0)), 0);
    EXPECT_EQ(device->SetAABB(FVector3(NAN, -5, 0), FVector3(5, 5, 0)), 0);
    EXPECT_EQ(Errors(L"world box"), 2);
    EXPECT_EQ(device->GetWorldBox()[2], 5.0f);
    EXPECT_EQ(device->ResetDefaultAABB(), 1);
    const float expected[4] = {-24.0f, -12.0f, 24.0f, 24.0f};
    for (int i = 0; i < 4; i++) EXPECT_EQ(device->GetWorldBox()[i], expected[i]);
}

TEST_F(PhysicsDeviceWorldTest, ExitAndResetCachesLetGoOfEveryRecord) {
    // ResetCaches comes first and leaves a device that still takes the second entity; Exit comes
    // last and is followed by Init.
    for (bool exit : {false, true}) {
        FTestPhysicsEntity* box = Add(exit ? "A" : "B", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
        auto* joint = new (nullptr, FName::NONE, FName::NONE, 0) FRevoluteJoint2D();
        joint->Init(box, nullptr, -1, -1, FVector2(0, 0), FVector2(0, 0), 1 | FRevoluteJoint2D::FLAG_BREAKABLE);
        ASSERT_EQ(device->AddJoint(joint), 1);
        if (exit) {
            device->Exit();
        } else {
            device->ResetCaches();
        }
        EXPECT_EQ(device->IsPhysics(box), 0);
        EXPECT_EQ(box->bodiesDestroyed, 1);
        // The joint was forgotten first, so it raises no report of its own.
        EXPECT_TRUE(box->brokenJoints.empty());
        // The joint object still lives through the test's own reference, but the device no longer
        // knows it and answers 0. The Release after it gives that reference back.
        EXPECT_EQ(device->RemoveJoint(joint), 0);
        joint->Release();
    }
    // A device brought back after Exit works again.
    EXPECT_EQ(device->Init(), 1);
    Add("C", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
}

class PhysicsDeviceShapeTest : public PhysicsDeviceFixture {};

TEST_F(PhysicsDeviceShapeTest, RectanglesReachTheSolverCounterClockwiseAndSnapped) {
    FTestPhysicsEntity* plank = Add("Plank", 0.0f, 0.0f, {Box(1.2345678f, 0.5f)});
    auto* shape = static_cast<orvix2d::b2PolygonShape*>(BodyOf(plank)->GetShapeList());
    ASSERT_EQ(shape->GetVertexCount(), 4);
    const FVector2 expected[4] = {{-1.23457f, -0.5f}, {1.23457f, -0.5f}, {1.23457f, 0.5f}, {-1.23457f, 0.5f}};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(shape->GetVertices()[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(shape->GetVertices()[i].y, expected[i].y) << i;
    }
    // A coordinate below a hundred-thousandth (after cutting) becomes 0.
    FTestPhysicsEntity* wedge =
        Add("Wedge", 0.0f, 3.0f, {Polygon({{-0.0000049f, 1.0f}, {1.0f, 0.0f}, {-0.0000049f, 0.0f}})});
    auto* triangle = static_cast<orvix2d::b2PolygonShape*>(BodyOf(wedge)->GetShapeList());
    // Two of the three corners carry the tiny x and must come out as 0; the comparison also
    // accepts -0.
    int zeros = 0;
    for (int i = 0; i < 3; i++) zeros += triangle->GetVertices()[i].x == 0.0f;
    EXPECT_EQ(zeros, 2);
}

TEST_F(PhysicsDeviceShapeTest, ShapesTakeTheMaterialAndTheDefaultFilter) {
    FTestPhysicsEntity* ball = Add("Ball", 0.0f, 0.0f, {Circle(0.5f)}, FEntity::DEFAULT_FLAGS, 0, {2.0f, 0.25f, 0.75f});
    FTestPhysicsEntity* wall = Add("Wall", 3.0f, 0.0f, {Box(0.5f, 2.0f)}, kFixed, 0, {2.0f, 0.25f, 0.75f});
    orvix2d::b2Shape* moving = BodyOf(ball)->GetShapeList();
    orvix2d::b2Shape* fixed = BodyOf(wall)->GetShapeList();
    EXPECT_EQ(moving->GetDensity(), 2.0f);
    EXPECT_EQ(moving->GetFriction(), 0.25f);
    EXPECT_EQ(moving->GetRestitution(), 0.75f);
    EXPECT_EQ(moving->GetFilterData().categoryBits, 1);
    EXPECT_EQ(moving->GetFilterData().maskBits, 0x7FFF);
    // The material's density of 2 is dropped for a fixed entity, and its category is 3 where the
    // moving ball has 1.
    EXPECT_EQ(fixed->GetDensity(), 0.0f);
    EXPECT_EQ(fixed->GetFilterData().categoryBits, 3);
    EXPECT_TRUE(BodyOf(wall)->IsStatic());
    EXPECT_TRUE(BodyOf(ball)->IsDynamic());
}

TEST_F(PhysicsDeviceShapeTest, HiddenEntitiesGetNoRecordExceptLogicAndGhostParts) {
    FTestPartQuery parts;
    FPhysicsPartQuery::StaticInstall(&parts);
    const uint32_t hidden = FEntity::DEFAULT_FLAGS & ~FEntity::FLAG_VISIBLE;
    FTestPhysicsEntity* plain = Make("Plain", 0.0f, 0.0f, {Box(0.5f, 0.5f)}, hidden);
    FTestPhysicsEntity* part = Make("Part", 2.0f, 0.0f, {Box(0.5f, 0.5f)}, hidden);
    FTestPhysicsEntity* logic = Make("Logic", 4.0f, 0.0f, {Box(0.5f, 0.5f)}, hidden);
    FTestPhysicsEntity* ghost = Make("Ghost", 6.0f, 0.0f, {Box(0.5f, 0.5f), Circle(0.25f)}, hidden);
    parts.parts[part] = {};
    parts.parts[logic] = {0, true, false};
    parts.parts[ghost] = {FPhysicsPartQuery::PART_GHOST, false, false};
    struct Case {
        FEntity* entity;
        int physics;
    } cases[] = {{plain, 0}, {part, 0}, {logic, 1}, {ghost, 1}};
    for (const Case& c : cases) {
        // AddEntity returns 1 even where no record is made, so a caller has to ask IsPhysics to
        // learn whether the device holds the entity.
        EXPECT_EQ(device->AddEntity(c.entity), 1) << c.entity->GetName();
        EXPECT_EQ(device->IsPhysics(c.entity), c.physics) << c.entity->GetName();
    }
    // A ghost part's shapes are fixed sensors.
    int shapes = 0;
    for (orvix2d::b2Shape* s = BodyOf(ghost)->GetShapeList(); s; s = s->GetNext(), shapes++) {
        EXPECT_TRUE(s->IsSensor());
        EXPECT_EQ(s->GetDensity(), 0.0f);
        EXPECT_EQ(s->GetFilterData().categoryBits, 3);
    }
    EXPECT_EQ(shapes, 2);
    EXPECT_TRUE(BodyOf(ghost)->IsStatic());
    EXPECT_FALSE(BodyOf(logic)->GetShapeList()->IsSensor());
}

TEST_F(PhysicsDeviceShapeTest, FlaggedBodiesStartShiftedByTheirHeight) {
    const uint32_t jitter = FEntity::PHYSICS_DEVICE_0x80;
    struct Case {
        float y;
        uint32_t flags;
        // The shift is a thousandth of y, and its side depends on whether the whole part of 4y is
        // odd or even: 0.3 gives 1 and +0.0003, 0.55 gives 2 and -0.00055.
        float shift;
    } cases[] = {
        {0.3f, FEntity::DEFAULT_FLAGS, 0.0003f},    // 4y = 1.2: odd, to the right
        {0.55f, FEntity::DEFAULT_FLAGS, -0.00055f},  // 4y = 2.2: even, to the left
        {0.3f, kFixed, 0.0f},                        // fixed entities stay
    };
    for (const Case& c : cases) {
        FTestPhysicsEntity* e = Add("Stacked", 5.0f, c.y, {Box(0.1f, 0.1f)}, c.flags, jitter);
        EXPECT_NEAR(BodyOf(e)->GetPosition().x - 5.0f, c.shift, 1e-6f) << c.y;
        device->RemoveEntity(e);
    }
}

TEST_F(PhysicsDeviceShapeTest, DamagedShapesAreLeftOutWithAnErrorNamingTheEntity) {
    struct Case {
        const char* name;
        TestShape shape;
        TestMaterial material;
    } cases[] = {
        {"NanRadius", Circle(NAN), {}},
        {"NegativeRadius", Circle(-1.0f), {}},
        {"FlatBox", Box(0.0f, 1.0f), {}},
        {"InfiniteBox", Box(INFINITY, 1.0f), {}},
        {"Line", Polygon({{0, 0}, {1, 1}, {2, 2}}), {}},
        {"TwoCorners", Polygon({{0, 0}, {1, 1}}), {}},
        {"NanCorner", Polygon({{0, 0}, {1, NAN}, {1, 0}}), {}},
        // Concave: the solver refuses it, so the body is not kept either.
        {"Arrow", Polygon({{0, 0}, {2, 1}, {0, 2}, {1, 1}}), {}},
        {"NegativeDensity", Box(0.5f, 0.5f), {-1.0f, 0.5f, 0.0f}},
        {"NanFriction", Box(0.5f, 0.5f), {1.0f, NAN, 0.0f}},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        FTestPhysicsEntity* e = Make(c.name, 0.0f, 0.0f, {c.shape}, FEntity::DEFAULT_FLAGS, 0, c.material);
        EXPECT_EQ(device->AddEntity(e), 0) << c.name;
        EXPECT_EQ(device->IsPhysics(e), 0) << c.name;
        EXPECT_EQ(BodyCount(), 0) << c.name;
        std::wstring quoted = L"\"" + std::wstring(c.name, c.name + strlen(c.name)) + L"\"";
        EXPECT_GE(Errors(quoted.c_str()), 1) << c.name;
    }
    // A good shape beside a damaged one keeps its body.
    FTestPhysicsEntity* mixed = Make("Mixed", 0.0f, 0.0f, {Circle(-1.0f), Box(0.5f, 0.5f)});
    EXPECT_EQ(device->AddEntity(mixed), 1);
    // The index is the shape's place in the entity's geometry, so the box keeps 1 although the
    // circle before it was left out.
    EXPECT_EQ(BodyOf(mixed)->GetShapeList()->GetShapeIndex(), 1);
    EXPECT_EQ(BodyOf(mixed)->GetShapeList()->GetNext(), nullptr);
    // No position: no body.
    FTestPhysicsEntity* lost = Make("Lost", NAN, 0.0f, {Box(0.5f, 0.5f)});
    EXPECT_EQ(device->AddEntity(lost), 0);
    EXPECT_EQ(BodyCount(), 1);
}

// Three ways to end without a body: shapes whose flags keep them out of the simulation, a volume
// where the device works in the plane, and no model at all. Unlike the hidden entities above,
// these get 0 from AddEntity as well.
TEST_F(PhysicsDeviceShapeTest, EntitiesWithoutPhysicsShapesOrModelsGetNoBody) {
    TestShape overlapOnly = Box(0.5f, 0.5f, FGeometry::SHAPE_OVERLAP);
    TestShape ignored = Circle(0.5f, FGeometry::SHAPE_IGNORE);
    TestShape sphere;
    sphere.type = FGeometry::TYPE_SPHERE;
    FTestPhysicsEntity* none = Make("None", 0.0f, 0.0f, {overlapOnly, ignored});
    FTestPhysicsEntity* spatial = Make("Spatial", 0.0f, 0.0f, {sphere});
    FTestPhysicsEntity* bare = Make("Bare", 0.0f, 0.0f, {});
    bare->SetModel(nullptr);
    for (FEntity* e : {static_cast<FEntity*>(none), static_cast<FEntity*>(spatial), static_cast<FEntity*>(bare)}) {
        EXPECT_EQ(device->AddEntity(e), 0) << e->GetName();
        EXPECT_EQ(device->IsPhysics(e), 0);
    }
    EXPECT_EQ(BodyCount(), 0);
    EXPECT_EQ(device->AddEntity(nullptr), 0);
}

TEST_F(PhysicsDeviceShapeTest, AnInstancesOwnGeometryComesBeforeTheModels) {
    FTestPhysicsEntity* e = Make("Own", 0.0f, 0.0f, {Box(0.5f, 0.5f)});
    // The ball model just lends its geometry and material to the instance; the entity's own model
    // keeps its box, so a circle with density 3 on the body must come from the instance.
    FSimpleModel* ball = FtMakeTestPhysicsModel({Circle(0.75f)}, {3.0f, 0.5f, 0.0f});
    auto* instance = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModelInstance();
    instance->Init(e->GetModel());
    instance->SetGeometry(ball->GetGeometry());
    instance->SetMaterial(ball->GetMaterial());
    e->SetModelInstance(instance);
    // The test drops its references before AddEntity: from here on the entity keeps the instance,
    // and the instance keeps the geometry and material.
    instance->Release();
    ball->Release();
    ASSERT_EQ(device->AddEntity(e), 1);
    orvix2d::b2Shape* shape = BodyOf(e)->GetShapeList();
    EXPECT_EQ(shape->GetType(), orvix2d::e_circleShape);
    EXPECT_EQ(shape->GetDensity(), 3.0f);
}

TEST_F(PhysicsDeviceShapeTest, UpdateGeometryRefitsTheShapesToTheEntity) {
    FTestPhysicsEntity* plank = Add("Plank", 0.0f, 0.0f, {Box(1.0f, 0.25f)});
    auto* model = static_cast<FSimpleModel*>(plank->GetModel());
    // Edits the model in place. The body does not follow until UpdateGeometry, so the mass read
    // next is still the old one, half of what the doubled width gives.
    static_cast<FGeometry::RectangleShape*>(model->GetGeometry()->GetShape(0))->HalfSize = FVector2(2.0f, 0.25f);
    float mass = BodyOf(plank)->GetMass();
    EXPECT_EQ(device->UpdateGeometry(plank), 1);
    auto* shape = static_cast<orvix2d::b2PolygonShape*>(BodyOf(plank)->GetShapeList());
    EXPECT_FLOAT_EQ(shape->GetVertices()[1].x, 2.0f);
    EXPECT_FLOAT_EQ(BodyOf(plank)->GetMass(), 2.0f * mass);
    FTestPhysicsEntity* stranger = Make("Stranger", 0.0f, 0.0f, {Box(1.0f, 1.0f)});
    EXPECT_EQ(device->UpdateGeometry(stranger), 0);
}

TEST_F(PhysicsDeviceShapeTest, CollisionMasksChangeCategoriesAndTheFilterUsesThem) {
    FTestPhysicsEntity* a = Add("A", 0.0f, 0.0f, {Box(0.5f, 0.5f), Circle(0.25f)});
    // The third argument picks a shape by its index, and -1 there, as used further down, reaches
    // them all. The bits land in categoryBits.
    EXPECT_EQ(device->SetCollisionMask(a, -1, 1, 0x10), 1);
    orvix2d::b2Shape* box = BodyOf(a)->GetShapeList();
    orvix2d::b2Shape* circle = box->GetNext();
    // The order of the solver's shape list is not relied on; the index tells which one is the box.
    if (box->GetShapeIndex() != 0) std::swap(box, circle);
    EXPECT_EQ(box->GetFilterData().categoryBits, 1);
    EXPECT_EQ(circle->GetFilterData().categoryBits, 0x10);
    // Categories 1 and 0x10 have no bit in common and the pair is kept apart; once both carry 0x11
    // it may collide.
    EXPECT_FALSE(device->ShouldCollide(box, circle));
    EXPECT_EQ(device->SetCollisionMask(a, -1, -1, 0x11), 1);
    EXPECT_TRUE(device->ShouldCollide(box, circle));
    // There is no shape 7: the call still answers 1 but leaves the box's category as it was. The
    // null entity below gives 0.
    EXPECT_EQ(device->SetCollisionMask(a, -1, 7, 0x2), 1);
    EXPECT_EQ(box->GetFilterData().categoryBits, 0x11);
    EXPECT_EQ(device->SetCollisionMask(nullptr, -1, -1, 0x2), 0);
}

}  // namespace zbwiiphysicsdevicebox2d_test
