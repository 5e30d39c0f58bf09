// The electric motor from the disc's storage: how it is built (slots, the
// rotor joint, circles centred on its own set-up, arrows); a real wall
// socket and cable running it on the physics device at 4 rad/s either way,
// the special button reversing it and the step after the power ends
// stopping it; the switching rule at and around 10; the rumble while
// operated; the set-up joint while editing; hiding and destroying with a
// cable and a belt on it; the level record and the snapshot in both byte
// orders; two runs alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiielectricmotor.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partjournal.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiielectricmotortest {

using M = ZBWiiElectricMotor;

struct MotorScene : PartScene {
    MotorScene() {
        for (const char* path : {"Parts/electricmotor.ovs", "Parts/lasercannon.ovs", "Systems/electricity.ovs",
                                 "Parts/powersocket.ovs", "Parts/cable.ovs", "Parts/belt.ovs", "Parts/beltwheel.ovs",
                                 "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    M* Motor(uint32_t x, uint32_t y) { return static_cast<M*>(Spawn("ZBWiiElectricMotor", x, y)); }
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A wall socket above the motor feeding it through a cable.
    ZBWiiCable* Power(M* motor, uint32_t x, uint32_t y) {
        ZBWiiPart* socket = Spawn("ZBWiiPowerSocket", x, y + 12);
        auto* cable = static_cast<ZBWiiCable*>(Spawn("ZBWiiCable", x + 2, y + 6));
        if (!socket || !cable) return nullptr;
        Join(socket, 0, cable, cable->GetPlugSlot());
        Join(cable, cable->GetEndSlot(), motor, motor->GetCableSlot());
        return cable;
    }
    // A belt from the motor's rotor to a belt wheel.
    ZBWiiBelt* LayBelt(M* motor, uint32_t x, uint32_t y) {
        ZBWiiPart* wheel = Spawn("ZBWiiBeltWheel", x, y);
        auto* belt = static_cast<ZBWiiBelt*>(Spawn("ZBWiiBelt", 0, 0));
        if (!wheel || !belt) return nullptr;
        Join(belt, belt->GetFirstSlot(), motor, motor->GetBeltSlot());
        Join(belt, belt->GetSecondSlot(), wheel, 0);
        return belt;
    }
    float RotorSpeed(M* motor) { return Physics()->GetAngularVelocity(motor, motor->GetRotorBone()).z; }
};

bool OutputHigh(M* motor) { return ZBWiiSignalSteps::IsHigh(motor->GetLogicOut(0)); }
FPhysicsSetup* SetupOf(M* motor) {
    return static_cast<FSkeletalModelInstance*>(motor->GetModelInstance())->GetPhysicsSetup();
}

// ---- built from the disc ---------------------------------------------------------------

TEST(ElectricMotorTest, ANewMotorHasItsSlotsItsRotorJointCentredCirclesAndFlipReverses) {
    MotorScene scene;
    M* motor = scene.Motor(20, 20);
    ASSERT_NE(motor, nullptr);
    EXPECT_NE(motor->GetDescription(), nullptr);
    EXPECT_EQ(motor->GetDirection(), 0);
    EXPECT_EQ(motor->GetRunState(), -1);
    EXPECT_EQ(motor->GetColor(), 4);
    EXPECT_TRUE(motor->GetEntityFlags() & FEntity::FLAG_STATIC);
    ASSERT_EQ(motor->GetRotorBone(), 1);
    ASSERT_NE(motor->GetSparkleEmitter(), nullptr);
    EXPECT_FALSE(motor->GetSparkleEmitter()->IsEnabled());
    EXPECT_NE(motor->GetOperateRumble(), nullptr);
    EXPECT_EQ(motor->GetDriveSample().PlayFlags & 1, 1);
    // Slots in order: "Cable" input, "Belt" (extra 1), then one "Logic" output.
    ASSERT_EQ(motor->GetConnectSlotCount(), 3);
    EXPECT_EQ(motor->GetConnectSlotSystem(0), FName("Cable"));
    EXPECT_EQ(motor->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_GE(motor->GetConnectSlotTagID(0), 0);
    EXPECT_EQ(motor->GetConnectSlotSystem(1), FName("Belt"));
    EXPECT_EQ(motor->GetConnectSlotType(1), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(motor->GetConnectSlotExtra(1), 1);
    EXPECT_EQ(motor->GetConnectSlotSystem(2), FName("Logic"));
    EXPECT_EQ(motor->GetConnectSlotType(2), uint32_t(ZBWiiPart::SLOT_PLUG));
    // The rotor's motor joint: body 0 to the rotor at the "Joint" tag, no torque.
    FPhysicsSetup* setup = SetupOf(motor);
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetJointCount(), 1);
    auto* joint = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(joint->Type, FPhysicsSetup::JOINT_REVOLUTE);
    EXPECT_EQ(joint->BodyIndices[0], 0);
    EXPECT_EQ(joint->BodyIndices[1], 1);
    EXPECT_EQ(joint->JointFlags, uint32_t(FPhysicsSetup::JOINT_MOTOR));
    EXPECT_NEAR(joint->Anchors[0].x, 0.45f, 1e-5f);
    EXPECT_NEAR(joint->Anchors[0].y, 0.05f, 1e-5f);
    EXPECT_EQ(joint->MotorVelocity, 0.0f);
    EXPECT_EQ(joint->MaxMotorForce, 0.0f);
    EXPECT_EQ(setup->GetBodyFlags(0) & FPhysicsSetup::BODY_STATIC, uint32_t(FPhysicsSetup::BODY_STATIC));
    // The rotor's circle sits on its body's origin in the motor's set-up;
    // the loaded model keeps it where it was built.
    auto circleOf = [](FPhysicsSetup* s) {
        FGeometry* geometry = s->GetGeometry(1);
        return geometry && geometry->GetShapeCount() > 0 && geometry->GetShape(0)->Type == FGeometry::TYPE_CIRCLE
                   ? static_cast<FGeometry::CircleShape*>(geometry->GetShape(0))
                   : nullptr;
    };
    ASSERT_NE(circleOf(setup), nullptr);
    EXPECT_EQ(circleOf(setup)->Position.x, 0.0f);
    EXPECT_EQ(circleOf(setup)->Position.y, 0.0f);
    FPhysicsSetup* loaded = static_cast<FSkeletalModel*>(motor->GetModel())->GetPhysicsSetup();
    ASSERT_NE(loaded, setup);
    ASSERT_NE(circleOf(loaded), nullptr);
    EXPECT_NEAR(circleOf(loaded)->Position.x, 0.05f, 1e-6f);
    // Frame 1 shown; direction 0 shows the second arrow.
    EXPECT_TRUE(ModelPartDrawn(motor, motor->GetFrameMesh(0)));
    EXPECT_FALSE(ModelPartDrawn(motor, motor->GetFrameMesh(2)));
    EXPECT_TRUE(ModelPartDrawn(motor, motor->GetArrow2Mesh()));
    EXPECT_FALSE(ModelPartDrawn(motor, motor->GetArrow1Mesh()));
    // "Flip" reverses whatever the value; colours of any size are reduced.
    const int32_t flips[][2] = {{1, 1}, {1, 0}, {0, 1}, {7, 0}};
    for (const auto& f : flips) {
        motor->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{f[0]});
        EXPECT_EQ(motor->GetCustomizeValue(FName("Flip")), f[1]) << f[0];
        EXPECT_EQ(ModelPartDrawn(motor, motor->GetArrow1Mesh()), f[1] == 1);
        EXPECT_EQ(ModelPartDrawn(motor, motor->GetArrow2Mesh()), f[1] == 0);
    }
    const int32_t colors[][2] = {{2, 2}, {7, 2}, {-1, 4}, {-2147483647 - 1, 2}};
    for (const auto& c : colors) {
        motor->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c[0]});
        EXPECT_EQ(motor->GetCustomizeValue(FName("Color")), c[1]) << c[0];
        FModelInstance* instance = motor->GetModelInstance();
        EXPECT_EQ(instance->GetPart(0, motor->GetFrameMesh(1))->GetShader(), motor->GetColorShader(c[1]));
        EXPECT_EQ(instance->GetPart(0, motor->GetArrow1Mesh())->GetShader(), motor->GetColorShader(c[1]));
    }
    // While the level is edited only the set-up's joint is touched, held at 0.
    joint->SetMotorVelocity(3.0f);
    motor->SetMotorDirection(1, 4.0f);
    EXPECT_EQ(joint->MotorVelocity, 0.0f);
    EXPECT_EQ(motor->GetMotorSpeed(), 4.0f);
}

// ---- running ---------------------------------------------------------------------------

TEST(ElectricMotorTest, ASocketRunsItAtFourEitherWayTheButtonReversesItAndItStopsWithThePower) {
    MotorScene scene;
    M* motor = scene.Motor(20, 20);
    ASSERT_NE(motor, nullptr);
    ZBWiiCable* cable = scene.Power(motor, 20, 20);
    ASSERT_NE(cable, nullptr);
    motor->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x1});
    ZBWiiUserData* record = AttachUserData(scene.game, 0);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(motor, -1);
    scene.Start();
    FTestSoundDevice* sound = scene.Sound();
    for (int step = 0; step < 30; step++) scene.Step();
    // Running at minus 4 for direction 0, torque 1200, output high with mask 0.
    ASSERT_EQ(motor->GetRunState(), 1);
    FRevoluteJoint2D* joint = motor->GetRotorJoint();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->MotorSettings.Speed, -4.0f);
    EXPECT_EQ(joint->MotorSettings.MaxTorque, 1200.0f);
    EXPECT_NEAR(scene.RotorSpeed(motor), -4.0f, 0.05f);
    EXPECT_TRUE(OutputHigh(motor));
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(motor->GetLogicOut(0)), 0u);
    EXPECT_TRUE(motor->GetSparkleEmitter()->IsEnabled());
    // The drive sound loops on the television at 0.2 of its volume.
    const int voice = motor->GetDriveSample().Voice;
    ASSERT_GE(voice, 0);
    EXPECT_TRUE(sound->m_Channels[voice].playing);
    EXPECT_EQ(sound->m_Channels[voice].remote, -1);
    EXPECT_EQ(sound->m_Channels[voice].flags & 1u, 1u);
    EXPECT_NEAR(sound->m_Channels[voice].volume, 0.2f, 1e-6f);
    // The body flickers through frames 1, 2, 3, 2 every four ticks when drawn.
    const int before = motor->GetBodyFrame();
    for (int i = 0; i < 4; i++) motor->PreDraw(0);
    EXPECT_LE(motor->GetFrameTicks(), 3);
    EXPECT_NE(motor->GetBodyFrame(), before);

    // The operator's special button reverses it on the next step at the same speed.
    motor->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    FInputMap::EventArgs down = UserEvent(record, "SpecialDown");
    motor->SpecialDown(nullptr, &down);
    EXPECT_EQ(motor->GetDirection(), 0);
    scene.Step();
    EXPECT_EQ(motor->GetDirection(), 1);
    EXPECT_EQ(joint->MotorSettings.Speed, 4.0f);
    EXPECT_TRUE(ModelPartDrawn(motor, motor->GetArrow1Mesh()));
    EXPECT_FALSE(ModelPartDrawn(motor, motor->GetArrow2Mesh()));
    for (int step = 0; step < 30; step++) scene.Step();
    EXPECT_NEAR(scene.RotorSpeed(motor), 4.0f, 0.05f);
    // Another player's button does nothing.
    record->SetPartCurrent(nullptr, -1);
    motor->SpecialDown(nullptr, &down);
    EXPECT_FALSE(motor->IsReverseRequested());
    motor->InteractionStop();

    // The cable let go: the next step stops it and lets the rotor go.
    ZBWiiPart* socket = cable->GetConnectSlotPart(cable->GetPlugSlot());
    ASSERT_NE(socket, nullptr);
    socket->Disconnect(0);
    cable->Disconnect(cable->GetPlugSlot());
    scene.Step();
    scene.Step();
    EXPECT_EQ(motor->GetRunState(), 0);
    EXPECT_EQ(joint->MotorSettings.Speed, 0.0f);
    EXPECT_EQ(joint->MotorSettings.MaxTorque, 0.0f);
    EXPECT_FALSE(OutputHigh(motor));
    EXPECT_FALSE(motor->GetSparkleEmitter()->IsEnabled());
    EXPECT_FALSE(sound->m_Channels[voice].playing);
    scene.Stop();
    // The snapshot brings the direction and the run state back.
    EXPECT_EQ(motor->GetDirection(), 0);
    EXPECT_EQ(motor->GetRunState(), -1);
    EXPECT_EQ(motor->GetBodyFrame(), 0);
    DetachUserData();
}

TEST(ElectricMotorTest, AboveTenRunsBelowTenStopsAndExactlyTenOrNoNumberKeepsEitherState) {
    MotorScene scene;
    M* motor = scene.Motor(20, 20);
    ASSERT_NE(motor, nullptr);
    scene.Start();
    const struct {
        float level;
        int state;
    } steps[] = {{10.0f, -1}, {std::nanf(""), -1}, {10.5f, 1}, {10.0f, 1}, {std::nanf(""), 1}, {100.0f, 1},
                 {9.9f, 0},   {10.0f, 0},          {25.0f, 1}, {0.0f, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.level);
        motor->GetInputData()->Level = s.level;
        scene.Step();
        EXPECT_EQ(motor->GetRunState(), s.state);
        EXPECT_EQ(OutputHigh(motor), s.state == 1);
        EXPECT_EQ(motor->GetRotorJoint()->MotorSettings.Speed, s.state == 1 ? -4.0f : 0.0f);
        // Read once: cleared for the next step.
        EXPECT_EQ(motor->GetInputData()->Level, 0.0f);
    }
    scene.Stop();
}

TEST(ElectricMotorTest, OperatedAndRunningItRumblesAtOnceThenEveryFourTenths) {
    MotorScene scene;
    M* motor = scene.Motor(20, 20);
    ASSERT_NE(motor, nullptr);
    scene.Start();
    motor->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
    // Not running: no rumble, the timer held at 0.
    size_t mark = TestJournal::Get().calls.size();
    for (int step = 0; step < 10; step++) scene.Step();
    EXPECT_TRUE(JournalCalls(mark, "StartEffect").empty());
    EXPECT_EQ(motor->GetRumbleTimer(), 0.0f);
    std::vector<int> rumbles;
    for (int step = 0; step < 80; step++) {
        motor->GetInputData()->Level = 100.0f;
        const size_t before = TestJournal::Get().calls.size();
        scene.Step();
        const std::vector<std::string> effects = JournalCalls(before, "StartEffect");
        if (!effects.empty()) {
            rumbles.push_back(step);
            EXPECT_EQ(JournalCalls(before, "StartEffect 2 ").size(), 1u);
        }
    }
    ASSERT_GE(rumbles.size(), 3u);
    EXPECT_EQ(rumbles[0], 0);
    for (size_t i = 1; i < rumbles.size(); i++) {
        EXPECT_GE(rumbles[i] - rumbles[i - 1], 24) << i;
        EXPECT_LE(rumbles[i] - rumbles[i - 1], 25) << i;
    }
    // Let go: no more rumbles.
    motor->InteractionStop();
    mark = TestJournal::Get().calls.size();
    for (int step = 0; step < 40; step++) {
        motor->GetInputData()->Level = 100.0f;
        scene.Step();
    }
    EXPECT_TRUE(JournalCalls(mark, "StartEffect").empty());
    // A grab reverses it on the next step.
    motor->InteractionDirectStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
    EXPECT_TRUE(motor->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    motor->GetInputData()->Level = 100.0f;
    scene.Step();
    EXPECT_EQ(motor->GetDirection(), 1);
    motor->InteractionDirectStop();
    EXPECT_FALSE(motor->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    scene.Stop();
}

// ---- a belt, hiding and destroying -----------------------------------------------------

TEST(ElectricMotorTest, ItDrivesABeltAndHidingOrDestroyingItTakesCableAndBeltAlong) {
    MotorScene scene;
    M* motor = scene.Motor(20, 20);
    ASSERT_NE(motor, nullptr);
    ZBWiiBelt* belt = scene.LayBelt(motor, 36, 20);
    ASSERT_NE(belt, nullptr);
    ZBWiiPart* wheel = scene.Find("ZBWiiBeltWheel");
    ASSERT_NE(wheel, nullptr);
    ZBWiiCable* cable = scene.Power(motor, 20, 20);
    ASSERT_NE(cable, nullptr);
    scene.after = [&](PartTraceRow& row) {
        row.Add(scene.RotorSpeed(motor));
        row.Add(motor->GetRunState());
    };
    const PartTrace first = scene.Run(90);
    // The wheel turns with the rotor, the same way.
    scene.Start();
    for (int step = 0; step < 90; step++) scene.Step();
    EXPECT_NEAR(scene.Physics()->GetAngularVelocity(wheel, 1).z, -4.0f, 0.2f);
    scene.Stop();
    const PartTrace second = scene.Run(90);
    EXPECT_EQ(first, second) << first.Difference(second);
    scene.after = nullptr;

    // Made loose, the belt goes loose with it.
    motor->Loose(1);
    EXPECT_EQ(motor->IsLoose(), belt->IsLoose());
    motor->Loose(0);
    // Hidden: the cable is destroyed, the belt hidden, both slots freed.
    cable->AddRef();
    belt->AddRef();
    motor->Show(0);
    EXPECT_TRUE(IsDestroyed(cable));
    EXPECT_FALSE(belt->IsVisible());
    EXPECT_FALSE(IsDestroyed(belt));
    EXPECT_EQ(motor->GetConnectSlotPart(motor->GetCableSlot()), nullptr);
    EXPECT_EQ(motor->GetConnectSlotPart(motor->GetBeltSlot()), nullptr);
    EXPECT_EQ(motor->GetConnectSlotState(motor->GetBeltSlot()), uint32_t(ZBWiiPart::SLOT_FREE));
    cable->Release();
    belt->Release();
    motor->Show(1);
    // Destroyed: the belt and a new cable go with it.
    ZBWiiBelt* second_belt = scene.LayBelt(motor, 36, 28);
    ZBWiiCable* second_cable = scene.Power(motor, 10, 20);
    ASSERT_TRUE(second_belt && second_cable);
    second_belt->AddRef();
    second_cable->AddRef();
    motor->Destroy(0);
    EXPECT_TRUE(IsDestroyed(second_belt));
    EXPECT_TRUE(IsDestroyed(second_cable));
    for (int i = 0; i < motor->GetConnectSlotCount(); i++) EXPECT_EQ(motor->GetConnectSlotPart(i), nullptr) << i;
    second_belt->Release();
    second_cable->Release();
}

// ---- records ---------------------------------------------------------------------------

TEST(ElectricMotorTest, TheRecordAndTheSnapshotInBothByteOrders) {
    MotorScene scene;
    M* motor = scene.Motor(20, 20);
    M* copy = scene.Motor(4, 4);
    ASSERT_TRUE(motor && copy);
    motor->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    motor->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    motor->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{3});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes = RecordBytes(motor, big);
        // Base record, direction, colour and players, an empty logic tail.
        ASSERT_EQ(bytes.size(), 4u + 2u + 2u);
        EXPECT_EQ(bytes[4], 0x01);
        EXPECT_EQ(bytes[5], 0x23);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetDirection(), 1);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 3u);
        EXPECT_TRUE(ModelPartDrawn(copy, copy->GetArrow1Mesh()));
        EXPECT_EQ(RecordBytes(copy, big), bytes);
        // Damaged bytes: any direction but 0 is 1, a colour nibble is reduced.
        bytes[4] = 0x80;
        bytes[5] = 0x9F;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetDirection(), 1);
        EXPECT_EQ(copy->GetColor(), 4);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0xFu);
        bytes[4] = 0;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetDirection(), 0);
        // A tail cut short fails and leaves the motor as it was.
        M* other = scene.Motor(8, 8);
        ASSERT_NE(other, nullptr);
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 5);
        EXPECT_EQ(ReadRecordBytes(other, cut, big), 0);
        EXPECT_EQ(other->GetColor(), 4);
        other->Destroy(1);

        // The snapshot: direction and run state as 32-bit words after the base's.
        ByteArchive out(!big);
        out.OpenForSaving();
        motor->Serialize(out);
        ASSERT_GE(out.bytes.size(), 8u);
        const std::vector<uint8_t> tail(out.bytes.end() - 8, out.bytes.end());
        const std::vector<uint8_t> expected = big ? std::vector<uint8_t>{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}
                                                  : std::vector<uint8_t>{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(tail, expected);
        out.OpenForLoading();
        copy->SetMotorDirection(0, 0.0f);
        copy->Serialize(out);
        EXPECT_FALSE(out.IsFailed());
        EXPECT_EQ(copy->GetDirection(), 1);
        EXPECT_TRUE(ModelPartDrawn(copy, copy->GetArrow1Mesh()));
    }
}

}  // namespace zbwiielectricmotortest
