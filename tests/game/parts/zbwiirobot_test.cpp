// The wind-up robot from the disc's storage in the part scene on the real
// physics device: its build (bones and rests, wheel shapes, outputs, eyes,
// colour on the body parts); a full spring walking it for five seconds at a
// falling speed until it switches itself off with dark eyes; the players
// mask and "Value1" setting the wind-up; winding by shaking; the button's
// hits; the switch-on signal latched until Stop and suppressed by a winding
// step; "Flip" reversing the drive; the record and its damaged forms; the
// state and wind-up back after a run; two runs alike, drawn before the
// start or not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiirobot.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiirobottest {

using R = ZBWiiRobot;
constexpr float kDt = 1.0f / 60.0f;

struct RobotScene : PartScene {
    RobotScene() {
        for (const char* path : {"Parts/robot.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    // A robot standing on the floor at x (its wheels' bottom at its origin).
    R* Robot(float x) {
        auto* robot = static_cast<R*>(Spawn("ZBWiiRobot", 0, 0));
        if (robot) robot->SetPosition(FVector3(x, 0.02f, 0.0f));
        return robot;
    }
};

ZBWiiPart::CustomizeValue Float(float value) {
    ZBWiiPart::CustomizeValue v;
    std::memcpy(&v.Value, &value, sizeof value);
    return v;
}

float WindUpValue(R* robot) {
    const int32_t bits = robot->GetCustomizeValue(FName("Value1"));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool OutputHigh(R* robot, uint32_t* mask = nullptr) {
    ZBWiiLogicValue::Logic* shape = robot->GetLogicOut(0);
    if (!shape) return false;
    if (mask) *mask = shape->GetPlayerMask();
    return (shape->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) != 0;
}

FShader* EyesShader(R* robot) {
    const int32_t eyes = robot->GetModel()->FindPart(0, FName("RobotHeadEyes"));
    FModelInstance::Part* part = eyes >= 0 ? robot->GetModelInstance()->GetPart(0, eyes) : nullptr;
    return part ? part->GetShader() : nullptr;
}

float SurfaceSpeed(RobotScene& scene, R* robot, int wheel) {
    return scene.Physics()->GetSurfaceVelocity(robot, 0, robot->GetWheelShape(wheel)).z;
}

FPhysicsDevice::Contact Hit(const FVector3& at, float speedSq) {
    FPhysicsDevice::Contact contact;
    contact.Position = at;
    contact.RelativeVelocity = FVector3(0.0f, -std::sqrt(speedSq), 0.0f);
    return contact;
}

FInputMap::EventArgs Shake(ZBWiiUserData* player, float x) {
    FInputMap::EventArgs args{};
    args.User = player ? player->GetUser() : nullptr;
    args.Vector[0] = x;
    args.Vector[1] = -1.0f;
    args.Vector[2] = 0.0f;
    return args;
}

TEST(RobotTest, IsBuiltWithItsBonesWheelsOutputsDarkEyesAndColoursOnItsBodyParts) {
    RobotScene scene;
    R* robot = scene.Robot(0.0f);
    R* other = scene.Robot(3.0f);
    ASSERT_TRUE(robot && other);
    ASSERT_NE(robot->GetOwnSkeleton(), nullptr);
    FSkeleton* skeleton = robot->GetOwnSkeleton();
    for (int32_t bone : {robot->GetScrewBone(), robot->GetButtonBone(), robot->GetArmBone()}) {
        ASSERT_GE(bone, 0);
    }
    EXPECT_EQ(ZBWiiSkeletalDevice::BoneLocal(skeleton, robot->GetButtonBone()).m[1][3],
              robot->GetButtonRest().m[1][3]);
    EXPECT_GT(robot->GetButtonRest().m[1][3], 1.0f) << "the button sits on top of the head";
    ASSERT_NE(robot->GetWalkAnimation(), nullptr);
    EXPECT_NE(robot->GetWalkAnimation(), other->GetWalkAnimation()) << "each robot poses its own cycle";
    EXPECT_EQ(robot->GetWalkAnimation()->GetSkeleton(), skeleton);
    EXPECT_TRUE(robot->GetWalkAnimation()->ClipFlags & 2u);
    EXPECT_GT(robot->GetWalkAnimation()->GetDuration(), R::START_WALK_TIME);
    EXPECT_GE(robot->GetWheelShape(0), 0);
    EXPECT_GE(robot->GetWheelShape(1), 0);
    EXPECT_NE(robot->GetWheelShape(0), robot->GetWheelShape(1));
    ASSERT_EQ(robot->GetLogicOutCount(), 1);
    ASSERT_EQ(robot->GetInfoOutCount(), 1);
    EXPECT_EQ(robot->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(robot->GetConnectSlotSystem(1), FName("Info"));
    EXPECT_TRUE(robot->GetDriveSample().PlayFlags & 0x1) << "the drive sound loops";
    EXPECT_EQ(WindUpValue(robot), 5.0f);
    // Off: dark eyes; "Activate" lights them.
    ASSERT_NE(robot->GetEyesOffShader(), nullptr);
    EXPECT_EQ(EyesShader(robot), robot->GetEyesOffShader());
    robot->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(EyesShader(robot), robot->GetEyesOnShader());
    EXPECT_EQ(robot->GetCustomizeValue(FName("Activate")), 1);
    // "Color" 7 is variant 2 on the five body parts, not on the eyes.
    robot->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    EXPECT_EQ(robot->GetColor(), 2);
    for (const char* name : {"Roboter", "RobotLeg", "RobotArms", "RobotLeg1", "RobotHead"}) {
        const int32_t part = robot->GetModel()->FindPart(0, FName(name));
        ASSERT_GE(part, 0) << name;
        EXPECT_EQ(robot->GetModelInstance()->GetPart(0, part)->GetShader(), robot->GetColorShader(2)) << name;
    }
    EXPECT_EQ(EyesShader(robot), robot->GetEyesOnShader());
    robot->Customize(FName("Color"), ZBWiiPart::CustomizeValue{-1});
    EXPECT_EQ(robot->GetColor(), 4);
}

// A full spring: 300 steps of walking with the surface speed falling from 4
// in a straight line, the walk cycle slowing with it and the drive sound
// looping at 0.2 of the effects volume; then off, dark eyes, no sound.
TEST(RobotTest, AFullSpringWalksItFiveSecondsAtAFallingSpeedThenItSwitchesItselfOff) {
    RobotScene scene;
    scene.Box();
    R* robot = scene.Robot(-3.0f);
    ASSERT_NE(robot, nullptr);
    robot->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
    scene.Start();
    const float x0 = robot->GetPosition().x;
    std::vector<float> speeds, walkSteps;
    int on = 0;
    float lastWalk = robot->GetWalkTime();
    for (int i = 0; i < 400; i++) {
        scene.Step();
        if (!robot->IsOn()) break;
        on++;
        speeds.push_back(SurfaceSpeed(scene, robot, 0));
        EXPECT_EQ(SurfaceSpeed(scene, robot, 1), speeds.back());
        // The cycle starts again from 0 at its end.
        walkSteps.push_back(robot->GetWalkTime() > lastWalk ? robot->GetWalkTime() - lastWalk : -1.0f);
        lastWalk = robot->GetWalkTime();
    }
    EXPECT_NEAR(on, 300, 1) << "five seconds of wind-up, one a second";
    ASSERT_GT(speeds.size(), 200u);
    // The speed of step k is 4 x (the wind-up before it) / 5.
    EXPECT_NEAR(speeds[0], 4.0f, 1e-4f);
    EXPECT_NEAR(speeds[150], 4.0f * (5.0f - 150.0f * kDt) / 5.0f, 1e-3f);
    const int k = walkSteps[150] >= 0.0f ? 150 : 151;
    EXPECT_NEAR(walkSteps[k], kDt * (5.0f - float(k) * kDt) / 5.0f, 1e-4f);
    EXPECT_LT(speeds[250], speeds[150]);
    EXPECT_GT(std::fabs(robot->GetPosition().x - x0), 1.0f) << "it walked";
    EXPECT_LT(robot->GetPosition().y, 0.5f) << "and stayed on its wheels";
    EXPECT_EQ(robot->GetWindUp(), 0.0f);
    scene.Step();
    EXPECT_EQ(SurfaceSpeed(scene, robot, 0), 0.0f) << "the wheels stand from the next step";
    EXPECT_EQ(EyesShader(robot), robot->GetEyesOffShader());
    const int voice = robot->GetDriveSample().Voice;
    EXPECT_EQ(voice, -1) << "the drive sound stopped";
    // It played looping at 0.2 of the effects volume.
    bool looped = false;
    for (const auto& channel : scene.Sound()->m_Channels) {
        if (channel.sample == robot->GetDriveSample().Sound && (channel.flags & 0x1) && channel.remote == -1) {
            looped = std::fabs(channel.volume - 0.2f * scene.game->GetEffectsVolume()) < 1e-5f;
        }
    }
    EXPECT_TRUE(looped);
    scene.Stop();
    EXPECT_TRUE(robot->IsOn()) << "the run's switch-off is gone with it";
    EXPECT_EQ(robot->GetWindUp(), 5.0f);
    EXPECT_EQ(EyesShader(robot), robot->GetEyesOnShader());
}

// "InteractiveID" 0 <-> non-zero sets 5 <-> 0; "Value1" is ignored while
// players may operate it; a wind-up that is no number changes nothing, one
// out of range is clamped; the record reads the same way.
TEST(RobotTest, ThePlayersMaskAndValue1SetTheWindUpClampedIntoItsRange) {
    RobotScene scene;
    R* robot = scene.Robot(0.0f);
    ASSERT_NE(robot, nullptr);
    const struct {
        const char* key;
        ZBWiiPart::CustomizeValue value;
        float windUp;
    } kSteps[] = {
        {"Value1", Float(2.5f), 2.5f},
        {"Value1", Float(NAN), 2.5f},
        {"Value1", Float(INFINITY), 2.5f},
        {"Value1", Float(-1.0f), 0.0f},
        {"Value1", Float(9.0f), 5.0f},
        {"InteractiveID", ZBWiiPart::CustomizeValue{2}, 0.0f},
        {"Value1", Float(3.0f), 0.0f},
        {"InteractiveID", ZBWiiPart::CustomizeValue{0}, 5.0f},
        {"Value1", Float(1.5f), 1.5f},
    };
    for (const auto& c : kSteps) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.value.Value);
        robot->Customize(FName(c.key), c.value);
        EXPECT_EQ(robot->GetWindUp(), c.windUp);
        EXPECT_EQ(WindUpValue(robot), c.windUp);
    }
}

// Shaking the remote: the first reading after the operation starts, and the
// first after each winding step, only sets the reference; a summed change
// of x above 7 adds 0.6, wound in at 10 a second, never above 5; the winding
// sound plays on the player's remote and on the television.
TEST(RobotTest, ItsPlayerWindsItByShakingTheRemote) {
    RobotScene scene;
    scene.Box();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    ASSERT_TRUE(player && other);
    R* robot = scene.Robot(0.0f);
    ASSERT_NE(robot, nullptr);
    robot->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
    ASSERT_EQ(robot->GetWindUp(), 0.0f);
    player->SetPartCurrent(robot, -1);
    scene.Start();
    robot->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_NONE));
    const struct {
        ZBWiiUserData* from;
        float x;
        float sum;     // after the event
        bool winding;  // a winding step began
    } kEvents[] = {
        {player, 3.0f, 0.0f, false},   // the reference
        {player, -1.0f, 4.0f, false},
        {other, 9.0f, 4.0f, false},    // not the operator's
        {player, 2.0f, 7.0f, false},   // exactly 7: not above
        {player, 2.1f, 0.0f, true},    // 7.1
        {player, -6.0f, 0.0f, false},  // the reference again
        {player, 0.0f, 6.0f, false},
    };
    for (const auto& c : kEvents) {
        SCOPED_TRACE(c.x);
        FInputMap::EventArgs args = Shake(c.from, c.x);
        robot->Acceleration(nullptr, &args);
        EXPECT_EQ(robot->GetShakeSum(), c.sum);
        EXPECT_EQ((robot->GetRobotState() & R::STATE_WINDING) != 0, c.winding);
        if (c.winding) {
            EXPECT_FLOAT_EQ(robot->GetWindTarget(), 0.6f);
            EXPECT_GE(robot->GetWindingSample().Voice, 0);
            int remote = 0, television = 0;
            for (const auto& channel : scene.Sound()->m_Channels) {
                if (channel.sample != robot->GetWindingSample().Sound || !channel.playing) continue;
                if (channel.remote == 0) remote++;
                if (channel.remote == -1) television++;
            }
            EXPECT_EQ(remote, 1);
            EXPECT_EQ(television, 1);
            // Wound in at 10 a second: 0.6 s takes 4 steps (the fourth clamps
            // at the target), and it does not run down meanwhile.
            for (int i = 1; i <= 3; i++) {
                scene.Step();
                EXPECT_NEAR(robot->GetWindUp(), 10.0f * kDt * float(i), 1e-5f);
            }
            scene.Step();
            EXPECT_FLOAT_EQ(robot->GetWindUp(), 0.6f);
            EXPECT_EQ(robot->GetRobotState() & R::STATE_WINDING, 0u);
        }
    }
    // 7.5: a second step, to 1.2.
    FInputMap::EventArgs args = Shake(player, 1.5f);
    robot->Acceleration(nullptr, &args);
    EXPECT_FLOAT_EQ(robot->GetWindTarget(), 1.2f);
    for (int i = 0; i < 10; i++) scene.Step();
    EXPECT_FLOAT_EQ(robot->GetWindUp(), 1.2f);
    robot->InteractionStop();
    scene.Stop();
    DetachUserData();
}

// The spring wound past its end: shaken at 4.8 and at 5.
TEST(RobotTest, WindingNeverPassesFiveSeconds) {
    RobotScene scene;
    scene.Box();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    R* robot = scene.Robot(0.0f);
    ASSERT_TRUE(player && robot);
    robot->Customize(FName("Value1"), Float(4.8f));
    player->SetPartCurrent(robot, -1);
    scene.Start();
    robot->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    for (float x : {0.0f, 8.0f}) {
        FInputMap::EventArgs args = Shake(player, x);
        robot->Acceleration(nullptr, &args);
    }
    EXPECT_EQ(robot->GetWindTarget(), 5.0f);
    for (int i = 0; i < 5; i++) scene.Step();
    EXPECT_EQ(robot->GetWindUp(), 5.0f);
    for (float x : {0.0f, 8.0f}) {
        FInputMap::EventArgs args = Shake(player, x);
        robot->Acceleration(nullptr, &args);
    }
    EXPECT_EQ(robot->GetRobotState() & R::STATE_WINDING, 0u) << "a full spring is not wound";
    robot->InteractionStop();
    scene.Stop();
    DetachUserData();
}

// The button: a hit faster than 5 within sqrt(0.1) of it toggles the robot,
// once in half a second, and never while players may operate it.
TEST(RobotTest, AHardHitOnTheButtonTogglesItOnceInHalfASecondUnlessPlayersMayOperateIt) {
    const struct {
        const char* name;
        float speedSq;
        FVector2 offset;       // of the hit from the button
        uint32_t players;
        float secondHitAfter;  // seconds; < 0: one hit
        bool on;               // after the hits (from off)
    } kCases[] = {
        {"relative speed 5", 25.0f, FVector2(0.0f, 0.0f), 0, -1.0f, false},
        {"just above 5", 25.01f, FVector2(0.0f, 0.0f), 0, -1.0f, true},
        {"within the reach", 30.0f, FVector2(0.3f, 0.09f), 0, -1.0f, true},
        {"beyond the reach", 30.0f, FVector2(0.3f, 0.12f), 0, -1.0f, false},
        {"twice within 0.3 s", 30.0f, FVector2(0.0f, 0.0f), 0, 0.3f, true},
        {"twice 0.55 s apart", 30.0f, FVector2(0.0f, 0.0f), 0, 0.55f, false},
        {"with a players mask", 900.0f, FVector2(0.0f, 0.0f), 1, -1.0f, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RobotScene scene;
        scene.Box();
        R* robot = scene.Robot(0.0f);
        ASSERT_NE(robot, nullptr);
        robot->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{int32_t(c.players)});
        robot->Customize(FName("Value1"), Float(5.0f));
        scene.Start();
        const FVector3 button = robot->ButtonPosition();
        EXPECT_GT(button.y, robot->GetPosition().y + 1.0f);
        const FVector3 at(button.x + c.offset.x, button.y + c.offset.y, button.z);
        FPhysicsDevice::Contact hit = Hit(at, c.speedSq);
        robot->Contact(nullptr, &hit);
        EXPECT_EQ(EyesShader(robot), robot->IsOn() ? robot->GetEyesOnShader() : robot->GetEyesOffShader());
        if (c.secondHitAfter >= 0.0f) {
            const int steps = int(std::lround(c.secondHitAfter / kDt));
            for (int i = 0; i < steps; i++) robot->Tick(kDt, nullptr, 0);
            robot->Contact(nullptr, &hit);
        }
        EXPECT_EQ(robot->IsOn(), c.on);
        scene.Stop();
        EXPECT_FALSE(robot->IsOn());
    }
}

// A ball dropped on its head from a height switches a resting robot on.
TEST(RobotTest, ABallDroppedOnItsButtonSwitchesItOn) {
    RobotScene scene;
    scene.Box();
    R* robot = scene.Robot(0.0f);
    ASSERT_NE(robot, nullptr);
    const FVector3 button = robot->ButtonPosition();
    ZBWiiPart* ball = scene.LooseBall(FVector2(button.x, button.y + 3.0f), 0.15f, 2.0f, 0.2f);
    ASSERT_NE(ball, nullptr);
    scene.Start();
    int on = -1;
    for (int i = 0; i < 90 && on < 0; i++) {
        scene.Step();
        if (robot->IsOn()) on = i;
    }
    EXPECT_GT(on, 20) << "when the ball came down";
    EXPECT_EQ(EyesShader(robot), robot->GetEyesOnShader());
    scene.Stop();
}

// The outputs go high in the step after the first switch-on of a run, with
// the operator's mask, and stay high until Stop; a robot switched on with no
// wind-up signals and switches itself off in the same step; a winding step
// between the switch-on and the next step suppresses the signal, one before
// the switch-on does not.
TEST(RobotTest, TheSwitchOnSignalIsLatchedUntilStopAndAWindingStepAfterItSuppressesIt) {
    enum How { ACTIVATE, EMPTY, SPECIAL_THEN_WIND, WIND_THEN_SPECIAL, DIRECT };
    const struct {
        const char* name;
        How how;
        bool high;
        uint32_t mask;
    } kCases[] = {
        {"Activate during the run", ACTIVATE, true, 0u},
        {"with no wind-up", EMPTY, true, 0u},
        {"special button, then a winding step", SPECIAL_THEN_WIND, false, 0u},
        {"a winding step, then the special button", WIND_THEN_SPECIAL, true, 0x1u},
        {"a direct press", DIRECT, true, 0u},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RobotScene scene;
        scene.Box();
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        R* robot = scene.Robot(0.0f);
        ASSERT_TRUE(player && robot);
        robot->Customize(FName("Value1"), Float(c.how == EMPTY ? 0.0f : 2.0f));
        player->SetPartCurrent(robot, -1);
        scene.Start();
        scene.Step();
        EXPECT_FALSE(OutputHigh(robot));
        auto wind = [&] {
            for (float x : {0.0f, 8.0f}) {
                FInputMap::EventArgs args = Shake(player, x);
                robot->Acceleration(nullptr, &args);
            }
            ASSERT_TRUE(robot->GetRobotState() & R::STATE_WINDING);
        };
        FInputMap::EventArgs press = Shake(player, 0.0f);
        switch (c.how) {
            case ACTIVATE:
            case EMPTY: robot->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1}); break;
            case SPECIAL_THEN_WIND:
                robot->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
                robot->SpecialDown(nullptr, &press);
                wind();
                break;
            case WIND_THEN_SPECIAL:
                robot->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
                wind();
                robot->SpecialDown(nullptr, &press);
                break;
            case DIRECT: robot->InteractionDirectStart(ZBWiiPart::Interactive{0x1, 0, 0, -1}); break;
        }
        EXPECT_TRUE(robot->IsOn());
        scene.Step();
        uint32_t mask = 99;
        EXPECT_EQ(OutputHigh(robot, &mask), c.high);
        if (c.high) {
            EXPECT_EQ(mask, c.mask);
        }
        if (c.how == EMPTY) {
            EXPECT_FALSE(robot->IsOn()) << "it ran down in the same step";
        }
        // Switched off and on again: still high (or still low), until Stop.
        robot->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{0});
        for (int i = 0; i < 30; i++) scene.Step();
        EXPECT_EQ(OutputHigh(robot), c.high);
        if (robot->GetPartFlags() & ZBWiiPart::PART_OPERATED) robot->InteractionStop();
        scene.Stop();
        EXPECT_FALSE(OutputHigh(robot));
        DetachUserData();
    }
}

// Unflipped and flipped robots walk opposite ways, each towards its face,
// and a flipped robot's wheels get the negated speed; an operated robot
// stands.
TEST(RobotTest, FlipReversesTheDriveAndAnOperatedRobotStands) {
    float walked[2] = {0.0f, 0.0f};
    for (int flipped = 0; flipped < 2; flipped++) {
        SCOPED_TRACE(flipped);
        RobotScene scene;
        scene.Box();
        R* robot = scene.Robot(0.0f);
        ASSERT_NE(robot, nullptr);
        robot->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{flipped});
        robot->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
        EXPECT_EQ(robot->GetCustomizeValue(FName("Flip")), flipped);
        scene.Start();
        const float x0 = robot->GetPosition().x;
        scene.Step();
        EXPECT_NEAR(SurfaceSpeed(scene, robot, 0), flipped ? -4.0f : 4.0f, 1e-4f);
        for (int i = 0; i < 90; i++) scene.Step();
        walked[flipped] = robot->GetPosition().x - x0;
        robot->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        scene.Step();
        EXPECT_EQ(SurfaceSpeed(scene, robot, 0), 0.0f) << "no drive while operated";
        EXPECT_TRUE(robot->IsOn());
        robot->InteractionStop();
        scene.Stop();
    }
    // Each walks the way its face looks: +x unflipped, -x flipped.
    EXPECT_GT(walked[0], 0.5f);
    EXPECT_LT(walked[1], -0.5f);
    EXPECT_NEAR(std::fabs(walked[0]), std::fabs(walked[1]), 0.3f);
}

// rotation step 2, colour 3, players 0, flipped and on, wind-up 2.5:
// u16 2, u16 0x30, u8 3, f32 2.5; flags and wind-up read as the robot takes
// them; a tail cut short changes nothing.
TEST(RobotTest, TheRecordHoldsStepColourFlagsAndWindUpAndADamagedTailChangesNothing) {
    RobotScene scene;
    R* robot = scene.Robot(0.0f);
    R* loaded = scene.Robot(3.0f);
    ASSERT_TRUE(robot && loaded);
    robot->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    robot->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    robot->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
    robot->Customize(FName("Value1"), Float(2.5f));
    robot->RotateToGrid(2);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(robot->Export(&out), 1);
        ASSERT_GE(out.bytes.size(), 13u);
        const std::vector<uint8_t> tail(out.bytes.begin() + 4, out.bytes.begin() + 13);
        const std::vector<uint8_t> expected = big ? std::vector<uint8_t>{0, 2, 0, 0x30, 3, 0x40, 0x20, 0, 0}
                                                  : std::vector<uint8_t>{2, 0, 0x30, 0, 3, 0, 0, 0x20, 0x40};
        EXPECT_EQ(tail, expected);
        auto load = [&](std::vector<uint8_t> bytes) {
            ByteArchive in(!big);
            in.bytes = std::move(bytes);
            in.OpenForLoading();
            return loaded->Import(&in);
        };
        auto reset = [&] {
            loaded->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{0});
            loaded->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{0});
            loaded->Customize(FName("Value1"), Float(1.0f));
            loaded->Customize(FName("Color"), ZBWiiPart::CustomizeValue{0});
        };
        reset();
        ASSERT_EQ(load(out.bytes), 1);
        EXPECT_EQ(loaded->GetRotationStep(), 2u);
        EXPECT_EQ(loaded->GetColor(), 3);
        EXPECT_EQ(loaded->GetFlipped(), 1);
        EXPECT_TRUE(loaded->IsOn());
        EXPECT_EQ(loaded->GetWindUp(), 2.5f);
        EXPECT_EQ(EyesShader(loaded), loaded->GetEyesOnShader());
        // Flags: bit 0 the flip, any of bits 1 to 7 switches it on.
        const size_t flags = 8, wind = 9;
        const struct {
            uint8_t flags;
            int32_t flipped;
            bool on;
        } kFlags[] = {{0x00, 0, false}, {0x01, 1, false}, {0x80, 0, true}, {0x11, 1, true}};
        for (const auto& f : kFlags) {
            std::vector<uint8_t> bytes = out.bytes;
            bytes[flags] = f.flags;
            reset();
            ASSERT_EQ(load(bytes), 1);
            EXPECT_EQ(loaded->GetFlipped(), f.flipped) << int(f.flags);
            EXPECT_EQ(loaded->IsOn(), f.on) << int(f.flags);
        }
        // A wind-up that is no number keeps the robot's; out of range is clamped.
        const struct {
            float stored;
            float windUp;
        } kWinds[] = {{NAN, 1.0f}, {-INFINITY, 1.0f}, {-3.0f, 0.0f}, {7.0f, 5.0f}};
        for (const auto& w : kWinds) {
            std::vector<uint8_t> bytes = out.bytes;
            uint32_t bits = 0;
            std::memcpy(&bits, &w.stored, sizeof bits);
            for (int k = 0; k < 4; k++) {
                bytes[wind + k] = uint8_t(big ? bits >> (24 - 8 * k) : bits >> (8 * k));
            }
            reset();
            ASSERT_EQ(load(bytes), 1);
            EXPECT_EQ(loaded->GetWindUp(), w.windUp) << w.stored;
        }
        // Cut inside the wind-up.
        std::vector<uint8_t> cut(out.bytes.begin(), out.bytes.begin() + 11);
        reset();
        EXPECT_EQ(load(cut), 0);
        EXPECT_EQ(loaded->GetFlipped(), 0);
        EXPECT_FALSE(loaded->IsOn());
        EXPECT_EQ(loaded->GetWindUp(), 1.0f);
        EXPECT_EQ(loaded->GetColor(), 0);
    }
}

// A robot walking into a wall from a spring of 3 s: the same rows in both
// runs, and its state and wind-up back after each.
TEST(RobotTest, TwoRunsAreBitIdenticalAndStopRestoresItsStateAndWindUp) {
    RobotScene scene;
    scene.Box();
    R* robot = scene.Robot(2.0f);
    ASSERT_NE(robot, nullptr);
    robot->Customize(FName("Value1"), Float(3.0f));
    robot->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
    scene.after = [&](PartTraceRow& row) {
        row.Add(robot->GetRobotState());
        row.Add(robot->GetWindUp());
        row.Add(robot->GetWalkTime());
        row.Add(robot->GetWheelSpeed());
    };
    const PartTrace first = scene.Run(240);
    EXPECT_TRUE(robot->IsOn());
    EXPECT_EQ(robot->GetWindUp(), 3.0f);
    const PartTrace second = scene.Run(240);
    EXPECT_EQ(first, second) << first.Difference(second);
    EXPECT_TRUE(robot->IsOn());
    EXPECT_EQ(robot->GetWindUp(), 3.0f);
    ASSERT_FALSE(first.rows.empty());
    // It ran down within the run.
    EXPECT_EQ(first.rows.back()[first.rows.back().size() - 4], 0u);
}

// A robot switched on and dropped onto the floor, made afresh for each run
// as a level load makes it: the physics takes its bodies from its skeleton
// as the run starts, so a frame drawn before the start (or none) must leave
// the landing and the walk after it the same.
TEST(RobotTest, AFrameDrawnBeforeTheRunChangesNothingAfterItLands) {
    auto land = [](bool drawFirst) {
        RobotScene scene;
        scene.Box();
        R* robot = scene.Robot(0.0f);
        if (!robot) return PartTrace();
        robot->SetPosition(FVector3(0.0f, 1.0f, 0.0f));
        robot->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
        if (drawFirst) robot->PreDraw(1);
        return scene.Run(90);
    };
    const PartTrace undrawn = land(false);
    const PartTrace drawn = land(true);
    ASSERT_FALSE(undrawn.rows.empty());
    EXPECT_EQ(undrawn, drawn) << undrawn.Difference(drawn);
}

}  // namespace zbwiirobottest
