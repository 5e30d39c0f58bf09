// The generator from the disc's storage: how it is built; the power law,
// its hold time, the masks, the drive sound's loudness and the body frames
// as a table over rotor speeds set step by step; the rotor's visual; a
// player cranking it with the remote until it lights a bulb, with the
// remote's sound and rumble; a powered motor driving it through a belt
// (two runs alike); "Beltwheel" with a belt on the slot; hiding and
// destroying; the level record in both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiielectricmotor.h"
#include "game/parts/zbwiigenerator.h"
#include "game/parts/zbwiilightbulb.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partjournal.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiigeneratortest {

using G = ZBWiiGenerator;

struct GeneratorScene : PartScene {
    GeneratorScene() {
        for (const char* path : {"Parts/generator.ovs", "Parts/electricmotor.ovs", "Parts/lasercannon.ovs",
                                 "Systems/electricity.ovs", "Parts/powersocket.ovs", "Parts/cable.ovs",
                                 "Parts/lightbulb.ovs", "Parts/belt.ovs", "Parts/beltwheel.ovs",
                                 "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    G* Generator(uint32_t x, uint32_t y) { return static_cast<G*>(Spawn("ZBWiiGenerator", x, y)); }
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A bulb beside the generator fed by a cable from its "Cable" output.
    ZBWiiLightBulb* Bulb(G* generator, uint32_t x, uint32_t y) {
        auto* bulb = static_cast<ZBWiiLightBulb*>(Spawn("ZBWiiLightBulb", x, y));
        auto* cable = static_cast<ZBWiiCable*>(Spawn("ZBWiiCable", x - 4, y));
        if (!bulb || !cable) return nullptr;
        Join(generator, generator->GetCableSlot(), cable, cable->GetPlugSlot());
        Join(cable, cable->GetEndSlot(), bulb, 0);
        return bulb;
    }
    // A belt between two parts' "Belt" slots.
    ZBWiiBelt* LayBelt(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        auto* belt = static_cast<ZBWiiBelt*>(Spawn("ZBWiiBelt", 0, 0));
        if (!belt) return nullptr;
        Join(belt, belt->GetFirstSlot(), a, slotA);
        Join(belt, belt->GetSecondSlot(), b, slotB);
        return belt;
    }
    float RotorSpeed(G* generator) {
        return Physics()->GetAngularVelocity(generator, generator->GetBeltWheelBone()).z;
    }
};

bool OutputHigh(G* generator) { return ZBWiiSignalSteps::IsHigh(generator->GetLogicOut(0)); }

// ---- built from the disc ---------------------------------------------------------------

TEST(GeneratorTest, ANewGeneratorHasItsSlotsRotorJointWheelAndFramesAndReducesColours) {
    GeneratorScene scene;
    G* generator = scene.Generator(20, 20);
    ASSERT_NE(generator, nullptr);
    EXPECT_NE(generator->GetDescription(), nullptr);
    EXPECT_EQ(generator->GetPowerState(), -1);
    EXPECT_TRUE(generator->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(generator->GetPartFlags() & ZBWiiPart::PART_BELT_WHEEL);
    EXPECT_EQ(generator->GetBeltWheelBone(), 1);
    EXPECT_EQ(generator->GetRotationBone(), 2);
    EXPECT_EQ(generator->GetBeltWheelMesh(), 1);
    EXPECT_GE(generator->GetCrankMesh(), 0);
    ASSERT_NE(generator->GetSparkleEmitter(), nullptr);
    EXPECT_FALSE(generator->GetSparkleEmitter()->IsEnabled());
    EXPECT_NE(generator->GetDriveRumble(), nullptr);
    EXPECT_EQ(generator->GetDriveSample().PlayFlags & 1, 1);
    EXPECT_EQ(generator->GetRemoteSample().PlayFlags & 1, 0);
    ASSERT_NE(generator->GetSourceData(), nullptr);
    EXPECT_EQ(generator->GetSourceData()->Level, 0.0f);
    // Slots: the "Cable" output, the "Belt" (extra 1), one "Logic" output.
    ASSERT_EQ(generator->GetConnectSlotCount(), 3);
    EXPECT_EQ(generator->GetConnectSlotSystem(0), FName("Cable"));
    EXPECT_EQ(generator->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(generator->GetConnectSlotSystem(1), FName("Belt"));
    EXPECT_EQ(generator->GetConnectSlotType(1), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(generator->GetConnectSlotExtra(1), 1);
    EXPECT_EQ(generator->GetConnectSlotState(1), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(generator->GetConnectSlotSystem(2), FName("Logic"));
    // The rotor on a motor joint at the "Joint" tag, no torque; only the
    // rotor's body moves.
    FPhysicsSetup* setup = static_cast<FSkeletalModelInstance*>(generator->GetModelInstance())->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetJointCount(), 1);
    auto* joint = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(joint->BodyIndices[0], 0);
    EXPECT_EQ(joint->BodyIndices[1], 1);
    EXPECT_EQ(joint->JointFlags, uint32_t(FPhysicsSetup::JOINT_MOTOR));
    EXPECT_NEAR(joint->Anchors[0].x, 0.5f, 1e-5f);
    EXPECT_EQ(joint->MaxMotorForce, 0.0f);
    ASSERT_EQ(setup->GetBodyCount(), 3);
    EXPECT_EQ(setup->GetBodyFlags(0), uint32_t(FPhysicsSetup::BODY_STATIC));
    EXPECT_EQ(setup->GetBodyFlags(1) & FPhysicsSetup::BODY_STATIC, 0u);
    EXPECT_EQ(setup->GetBodyFlags(2), uint32_t(FPhysicsSetup::BODY_STATIC));
    // Belt wheel and frame 1 shown, the crank only for players.
    EXPECT_TRUE(ModelPartDrawn(generator, generator->GetBeltWheelMesh()));
    EXPECT_TRUE(ModelPartDrawn(generator, generator->GetFrameMesh(0)));
    EXPECT_FALSE(ModelPartDrawn(generator, generator->GetFrameMesh(1)));
    EXPECT_FALSE(ModelPartDrawn(generator, generator->GetFrameMesh(2)));
    EXPECT_FALSE(ModelPartDrawn(generator, generator->GetCrankMesh()));
    generator->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x2});
    EXPECT_TRUE(ModelPartDrawn(generator, generator->GetCrankMesh()));
    EXPECT_EQ(generator->GetCustomizeValue(FName("InteractiveID")), 2);
    const int32_t colors[][2] = {{3, 3}, {9, 4}, {-1, 4}, {-7, 3}, {-2147483647 - 1, 2}};
    for (const auto& c : colors) {
        generator->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c[0]});
        EXPECT_EQ(generator->GetCustomizeValue(FName("Color")), c[1]) << c[0];
        for (int frame = 0; frame < 3; frame++) {
            EXPECT_EQ(generator->GetModelInstance()->GetPart(0, generator->GetFrameMesh(frame))->GetShader(),
                      generator->GetColorShader(c[1]));
        }
    }
    // Never turned.
    generator->RotateToGrid(3);
    EXPECT_EQ(generator->GetRotationStep(), 0u);
}

// ---- the power law ---------------------------------------------------------------------

TEST(GeneratorTest, ThePowerLawOverScriptedRotorSpeedsWithHoldMasksLoudnessAndFrames) {
    GeneratorScene scene;
    G* generator = scene.Generator(20, 20);
    ASSERT_NE(generator, nullptr);
    scene.Start();
    FPhysicsDevice* device = scene.Physics();
    FTestSoundDevice* sound = scene.Sound();
    const float dt = 0.125f;
    // Each row: the rotor's speed for the tick, whether a player operates
    // it, then the state, the output's level and mask, and the drive
    // sound's volume afterwards (-1: not playing).
    const struct {
        float w;
        bool operated;
        int state;
        float level;
        uint32_t mask;
        float volume;
    } rows[] = {
        {0.2f, false, -1, 0.0f, 0u, -1.0f},       // 0.2 or less: silent
        {3.0f, false, -1, 0.0f, 0u, 0.06f},       // between the speeds: stays off
        {3.9f, false, -1, 0.0f, 0u, 0.078f},      // 3.9 is not above 3.9
        {4.0f, false, 1, 100.0f, 0u, 0.08f},      // on at once, nobody's mask
        {3.0f, false, 1, 100.0f, 0u, 0.06f},      // stays on
        {1.9f, false, 1, 100.0f, 0u, 0.038f},     // held: 0.25 s since the last fast step
        {1.9f, false, 1, 100.0f, 0u, 0.038f},     // held: 0.375 s
        {1.9f, false, 0, 0.0f, 0u, 0.038f},       // 0.5 s: off
        {-2.5f, false, 0, 0.0f, 0u, 0.05f},       // either way; 2.5 plays at half loudness
        {-4.5f, true, 1, 100.0f, 0x4u, 0.09f},    // cranked on: the operator's mask
        {2.0f, true, 1, 100.0f, 0x4u, 0.04f},     // 2 is not below 2
        {2.0f, true, 1, 100.0f, 0x4u, 0.04f},
        {2.0f, true, 1, 100.0f, 0x4u, 0.04f},
        {2.0f, true, 1, 100.0f, 0x4u, 0.04f},
        {std::nanf(""), true, 1, 100.0f, 0x4u, 0.04f},  // no number changes nothing
        {0.0f, true, 0, 0.0f, 0u, 0.04f},         // at or below 0.2 the volume stays
        {12.0f, false, 1, 100.0f, 0u, 0.1f},      // loudness at most 1
    };
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(row++);
        if (r.operated && !(generator->GetPartFlags() & ZBWiiPart::PART_OPERATED)) {
            generator->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
        } else if (!r.operated && (generator->GetPartFlags() & ZBWiiPart::PART_OPERATED)) {
            generator->InteractionStop();
        }
        device->SetAngularVelocity(generator, generator->GetBeltWheelBone(), FVector3(0.0f, 0.0f, r.w));
        generator->Tick(dt, nullptr, 0);
        EXPECT_EQ(generator->GetPowerState(), r.state);
        EXPECT_EQ(generator->GetSourceData()->Level, r.level);
        EXPECT_EQ(OutputHigh(generator), r.state == 1);
        EXPECT_EQ(ZBWiiSignalSteps::MaskOf(generator->GetLogicOut(0)), r.mask);
        EXPECT_EQ(generator->GetSparkleEmitter()->IsEnabled(), r.state == 1);
        const int voice = generator->GetDriveSample().Voice;
        if (r.volume < 0.0f) {
            EXPECT_LT(voice, 0);
        } else {
            ASSERT_GE(voice, 0);
            EXPECT_TRUE(sound->m_Channels[voice].playing);
            EXPECT_EQ(sound->m_Channels[voice].remote, -1);
            EXPECT_NEAR(sound->m_Channels[voice].volume, r.volume, 1e-5f);
        }
    }
    generator->InteractionStop();
    // The body frames step every four ticks while on (frames 1, 2, 3, 2, 1:
    // indices 0 to 3); the ticks counted while on and not drawn make the
    // first drawing step at once.
    generator->PreDraw(0);
    ASSERT_EQ(generator->GetBodyFrame(), 1);
    EXPECT_EQ(generator->GetFrameTicks(), 0);
    const int expected[] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 0, 0, 0, 0, 1};
    for (int tick = 0; tick < 17; tick++) {
        device->SetAngularVelocity(generator, generator->GetBeltWheelBone(), FVector3(0.0f, 0.0f, 5.0f));
        generator->PreDraw(0);
        EXPECT_EQ(generator->GetBodyFrame(), expected[tick]) << tick;
        EXPECT_TRUE(ModelPartDrawn(generator, generator->GetFrameMesh(expected[tick]))) << tick;
        generator->Tick(dt, nullptr, 0);
    }
    const int drive = generator->GetDriveSample().Voice;
    ASSERT_GE(drive, 0);
    scene.Stop();
    // Stop: the drive sound ends, frame 1, the output low, the level 0; the
    // snapshot brings back the power state of the run's start.
    EXPECT_LT(generator->GetDriveSample().Voice, 0);
    EXPECT_EQ(generator->GetBodyFrame(), 0);
    EXPECT_FALSE(OutputHigh(generator));
    EXPECT_EQ(generator->GetSourceData()->Level, 0.0f);
    EXPECT_FALSE(generator->GetSparkleEmitter()->IsEnabled());
    EXPECT_EQ(generator->GetPowerState(), -1);
}

TEST(GeneratorTest, TheArmatureFollowsTheRotorFromTheCurrentSkeleton) {
    GeneratorScene scene;
    G* generator = scene.Generator(20, 20);
    ASSERT_NE(generator, nullptr);
    FSkeleton* own = generator->GetSkeleton();
    ASSERT_NE(own, nullptr);
    const FMatrix4 rest = ZBWiiSkeletalDevice::BoneLocal(own, generator->GetBeltWheelBone());
    const float angles[] = {0.0f, 0.5f, 1.5707963f, 2.5f, -1.0f};
    for (float a : angles) {
        SCOPED_TRACE(a);
        // The rotor's bone turned by a: the armature turns about its long
        // axis by 3 pi / 2 - a (the pointer's angle counted from +x).
        FMatrix4 turn, rotor;
        FtMatrixRotationZ(&turn, a);
        FtMatrixMultiply(&rotor, &turn, &rest);
        ZBWiiSkeletalDevice::SetBoneLocal(own, generator->GetBeltWheelBone(), rotor);
        generator->Tick(1.0f / 60.0f, nullptr, 0);
        float theta = std::atan2(std::cos(a), -std::sin(a));
        if (theta < 0.0f) theta += 2.0f * 3.14159265f;
        const float alpha = 3.14159265f * 0.5f - theta;
        FMatrix4 spin, expected;
        FtMatrixRotationX(&spin, alpha);
        FtMatrixMultiply(&expected, &spin, &generator->GetRotationBoneRest());
        const FMatrix4 got = own->GetBone(generator->GetRotationBone())->Transform;
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 4; j++) EXPECT_NEAR(got.m[i][j], expected.m[i][j], 1e-4f) << i << j;
        }
    }
}

// ---- on the physics device -------------------------------------------------------------

TEST(GeneratorTest, ACrankingPlayerLightsABulbAndHearsAndFeelsTheCrank) {
    GeneratorScene scene;
    G* generator = scene.Generator(20, 20);
    ASSERT_NE(generator, nullptr);
    ZBWiiLightBulb* bulb = scene.Bulb(generator, 28, 12);
    ASSERT_NE(bulb, nullptr);
    generator->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x1});
    ZBWiiUserData* record = AttachUserData(scene.game, 0);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(generator, -1);
    scene.Start();
    for (int step = 0; step < 10; step++) scene.Step();
    // Left alone it stays off; the crank's motor lets the rotor go.
    EXPECT_EQ(generator->GetPowerState(), -1);
    EXPECT_EQ(generator->GetRotorJoint()->MotorSettings.MaxTorque, 0.0f);
    EXPECT_EQ(generator->GetRemoteTimer(), 0.8f);
    generator->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_FLOAT_EQ(generator->GetCrankAngle(), 3.14159265f);
    size_t mark = TestJournal::Get().calls.size();
    std::vector<int> rumbles;
    int on = -1;
    for (int step = 0; step < 180; step++) {
        FInputMap::EventArgs args = UserEvent(record, "Acceleration", 1.0f);
        generator->Acceleration(nullptr, &args);
        const size_t before = TestJournal::Get().calls.size();
        scene.Step();
        if (!JournalCalls(before, "StartEffect 0 ").empty()) rumbles.push_back(step);
        if (on < 0 && generator->GetPowerState() == 1) on = step;
        // The crank's sound ends by itself on the remote.
        const int voice = generator->GetRemoteSample().Voice;
        if (voice >= 0) scene.Sound()->FinishSound(voice);
    }
    EXPECT_GE(on, 0);
    EXPECT_GT(std::fabs(scene.RotorSpeed(generator)), 3.9f);
    EXPECT_EQ(generator->GetRotorJoint()->MotorSettings.MaxTorque, 1000.0f);
    EXPECT_NEAR(generator->GetCrankAngle(), 3.14159265f + 180 * 0.3f, 1e-3f);
    // The bulb lights through the cable; the output carries the player's mask.
    EXPECT_EQ(bulb->GetLampState(), 1);
    EXPECT_TRUE(OutputHigh(generator));
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(generator->GetLogicOut(0)), 0x1u);
    // The remote's sound and the rumble: first 0.8 s after cranking began,
    // then every 0.8 s.
    const std::vector<std::string> remote = JournalCalls(mark, "PlaySound(GeneratorDriveRemoteSample,20,-2,0)");
    ASSERT_GE(rumbles.size(), 3u);
    EXPECT_EQ(remote.size(), rumbles.size());
    EXPECT_GE(rumbles[0], 47);
    for (size_t i = 1; i < rumbles.size(); i++) EXPECT_NEAR(rumbles[i] - rumbles[i - 1], 48, 1) << i;
    // Another player's remote does nothing; a value that is no number neither.
    const float angle = generator->GetCrankAngle();
    FInputMap::EventArgs nan = UserEvent(record, "Acceleration", std::nanf(""));
    generator->Acceleration(nullptr, &nan);
    record->SetPartCurrent(nullptr, -1);
    FInputMap::EventArgs other = UserEvent(record, "Acceleration", 1.0f);
    generator->Acceleration(nullptr, &other);
    EXPECT_EQ(generator->GetCrankAngle(), angle);
    generator->InteractionStop();
    EXPECT_EQ(generator->GetRemoteTimer(), 0.0f);
    // Let go: the rotor slows and the generator goes off after its hold.
    for (int step = 0; step < 120; step++) scene.Step();
    EXPECT_EQ(generator->GetPowerState(), 0);
    EXPECT_EQ(bulb->GetLampState(), 0);
    scene.Stop();
    DetachUserData();
}

TEST(GeneratorTest, APoweredMotorDrivesItThroughABeltAlikeInTwoRuns) {
    GeneratorScene scene;
    G* generator = scene.Generator(36, 20);
    auto* motor = static_cast<ZBWiiElectricMotor*>(scene.Spawn("ZBWiiElectricMotor", 20, 20));
    ASSERT_TRUE(generator && motor);
    ZBWiiPart* socket = scene.Spawn("ZBWiiPowerSocket", 20, 32);
    auto* cable = static_cast<ZBWiiCable*>(scene.Spawn("ZBWiiCable", 22, 26));
    ASSERT_TRUE(socket && cable);
    GeneratorScene::Join(socket, 0, cable, cable->GetPlugSlot());
    GeneratorScene::Join(cable, cable->GetEndSlot(), motor, motor->GetCableSlot());
    ASSERT_NE(scene.LayBelt(motor, motor->GetBeltSlot(), generator, generator->GetBeltSlot()), nullptr);
    ZBWiiLightBulb* bulb = scene.Bulb(generator, 44, 12);
    ASSERT_NE(bulb, nullptr);
    scene.after = [&](PartTraceRow& row) {
        row.Add(scene.RotorSpeed(generator));
        row.Add(generator->GetPowerState());
        row.Add(bulb->GetLampState());
    };
    const PartTrace first = scene.Run(90);
    ASSERT_FALSE(first.rows.empty());
    // At the end: the generator turning at the motor's speed, on, the bulb lit.
    const std::vector<uint32_t>& last = first.rows.back();
    float w;
    std::memcpy(&w, &last[last.size() - 3], 4);
    EXPECT_NEAR(std::fabs(w), 4.0f, 0.05f);
    EXPECT_EQ(last[last.size() - 2], 1u);
    EXPECT_EQ(last[last.size() - 1], 1u);
    const PartTrace second = scene.Run(90);
    EXPECT_EQ(first, second) << first.Difference(second);
}

// ---- slots and the record --------------------------------------------------------------

TEST(GeneratorTest, BeltwheelHidingDestroyingAndTheRecordInBothByteOrders) {
    GeneratorScene scene;
    G* generator = scene.Generator(20, 20);
    ASSERT_NE(generator, nullptr);
    // "Beltwheel" off or on with a belt on the slot: the belt is destroyed;
    // off closes the slot (3) and hides the wheel, on reopens it (1).
    for (int value : {0, 1}) {
        SCOPED_TRACE(value);
        ZBWiiPart* wheel = scene.Spawn("ZBWiiBeltWheel", 36, 20);
        ASSERT_NE(wheel, nullptr);
        ZBWiiBelt* belt = scene.LayBelt(generator, generator->GetBeltSlot(), wheel, 0);
        ASSERT_NE(belt, nullptr);
        belt->AddRef();
        generator->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{value});
        EXPECT_TRUE(IsDestroyed(belt));
        belt->Release();
        EXPECT_EQ(generator->GetConnectSlotPart(generator->GetBeltSlot()), nullptr);
        EXPECT_EQ(generator->GetConnectSlotState(generator->GetBeltSlot()),
                  uint32_t(value ? ZBWiiPart::SLOT_FREE : ZBWiiPart::SLOT_WITHDRAWN));
        EXPECT_EQ(ModelPartDrawn(generator, generator->GetBeltWheelMesh()), value != 0);
        EXPECT_EQ(generator->GetCustomizeValue(FName("Beltwheel")), value);
        if (!value) {
            // A closed slot takes no belt; on again, it is free.
            auto* refused = static_cast<ZBWiiBelt*>(scene.Spawn("ZBWiiBelt", 0, 0));
            EXPECT_EQ(generator->Connect(generator->GetBeltSlot(), refused->GetFirstSlot(), refused,
                                         ZBWiiPart::SLOT_CONNECTED),
                      0);
            generator->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{1});
            EXPECT_EQ(generator->GetConnectSlotState(generator->GetBeltSlot()), uint32_t(ZBWiiPart::SLOT_FREE));
        }
    }
    // Hidden: the belt hidden and its slot freed, the cable let go, not destroyed.
    ZBWiiPart* wheel = scene.Find("ZBWiiBeltWheel");
    ZBWiiBelt* belt = scene.LayBelt(generator, generator->GetBeltSlot(), wheel, 0);
    ZBWiiLightBulb* bulb = scene.Bulb(generator, 28, 28);
    ASSERT_TRUE(belt && bulb);
    ZBWiiPart* cable = generator->GetConnectSlotPart(generator->GetCableSlot());
    ASSERT_NE(cable, nullptr);
    cable->AddRef();
    generator->Show(0);
    EXPECT_FALSE(belt->IsVisible());
    EXPECT_EQ(generator->GetConnectSlotPart(generator->GetBeltSlot()), nullptr);
    EXPECT_EQ(generator->GetConnectSlotPart(generator->GetCableSlot()), nullptr);
    EXPECT_FALSE(IsDestroyed(cable));
    generator->Show(1);
    // Destroyed: a belt goes with it; a cable only lets go.
    ZBWiiBelt* second = scene.LayBelt(generator, generator->GetBeltSlot(), wheel, 0);
    ASSERT_NE(second, nullptr);
    GeneratorScene::Join(generator, generator->GetCableSlot(), cable, static_cast<ZBWiiCable*>(cable)->GetPlugSlot());

    generator->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    generator->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes = RecordBytes(generator, big);
        ASSERT_EQ(bytes.size(), 4u + 1u + 2u);
        EXPECT_EQ(bytes[4], 0x35);
        G* copy = scene.Generator(4, 4);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetColor(), 3);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 5u);
        EXPECT_TRUE(ModelPartDrawn(copy, copy->GetCrankMesh()));
        EXPECT_EQ(RecordBytes(copy, big), bytes);
        // A nibble beyond the colours is reduced; a cut tail fails.
        bytes[4] = 0xE0;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetColor(), 4);
        EXPECT_FALSE(ModelPartDrawn(copy, copy->GetCrankMesh()));
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 4);
        G* other = scene.Generator(8, 8);
        EXPECT_EQ(ReadRecordBytes(other, cut, big), 0);
        EXPECT_EQ(other->GetColor(), 4);
    }
    second->AddRef();
    generator->Destroy(0);
    EXPECT_TRUE(IsDestroyed(second));
    EXPECT_FALSE(IsDestroyed(cable));
    EXPECT_EQ(cable->GetConnectSlotPart(static_cast<ZBWiiCable*>(cable)->GetPlugSlot()), nullptr);
    second->Release();
    cable->Release();
}

}  // namespace zbwiigeneratortest
