// The physics device's per-body operations: forces, velocities, placement,
// mass and the body switches.
#include <functional>

#include "engine/app/entity.h"
#include "physicsdevicefixture.h"

namespace zbwiiphysicsdevicebox2dforces_test {

// Checks the operations that act on one body: pushes, velocities, placement, mass, damping and the
// on/off switches. SetUp turns gravity off and prepares three entities: a movable box at (1, 2), a
// fixed block at (-5, 2) and a stranger that is made but not added. A typical test changes the box
// through the device, steps the world and reads the result back through the getters, with the
// block showing that fixed bodies stay put. Tests that need a fall set gravity themselves.
class PhysicsDeviceForceTest : public PhysicsDeviceFixture {
protected:
    void SetUp() override {
        PhysicsDeviceFixture::SetUp();
        // Without gravity, any velocity the box shows comes from the operation under test.
        device->SetGravity(FVector3(0.0f, 0.0f, 0.0f));
        box = Add("Box", 1.0f, 2.0f, {Box(0.5f, 0.5f)});
        block = Add("Block", -5.0f, 2.0f, {Box(0.5f, 0.5f)}, kFixed);
        // Make builds the entity without placing it in the device, unlike Add, so it serves as a
        // valid pointer that the device doesn't hold.
        stranger = Make("Stranger", 0.0f, 9.0f, {Box(0.5f, 0.5f)});
    }
    FTestPhysicsEntity* box = nullptr;
    FTestPhysicsEntity* block = nullptr;
    FTestPhysicsEntity* stranger = nullptr;
};

TEST_F(PhysicsDeviceForceTest, EveryOperationOnAnEntityNotHeldGivesZeroOrZeros) {
    const FVector3 v(1.0f, 2.0f, 3.0f);
    const FQuaternion q(0.0f, 0.0f, 0.0f, 1.0f);
    // Single-body entities addressed through a bone body index give the same.
    for (FEntity* e : {static_cast<FEntity*>(stranger), static_cast<FEntity*>(nullptr)}) {
        const std::function<int()> setters[] = {
            [&] { return device->AddForce(e, -1, v, 0); },
            [&] { return device->AddForceAtPosition(e, -1, v, v, 0); },
            [&] { return device->AddForceAtLocalPosition(e, -1, v, v, 0); },
            [&] { return device->AddLocalForce(e, -1, v, 0); },
            [&] { return device->AddLocalForceAtPosition(e, -1, v, v, 0); },
            [&] { return device->AddLocalForceAtLocalPosition(e, -1, v, v, 0); },
            [&] { return device->AddTorque(e, -1, v, 0); },
            [&] { return device->AddLocalTorque(e, -1, v, 0); },
            [&] { return device->SetLinearVelocity(e, -1, v); },
            [&] { return device->SetAngularVelocity(e, -1, v); },
            [&] { return device->SetSurfaceVelocity(e, -1, -1, v); },
            [&] { return device->SetLinearDamping(e, -1, 1.0f); },
            [&] { return device->SetAngularDamping(e, -1, 1.0f); },
            [&] { return device->SetPosition(e, -1, v); },
            [&] { return device->SetRotation(e, -1, q); },
            [&] { return device->SetMass(e, -1, 2.0f); },
            [&] { return device->SetBaryCenterAtLocalPosition(e, -1, v); },
            [&] { return device->SetBaryCenterAtPosition(e, -1, v); },
            [&] { return device->EnableGravity(e, -1, 1); },
            [&] { return device->EnableFixedRotation(e, -1, 1); },
            [&] { return device->EnableSleep(e, -1, 1); },
            [&] { return device->EnableDynamic(e, -1, 1); },
            [&] { return device->EnableCollision(e, box, -1, -1, 0); },
            [&] { return device->SetCollisionMask(e, -1, -1, 1); },
            [&] { return device->UpdateGeometry(e); },
            [&] { return device->RemoveEntity(e); },
            [&] { return device->IsPhysics(e); },
        };
        // The index is printed on failure, because the lambdas have no names to tell which
        // operation broke.
        for (size_t i = 0; i < sizeof(setters) / sizeof(setters[0]); i++) EXPECT_EQ(setters[i](), 0) << i;
        // The last two entries ask about the held box, but through bone indices 0 and 3, which a
        // single-body entity lacks, so they too must read as zeros.
        const std::function<FVector3()> getters[] = {
            [&] { return device->GetPointVelocity(e, -1, v); },
            [&] { return device->GetLinearVelocity(e, -1); },
            [&] { return device->GetAngularVelocity(e, -1); },
            [&] { return device->GetSurfaceVelocity(e, -1, 0); },
            [&] { return device->GetPosition(e, -1); },
            [&] { return device->GetAngle(e, -1); },
            [&] { return device->GetBaryCenterAtLocalPosition(e, -1); },
            [&] { return device->GetBaryCenterAtPosition(e, -1); },
            [&] { return device->GetPosition(box, 0); },
            [&] { return device->GetLinearVelocity(box, 3); },
        };
        for (size_t i = 0; i < sizeof(getters) / sizeof(getters[0]); i++) {
            FVector3 r = getters[i]();
            EXPECT_TRUE(r.x == 0.0f && r.y == 0.0f && r.z == 0.0f) << i;
        }
        EXPECT_EQ(device->GetMass(e, -1), 0.0f);
        EXPECT_EQ(device->GetLinearDamping(e, -1), 0.0f);
        EXPECT_EQ(device->GetAngularDamping(e, -1), 0.0f);
        EXPECT_EQ(device->GetEntitySkeleton(e), nullptr);
        FQuaternion r = device->GetRotation(e, -1);
        // The rotation of an entity not held is all zeros, w included. That is not the identity
        // rotation, so a caller can't use it as one.
        EXPECT_TRUE(r.x == 0.0f && r.y == 0.0f && r.z == 0.0f && r.w == 0.0f);
    }
    // A body index beyond a single-body entity's bone bodies reads nothing.
    EXPECT_EQ(device->SetPosition(box, 2, FVector3(0, 0, 0)), 0);
    EXPECT_EQ(device->GetLinearDamping(box, 0), 0.0f);
    // Sums and means take a single body whatever the index.
    EXPECT_EQ(device->GetMass(box, 0), device->GetMass(box, -1));
    // Gives 0 even for an entity the device holds, as do the cloth, character and particle calls
    // that follow.
    EXPECT_EQ(device->SetMaxAngularVelocity(box, -1, 1.0f), 0);
    EXPECT_EQ(device->AddCharacter(nullptr), 0);
    EXPECT_EQ(device->AddCloth(nullptr, box, box, FVector3(0, 0, 0), q), 0);
    EXPECT_EQ(device->AddParticle(nullptr, nullptr), 0);
    EXPECT_EQ(device->IsHardwarePresent(), 0);
    EXPECT_EQ(device->IsHardwareRunning(), 0);
}

TEST_F(PhysicsDeviceForceTest, ForcesMoveDynamicBodiesAndLeaveFixedOnesAlone) {
    const FVector3 force(60.0f, 0.0f, 0.0f);
    const FVector3 lever(1.0f, 3.0f, 0.0f);  // one unit above the origin at (1, 2)
    // The two flags say whether the box should gain linear and angular velocity after one step.
    // LocalTorque has both false: the call is accepted but the box doesn't turn.
    struct Case {
        const char* name;
        std::function<int(FEntity*)> push;
        bool moves;
        bool turns;
    } cases[] = {
        {"AddForce", [&](FEntity* e) { return device->AddForce(e, -1, force, 0); }, true, false},
        {"AtOrigin", [&](FEntity* e) { return device->AddForceAtPosition(e, -1, force, FVector3(1, 2, 0), 0); },
         true, false},
        {"AtPosition", [&](FEntity* e) { return device->AddForceAtPosition(e, -1, force, lever, 0); }, true, true},
        {"AtLocalPosition",
         [&](FEntity* e) { return device->AddForceAtLocalPosition(e, -1, force, FVector3(0, 1, 0), 0); }, true, true},
        {"Local", [&](FEntity* e) { return device->AddLocalForce(e, -1, force, 0); }, true, false},
        {"LocalAtPosition", [&](FEntity* e) { return device->AddLocalForceAtPosition(e, -1, force, lever, 0); }, true,
         true},
        {"LocalAtLocal",
         [&](FEntity* e) { return device->AddLocalForceAtLocalPosition(e, -1, force, FVector3(0, 1, 0), 0); }, true,
         true},
        {"Torque", [&](FEntity* e) { return device->AddTorque(e, -1, FVector3(0, 0, 5), 0); }, false, true},
        {"LocalTorque", [&](FEntity* e) { return device->AddLocalTorque(e, -1, FVector3(0, 0, 5), 0); }, false,
         false},
    };
    for (const Case& c : cases) {
        // The box is shared by all the cases, so its placement and both velocities are put back
        // first; otherwise a push from one case would show up in the next.
        device->SetPosition(box, -1, FVector3(1, 2, 0));
        device->SetRotation(box, -1, FQuaternion(0, 0, 0, 1));
        device->SetLinearVelocity(box, -1, FVector3(0, 0, 0));
        device->SetAngularVelocity(box, -1, FVector3(0, 0, 0));
        // The centre of mass away from the origin: levers still count from the origin.
        device->SetBaryCenterAtLocalPosition(box, -1, FVector3(0.25f, -0.25f, 0));
        EXPECT_EQ(c.push(box), 1) << c.name;
        // A fixed body accepts the call and returns 1 as well, so the result doesn't tell whether
        // anything will move.
        EXPECT_EQ(c.push(block), 1) << c.name;
        device->Simulate(kStep);
        EXPECT_EQ(device->GetLinearVelocity(box, -1).x != 0.0f, c.moves) << c.name;
        EXPECT_EQ(device->GetAngularVelocity(box, -1).z != 0.0f, c.turns) << c.name;
        if (c.turns && c.moves) {
            // A push along +x one unit above the origin gives a torque of 0 * 0 - 1 * 60 = -60,
            // which is clockwise and so negative.
            EXPECT_LT(device->GetAngularVelocity(box, -1).z, 0.0f) << c.name;
        }
        FVector3 still = device->GetPosition(block, -1);
        EXPECT_EQ(still.x, -5.0f) << c.name;
        EXPECT_EQ(device->GetLinearVelocity(block, -1).x, 0.0f) << c.name;
    }
}

TEST_F(PhysicsDeviceForceTest, QueriesReadTheBody) {
    device->SetLinearVelocity(box, -1, FVector3(1.0f, 0.0f, 0.0f));
    device->SetAngularVelocity(box, -1, FVector3(0.0f, 0.0f, 2.0f));
    // The point is one unit above the origin, so a spin of 2 adds -2 * 1 along x to the body's own
    // velocity of 1, giving -1.
    FVector3 p = device->GetPointVelocity(box, -1, FVector3(1.0f, 3.0f, 0.0f));
    EXPECT_FLOAT_EQ(p.x, 1.0f - 2.0f * 1.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    // The result is 0 although the turn takes effect, as the angle read next shows, so it can't be
    // used as a sign of success. Equal z and w of sqrt(0.5) make a quarter turn, about 1.5708
    // radians.
    EXPECT_EQ(device->SetRotation(box, -1, FQuaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f))), 0);
    EXPECT_NEAR(device->GetAngle(box, -1).z, 1.5707964f, 1e-6f);
    FQuaternion r = device->GetRotation(box, -1);
    EXPECT_NEAR(r.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(r.w, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(device->SetMass(box, -1, 5.0f), 1);
    EXPECT_FLOAT_EQ(device->GetMass(box, -1), 5.0f);
    FVector3 c = device->GetBaryCenterAtLocalPosition(box, -1);
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
    // The target is a world position 0.5 above the origin. With the box turned by a quarter, that
    // is (0.5, 0) in its own frame, so reading it back also tests the conversion through the
    // rotation.
    EXPECT_EQ(device->SetBaryCenterAtPosition(box, -1, FVector3(1.0f, 2.5f, 0.0f)), 1);
    FVector3 world = device->GetBaryCenterAtPosition(box, -1);
    EXPECT_NEAR(world.x, 1.0f, 1e-5f);
    EXPECT_NEAR(world.y, 2.5f, 1e-5f);
    // Moving the centre of mass must not undo the mass set earlier.
    EXPECT_FLOAT_EQ(device->GetMass(box, -1), 5.0f);
    EXPECT_EQ(device->SetLinearDamping(box, -1, 0.5f), 1);
    EXPECT_EQ(device->SetAngularDamping(box, -1, 0.25f), 1);
    EXPECT_EQ(device->GetLinearDamping(box, -1), 0.5f);
    EXPECT_EQ(device->GetAngularDamping(box, -1), 0.25f);
    EXPECT_EQ(device->SetSurfaceVelocity(box, -1, 0, FVector3(0, 0, 3.0f)), 1);
    EXPECT_EQ(device->GetSurfaceVelocity(box, -1, 0).z, 3.0f);
    // Surface velocity is kept per shape: the value went to shape 0, and the box has no shape 1,
    // so this reads zero.
    EXPECT_EQ(device->GetSurfaceVelocity(box, -1, 1).z, 0.0f);
}

TEST_F(PhysicsDeviceForceTest, BodySwitchesTurnGravityRotationSleepAndMotion) {
    device->SetGravity(FVector3(0.0f, -10.0f, 0.0f));
    // Gravity off: the body floats.
    EXPECT_EQ(device->EnableGravity(box, -1, 0), 1);
    Step(5);
    EXPECT_EQ(device->GetLinearVelocity(box, -1).y, 0.0f);
    EXPECT_EQ(device->EnableGravity(box, -1, 1), 1);
    Step(5);
    EXPECT_LT(device->GetLinearVelocity(box, -1).y, 0.0f);
    // Fixed rotation: 1 locks, 0 frees.
    EXPECT_EQ(device->EnableFixedRotation(box, -1, 1), 1);
    // The same torque is applied while locked and again after the lock is lifted, so only the
    // switch can explain the different outcome.
    device->AddTorque(box, -1, FVector3(0, 0, 50), 0);
    Step(1);
    EXPECT_EQ(device->GetAngularVelocity(box, -1).z, 0.0f);
    EXPECT_EQ(device->EnableFixedRotation(box, -1, 0), 1);
    device->AddTorque(box, -1, FVector3(0, 0, 50), 0);
    Step(1);
    EXPECT_GT(device->GetAngularVelocity(box, -1).z, 0.0f);
    // Dynamic off stops the body and fixes it; on gives it its shapes' mass back.
    float mass = device->GetMass(box, -1);
    EXPECT_EQ(device->EnableDynamic(box, -1, 0), 1);
    // A body that is not dynamic reports no mass, which is why the value was saved before the
    // switch.
    EXPECT_EQ(device->GetMass(box, -1), 0.0f);
    EXPECT_EQ(device->GetLinearVelocity(box, -1).y, 0.0f);
    FVector3 held = device->GetPosition(box, -1);
    Step(5);
    // An exact comparison is right here: a fixed body must not drift at all, even with gravity on.
    EXPECT_EQ(device->GetPosition(box, -1).y, held.y);
    EXPECT_EQ(device->EnableDynamic(box, -1, 1), 1);
    EXPECT_FLOAT_EQ(device->GetMass(box, -1), mass);
    Step(5);
    EXPECT_LT(device->GetPosition(box, -1).y, held.y);
    // Sleep off keeps the body awake.
    EXPECT_EQ(device->EnableSleep(box, -1, 0), 1);
    EXPECT_FALSE(BodyOf(box)->IsSleeping());
    // Being awake could just mean that the box is still falling; the cleared flag shows that it
    // may not go to sleep later either.
    EXPECT_EQ(BodyOf(box)->GetFlags() & orvix2d::b2Body::e_allowSleepFlag, 0);
}

TEST_F(PhysicsDeviceForceTest, CollisionBetweenTwoEntitiesCanBeSwitchedOff) {
    device->SetGravity(FVector3(0.0f, -20.0f, 0.0f));
    FTestPhysicsEntity* floor = Add("Floor", 0.0f, 0.0f, {Box(10.0f, 0.5f)}, kFixed);
    // Resting on the floor would leave it at y = 1. It starts at x = 3, clear of the box at x = 1,
    // which falls as well.
    FTestPhysicsEntity* ghost = Add("Falling", 3.0f, 2.0f, {Box(0.5f, 0.5f)});
    EXPECT_EQ(device->EnableCollision(floor, ghost, -1, -1, 0), 1);
    Step(60);
    // The floor ends at y = -0.5, so a centre below -1 means that the entity went right through.
    EXPECT_LT(device->GetPosition(ghost, -1).y, -1.0f);
}

TEST_F(PhysicsDeviceForceTest, ExplosionsPushBodiesAway) {
    // The blast is centred at (0, 2), level with both bodies: the box on its right must gain speed
    // along +x, while the fixed block on its left keeps zero velocity.
    EXPECT_EQ(device->AddForce(FVector3(0.0f, 2.0f, 0.0f), 100.0f, 5.0f, 0), 1);
    Step(1);
    EXPECT_GT(device->GetLinearVelocity(box, -1).x, 0.0f);
    EXPECT_EQ(device->GetLinearVelocity(block, -1).x, 0.0f);
}

}  // namespace zbwiiphysicsdevicebox2dforces_test
