// The ventilator from the disc's storage in the part scene: how it is built;
// any power above a thousandth running it (wind, rotor, output, emitter,
// drive sound started and stopped by the switch, the operator's rumble);
// the head motor's law and the head turned by "Tilt" on the real device;
// the cone placed with the head; on the real device with the wind system a
// socket-powered ventilator blowing a ball along its cone and spinning a pin
// wheel that drives a belt wheel, alike in two runs and a second process;
// hiding and destroying; colours; the record in both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiibeltwheel.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiipinwheel.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/parts/zbwiiventilator.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"
#include "support/game/gameharness.h"
#include "support/game/partjournal.h"
#include "support/game/recordbytes.h"
#include "support/game/signaldouble.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiventilatortest {

using V = ZBWiiVentilator;
constexpr float kPi = 3.14159265f;
constexpr float kDt = 1.0f / 60.0f;

struct VentilatorScene : SignalScene {
    VentilatorScene() {
        for (const char* path : {"Parts/ventilator.ovs", "Systems/electricity.ovs", "Systems/wind.ovs",
                                 "Parts/powersocket.ovs", "Parts/cable.ovs", "Parts/pinwheel.ovs", "Parts/belt.ovs",
                                 "Parts/beltwheel.ovs", "Parts/partscommon.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    V* Ventilator(uint32_t x, uint32_t y) { return static_cast<V*>(Spawn("ZBWiiVentilator", x, y)); }
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A wall socket above the ventilator feeding it through a cable.
    ZBWiiCable* Power(V* fan, uint32_t x, uint32_t y) {
        ZBWiiPart* socket = Spawn("ZBWiiPowerSocket", x, y + 12);
        auto* cable = static_cast<ZBWiiCable*>(Spawn("ZBWiiCable", x + 2, y + 6));
        if (!socket || !cable) return nullptr;
        Join(socket, 0, cable, cable->GetPlugSlot());
        Join(cable, cable->GetEndSlot(), fan, fan->GetCableSlot());
        return cable;
    }
    // Player 0 operates the ventilator.
    ZBWiiUserData* Operate(V* fan) {
        ZBWiiUserData* player = AttachUserData(game, 0);
        player->SetPartCurrent(fan, -1);
        fan->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1});
        return player;
    }
};

void Feed(V* fan, float level) {
    ASSERT_NE(fan->GetElectricityData(), nullptr);
    fan->GetElectricityData()->Level = level;
}
bool OutputHigh(V* fan) { return ZBWiiSignalSteps::IsHigh(fan->GetLogicOut(0)); }
FShader* PartShader(ZBWiiPart* part, int32_t modelPart) {
    FModelInstance* instance = part->GetModelInstance();
    return instance && modelPart >= 0 ? instance->GetPart(0, modelPart)->GetShader() : nullptr;
}
// The channels playing the ventilator's drive sound.
std::vector<FTestSoundDevice::Channel> DriveVoices(VentilatorScene& scene, V* fan) {
    std::vector<FTestSoundDevice::Channel> found;
    for (const FTestSoundDevice::Channel& c : scene.Sound()->m_Channels) {
        if (c.playing && c.sample == fan->GetDriveSample().Sound) found.push_back(c);
    }
    return found;
}
FInputMap::EventArgs TiltOf(ZBWiiUserData* player, float tilt) {
    FInputMap::EventArgs args{};
    args.Name = FName("Tilt");
    args.User = player ? player->GetUser() : nullptr;
    args.Vector[2] = tilt;
    return args;
}
// The head body's angle on the device.
float HeadAngle(VentilatorScene& scene, V* fan) {
    FSkeleton* skeleton = scene.Physics()->GetEntitySkeleton(fan);
    if (!skeleton) return NAN;
    const FMatrix4 head = skeleton->GetBoneTransform(fan->GetHeadBone());
    return std::atan2(head.m[1][0], head.m[0][0]);
}
// The size of the common part record the tail follows.
size_t BaseSize(ZBWiiPart* part, bool bigEndian) {
    ByteArchive out(!bigEndian);
    out.OpenForSaving();
    part->ZBWiiPart::Export(&out);
    return out.bytes.size();
}

// ---- built from the disc ---------------------------------------------------------------

TEST(VentilatorTest, ANewVentilatorHasItsHeadJointWindConeCableAndLogicSlots) {
    VentilatorScene scene;
    V* fan = scene.Ventilator(20, 20);
    ASSERT_NE(fan, nullptr);
    EXPECT_NE(fan->GetDescription(), nullptr);
    EXPECT_TRUE(fan->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(fan->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(fan->GetColor(), 4);
    ASSERT_EQ(fan->GetHeadBone(), 1);
    ASSERT_EQ(fan->GetRotorBone(), 2);
    ASSERT_GE(fan->GetCoolingMesh(), 0);
    ASSERT_GE(fan->GetMotorMesh(), 0);
    for (int i = 0; i < 5; i++) EXPECT_NE(fan->GetCoolingShader(i), nullptr) << i;
    EXPECT_EQ(PartShader(fan, fan->GetCoolingMesh()), fan->GetCoolingShader(4));
    EXPECT_EQ(PartShader(fan, fan->GetMotorMesh()), fan->GetColorShader(4));
    // Slots: "Cable" (an input), then "Logic".
    ASSERT_EQ(fan->GetConnectSlotCount(), 2);
    EXPECT_EQ(fan->GetCableSlot(), 0);
    EXPECT_EQ(fan->GetConnectSlotSystem(0), FName("Cable"));
    EXPECT_EQ(fan->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(fan->GetConnectSlotSystem(1), FName("Logic"));
    // The head joint: stand to head at the head bone's origin, its motor on
    // at rest with a torque of 250.
    FPhysicsSetup* setup = static_cast<FSkeletalModelInstance*>(fan->GetModelInstance())->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetJointCount(), 1);
    auto* joint = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(joint->BodyIndices[0], 0);
    EXPECT_EQ(joint->BodyIndices[1], 1);
    const FMatrix4 head = fan->GetSkeleton()->GetBone(1)->Transform;
    EXPECT_EQ(joint->Anchors[0].x, head.m[0][3]);
    EXPECT_EQ(joint->Anchors[0].y, head.m[1][3]);
    EXPECT_TRUE(joint->JointFlags & FPhysicsSetup::JOINT_MOTOR);
    EXPECT_EQ(joint->MotorVelocity, 0.0f);
    EXPECT_EQ(joint->MaxMotorForce, 250.0f);
    // The wind cone, active at strength 30 but not blowing.
    ASSERT_NE(fan->GetWindCone(), nullptr);
    const ZBWii2DCone& cone = fan->GetWindCone()->GetCone();
    EXPECT_EQ(cone.GetPosition().x, 0.0f);
    EXPECT_EQ(cone.GetDirection().x, -1.0f);
    EXPECT_EQ(cone.GetDirection().y, 0.0f);
    EXPECT_EQ(cone.GetRadius(), 4.0f);
    EXPECT_EQ(cone.GetNearRadius(), 1.2f);
    EXPECT_NEAR(cone.GetApertureAngle(), kPi / 4.0f, 1e-6f);
    EXPECT_EQ(fan->GetWindData()->Strength, 30.0f);
    EXPECT_EQ(fan->GetWindCone()->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE, ZBWiiSystemValue::SHAPE_ACTIVE);
    EXPECT_FALSE(fan->IsRunning());
    EXPECT_NE(fan->GetWindEmitter(), nullptr);
    EXPECT_NE(fan->GetDriveRumble(), nullptr);
    EXPECT_TRUE(fan->GetDriveSample().PlayFlags & 1);
    EXPECT_NE(fan->GetSystemValue(FName("ElectricitySystem")), nullptr);
}

// ---- running ---------------------------------------------------------------------------

TEST(VentilatorTest, AnyPowerAboveAThousandthRunsTheFanAndTheSwitchStartsAndStopsTheSound) {
    VentilatorScene scene;
    V* fan = scene.Ventilator(20, 20);
    ASSERT_NE(fan, nullptr);
    scene.Start();
    // The first idle step switches the emitter off.
    scene.Step();
    EXPECT_FALSE(fan->GetWindEmitter()->IsEnabled());
    const struct {
        float power;
        bool runs;
    } cases[] = {{0.0f, false}, {0.001f, false}, {0.0011f, true}, {100.0f, true}, {NAN, false}, {-5.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.power);
        const float rotor = fan->GetRotorAngle();
        Feed(fan, c.power);
        scene.Step();
        EXPECT_EQ(fan->IsRunning(), c.runs);
        EXPECT_EQ(OutputHigh(fan), c.runs);
        EXPECT_EQ(fan->GetWindData()->Strength, c.runs ? 30.0f : 0.0f);
        EXPECT_EQ(fan->GetWindEmitter()->IsEnabled(), c.runs);
        EXPECT_EQ(DriveVoices(scene, fan).size(), c.runs ? 1u : 0u);
        EXPECT_NEAR(fan->GetRotorAngle() - rotor, c.runs ? 15.0f * kDt : 0.0f, 1e-5f);
        // What arrived is used up.
        EXPECT_EQ(fan->GetElectricityData()->Level, 0.0f);
    }
    // The sound starts on the switch only, at a tenth of the effects volume.
    TestJournal::Get().Clear();
    for (int i = 0; i < 3; i++) {
        Feed(fan, 50.0f);
        scene.Step();
    }
    EXPECT_EQ(JournalCalls(0, "PlaySound(VentilatorDriveSample,").size(), 1u);
    const std::vector<FTestSoundDevice::Channel> voices = DriveVoices(scene, fan);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_NEAR(voices[0].volume,
                fan->GetDriveSample().Volume * 0.1f * ZBWiiActionSound::EffectsVolume(fan), 1e-6f);
    EXPECT_EQ(voices[0].remote, -1);
    // Operated, the operator's remote rumbles at once, then every 0.5 s.
    scene.Operate(fan);
    const size_t rumbles = JournalCalls(0, "StartEffect 2 ").size();
    for (int step = 0; step < 32; step++) {
        Feed(fan, 50.0f);
        scene.Step();
        // The timer falls below 0 in the 30th step after the first or, by
        // the steps' rounding, the 31st.
        if (step == 0 || step == 29) {
            EXPECT_EQ(JournalCalls(0, "StartEffect 2 ").size(), rumbles + 1) << step;
        }
    }
    EXPECT_EQ(JournalCalls(0, "StartEffect 2 ").size(), rumbles + 2);
    fan->InteractionStop();
    EXPECT_EQ(fan->GetRumbleTimer(), 0.0f);
    // Stop: idle, silent, the emitter off.
    scene.Stop();
    EXPECT_FALSE(fan->IsRunning());
    EXPECT_FALSE(OutputHigh(fan));
    EXPECT_EQ(fan->GetRotorAngle(), 0.0f);
    EXPECT_FALSE(fan->GetWindEmitter()->IsEnabled());
    EXPECT_TRUE(DriveVoices(scene, fan).empty());
}

TEST(VentilatorTest, TheHeadMotorTurnsTowardsTheAimAtMostAtAQuarterTurnsSpeed) {
    const float s = 7.5f * kPi / 2.0f;
    const struct {
        float aim, cx, cy, speed;
    } cases[] = {
        {0.0f, 1.0f, 0.0f, 0.0f},                                       // aligned
        {kPi / 3.0f, 1.0f, 0.0f, 7.5f * kPi / 3.0f},                     // aim anticlockwise of the head
        {-kPi / 3.0f, 1.0f, 0.0f, -7.5f * kPi / 3.0f},                   // aim clockwise
        {kPi / 2.0f, 1.0f, 0.0f, s},                                     // at right angles
        {kPi, 1.0f, 0.0f, -s},                                           // behind: saturated, k = 0 turns clockwise
        {3.0f * kPi / 4.0f, 1.0f, 0.0f, s},                              // beyond a quarter turn
        {0.0f, std::cos(0.3f), std::sin(0.3f), -7.5f * 0.3f},            // head anticlockwise of the aim
        {0.0f, 0.0f, 0.0f, -s},                                          // a head direction of zero
        {NAN, 1.0f, 0.0f, 0.0f},                                         // an aim that is no number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aim << " " << c.cx << " " << c.cy);
        EXPECT_NEAR(V::HeadMotorSpeed(c.aim, c.cx, c.cy), c.speed, 2e-3f);
    }
}

TEST(VentilatorTest, TheOperatorsTiltTurnsTheHeadFromItsBaseAndTheReachedAimIsTheNextBase) {
    VentilatorScene scene;
    V* fan = scene.Ventilator(20, 20);
    ASSERT_NE(fan, nullptr);
    fan->RotateToGrid(2);
    scene.Start();
    EXPECT_NEAR(fan->GetTiltBase(), kPi / 6.0f, 1e-6f);
    EXPECT_NEAR(fan->GetTiltTarget(), kPi / 6.0f, 1e-6f);
    EXPECT_NEAR(HeadAngle(scene, fan), kPi / 6.0f, 1e-4f);
    // Not operated, the head is fixed and its motor idle.
    for (int i = 0; i < 10; i++) scene.Step();
    EXPECT_NEAR(HeadAngle(scene, fan), kPi / 6.0f, 1e-4f);
    ZBWiiUserData* player = scene.Operate(fan);
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_NONE));
    // Aim = base - 2 x tilt, within 0 to 2 pi; a stranger's tilt, or one
    // that is no number, changes nothing.
    const struct {
        float tilt, target;
    } aims[] = {{0.0f, kPi / 6.0f}, {0.5f, 2.0f * kPi + kPi / 6.0f - 1.0f}, {-kPi, kPi / 6.0f}, {-0.2f, kPi / 6.0f + 0.4f}};
    for (const auto& a : aims) {
        FInputMap::EventArgs tilt = TiltOf(player, a.tilt);
        fan->EventTilt(nullptr, &tilt);
        EXPECT_NEAR(fan->GetTiltTarget(), a.target, 1e-5f) << a.tilt;
    }
    FInputMap::EventArgs broken = TiltOf(player, NAN);
    fan->EventTilt(nullptr, &broken);
    FInputMap::EventArgs stranger = TiltOf(nullptr, 0.3f);
    fan->EventTilt(nullptr, &stranger);
    EXPECT_NEAR(fan->GetTiltTarget(), kPi / 6.0f + 0.4f, 1e-5f);
    // On the device the motor turns the head to the aim and holds it there.
    for (int i = 0; i < 90; i++) scene.Step();
    EXPECT_NEAR(HeadAngle(scene, fan), kPi / 6.0f + 0.4f, 0.02f);
    fan->InteractionStop();
    EXPECT_NEAR(fan->GetTiltBase(), kPi / 6.0f + 0.4f, 1e-5f);
    // Let go, the head stays where it was turned.
    for (int i = 0; i < 30; i++) scene.Step();
    EXPECT_NEAR(HeadAngle(scene, fan), kPi / 6.0f + 0.4f, 0.02f);
    scene.Stop();
}

TEST(VentilatorTest, TheConeSitsOneUnitAlongTheHeadAndTheEditorTurnsOnlyTheHead) {
    VentilatorScene scene;
    V* fan = scene.Ventilator(20, 20);
    ASSERT_NE(fan, nullptr);
    const FVector3 at = fan->GetPosition();
    const FQuaternion turn = fan->GetRotation();
    const FMatrix4 rest = fan->GetSkeleton()->GetBone(fan->GetHeadBone())->Transform;
    for (uint32_t step : {0u, 6u, 12u, 25u}) {
        SCOPED_TRACE(step);
        fan->RotateToGrid(step);
        const float a = float(step % 24) * kPi / 12.0f;
        EXPECT_NEAR(fan->GetHeadAngle(), a, 1e-5f);
        EXPECT_NEAR(fan->GetRecordedHeadAngle(), a, 1e-5f);
        // The stand keeps its place and orientation.
        EXPECT_EQ(fan->GetRotation().z, turn.z);
        EXPECT_EQ(fan->GetRotation().w, turn.w);
        fan->Tick(kDt, nullptr, 0);
        const FMatrix4& cone = fan->GetWindCone()->GetTransform();
        EXPECT_NEAR(cone.m[0][3], at.x + rest.m[0][3] + std::cos(a), 1e-4f);
        EXPECT_NEAR(cone.m[1][3], at.y + rest.m[1][3] + std::sin(a), 1e-4f);
        // The cone's axis turns with the head.
        EXPECT_NEAR(cone.m[0][0], std::cos(a), 1e-5f);
        EXPECT_NEAR(cone.m[1][0], std::sin(a), 1e-5f);
    }
    // Moving: in the editor only.
    fan->MoveTo(FVector2(at.x + 1.0f, at.y));
    EXPECT_EQ(fan->GetPosition().x, at.x + 1.0f);
    scene.Start();
    fan->MoveTo(FVector2(at.x + 3.0f, at.y));
    EXPECT_EQ(fan->GetPosition().x, at.x + 1.0f);
    scene.Stop();
}

// ---- the scene on the real device ---------------------------------------------------------

TEST(VentilatorTest, ASocketPoweredFanBlowsABallAlongItsConeAndSpinsAPinWheelThatDrivesABelt) {
    VentilatorScene scene;
    scene.Box();
    V* fan = scene.Ventilator(40, 2);
    ASSERT_NE(fan, nullptr);
    // Standing on the floor near the level's right side, blowing towards -x
    // from 7.5 at a height of 0.95.
    fan->MoveTo(FVector2(6.5f, 0.5f));
    ASSERT_NE(scene.Power(fan, 44, 2), nullptr);
    // A light ball on the floor 2.5 before the cone's apex.
    ZBWiiPart* ball = scene.LooseBall(FVector2(5.0f, 0.2f), 0.2f, 0.5f);
    ASSERT_NE(ball, nullptr);
    auto* wheel = static_cast<ZBWiiPinWheel*>(scene.Spawn("ZBWiiPinWheel", 20, 8));
    ASSERT_NE(wheel, nullptr);
    // Its hub 3 before the cone's apex, high enough for the ball to roll under.
    wheel->MoveTo(FVector2(4.5f, 1.5f));
    ZBWiiPart* driven = scene.Spawn("ZBWiiBeltWheel", 12, 16);
    ASSERT_NE(driven, nullptr);
    driven->MoveTo(FVector2(2.0f, 3.5f));
    auto* belt = static_cast<ZBWiiBelt*>(scene.Spawn("ZBWiiBelt", 0, 0));
    ASSERT_NE(belt, nullptr);
    VentilatorScene::Join(belt, belt->GetFirstSlot(), wheel, wheel->GetBeltSlot());
    VentilatorScene::Join(belt, belt->GetSecondSlot(), driven, 0);
    const float ballX = ball->GetPosition().x;
    scene.after = [&](PartTraceRow& row) {
        row.Add(uint32_t(fan->IsRunning()));
        row.Add(uint32_t(ZBWiiSignalSteps::IsHigh(wheel->GetLogicOut(0))));
        row.Add(scene.Physics()->GetAngularVelocity(wheel, wheel->GetRotationBone()).z);
        row.Add(scene.Physics()->GetAngularVelocity(driven, ZBWiiBeltWheel::WHEEL_BODY).z);
        row.Add(ball->GetPosition().x);
    };
    const PartTrace first = scene.Run(120);
    if (PartScene::HandedToParent(first)) return;
    ASSERT_EQ(first.rows.size(), 120u);
    const std::vector<uint32_t>& last = first.rows.back();
    const size_t n = last.size();
    float fanSpeed, drivenSpeed, x;
    std::memcpy(&fanSpeed, &last[n - 3], 4);
    std::memcpy(&drivenSpeed, &last[n - 2], 4);
    std::memcpy(&x, &last[n - 1], 4);
    // Powered through the cable from the first steps on.
    EXPECT_EQ(last[n - 5], 1u);
    // The pin wheel turns faster than its output's threshold, and the belt
    // turns the other wheel the same way.
    EXPECT_GT(std::fabs(fanSpeed), ZBWiiPinWheel::OUTPUT_SPEED);
    EXPECT_EQ(last[n - 4], 1u);
    EXPECT_GT(fanSpeed * drivenSpeed, 0.0f);
    // The ball was blown along -x (left alone on the floor it stays).
    EXPECT_LT(x, ballX - 1.0f);
    EXPECT_EQ(first.Difference(scene.Run(120)), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

// ---- hiding, destroying, colours and the record ------------------------------------------------

TEST(VentilatorTest, HidingDestroysTheCableDestroyingAlsoTheWiresAndColoursReduce) {
    VentilatorScene scene;
    V* fan = scene.Ventilator(20, 20);
    ASSERT_NE(fan, nullptr);
    ZBWiiCable* cable = scene.Power(fan, 20, 20);
    ASSERT_NE(cable, nullptr);
    fan->Show(0);
    EXPECT_TRUE(IsDestroyed(cable));
    EXPECT_EQ(fan->GetConnectSlotPart(fan->GetCableSlot()), nullptr);
    EXPECT_EQ(fan->GetConnectSlotState(fan->GetCableSlot()), uint32_t(ZBWiiPart::SLOT_FREE));
    fan->Show(1);
    // Destroyed: the cable and the logic wire go with it.
    ZBWiiCable* second = scene.Power(fan, 20, 20);
    ZBWiiTestSignalProbe* probe = scene.Probe(30, 20);
    ZBWiiPart* wire = scene.Wire(fan, probe);
    ASSERT_TRUE(second && wire);
    fan->Destroy(0);
    EXPECT_TRUE(IsDestroyed(second));
    EXPECT_TRUE(IsDestroyed(wire));
    EXPECT_FALSE(IsDestroyed(probe));

    V* other = scene.Ventilator(24, 20);
    ASSERT_NE(other, nullptr);
    for (int32_t value : {0, 3, 7, -1, 14}) {
        SCOPED_TRACE(value);
        const int32_t reduced = ((value % 5) + 5) % 5;
        other->Customize(FName("Color"), ZBWiiPart::CustomizeValue{value});
        EXPECT_EQ(other->GetCustomizeValue(FName("Color")), reduced);
        EXPECT_EQ(PartShader(other, other->GetMotorMesh()), other->GetColorShader(reduced));
        EXPECT_EQ(PartShader(other, other->GetCoolingMesh()), other->GetCoolingShader(reduced));
    }
    other->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x15});
    EXPECT_EQ(other->GetCustomizeValue(FName("InteractiveID")), 0x15);
    EXPECT_EQ(other->GetCustomizeValue(FName("Type")), 0);
}

TEST(VentilatorTest, TheRecordCarriesHeadStepColourAndPlayersInEitherByteOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        VentilatorScene scene;
        V* fan = scene.Ventilator(20, 20);
        ASSERT_NE(fan, nullptr);
        fan->RotateToGrid(5);
        fan->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
        fan->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x9});
        std::vector<uint8_t> bytes = RecordBytes(fan, big);
        // The tail: the step, then colour and players, after the common record.
        const size_t tail = BaseSize(fan, big);
        ASSERT_GT(bytes.size(), tail + 4);
        const std::vector<uint8_t> expected = big ? std::vector<uint8_t>{0x00, 0x05, 0x00, 0x29}
                                                  : std::vector<uint8_t>{0x05, 0x00, 0x29, 0x00};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(tail), bytes.begin() + long(tail) + 4), expected);
        V* copy = scene.Ventilator(4, 4);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetRotationStep(), 5u);
        EXPECT_NEAR(copy->GetRecordedHeadAngle(), 5.0f * kPi / 12.0f, 1e-5f);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0x9u);
        EXPECT_EQ(RecordBytes(copy, big), bytes);
        // A colour nibble beyond the five colours comes in reduced.
        bytes[tail + (big ? 3 : 2)] = 0x79;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(PartShader(copy, copy->GetCoolingMesh()), copy->GetCoolingShader(2));
        // A tail cut short fails and changes nothing.
        V* other = scene.Ventilator(6, 6);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(tail) + 3);
        EXPECT_EQ(ReadRecordBytes(other, cut, big), 0);
        EXPECT_EQ(other->GetRotationStep(), 0u);
        EXPECT_EQ(other->GetColor(), 4);
    }
}

}  // namespace zbwiiventilatortest
