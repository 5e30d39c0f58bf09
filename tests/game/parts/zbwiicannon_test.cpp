// The cannon from the disc's storage in the part scene on the real physics
// device: its build (the two wheel hinges and the locked barrel hinge
// appended to its set-up, its own ball hidden in the barrel), the barrel
// pose in the editor, the tilt bounds, the fuse counted in steps, the shot
// (the ball leaving the muzzle along the barrel, the recoil, the one-step
// pulse, which bodies the ball touches afterwards), the barrel locked where
// it was aimed when the player lets go, "Flip" and a tied rope, the level
// record, and two runs alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicannon.h"
#include "game/parts/zbwiicannonball.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiicannontest {

using C = ZBWiiCannon;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265f;
constexpr float kDegree = kPi / 180.0f;

struct CannonScene : PartScene {
    explicit CannonScene(uint32_t gravity = 0) : PartScene(gravity) {
        for (const char* path :
             {"Parts/cannon.ovs", "Parts/rope.ovs", "Systems/fire.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    ~CannonScene() { DetachUserData(); }
    C* Cannon(float x, float y) {
        auto* cannon = static_cast<C*>(Spawn("ZBWiiCannon", 0, 0));
        if (cannon) {
            cannon->MoveTo(FVector2(x, y));
            cannon->UpdateTransform();
        }
        return cannon;
    }
    // Steps until the cannon's fuse state leaves the state (at most limit);
    // the number of steps taken.
    int StepWhile(C* cannon, int32_t state, int limit = 400) {
        int steps = 0;
        while (cannon->GetFuseState() == state && steps < limit) {
            Step();
            steps++;
        }
        return steps;
    }
};

void Activate(C* cannon, int32_t value) {
    cannon->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{value});
}

ZBWiiLogicValue::Logic* Output(C* cannon) { return cannon->GetLogicOut(0); }
bool OutputHigh(C* cannon) {
    ZBWiiLogicValue::Logic* out = Output(cannon);
    return out && (out->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
}

// The steps a timer of that many seconds takes to reach 0 at 60 a second.
int StepsOf(float seconds) {
    int steps = 0;
    for (float t = seconds; t > 0.0f; t -= 1.0f / 60.0f) steps++;
    return steps;
}

FVector3 Origin(const FMatrix4& m) { return FVector3(m.m[0][3], m.m[1][3], m.m[2][3]); }

// Where the instance's tag lies in the world.
FVector3 TagInWorld(C* cannon, const char* tag) {
    FMatrix4 local;
    EXPECT_TRUE(cannon->GetModelInstance()->GetTag(FName(tag), &local)) << tag;
    FMatrix4 world;
    const FMatrix4 transform = cannon->GetTransform();
    FtMatrixMultiply(&world, &local, &transform);
    return Origin(world);
}

TEST(CannonTest, TheBuildHingesWheelsAndALockedBarrelAndHoldsItsOwnBallHidden) {
    CannonScene scene;
    C* cannon = scene.Cannon(1.0f, 2.0f);
    ASSERT_NE(cannon, nullptr);
    EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_LOADED));
    EXPECT_FLOAT_EQ(cannon->GetFuseTimer(), 2.0f);
    ASSERT_GE(cannon->GetMuzzleBone(), 1);
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(cannon);
    ASSERT_NE(instance, nullptr);
    FPhysicsSetup* setup = instance->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetJointCount(), 3);
    // Every body stays loose: the whole cannon rolls.
    for (int i = 0; i < setup->GetBodyCount(); i++) {
        EXPECT_FALSE(setup->GetBodyFlags(i) & FPhysicsSetup::BODY_STATIC) << i;
    }
    const FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(cannon);
    ASSERT_NE(skeleton, nullptr);
    const struct {
        const char* bone;
        FVector2 anchor;
        uint32_t flags;
    } kJoints[] = {
        {"CannonWheel1Bone", ZBWiiSkeletalDevice::BoneTagOrigin(skeleton, "Joint1"), 0},
        {"CannonWheel2Bone", ZBWiiSkeletalDevice::BoneTagOrigin(skeleton, "Joint2"), 0},
        {"MuzzleBone", FVector2(0.0f, 0.5f), FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR},
    };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(kJoints[i].bone);
        auto* joint = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(i));
        ASSERT_EQ(joint->Type, FPhysicsSetup::JOINT_REVOLUTE);
        EXPECT_EQ(joint->BodyIndices[0], 0);
        EXPECT_EQ(joint->BodyIndices[1], ZBWiiSkeletalDevice::FindBone(skeleton, kJoints[i].bone));
        EXPECT_NE(kJoints[i].anchor.y, 0.0f);
        EXPECT_FLOAT_EQ(joint->Anchors[0].x, kJoints[i].anchor.x);
        EXPECT_FLOAT_EQ(joint->Anchors[0].y, kJoints[i].anchor.y);
        EXPECT_EQ(joint->Anchors[1].x, 0.0f);
        EXPECT_EQ(joint->Anchors[1].y, 0.0f);
        EXPECT_EQ(joint->JointFlags, kJoints[i].flags);
    }
    auto* barrel = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(2));
    EXPECT_EQ(cannon->GetBarrelJoint(), 2);
    EXPECT_EQ(barrel->LowerLimit, 0.0f);
    EXPECT_EQ(barrel->UpperLimit, 0.0f);
    EXPECT_EQ(barrel->MaxMotorForce, 1000.0f);
    // Its own ball, out of the pointer's reach, sits at the barrel's pivot.
    ZBWiiCannonBall* ball = cannon->GetBall();
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->GetLevel(), cannon->GetLevel());
    EXPECT_FALSE(ball->GetPartFlags() & ZBWiiPart::PART_PICKABLE);
    EXPECT_NEAR(ball->GetPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(ball->GetPosition().y, 2.5f, 1e-5f);
    // The rope slot on the carriage; a "Logic" output at its tag.
    bool rope = false;
    for (int i = 0; i < cannon->GetConnectSlotCount(); i++) {
        if (cannon->GetConnectSlotSystem(i) == FName("Rope")) {
            rope = true;
            EXPECT_GE(cannon->GetConnectSlotTagID(i), 0);
        }
    }
    EXPECT_TRUE(rope);
    EXPECT_EQ(cannon->GetLogicOutCount(), 1);
    EXPECT_NE(cannon->GetFireShape(), nullptr);
}

TEST(CannonTest, RotateToSetsTheBarrelsElevationWithinItsRangeAndNotWhileRunning) {
    const struct {
        float elevation;  // asked, degrees (negative raises the muzzle)
        bool flipped;
        float clamped;
        float aimMin, aimMax;  // degrees
        uint32_t step;
    } kCases[] = {
        {-90.0f, false, -80.0f, 0.0f, 90.0f, 31},   {-45.0f, false, -45.0f, -35.0f, 55.0f, 35},
        {0.0f, false, 0.0f, -80.0f, 10.0f, 0},      {20.0f, false, 10.0f, -90.0f, 0.0f, 1},
        {-90.0f, true, -80.0f, -90.0f, 0.0f, 31},   {-45.0f, true, -45.0f, -55.0f, 35.0f, 35},
        {0.0f, true, 0.0f, -10.0f, 80.0f, 0},       {20.0f, true, 10.0f, 0.0f, 90.0f, 1},
    };
    CannonScene scene;
    C* cannon = scene.Cannon(0.0f, 1.0f);
    ASSERT_NE(cannon, nullptr);
    const int muzzle = cannon->GetMuzzleBone();
    const FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(cannon);
    ASSERT_NE(skeleton, nullptr);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.elevation << (c.flipped ? " flipped" : ""));
        cannon->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{c.flipped ? 1 : 0});
        EXPECT_EQ(cannon->GetCustomizeValue(FName("Flip")), c.flipped ? 1 : 0);
        // Unflipped, the part's rotation turns the other way from the elevation.
        const float angle = (c.flipped ? c.elevation : -c.elevation) * kDegree;
        cannon->RotateTo(angle);
        EXPECT_FLOAT_EQ(cannon->GetRotationRequest(), angle);
        EXPECT_FLOAT_EQ(cannon->GetRotationOffset(), -angle);
        EXPECT_NEAR(cannon->GetBarrelElevation(), c.clamped * kDegree, 1e-5f);
        EXPECT_NEAR(cannon->GetAimMin(), c.aimMin * kDegree, 1e-5f);
        EXPECT_NEAR(cannon->GetAimMax(), c.aimMax * kDegree, 1e-5f);
        EXPECT_EQ(cannon->GetRotationStep(), c.step);
        // The barrel bone turned by the elevation about its pivot.
        const FMatrix4 bone = ZBWiiSkeletalDevice::BoneLocal(skeleton, muzzle);
        EXPECT_NEAR(std::atan2(bone.m[1][0], bone.m[0][0]), c.clamped * kDegree, 1e-4f);
        EXPECT_NEAR(bone.m[1][3], 0.5f, 1e-5f);
        // Flipped, the cannon is turned half round the vertical axis.
        EXPECT_NEAR(std::fabs(cannon->GetRotation().y), c.flipped ? 1.0f : 0.0f, 1e-6f);
    }
    cannon->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{0});
    cannon->RotateTo(30.0f * kDegree);
    scene.Start();
    cannon->RotateTo(-5.0f * kDegree);
    cannon->RotateTo(std::nanf(""));
    EXPECT_FLOAT_EQ(cannon->GetRotationRequest(), 30.0f * kDegree);
    EXPECT_NEAR(cannon->GetBarrelElevation(), -30.0f * kDegree, 1e-5f);
    scene.Stop();
    // A clone takes the source's barrel pose.
    C* clone = scene.Cannon(3.0f, 1.0f);
    ASSERT_NE(clone, nullptr);
    clone->CloneDone(cannon);
    EXPECT_FLOAT_EQ(clone->GetRotationRequest(), 30.0f * kDegree);
    EXPECT_NEAR(clone->GetBarrelElevation(), -30.0f * kDegree, 1e-5f);
}

TEST(CannonTest, TheRemotesRollAimsWithinTheBoundsWhateverTheElevation) {
    const struct {
        bool flipped;
        float elevation;  // degrees
        float roll;       // radians
        float aim;        // degrees
    } kCases[] = {
        {false, 0.0f, 0.3f, -0.3f / kDegree},
        {false, 0.0f, 2.0f, -80.0f},
        {false, 0.0f, -2.0f, 10.0f},
        {false, -45.0f, 2.0f, -80.0f},
        {false, -45.0f, -2.0f, 10.0f},
        {true, -45.0f, 2.0f, -10.0f},
        {true, -45.0f, -2.0f, 80.0f},
        {true, 10.0f, -0.5f, 0.5f / kDegree},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << (c.flipped ? "flipped " : "") << c.elevation << " roll " << c.roll);
        CannonScene scene;
        C* cannon = scene.Cannon(0.0f, 1.0f);
        ASSERT_NE(cannon, nullptr);
        cannon->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{c.flipped ? 1 : 0});
        cannon->RotateTo((c.flipped ? c.elevation : -c.elevation) * kDegree);
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        FInputMap::EventArgs tilt{};
        tilt.User = player->GetUser();
        tilt.Vector[2] = c.roll;
        // Another player's part: the event is not this cannon's.
        cannon->Tilt(nullptr, &tilt);
        EXPECT_EQ(cannon->GetAimAngle(), 0.0f);
        player->SetPartCurrent(cannon, -1);
        cannon->Tilt(nullptr, &tilt);
        EXPECT_NEAR(cannon->GetAimAngle(), c.aim * kDegree, 1e-5f);
        tilt.Vector[2] = std::nanf("");
        cannon->Tilt(nullptr, &tilt);
        EXPECT_NEAR(cannon->GetAimAngle(), c.aim * kDegree, 1e-5f);
        DetachUserData();
    }
}

// "Activate" 1 in the editor and fire of heat 0.7 both fire the cannon 2 s
// into the run; a weaker fire runs the timer down without lighting it.
TEST(CannonTest, TheFuseBurnsTwoSecondsFromActivateAndFromFire) {
    {
        CannonScene scene;
        scene.Box();
        C* cannon = scene.Cannon(0.0f, 0.0f);
        ASSERT_NE(cannon, nullptr);
        Activate(cannon, 1);
        EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_BURNING));
        // The editor shows it burning; its time only runs in the simulation.
        for (int i = 0; i < 30; i++) cannon->Tick(1.0f / 60.0f, nullptr, 0);
        EXPECT_FLOAT_EQ(cannon->GetFuseTimer(), 2.0f);
        scene.Start();
        EXPECT_FLOAT_EQ(cannon->GetFuseTimer(), 2.0f);
        EXPECT_EQ(scene.StepWhile(cannon, C::FUSE_BURNING), StepsOf(2.0f));
        EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_FIRING));
        scene.Step();
        EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_FIRED));
        scene.Stop();
    }
    {
        // Any other value is kept as the state: 2 fires in the first step.
        CannonScene scene;
        scene.Box();
        C* cannon = scene.Cannon(0.0f, 0.0f);
        ASSERT_NE(cannon, nullptr);
        Activate(cannon, 2);
        EXPECT_EQ(cannon->GetCustomizeValue(FName("Activate")), 2);
        scene.Start();
        scene.Step();
        EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_FIRED));
        EXPECT_TRUE(OutputHigh(cannon));
        scene.Stop();
    }
    for (float heat : {0.69f, 0.7f}) {
        SCOPED_TRACE(heat);
        CannonScene scene;
        scene.Box();
        C* cannon = scene.Cannon(0.0f, 0.0f);
        ASSERT_NE(cannon, nullptr);
        scene.Start();
        cannon->GetFireShape()->RaiseShapeFlags(V::SHAPE_REACHED);
        cannon->GetFireData()->Heat = heat;
        for (int i = 0; i < 30; i++) cannon->Tick(1.0f / 60.0f, nullptr, 0);
        cannon->GetFireData()->Heat = 0.0f;
        if (heat < 0.7f) {
            EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_LOADED));
            EXPECT_NEAR(cannon->GetFuseTimer(), 1.5f, 1e-4f);
        } else {
            // Lit in its first step, which already counts; the fire may go.
            EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_BURNING));
            EXPECT_NEAR(cannon->GetFuseTimer(), 1.5f, 1e-4f);
            cannon->GetFireShape()->ClearShapeFlags(V::SHAPE_REACHED);
            EXPECT_EQ(scene.StepWhile(cannon, C::FUSE_BURNING), StepsOf(1.5f));
            EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_FIRING));
        }
        scene.Stop();
    }
}

// Without gravity the held ball and the cannon float where they are put, so
// what touches what after the shot is seen alone.
TEST(CannonTest, TheShotLaunchesTheBallAlongTheBarrelRecoilsAndPulsesOnce) {
    for (float elevation : {0.0f, -30.0f}) {
        SCOPED_TRACE(elevation);
        CannonScene scene(VURorAvuveDezi::GRAVITY_NONE);
        C* cannon = scene.Cannon(0.0f, 3.0f);
        ASSERT_NE(cannon, nullptr);
        cannon->RotateTo(-elevation * kDegree);
        Activate(cannon, 1);
        scene.Start();
        FPhysicsDevice* device = scene.Physics();
        ZBWiiCannonBall* ball = cannon->GetBall();
        ASSERT_NE(ball, nullptr);
        EXPECT_FALSE(ball->IsVisible());
        ASSERT_NE(device->IsPhysics(ball), 0);
        const int muzzle = cannon->GetMuzzleBone();
        scene.StepWhile(cannon, C::FUSE_BURNING);
        ASSERT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_FIRING));
        EXPECT_FALSE(OutputHigh(cannon));
        // The barrel stands at its elevation, locked to the carriage.
        const FMatrix4 pose = ZBWiiSkeletalDevice::CurrentSkeleton(cannon)->GetBoneTransform(muzzle);
        const float barrel = std::atan2(pose.m[1][0], pose.m[0][0]);
        EXPECT_NEAR(barrel, elevation * kDegree, 2e-3f);
        const FVector3 mouth = TagInWorld(cannon, "CannonBallJoint");
        const FVector3 carriage = device->GetLinearVelocity(cannon, 0);
        scene.Step();  // the shot: the ball is put in the barrel's mouth and pushed
        EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_FIRED));
        EXPECT_TRUE(ball->IsVisible());
        EXPECT_TRUE(OutputHigh(cannon));
        EXPECT_EQ(Output(cannon)->GetPlayerMask(), 0u);
        const FVector3 put = device->GetPosition(ball, -1);
        EXPECT_NEAR(put.x, mouth.x, 1e-4f);
        EXPECT_NEAR(put.y, mouth.y, 1e-4f);
        // The pulse lasts one step; the pushes act in it.
        scene.Step();
        EXPECT_FALSE(OutputHigh(cannon));
        // The ball flies along the barrel (its -x turned by the barrel) at
        // what 1000 gives its mass in a step, less the damping.
        const FVector3 along(-std::cos(barrel), -std::sin(barrel), 0.0f);
        const FVector3 v = device->GetLinearVelocity(ball, -1);
        const float speed = std::sqrt(v.x * v.x + v.y * v.y);
        EXPECT_NEAR(speed, 1000.0f / 60.0f / device->GetMass(ball, -1), 0.05f * speed);
        EXPECT_NEAR((v.x * along.x + v.y * along.y) / speed, 1.0f, 1e-3f);
        const FVector3 at = device->GetPosition(ball, -1);
        EXPECT_NEAR((at.x - mouth.x) * along.y - (at.y - mouth.y) * along.x, 0.0f, 1e-3f);
        EXPECT_GT((at.x - mouth.x) * along.x + (at.y - mouth.y) * along.y, 0.1f);
        // The cannon is kicked back against the shot.
        const FVector3 kick = device->GetLinearVelocity(cannon, 0) - carriage;
        EXPECT_LT(kick.x * along.x + kick.y * along.y, -0.1f);
        // The flash lasts 0.1 s from the shot.
        int flash = 0;
        for (float t = 0.1f; t >= 0.0f; t -= 1.0f / 60.0f) flash++;
        EXPECT_EQ(scene.StepWhile(cannon, C::FUSE_FIRED), flash - 1);
        EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_SPENT));
        scene.Stop();
    }
}

// After the flash the ball touches the barrel and wheel 2 again, never the
// carriage or wheel 1: the ball is put, at rest, on each body in turn.
TEST(CannonTest, TheSpentBallTouchesTheBarrelAndWheelTwoButNotTheCarriageOrWheelOne) {
    const struct {
        const char* body;
        int bone;  // 0 the carriage, 1 and 2 the wheels, 3 the barrel
        FVector2 offset;
        bool touches;
    } kCases[] = {
        {"carriage", 0, FVector2(0.0f, 0.2f), false},
        {"wheel 1", 1, FVector2(0.0f, 0.0f), false},
        {"wheel 2", 2, FVector2(0.0f, 0.0f), true},
        {"barrel", 3, FVector2(-0.25f, 0.0f), true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.body);
        CannonScene scene(VURorAvuveDezi::GRAVITY_NONE);
        C* cannon = scene.Cannon(0.0f, 3.0f);
        ASSERT_NE(cannon, nullptr);
        Activate(cannon, 1);
        scene.Start();
        scene.StepWhile(cannon, C::FUSE_BURNING);
        scene.StepWhile(cannon, C::FUSE_FIRING);
        scene.StepWhile(cannon, C::FUSE_FIRED);
        ASSERT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_SPENT));
        FPhysicsDevice* device = scene.Physics();
        ZBWiiCannonBall* ball = cannon->GetBall();
        // Stop the cannon, then put the ball on the body, at rest.
        for (int b = 0; b < 4; b++) {
            device->SetLinearVelocity(cannon, b, FVector3(0.0f, 0.0f, 0.0f));
            device->SetAngularVelocity(cannon, b, FVector3(0.0f, 0.0f, 0.0f));
        }
        const FVector3 origin = device->GetPosition(cannon, c.bone);
        const float a = device->GetAngle(cannon, c.bone).z;
        const FVector3 put(origin.x + std::cos(a) * c.offset.x - std::sin(a) * c.offset.y,
                           origin.y + std::sin(a) * c.offset.x + std::cos(a) * c.offset.y, 0.0f);
        device->SetPosition(ball, -1, put);
        device->SetLinearVelocity(ball, -1, FVector3(0.0f, 0.0f, 0.0f));
        device->SetAngularVelocity(ball, -1, FVector3(0.0f, 0.0f, 0.0f));
        scene.Step();
        scene.Step();
        const FVector3 now = device->GetPosition(ball, -1);
        const float pushed = std::hypot(now.x - put.x, now.y - put.y);
        if (c.touches) {
            EXPECT_GT(pushed, 0.005f);
        } else {
            EXPECT_LT(pushed, 1e-4f);
        }
        scene.Stop();
    }
}

TEST(CannonTest, ThePulseCarriesTheOperatorsMaskOrNone) {
    for (uint32_t mask : {0u, 0x4u}) {
        SCOPED_TRACE(mask);
        CannonScene scene;
        scene.Box();
        C* cannon = scene.Cannon(0.0f, 0.0f);
        ASSERT_NE(cannon, nullptr);
        ZBWiiUserData* player = AttachUserData(scene.game, 2);
        scene.Start();
        if (mask) {
            player->SetPartCurrent(cannon, -1);
            cannon->InteractionStart(ZBWiiPart::Interactive{mask, 2, 2, -1});
            // The operator's special button lights the fuse.
            FInputMap::EventArgs press{};
            press.User = player->GetUser();
            cannon->SpecialDown(nullptr, &press);
            scene.Step();
            cannon->SpecialUp(nullptr, &press);
        } else {
            cannon->InteractionDirectStart(ZBWiiPart::Interactive{0, 0, 0, -1});
            scene.Step();
            cannon->InteractionDirectStop();
        }
        EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_BURNING));
        scene.StepWhile(cannon, C::FUSE_BURNING);
        scene.Step();
        ASSERT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_FIRED));
        EXPECT_TRUE(OutputHigh(cannon));
        EXPECT_EQ(Output(cannon)->GetPlayerMask(), mask);
        scene.Step();
        EXPECT_FALSE(OutputHigh(cannon));
        EXPECT_EQ(Output(cannon)->GetPlayerMask(), 0u);
        if (mask) cannon->InteractionStop();
        scene.Stop();
    }
}

TEST(CannonTest, LetGoTheBarrelStaysInADegreeBelowItsLastAim) {
    CannonScene scene;
    scene.Box();
    C* cannon = scene.Cannon(0.0f, 0.0f);
    ASSERT_NE(cannon, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    player->SetPartCurrent(cannon, -1);
    scene.Start();
    FPhysicsDevice* device = scene.Physics();
    const int muzzle = cannon->GetMuzzleBone();
    auto barrel = [&] { return device->GetAngle(cannon, muzzle).z - device->GetAngle(cannon, 0).z; };
    for (int i = 0; i < 20; i++) scene.Step();
    EXPECT_NEAR(barrel(), 0.0f, 2e-3f);
    cannon->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    FRevoluteJoint2D* joint = cannon->RunningBarrel();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->MotorSettings.MaxTorque, 20.0f);
    EXPECT_FLOAT_EQ(joint->LowerLimit, -80.0f * kDegree);
    EXPECT_FLOAT_EQ(joint->UpperLimit, 10.0f * kDegree);
    // A roll of 0.5 raises the muzzle half a radian.
    FInputMap::EventArgs tilt{};
    tilt.User = player->GetUser();
    tilt.Vector[2] = 0.5f;
    cannon->Tilt(nullptr, &tilt);
    for (int i = 0; i < 180; i++) scene.Step();
    EXPECT_NEAR(barrel(), -0.5f, std::acos(0.999f) + 2e-3f);
    cannon->InteractionStop();
    EXPECT_FLOAT_EQ(joint->UpperLimit, -0.5f);
    EXPECT_FLOAT_EQ(joint->LowerLimit, -0.5f - kDegree);
    EXPECT_EQ(joint->MotorSettings.MaxTorque, 0.0f);
    EXPECT_EQ(joint->MotorSettings.Speed, 0.0f);
    for (int i = 0; i < 120; i++) scene.Step();
    EXPECT_LE(barrel(), -0.5f + 2e-3f);
    EXPECT_GE(barrel(), -0.5f - kDegree - 2e-3f);
    scene.Stop();
}

TEST(CannonTest, FlipDestroysATiedRopeAndHidingOnlyLetsItGo) {
    for (bool flip : {true, false}) {
        SCOPED_TRACE(flip ? "flip" : "hide");
        CannonScene scene;
        C* cannon = scene.Cannon(2.0f, 1.0f);
        ASSERT_NE(cannon, nullptr);
        int slot = -1;
        for (int i = 0; i < cannon->GetConnectSlotCount(); i++) {
            if (cannon->GetConnectSlotSystem(i) == FName("Rope")) slot = i;
        }
        ASSERT_GE(slot, 0);
        ZBWiiPart* anchor = scene.Block(FVector2(0.0f, 6.0f), FVector2(0.2f, 0.2f));
        anchor->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        auto* rope = static_cast<ZBWiiRope*>(scene.Spawn("ZBWiiRope", 0, 0));
        ASSERT_NE(rope, nullptr);
        for (auto [a, slotA, b, slotB] : {std::tuple<ZBWiiPart*, int, ZBWiiPart*, int>{rope, rope->GetSlotA(), anchor, 0},
                                          {rope, rope->GetSlotB(), cannon, slot}}) {
            ASSERT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
            ASSERT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
        }
        if (flip) {
            cannon->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
            EXPECT_TRUE(rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
        } else {
            cannon->Show(0);
            EXPECT_FALSE(rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
            EXPECT_FALSE(rope->IsVisible());
        }
        EXPECT_EQ(cannon->GetConnectSlotPart(slot), nullptr);
        EXPECT_EQ(cannon->GetConnectSlotState(slot), uint32_t(ZBWiiPart::SLOT_FREE));
        EXPECT_EQ(anchor->GetConnectSlotPart(0), nullptr);
    }
}

TEST(CannonTest, TheRecordHoldsPlayersColourTheLitBitTheRotationAndTheFlip) {
    CannonScene scene;
    C* cannon = scene.Cannon(0.0f, 1.0f);
    ASSERT_NE(cannon, nullptr);
    cannon->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    cannon->RotateTo(-0.5f);
    cannon->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    EXPECT_EQ(cannon->GetCustomizeValue(FName("Color")), 2);
    cannon->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{3});
    Activate(cannon, 1);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive out(little);
        out.OpenForSaving();
        ASSERT_EQ(cannon->Export(&out), 1);
        ASSERT_GE(out.bytes.size(), 11u);
        // After the base's four bytes: the packed word, the rotation, the flip.
        const uint16_t packed = 0x0123;
        float rotation = -0.5f;
        uint32_t bits;
        std::memcpy(&bits, &rotation, 4);
        std::vector<uint8_t> expect;
        if (little) {
            expect = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16),
                      uint8_t(bits >> 24), 1};
        } else {
            expect = {uint8_t(packed >> 8), uint8_t(packed), uint8_t(bits >> 24), uint8_t(bits >> 16),
                      uint8_t(bits >> 8), uint8_t(bits), 1};
        }
        EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin() + 4, out.bytes.begin() + 11), expect);
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        C* copy = scene.Cannon(2.0f, 1.0f);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 3u);
        EXPECT_EQ(copy->GetCustomizeValue(FName("Color")), 2);
        EXPECT_EQ(copy->GetFuseState(), int32_t(C::FUSE_BURNING));
        EXPECT_TRUE(copy->IsFlipped());
        EXPECT_FLOAT_EQ(copy->GetRotationRequest(), -0.5f);
        EXPECT_NEAR(copy->GetBarrelElevation(), -0.5f, 1e-6f);
        // Cut inside the rotation: nothing changes.
        ByteArchive cut(little);
        cut.bytes.assign(out.bytes.begin(), out.bytes.begin() + 8);
        cut.OpenForLoading();
        C* damaged = scene.Cannon(4.0f, 1.0f);
        ASSERT_NE(damaged, nullptr);
        EXPECT_EQ(damaged->Import(&cut), 0);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(damaged->GetFuseState(), int32_t(C::FUSE_LOADED));
        EXPECT_FALSE(damaged->IsFlipped());
        EXPECT_EQ(damaged->GetCustomizeValue(FName("Color")), 4);
        // A flip byte of 7 reads as flipped, a rotation that is no number as
        // none, a colour nibble of 9 as colour 4; the lit bit clear as loaded.
        std::vector<uint8_t> odd = out.bytes;
        const float nan = std::nanf("");
        std::memcpy(&bits, &nan, 4);
        const uint16_t oddPacked = 0x0093;
        const std::vector<uint8_t> tail =
            little ? std::vector<uint8_t>{uint8_t(oddPacked), uint8_t(oddPacked >> 8), uint8_t(bits),
                                          uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24), 7}
                   : std::vector<uint8_t>{uint8_t(oddPacked >> 8), uint8_t(oddPacked), uint8_t(bits >> 24),
                                          uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits), 7};
        std::copy(tail.begin(), tail.end(), odd.begin() + 4);
        ByteArchive strange(little);
        strange.bytes = odd;
        strange.OpenForLoading();
        C* other = scene.Cannon(6.0f, 1.0f);
        ASSERT_NE(other, nullptr);
        Activate(other, 1);
        EXPECT_EQ(other->Import(&strange), 1);
        EXPECT_TRUE(other->IsFlipped());
        EXPECT_EQ(other->GetCustomizeValue(FName("Flip")), 1);
        EXPECT_EQ(other->GetRotationRequest(), 0.0f);
        EXPECT_EQ(other->GetCustomizeValue(FName("Color")), 4);
        EXPECT_EQ(other->GetFuseState(), int32_t(C::FUSE_LOADED));
    }
}

// A cannon lit by its operator's button in the run fires; the run's end
// gives back a loaded cannon with its ball in the barrel, and a second run
// goes exactly as the first.
TEST(CannonTest, AStoppedRunGivesBackALoadedCannonAndASecondRunGoesAlike) {
    CannonScene scene;
    scene.Box();
    C* cannon = scene.Cannon(0.0f, 0.0f);
    ASSERT_NE(cannon, nullptr);
    scene.LooseBox(FVector2(-3.0f, 0.3f), FVector2(0.3f, 0.3f), 0.5f);
    const FVector3 held = cannon->GetBall()->GetPosition();
    scene.before = [&](int step) {
        if (step == 5) cannon->InteractionDirectStart(ZBWiiPart::Interactive{0, 0, 0, -1});
        if (step == 6) cannon->InteractionDirectStop();
    };
    int fired = -1;
    scene.after = [&](PartTraceRow& row) {
        if (fired < 0 && cannon->GetFuseState() == C::FUSE_FIRED) fired = scene.StepNumber() - 1;
        const FVector3 ball = cannon->GetBall()->GetPosition();
        row.Add(ball.x);
        row.Add(ball.y);
        row.Add(cannon->GetFuseState());
    };
    const PartTrace first = scene.Run(240);
    const int once = fired;
    EXPECT_GT(once, 120);
    EXPECT_EQ(cannon->GetFuseState(), int32_t(C::FUSE_LOADED));
    ZBWiiCannonBall* ball = cannon->GetBall();
    ASSERT_NE(ball, nullptr);
    EXPECT_FALSE(ball->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    cannon->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_NEAR(ball->GetPosition().x, held.x, 1e-4f);
    EXPECT_NEAR(ball->GetPosition().y, held.y, 1e-4f);
    fired = -1;
    const PartTrace second = scene.Run(240);
    EXPECT_EQ(fired, once);
    EXPECT_EQ(first, second) << first.Difference(second);
}

TEST(CannonTest, ACannonDestroyedInARunComesBackHoldingItsBallOnce) {
    // Stopping a run brings a cannon destroyed in it back from the level's
    // snapshot with its ball: the ball must end up held as often as after a
    // run that destroyed nothing, or it outlives the level.
    CannonScene scene;
    scene.Box();
    C* cannon = scene.Cannon(0.0f, 0.0f);
    ASSERT_NE(cannon, nullptr);
    ZBWiiCannonBall* ball = cannon->GetBall();
    ASSERT_NE(ball, nullptr);
    ball->AddRef();
    scene.Run(20);
    const int32_t held = ball->GetRefCount();
    EXPECT_EQ(cannon->GetBall(), ball);

    scene.before = [&](int step) {
        if (step == 10) cannon->Destroy(0);
    };
    scene.Run(20);
    EXPECT_FALSE(cannon->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_EQ(cannon->GetBall(), ball);
    EXPECT_FALSE(ball->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_EQ(ball->GetRefCount(), held);
    ball->Release();
}

}  // namespace zbwiicannontest
