// The monster truck from the disc's storage in the part scene on the real
// physics device: the wheel speed's sign by facing and gravity; a running
// truck driving on the floor with its outputs high, and braked with its
// engine off; the button's hits (relative speed, reach, cooldown, players);
// a player's direction and throttle with the cursor; the distance statistic
// and its award; "Flip" destroying a rope tied on; the record and its
// damaged forms; the engine back as it was after a run; runs alike twice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiimonstertruck.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiimonstertrucktest {

using T = ZBWiiMonsterTruck;
// Length of one hand-made Tick in seconds. The cooldown rows are counted in it: 0.3 s comes to 18
// ticks and 0.55 s to 33.
constexpr float kDt = 1.0f / 60.0f;

// A part scene with the disc storages named here put to use in its constructor, so that they are
// in place before Truck spawns anything. Truck hands a failed spawn on as null, which is why the
// tests assert its result before touching it.
struct TruckScene : PartScene {
    TruckScene() {
        for (const char* path : {"Parts/monstertruck.ovs", "Parts/rope.ovs", "Parts/weight.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
        // The journal is shared by the whole process, so entries from an earlier scene would be
        // added to what Calls finds in this one.
        TestJournal::Get().Clear();
    }
    // A truck standing on the floor at x.
    T* Truck(float x, float y = 0.62f) {
        auto* truck = static_cast<T*>(Spawn("ZBWiiMonsterTruck", 0, 0));
        // The default height of 0.62 puts the truck close to where it stands on its wheels. The
        // driving test expects about 0.6 there, so a run begins without a real drop.
        if (truck) truck->SetPosition(FVector3(x, y, 0.0f));
        return truck;
    }
};

// Counts journal entries that contain the text, not repeats within one entry. Passing just the
// opening of a call, such as its name and first argument, matches it whatever arguments follow.
int Calls(const char* text) {
    int found = 0;
    for (const std::string& call : TestJournal::Get().calls) found += call.find(text) != std::string::npos;
    return found;
}

// Reads the logic output 0. Without a shape the result is false and the mask is left as the caller
// set it; with one, the mask is filled in whether the signal is high or low.
bool OutputHigh(T* truck, uint32_t* mask = nullptr) {
    ZBWiiLogicValue::Logic* shape = truck->GetLogicOut(0);
    if (!shape) return false;
    if (mask) *mask = shape->GetPlayerMask();
    return (shape->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) != 0;
}

// The revolute joint in the instance's joint slot i, or null if the instance or joint is missing
// or the joint is of another class. Slots 0 and 1 are the axles; the sliders come after them, so
// asking for 2 or 3 would give null by the class check.
FRevoluteJoint2D* Axle(T* truck, int i) {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(truck);
    FJoint* joint = instance ? instance->GetJointSlot(i) : nullptr;
    return joint && joint->IsKindOf(FRevoluteJoint2D::StaticGetClass()) ? static_cast<FRevoluteJoint2D*>(joint)
                                                                         : nullptr;
}

// The rows agree with one rule: turn gravity a quarter anticlockwise to n = (-g.y, g.x) and take
// +15 if n . f is above zero, otherwise -15. Gravity (0, -9.81) gives n = (9.81, 0), so facing (1,
// 0) yields +15 and (-1, 0) yields -15. Facing (0, 1) gives exactly 0 and falls on the negative
// side. Zero and NaN gravity have no usable direction and give the result of gravity pointing
// down.
TEST(MonsterTruckTest, TheWheelSpeedFollowsTheFacingAgainstTheGravity) {
    const struct {
        FVector3 gravity;
        FVector2 facing;
        float speed;
    } kCases[] = {
        {FVector3(0.0f, -9.81f, 0.0f), FVector2(1.0f, 0.0f), 15.0f},
        {FVector3(0.0f, -9.81f, 0.0f), FVector2(-1.0f, 0.0f), -15.0f},   // turned or flipped
        {FVector3(0.0f, 9.81f, 0.0f), FVector2(1.0f, 0.0f), -15.0f},     // gravity reversed
        {FVector3(0.0f, 9.81f, 0.0f), FVector2(-1.0f, 0.0f), 15.0f},
        {FVector3(-9.81f, 0.0f, 0.0f), FVector2(0.0f, -1.0f), 15.0f},    // the picture turned a quarter clockwise
        {FVector3(0.0f, 0.0f, 0.0f), FVector2(1.0f, 0.0f), 15.0f},       // zero gravity counts as down
        {FVector3(0.0f, 0.0f, 0.0f), FVector2(-1.0f, 0.0f), -15.0f},
        {FVector3(NAN, 0.0f, 0.0f), FVector2(1.0f, 0.0f), 15.0f},
        {FVector3(0.0f, -9.81f, 0.0f), FVector2(0.0f, 1.0f), -15.0f},    // straight up: n . f = 0
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(T::BaseWheelSpeed(c.gravity, c.facing), c.speed)
            << c.gravity.x << ", " << c.gravity.y << " facing " << c.facing.x << ", " << c.facing.y;
    }
}

// Checks the truck as spawned and customised, without starting the level, so what is found here
// comes from construction and Customize and not from a run.
TEST(MonsterTruckTest, IsBuiltWithItsSlotsSmokeSoundsAndTheFourJointsOfItsOwn) {
    TruckScene scene;
    T* truck = scene.Truck(0.0f);
    ASSERT_NE(truck, nullptr);
    EXPECT_GE(truck->GetChassisPart(), 0);
    EXPECT_GE(truck->GetButtonPart(), 0);
    EXPECT_GE(truck->GetButtonBone(), 0);
    ASSERT_EQ(truck->GetConnectSlotCount(), 3);
    EXPECT_EQ(truck->GetConnectSlotSystem(0), FName("Rope"));
    EXPECT_EQ(truck->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_GE(truck->GetConnectSlotTagID(0), 0);
    EXPECT_EQ(truck->GetConnectSlotSystem(1), FName("Logic"));
    EXPECT_EQ(truck->GetConnectSlotSystem(2), FName("Info"));
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(truck->GetSmokeEmitter(i), nullptr) << i;
        // The emitters exist from the start but stay disabled; the driving test sees them enabled
        // while the engine runs and disabled again after the stop.
        EXPECT_FALSE(truck->GetSmokeEmitter(i)->IsEnabled()) << i;
    }
    EXPECT_NE(truck->GetSmokeOffset(0).z, truck->GetSmokeOffset(1).z);
    EXPECT_EQ(truck->GetDriveSample().PlayFlags, 21);
    EXPECT_NE(truck->GetDriveSample().Sound, nullptr);
    EXPECT_NE(truck->GetDriveRumble(), nullptr);
    EXPECT_NE(truck->GetWindPoint(), nullptr);
    // The instance's own set-up: the model's five bodies, then the two
    // axles and the two sliders.
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(truck);
    ASSERT_NE(instance, nullptr);
    FPhysicsSetup* setup = instance->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    // An assert and not an expect, because the lines after it index the joints up to 3. The order
    // matters too: Axle relies on the revolute joints coming first.
    ASSERT_EQ(setup->GetJointCount(), 4);
    EXPECT_EQ(setup->GetJoint(0)->Type, FPhysicsSetup::JOINT_REVOLUTE);
    EXPECT_EQ(setup->GetJoint(1)->Type, FPhysicsSetup::JOINT_REVOLUTE);
    EXPECT_EQ(setup->GetJoint(2)->Type, FPhysicsSetup::JOINT_SLIDER);
    EXPECT_EQ(setup->GetJoint(3)->Type, FPhysicsSetup::JOINT_SLIDER);
    // "Color" 8 is colour 3 on the chassis; "InteractiveID" hides the button
    // and starts the engine; "Activate" 0 stops it and clears the players.
    truck->Customize(FName("Color"), ZBWiiPart::CustomizeValue{8});
    EXPECT_EQ(truck->GetCustomizeValue(FName("Color")), 3);
    // The stored colour alone would not show that the model changed, so the shader on the chassis
    // part is compared as well.
    EXPECT_EQ(truck->GetModelInstance()->GetPart(0, truck->GetChassisPart())->GetShader(), truck->GetColorShader(3));
    FModelInstance::Part* button = truck->GetModelInstance()->GetPart(0, truck->GetButtonPart());
    EXPECT_TRUE(button->GetPartFlags() & FModel::PART_VISIBLE);
    truck->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{2});
    EXPECT_EQ(truck->GetEngineState(), 1);
    EXPECT_FALSE(button->GetPartFlags() & FModel::PART_VISIBLE);
    truck->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{0});
    EXPECT_EQ(truck->GetEngineState(), 0);
    EXPECT_EQ(truck->GetCustomizeValue(FName("InteractiveID")), 0);
    EXPECT_TRUE(button->GetPartFlags() & FModel::PART_VISIBLE);
    // Values other than 0 and 1 are not kept as given: 7 switches the engine on and reads back as
    // 1.
    truck->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{7});
    EXPECT_EQ(truck->GetCustomizeValue(FName("Activate")), 1);
}


// The same truck is run with its engine on and off. The off case needs a push, since an unpushed
// truck would stand still whether its wheels were braked or free.
TEST(MonsterTruckTest, ARunningTruckDrivesTowardsItsCabWithItsOutputsHighAndStandsBrakedWithItsEngineOff) {
    // Facing +x on the floor: +15 rolls the wheels anticlockwise, towards
    // the cab at the model's -x.
    const struct {
        int32_t engine;
    } kCases[] = {{1}, {0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.engine ? "running" : "off");
        TruckScene scene;
        scene.Box();
        T* truck = scene.Truck(0.0f);
        ASSERT_NE(truck, nullptr);
        truck->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{c.engine});
        scene.Start();
        // The outputs must already agree with the engine right after the start, before the first
        // step. A switch made during a run is different: it reaches the outputs in the next step.
        EXPECT_EQ(OutputHigh(truck), c.engine == 1);
        // The push goes towards -x, the way the running truck drives, and comes after Start
        // because it acts on the body in the physics device.
        if (!c.engine) scene.Physics()->SetLinearVelocity(truck, -1, FVector3(-2.0f, 0.0f, 0.0f));
        float farthest = 0.0f;
        for (int i = 0; i < 90; i++) {
            scene.Step();
            // Keeps the largest distance over all 90 steps. The final position alone would miss a
            // truck that rolled away and came back.
            farthest = std::fmax(farthest, std::fabs(truck->GetPosition().x));
        }
        const float x = truck->GetPosition().x;
        for (int i = 0; i < 2; i++) {
            FRevoluteJoint2D* axle = Axle(truck, i);
            ASSERT_NE(axle, nullptr) << i;
            // The brake is the motor itself: a target speed of 0 with the full torque limit of
            // 10000 still in force makes it resist turning. Dropping the torque along with the
            // speed would let the wheels roll.
            EXPECT_EQ(axle->MotorSettings.Speed, c.engine ? 15.0f : 0.0f) << i;
            EXPECT_EQ(axle->MotorSettings.MaxTorque, 10000.0f) << i;
            EXPECT_EQ(truck->GetSmokeEmitter(i)->IsEnabled(), c.engine == 1) << i;
        }
        if (c.engine) {
            EXPECT_EQ(truck->GetWheelMotorSpeed(), 15.0f);
            EXPECT_LT(x, -1.0f);
            EXPECT_TRUE(OutputHigh(truck));
            // One entry after 90 steps shows that the drive sound is started once and not again in
            // each step.
            EXPECT_EQ(Calls("PlaySound(MonsterTruckDriveSample,"), 1);
        } else {
            // Pushed at 2 units a second, the braked wheels hold it within
            // a rock on its springs; rolling free it would be gone.
            EXPECT_LT(farthest, 0.4f);
            EXPECT_FALSE(OutputHigh(truck));
            EXPECT_EQ(Calls("PlaySound(MonsterTruckDriveSample,"), 0);
        }
        // Still on its wheels.
        EXPECT_NEAR(truck->GetPosition().y, 0.6f, 0.15f);
        // The checks after this run without a further step, so Stop itself has to lower the
        // outputs, turn off the smoke and clear the wheel speed.
        scene.Stop();
        EXPECT_FALSE(OutputHigh(truck));
        EXPECT_FALSE(truck->GetSmokeEmitter(0)->IsEnabled());
        EXPECT_EQ(truck->GetWheelMotorSpeed(), 0.0f);
    }
}

// A contact on the truck at the point with the squared relative speed.
FPhysicsDevice::Contact Hit(const FVector3& at, float speedSq) {
    // Fills in just the position and a relative velocity pointing straight down; the other members
    // keep their defaults. The speed is the root of the argument, so 25 gives exactly 5, right on
    // the limit, and 25.01 gives about 5.001.
    FPhysicsDevice::Contact contact;
    contact.Position = at;
    contact.RelativeVelocity = FVector3(0.0f, -std::sqrt(speedSq), 0.0f);
    return contact;
}

// Rows come in pairs around a limit. A speed of 5 does nothing while a little more toggles.
// Offsets (0.3, 0.09) and (0.3, 0.12), about 0.313 and 0.323 from the button, lie on either side
// of the reach. Two hits 0.3 s apart toggle once and leave the engine on; 0.55 s apart they toggle
// twice and leave it off.
TEST(MonsterTruckTest, AHardHitOnTheButtonTogglesTheEngineOnceInHalfASecondUnlessPlayersDriveIt) {
    const struct {
        const char* name;
        float speedSq;
        FVector2 offset;   // of the hit from the button
        uint32_t players;
        float secondHitAfter;  // seconds; < 0: one hit
        int32_t engine;        // after the hits (from 0)
    } kCases[] = {
        {"relative speed 5", 25.0f, FVector2(0.0f, 0.0f), 0, -1.0f, 0},
        {"just above 5", 25.01f, FVector2(0.0f, 0.0f), 0, -1.0f, 1},
        {"within the reach", 30.0f, FVector2(0.3f, 0.09f), 0, -1.0f, 1},
        {"beyond the reach", 30.0f, FVector2(0.3f, 0.12f), 0, -1.0f, 0},
        {"twice within 0.3 s", 30.0f, FVector2(0.0f, 0.0f), 0, 0.3f, 1},
        {"twice 0.55 s apart", 30.0f, FVector2(0.0f, 0.0f), 0, 0.55f, 0},
        {"with a players mask", 900.0f, FVector2(0.0f, 0.0f), 1, -1.0f, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TruckScene scene;
        scene.Box();
        T* truck = scene.Truck(0.0f);
        ASSERT_NE(truck, nullptr);
        // A mask of 0 leaves the engine off, so the same call serves the rows without players.
        truck->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{int32_t(c.players)});
        if (c.players) {
            // The mask started the engine; the button cannot stop it.
            EXPECT_EQ(truck->GetEngineState(), 1);
        }
        // Taken after the mask is set and before the run: 1 for the row with players and 0 for the
        // others. Stop must bring the engine back to this value.
        const int32_t before = truck->GetEngineState();
        scene.Start();
        const FVector3 button = truck->ButtonPosition();
        EXPECT_GT(button.y, truck->GetPosition().y + 0.3f);
        // The offset is added to the button's place as read after Start, so the rows test the
        // distance from the button and not from the truck's origin.
        const FVector3 at(button.x + c.offset.x, button.y + c.offset.y, button.z);
        // A contact without data must do nothing. If it toggled the engine or began the cooldown,
        // the real hit that follows would give the wrong result.
        truck->Contact(nullptr, nullptr);
        FPhysicsDevice::Contact hit = Hit(at, c.speedSq);
        truck->Contact(nullptr, &hit);
        if (c.secondHitAfter >= 0.0f) {
            // Rounded and not cut off, because a float quotient a hair below 33 would otherwise
            // lose a tick.
            const int steps = int(std::lround(c.secondHitAfter / kDt));
            // Ticks the truck directly instead of stepping the scene, so the physics does not move
            // it and the stored hit point still lies on the button for the second contact.
            for (int i = 0; i < steps; i++) truck->Tick(kDt, nullptr, 0);
            truck->Contact(nullptr, &hit);
        }
        EXPECT_EQ(truck->GetEngineState(), c.players ? before : c.engine);
        scene.Stop();
        // The run's switches are gone with it.
        EXPECT_EQ(truck->GetEngineState(), before);
    }
}

// An event of the player; "Acceleration" carries the remote's x in the vector.
FInputMap::EventArgs Event(ZBWiiUserData* player, float x) {
    // The arguments start zeroed, and a null player gives a null user. The button events use the
    // same helper with x at 0.
    FInputMap::EventArgs args{};
    args.User = player ? player->GetUser() : nullptr;
    args.Vector[0] = x;
    return args;
}

uint32_t CursorType(ZBWiiUserData* player) {
    // Gives 99 when there is no player or cursor, so the caller's comparison fails instead of
    // reading through a null pointer.
    return player && player->GetMotionCursor() ? player->GetMotionCursor()->GetMotionCursorType() : 99u;
}

TEST(MonsterTruckTest, APlayerPicksTheDirectionByTiltAndGivesThrottleWithTheSpecialButton) {
    TruckScene scene;
    scene.Box();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    // A second attached user who does not operate the truck, needed for the row whose tilt has to
    // be ignored.
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    ASSERT_NE(player, nullptr);
    T* truck = scene.Truck(0.0f);
    ASSERT_NE(truck, nullptr);
    truck->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
    player->SetPartCurrent(truck, -1);
    scene.Start();
    // A players mask: the engine runs but the truck stands until driven.
    EXPECT_EQ(truck->GetDriveDirection(), 0.0f);
    scene.Step();
    EXPECT_EQ(truck->GetWheelMotorSpeed(), 0.0f);
    truck->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1});
    EXPECT_EQ(CursorType(player), uint32_t(ZBWiiMotionCursor::TYPE_NONE));
    // The rows share one truck, so each starts from the state the last one left and their order
    // matters. The speed is 15 x direction x throttle: a tilt of -0.4 becomes direction -1, and
    // with throttle 1 gives -15. Just the sign of the tilt counts, so 0.2 and 3.0 both give 1. NaN
    // keeps the previous direction. SpecialUp clears the direction with the throttle, and
    // SpecialDown clears it again, so a tilt made before pressing is lost.
    const struct {
        const char* event;
        ZBWiiUserData* from;
        float value;
        float direction, throttle, speed;
    } kSteps[] = {
        {"SpecialDown", player, 0.0f, 0.0f, 1.0f, 0.0f},    // throttle without a tilt stands
        {"Acceleration", player, -0.4f, -1.0f, 1.0f, -15.0f},
        {"Acceleration", other, 0.7f, -1.0f, 1.0f, -15.0f},  // not the operator's
        {"Acceleration", player, NAN, -1.0f, 1.0f, -15.0f},
        {"Acceleration", player, 0.2f, 1.0f, 1.0f, 15.0f},
        {"SpecialUp", player, 0.0f, 0.0f, 0.0f, 0.0f},
        {"Acceleration", player, 0.5f, 1.0f, 0.0f, 0.0f},   // no throttle
        {"SpecialDown", player, 0.0f, 0.0f, 1.0f, 0.0f},
        {"Acceleration", player, 0.0f, 0.0f, 1.0f, 0.0f},
        {"Acceleration", player, 3.0f, 1.0f, 1.0f, 15.0f},
    };
    for (const auto& c : kSteps) {
        SCOPED_TRACE(testing::Message() << c.event << " " << c.value);
        FInputMap::EventArgs args = Event(c.from, c.value);
        if (std::string(c.event) == "SpecialDown") {
            truck->SpecialDown(nullptr, &args);
        } else if (std::string(c.event) == "SpecialUp") {
            truck->SpecialUp(nullptr, &args);
        } else {
            truck->Acceleration(nullptr, &args);
        }
        scene.Step();
        EXPECT_EQ(truck->GetDriveDirection(), c.direction);
        EXPECT_EQ(truck->GetThrottle(), c.throttle);
        EXPECT_EQ(truck->GetWheelMotorSpeed(), c.speed);
        // Checks the joint as well as the truck's own figure, which could be right without having
        // reached the motor.
        EXPECT_EQ(Axle(truck, 0)->MotorSettings.Speed, c.speed);
    }
    // Let go: the cursor is the arrow again and the truck stands, its engine
    // still running.
    truck->InteractionStop();
    EXPECT_EQ(CursorType(player), uint32_t(ZBWiiMotionCursor::TYPE_ARROW));
    EXPECT_FALSE(truck->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    scene.Step();
    EXPECT_EQ(truck->GetWheelMotorSpeed(), 0.0f);
    EXPECT_EQ(truck->GetEngineState(), 1);
    scene.Stop();
    // After the stop the direction is 1, not the 0 that this run began with under its players
    // mask.
    EXPECT_EQ(truck->GetDriveDirection(), 1.0f);
    DetachUserData();
}

// Follows one truck through three hits: on without a driver, off again, then on while a driver
// holds it. The hits use a squared speed of 36, a speed of 6, which is above the limit of 5.
TEST(MonsterTruckTest, TheOutputsFollowTheEnginesSwitchesWithTheDriversMask) {
    TruckScene scene;
    scene.Box();
    T* truck = scene.Truck(0.0f);
    ASSERT_NE(truck, nullptr);
    scene.Start();
    scene.Step();
    EXPECT_FALSE(OutputHigh(truck));
    const FVector3 button = truck->ButtonPosition();
    FPhysicsDevice::Contact hit = Hit(button, 36.0f);
    truck->Contact(nullptr, &hit);
    EXPECT_FALSE(OutputHigh(truck));  // the next step switches them
    scene.Step();
    // Starts at a value that is not expected, so the check for 0 proves that the mask was really
    // read.
    uint32_t mask = 7;
    EXPECT_TRUE(OutputHigh(truck, &mask));
    EXPECT_EQ(mask, 0u);
    // They stay high while the engine runs, and go low when it stops.
    for (int i = 0; i < 40; i++) scene.Step();
    EXPECT_TRUE(OutputHigh(truck));
    // The button's position is read again because the truck may have shifted during the steps, and
    // an old point could fall outside the reach.
    hit = Hit(truck->ButtonPosition(), 36.0f);
    truck->Contact(nullptr, &hit);
    scene.Step();
    EXPECT_FALSE(OutputHigh(truck));
    // Switched on while player 2 drives it (the button still works: no mask).
    truck->InteractionStart(ZBWiiPart::Interactive{0x4, -1, 2, -1});
    // Lets the cooldown from the previous hit run out; without this wait the next hit would be
    // ignored.
    for (int i = 0; i < 40; i++) scene.Step();
    hit = Hit(truck->ButtonPosition(), 36.0f);
    truck->Contact(nullptr, &hit);
    scene.Step();
    EXPECT_TRUE(OutputHigh(truck, &mask));
    EXPECT_EQ(mask, 0x4u);
    truck->InteractionStop();
    scene.Stop();
    EXPECT_FALSE(OutputHigh(truck));
    // The engine was left running by the last hit, so this shows that Stop undoes switches made
    // during the run.
    EXPECT_EQ(truck->GetEngineState(), 0);
}

// Moves the truck by hand and ticks it directly. The scene is not stepped, so it does not fall
// from its height of 3 and the distances are exact.
TEST(MonsterTruckTest, TheDistanceADriverCoversCountsOnTheActiveProfileTowardsTheAward) {
    for (bool withProfile : {true, false}) {
        SCOPED_TRACE(withProfile ? "a profile" : "no profile");
        TruckScene scene;
        ZBWiiGame* game = scene.game;
        ZBWiiProfile* profile = FreshAwardsProfile(game);
        ZBWiiAwards* awards = game->GetAwards();
        ASSERT_TRUE(profile && awards);
        // Chosen so that two counted steps land exactly on the award's limit: 62470 + 15 = 62485
        // is still short and 62485 + 15 = 62500 reaches it.
        profile->SetVariousProgressValue(T::DISTANCE_PROGRESS, 62470);
        if (!withProfile) game->SetActiveProfile(-1);
        T* truck = scene.Truck(0.0f, 3.0f);
        ASSERT_NE(truck, nullptr);
        truck->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
        scene.Start();
        // Not driven: nothing counts.
        truck->SetPosition(FVector3(0.5f, 3.0f, 0.0f));
        // The undriven move to 0.5 must not be charged to the driver later. Measured from 0, the
        // first driven step to 0.625 would add floor(1000 x 0.390625) = 390 instead of 15.
        truck->Tick(kDt, nullptr, 0);
        EXPECT_EQ(profile->GetVariousProgressValue(T::DISTANCE_PROGRESS), 62470);
        truck->InteractionStart(ZBWiiPart::Interactive{0x1, -1, 2, -1});
        // 0.125 units in a step: floor(1000 x 0.015625) = 15; the award at 62500.
        for (int step = 1; step <= 2; step++) {
            truck->SetPosition(FVector3(0.5f + 0.125f * float(step), 3.0f, 0.0f));
            truck->Tick(kDt, nullptr, 0);
            // The profile pointer is still read after the profile was made inactive, to show that
            // its number stays at 62470.
            EXPECT_EQ(profile->GetVariousProgressValue(T::DISTANCE_PROGRESS), withProfile ? 62470 + 15 * step : 62470);
            EXPECT_EQ(awards->IsAwardAchieved(T::DISTANCE_AWARD), withProfile && step == 2);
        }
        // Standing still adds nothing.
        truck->Tick(kDt, nullptr, 0);
        EXPECT_EQ(profile->GetVariousProgressValue(T::DISTANCE_PROGRESS), withProfile ? 62500 : 62470);
        truck->InteractionStop();
        scene.Stop();
    }
}

TEST(MonsterTruckTest, FlipTurnsTheTruckAndDestroysARopeTiedToIt) {
    TruckScene scene;
    T* truck = scene.Truck(0.0f, 2.0f);
    ASSERT_NE(truck, nullptr);
    ZBWiiPart* anchor = scene.Block(FVector2(2.0f, 4.0f), FVector2(0.05f, 0.05f));
    // A plain block gets a rope socket of its own, so that the rope's other end is held by a part
    // that is not flipped.
    anchor->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    auto* rope = static_cast<ZBWiiRope*>(scene.Spawn("ZBWiiRope", 0, 0));
    ASSERT_NE(rope, nullptr);
    // A link has two sides, and each part records its own, so tying both ends of the rope takes
    // four Connect calls.
    ASSERT_EQ(truck->Connect(0, rope->GetSlotA(), rope, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(rope->Connect(rope->GetSlotA(), 0, truck, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(anchor->Connect(0, rope->GetSlotB(), rope, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(rope->Connect(rope->GetSlotB(), 0, anchor, ZBWiiPart::SLOT_CONNECTED), 1);
    // Holds a reference of the test's own, so the rope's flags can still be read after Flip has
    // destroyed it. The Release further down gives it back.
    rope->AddRef();
    truck->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(truck->GetCustomizeValue(FName("Flip")), 1);
    EXPECT_TRUE(rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_EQ(truck->GetConnectSlotPart(0), nullptr);
    EXPECT_EQ(truck->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
    // The far end must be freed as well, or the anchor would keep pointing at a destroyed rope.
    EXPECT_EQ(anchor->GetConnectSlotPart(0), nullptr);
    rope->Release();
    // Flipped: the local x axis points along -x.
    const FMatrix4& m = truck->GetTransform();
    EXPECT_NEAR(m.m[0][0], -1.0f, 1e-5f);
    truck->RotateToGrid(2);
    // Grid step 2 is a turn of 30 degrees, so the entry becomes -cos 30, about -0.866. The minus
    // sign shows that turning keeps the flip.
    EXPECT_NEAR(truck->GetTransform().m[0][0], -std::cos(30.0f * 3.14159265f / 180.0f), 1e-5f);
}

// After the 4 head bytes the record holds the turn at byte 4, colour and players at 6, the flip at
// 8, the engine at 12 and the logic block at 16, 18 bytes in all. Both byte orders are written,
// then read back with altered words and with the end cut off.
TEST(MonsterTruckTest, TheRecordHoldsTurnColourPlayersFlipAndEngineInItsLow8BitsAndADamagedTailChangesNothing) {
    TruckScene scene;
    T* truck = scene.Truck(0.0f, 2.0f);
    ASSERT_NE(truck, nullptr);
    truck->RotateToGrid(2);
    truck->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    truck->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    truck->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(truck->Export(&out), 1);
        // The part's head (4 bytes), then 2 + 2 + 4 + 4, then the logic block (u16 0).
        ASSERT_EQ(out.bytes.size(), 18u);
        const std::vector<uint8_t> tail(out.bytes.begin() + 4, out.bytes.end());
        // Colour 3 and players 5 share one word, 3 x 16 + 5 = 0x35. The engine word is 1 although
        // Activate was not set, because giving the truck a players mask started it.
        const std::vector<uint8_t> expected =
            little ? std::vector<uint8_t>{2, 0, 0x35, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}
                   : std::vector<uint8_t>{0, 2, 0, 0x35, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
        EXPECT_EQ(tail, expected);
        // The low 8 bits decide, and any bit among them counts as on: 2 and 0x81 read as 1, while
        // 0x100 and 0x300 have an empty low byte and read as 0.
        const struct {
            const char* name;
            uint32_t flip, engine;
            int32_t readFlip, readEngine;
        } kWords[] = {
            {"as written", 1, 1, 1, 1},
            {"engine 2", 1, 2, 1, 1},
            {"high bits only", 0x100, 0x300, 0, 0},
            {"flip 0x81", 0x81, 0, 1, 0},
        };
        for (const auto& w : kWords) {
            SCOPED_TRACE(w.name);
            ByteArchive in(little);
            // Each row begins with a fresh copy of the written record, so the words patched for
            // one row do not carry over to the next.
            in.bytes = out.bytes;
            for (int b = 0; b < 4; b++) {
                // Places byte b of the word in the archive's order. For 0x81 the set byte is the
                // first of the four in little order and the last in big order.
                const int shift = little ? 8 * b : 8 * (3 - b);
                in.bytes[8 + b] = uint8_t(w.flip >> shift);
                in.bytes[12 + b] = uint8_t(w.engine >> shift);
            }
            in.OpenForLoading();
            T* copy = scene.Truck(4.0f, 2.0f);
            EXPECT_EQ(copy->Import(&in), 1);
            EXPECT_FALSE(in.IsFailed());
            EXPECT_EQ(copy->GetCustomizeValue(FName("Flip")), w.readFlip);
            // The engine comes from its own word and not from the players: the mask 5 is read in
            // every row, yet the row with just high bits leaves the engine off.
            EXPECT_EQ(copy->GetEngineState(), w.readEngine);
            EXPECT_EQ(copy->GetCustomizeValue(FName("Color")), 3);
            EXPECT_EQ(copy->GetPartInteractiveFlags(), 5u);
            EXPECT_EQ(copy->GetRotationStep(), 2u);
            const float turn = 30.0f * 3.14159265f / 180.0f;
            EXPECT_NEAR(copy->GetTransform().m[0][0], w.readFlip ? -std::cos(turn) : std::cos(turn), 1e-5f);
        }
        // Cut inside the engine word: the archive fails and the truck stays
        // as it was.
        ByteArchive cut(little);
        // Fourteen bytes keep the turn, colour and flip whole and two of the engine's four bytes.
        // The checks below expect the values of a fresh truck, so what was read before the failure
        // must not have been applied.
        cut.bytes.assign(out.bytes.begin(), out.bytes.begin() + 14);
        cut.OpenForLoading();
        T* damaged = scene.Truck(6.0f, 2.0f);
        damaged->Import(&cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(damaged->GetEngineState(), 0);
        EXPECT_EQ(damaged->GetCustomizeValue(FName("Color")), 4);
        EXPECT_EQ(damaged->GetCustomizeValue(FName("Flip")), 0);
        EXPECT_EQ(damaged->GetRotationStep(), 0u);
    }
}

// Both runs use the same scene and truck, so the second matches only if stopping the first
// restored everything that affects the motion.
TEST(MonsterTruckTest, ARunDrivingIntoAWallRunsAlikeTwice) {
    TruckScene scene;
    scene.Box();
    T* truck = scene.Truck(2.0f);
    ASSERT_NE(truck, nullptr);
    truck->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
    // Adds the wheel speed and engine state to each row of the trace, so a difference in the drive
    // shows even where the motion agrees.
    scene.after = [&](PartTraceRow& row) {
        row.Add(truck->GetWheelMotorSpeed());
        row.Add(truck->GetEngineState());
    };
    const PartTrace first = scene.Run(150);
    const PartTrace second = scene.Run(150);
    EXPECT_EQ(first.Difference(second), "same");
    EXPECT_EQ(truck->GetEngineState(), 1);
}

}  // namespace zbwiimonstertrucktest
