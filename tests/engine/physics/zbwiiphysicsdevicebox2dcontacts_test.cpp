// The physics device's contact, trigger and modification reports, ray casts
// and debug drawing.
#include <algorithm>

#include "engine/app/entity.h"
#include "engine/graphics/scene.h"
#include "engine/math/ray.h"
#include "physicsdevicefixture.h"

namespace zbwiiphysicsdevicebox2dcontacts_test {

// Checks what entities hear from the device while the world steps, and what ray casts and debug
// drawing give back. The tests place entities through the fixture, start the device, step it, and
// then read the reports each entity has collected. Several install an onReport handler that calls
// back into the device in the middle of a step, where removing an entity is allowed but replacing
// or stepping the world is refused. The ray and drawing tests query the placed bodies without
// stepping.
class PhysicsDeviceContactTest : public PhysicsDeviceFixture {
protected:
    static constexpr uint32_t kReports = FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_TRIGGER;
};

TEST_F(PhysicsDeviceContactTest, TriggerStatesReachTheSensorsEntityOnly) {
    // The sensor asks for contacts as well, and the ball for both kinds, so the empty lists
    // checked at the end show that a sensor touch gives trigger reports to the sensor's side and
    // nothing else.
    FTestPhysicsEntity* sensor = Add("Sensor", 0.0f, 0.0f, {Box(2.0f, 0.5f, FGeometry::SHAPE_SENSOR)}, kFixed,
                                     FEntity::PHYSICS_TRIGGER | FEntity::PHYSICS_CONTACTS);
    FTestPhysicsEntity* ball = Add("Ball", 0.0f, 2.0f, {Circle(0.25f)}, FEntity::DEFAULT_FLAGS, kReports);
    device->Start();
    Step(60);
    // Three is the least that covers entering (1), staying (2) and leaving (3). With fewer, the
    // loop over the middle reports would check nothing.
    ASSERT_GE(sensor->triggers.size(), 3u);
    EXPECT_EQ(sensor->triggers.front().State, 1u);
    EXPECT_EQ(sensor->triggers.back().State, 3u);
    for (size_t i = 1; i + 1 < sensor->triggers.size(); i++) EXPECT_EQ(sensor->triggers[i].State, 2u) << i;
    EXPECT_EQ(sensor->triggers.front().pOther, ball);
    EXPECT_EQ(sensor->triggers.front().OwnBody, -1);
    EXPECT_TRUE(sensor->contacts.empty());
    EXPECT_TRUE(ball->triggers.empty());
    EXPECT_TRUE(ball->contacts.empty());
}

TEST_F(PhysicsDeviceContactTest, SensorsOfOneEntityOrTwoSensorsRaiseNothing) {
    FTestPhysicsEntity* both = Add("Both", 0.0f, 0.0f, {Box(1.0f, 1.0f, FGeometry::SHAPE_SENSOR)}, kFixed, kReports);
    // The circle's centre starts 0.5 above the centre of a box with half-height 1, so the two
    // sensors overlap from the first step. Both ask for every report, so silence comes from the
    // pairing and not from missing flags.
    FTestPhysicsEntity* other = Add("Other", 0.0f, 0.5f, {Circle(0.5f, FGeometry::SHAPE_SENSOR)},
                                    FEntity::DEFAULT_FLAGS, kReports);
    device->Start();
    Step(10);
    EXPECT_TRUE(both->triggers.empty());
    EXPECT_TRUE(other->triggers.empty());
}

TEST_F(PhysicsDeviceContactTest, BothReceiversSeeTheSameNormalWithOwnAndOtherSwapped) {
    FTestPhysicsEntity* floor = Add("Floor", 0.0f, 0.0f, {Box(5.0f, 0.5f)}, kFixed, kReports);
    FTestPhysicsEntity* box = Add("Box", 0.0f, 1.5f, {Box(0.5f, 0.5f), Circle(0.1f)}, FEntity::DEFAULT_FLAGS,
                                  kReports);
    device->Start();
    Step(30);
    ASSERT_FALSE(floor->contacts.empty());
    // Equal counts let the loop pair the reports by index: entry i on each side describes the same
    // contact point.
    ASSERT_EQ(floor->contacts.size(), box->contacts.size());
    for (size_t i = 0; i < floor->contacts.size(); i++) {
        const FPhysicsDevice::Contact& f = floor->contacts[i];
        const FPhysicsDevice::Contact& b = box->contacts[i];
        EXPECT_EQ(f.Position.x, b.Position.x);
        // The normal is not turned round for the second receiver, so a handler can't assume that
        // it points away from its own entity.
        EXPECT_EQ(f.Normal.x, b.Normal.x);
        EXPECT_EQ(f.Normal.y, b.Normal.y);
        EXPECT_EQ(f.RelativeVelocity.y, b.RelativeVelocity.y);
        EXPECT_EQ(f.pOther, box);
        EXPECT_EQ(b.pOther, floor);
        EXPECT_EQ(f.OwnShape, b.OtherShape);
        EXPECT_EQ(f.Shape, f.OwnShape);
        EXPECT_EQ(f.OtherShapeAgain, f.OtherShape);
        EXPECT_EQ(f.OwnLinearVelocity.y, b.OtherLinearVelocity.y);
        EXPECT_EQ(b.State, 0u);
        EXPECT_EQ(f.Position.z, 0.0f);
    }
    EXPECT_EQ(floor->foreignSenders + box->foreignSenders, 0);
}

TEST_F(PhysicsDeviceContactTest, AFrictionlessModificationLetsABoxSlide) {
    float speeds[2];
    for (int frictionless = 0; frictionless < 2; frictionless++) {
        // Each run needs a fresh world, or the second box would share the floor with the first
        // one.
        device->Reset();
        Add("Floor", 0.0f, 0.0f, {Box(20.0f, 0.5f)}, kFixed, 0, {1.0f, 1.0f, 0.0f});
        // The floor's top is at 0.5 and the box's half-height is 0.5, so resting height is 1.0.
        // Starting at 0.999 makes them overlap by 0.001, and friction acts from the start instead
        // of after a fall.
        FTestPhysicsEntity* box = Add("Box", -10.0f, 0.999f, {Box(0.5f, 0.5f)}, FEntity::DEFAULT_FLAGS,
                                      FEntity::PHYSICS_CONTACT_MODIFY, {1.0f, 1.0f, 0.0f});
        // The box asks for contact modification in both runs, so the override set here is the only
        // difference between them.
        if (frictionless) {
            box->modifyFlags = FPhysicsDevice::ContactModify::USE_FRICTION;
            box->modifyFriction = 0.0f;
        }
        device->Start();
        device->SetLinearVelocity(box, -1, FVector3(5.0f, 0.0f, 0.0f));
        Step(30);
        speeds[frictionless] = device->GetLinearVelocity(box, -1).x;
    }
    EXPECT_LT(speeds[0], 1.0f);
    EXPECT_NEAR(speeds[1], 5.0f, 0.05f);
}

TEST_F(PhysicsDeviceContactTest, AnEntityRemovedByItsOwnHandlerHearsNothingMoreUntilItsBodyGoes) {
    Add("Floor", 0.0f, 0.0f, {Box(5.0f, 0.5f)}, kFixed, kReports);
    FTestPhysicsEntity* box =
        Add("Box", 0.0f, 1.2f, {Box(0.5f, 0.5f)}, FEntity::DEFAULT_FLAGS, kReports | FEntity::PHYSICS_CONTACT_MODIFY);
    // Starts at -1 so that a handler that never ran can't be mistaken for one that saw zero bodies
    // destroyed.
    int destroyedDuringReport = -1;
    box->onReport = [&](FTestPhysicsEntity* self) {
        // Guards against removing the entity twice if the handler is called again.
        if (device->IsPhysics(self)) {
            EXPECT_EQ(device->RemoveEntity(self), 1);
            destroyedDuringReport = self->bodiesDestroyed;
        }
    };
    device->Start();
    Step(1);
    while (box->contacts.empty()) Step(1);
    EXPECT_EQ(box->contacts.size(), 1u);
    // Removal inside a handler takes the entity out at once but leaves its body in place. The body
    // is destroyed by the time the step returns, which is why the count is 0 here and 1 on the
    // next line.
    EXPECT_EQ(destroyedDuringReport, 0);
    EXPECT_EQ(box->bodiesDestroyed, 1);
    EXPECT_EQ(device->IsPhysics(box), 0);
    Step(5);
    EXPECT_EQ(box->contacts.size(), 1u);
    // A new entity takes the freed place and hears only of itself.
    FTestPhysicsEntity* next = Add("Next", 2.0f, 1.2f, {Box(0.5f, 0.5f)}, FEntity::DEFAULT_FLAGS, kReports);
    Step(30);
    EXPECT_FALSE(next->contacts.empty());
    EXPECT_EQ(box->contacts.size(), 1u);
    EXPECT_EQ(box->bodiesDestroyed, 1);
}

TEST_F(PhysicsDeviceContactTest, AnEntityRemovedByAnothersHandlerHearsNothingMore) {
    FTestPhysicsEntity* floor = Add("Floor", 0.0f, 0.0f, {Box(5.0f, 0.5f)}, kFixed, kReports);
    FTestPhysicsEntity* box = Add("Box", 0.0f, 1.2f, {Box(0.5f, 0.5f)}, FEntity::DEFAULT_FLAGS, kReports);
    floor->onReport = [&](FTestPhysicsEntity*) {
        if (device->IsPhysics(box)) device->RemoveEntity(box);
    };
    device->Start();
    while (floor->contacts.empty()) Step(1);
    Step(3);
    std::vector<std::string>& journal = Journal();
    auto removal = std::find(journal.begin(), journal.end(), "Floor.Contact");
    ASSERT_NE(removal, journal.end());
    // The search starts at the floor's first contact, whose handler removes the box. A Box.Contact
    // entry before that point would be fine; one after it would mean a report reached an entity
    // already removed.
    EXPECT_EQ(std::find(removal, journal.end(), "Box.Contact"), journal.end());
    EXPECT_EQ(box->bodiesDestroyed, 1);
    // The floor hears no more either, since its partner in the contact is gone.
    EXPECT_EQ(floor->contacts.size(), 1u);
}

TEST_F(PhysicsDeviceContactTest, AHandlerCannotReplaceOrStepTheWorldItIsCalledFrom) {
    Add("Floor", 0.0f, 0.0f, {Box(5.0f, 0.5f)}, kFixed, kReports);
    FTestPhysicsEntity* box = Add("Box", 0.0f, 1.2f, {Box(0.5f, 0.5f)}, FEntity::DEFAULT_FLAGS, kReports);
    std::vector<int> results;
    box->onReport = [&](FTestPhysicsEntity*) {
        // Runs the five calls once only; a second round would break the count of five errors
        // below.
        if (!results.empty()) return;
        // A braced list is evaluated from left to right, so the calls run in the order written,
        // and each must give 0 and log one error.
        results = {device->Reset(), device->ResetCaches(), device->Simulate(kStep), device->Exit(), device->Init()};
    };
    device->Start();
    while (results.empty()) Step(1);
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(Errors(L"while the world steps"), 5);
    EXPECT_EQ(device->IsPhysics(box), 1);
    Step(1);
    // The refusal lasts only as long as the step: the same call succeeds once Step has returned.
    EXPECT_EQ(device->Reset(), 1);
}

TEST_F(PhysicsDeviceContactTest, RaysReportTheNearestHitOrLeaveItAlone) {
    // The circle (shape 0) sits inside the box (shape 1). A ray along x meets the box at 3 - 0.5 =
    // 2.5 and the circle only at 2.8, so the nearest hit is shape 1.
    FTestPhysicsEntity* near = Add("Near", 3.0f, 0.0f, {Circle(0.2f), Box(0.5f, 0.5f)}, kFixed);
    FTestPhysicsEntity* far = Add("Far", 6.0f, 0.0f, {Box(0.5f, 0.5f)}, kFixed);
    // Spans x from 1 to 2, in front of Near, yet the nearest hit is still Near: rays pass through
    // sensors.
    Add("Sensor", 1.5f, 0.0f, {Box(0.5f, 0.5f, FGeometry::SHAPE_SENSOR)}, kFixed);
    FPhysicsDevice::Hit hit;
    ASSERT_EQ(device->Raycast(FRay(FVector3(0, 0, 0), FVector3(1, 0, 0)), &hit), 1);
    EXPECT_EQ(hit.pEntity, near);
    EXPECT_EQ(hit.Body, -1);
    EXPECT_EQ(hit.Shape, 1);
    EXPECT_NEAR(hit.Point.x, 2.5f, 1e-4f);
    EXPECT_EQ(hit.Normal.x, -1.0f);
    FTArray<FPhysicsDevice::Hit> hits;
    hits.PushBack(FPhysicsDevice::Hit());
    // Hits are appended and the result is the array's new size: one entry already there plus
    // Near's two shapes and Far's one make 4. The miss at the end returns 4 again because it adds
    // nothing.
    EXPECT_EQ(device->Raycast(FRay(FVector3(0, 0, 0), FVector3(1, 0, 0)), hits), 4);
    bool sawFar = false;
    for (int i = 1; i < hits.GetCount(); i++) sawFar |= hits[i].pEntity == far;
    EXPECT_TRUE(sawFar);
    // Rays reach 100 direction lengths: a short direction misses what lies beyond.
    FPhysicsDevice::Hit untouched;
    untouched.Shape = 77;
    // 100 times 0.02 reaches only x = 2, short of the box face at 2.5.
    EXPECT_EQ(device->Raycast(FRay(FVector3(0, 0, 0), FVector3(0.02f, 0, 0)), &untouched), 0);
    EXPECT_EQ(device->Raycast(FRay(FVector3(0, 0, 0), FVector3(0, 1, 0)), &untouched), 0);
    EXPECT_EQ(untouched.Shape, 77);
    EXPECT_EQ(untouched.pEntity, nullptr);
    EXPECT_EQ(device->Raycast(FRay(FVector3(0, 0, 0), FVector3(0, 1, 0)), hits), 4);
}

TEST_F(PhysicsDeviceContactTest, DebugDrawingOutlinesEveryShape) {
    Add("Block", 0.0f, 0.0f, {Box(1.0f, 0.5f)}, kFixed);
    FTestPhysicsEntity* ball = Add("Ball", 5.0f, 0.0f, {Circle(0.5f)});
    // A sleeping body is drawn in another colour, which lets the counts below tell the ball from
    // the block.
    BodyOf(ball)->PutToSleep();
    auto* graphics = new (nullptr, FName("Lines"), FName::NONE, 0) FTestLineGraphicsDevice();
    FScene scene(graphics, FMatrix4::IDENTITY, FMatrix4::IDENTITY, 640.0f, 480.0f);
    device->DrawDebugVisualization(&scene);
    EXPECT_EQ(graphics->drawCalls, 1);
    // Two points per line: 4 edges for the box and 10 segments for the circle, 28 points in all.
    // By colour that is 8 for the block and 20 for the ball.
    ASSERT_EQ(graphics->points.size(), 2u * (4 + 10));
    int yellow = 0, green = 0;
    for (uint32_t color : graphics->colors) {
        yellow += color == 0xFFFFFF80u;
        green += color == 0xFF80FF80u;
    }
    EXPECT_EQ(yellow, 8);
    EXPECT_EQ(green, 20);
    // The circle's first segment starts at its top (sin 0, cos 0).
    bool top = false;
    for (const FVector3& p : graphics->points) top |= (p.x == 5.0f && p.y == 0.5f);
    EXPECT_TRUE(top);
    std::vector<std::string> constants;
    for (const std::string& call : graphics->m_Calls) {
        if (call.rfind("ConstantF", 0) == 0) constants.push_back(call);
    }
    ASSERT_EQ(constants.size(), 9u);
    EXPECT_NE(constants[0].find("ConstantF 1 0 4:"), std::string::npos);
    EXPECT_NE(constants[1].find("ConstantF 1 8 4:"), std::string::npos);
    EXPECT_NE(constants[8].find("ConstantF 1 16 4:"), std::string::npos);
    // An empty world draws nothing.
    device->Reset();
    device->DrawDebugVisualization(&scene);
    EXPECT_EQ(graphics->drawCalls, 1);
    graphics->Release();
}

}  // namespace zbwiiphysicsdevicebox2dcontacts_test
