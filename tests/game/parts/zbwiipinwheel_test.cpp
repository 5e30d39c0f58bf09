// The pin wheel from the disc's storage in the part scene: how it is built;
// the wind at its hub setting the axle's motor (a table, flipped and not);
// on the real device the fan turning at the wind's strength, its output and
// drive sound by the fan's speed, passing the turn on through a belt, alike
// in two runs; "Beltwheel", "Flip", hiding and destroying; the record in
// both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiibeltwheel.h"
#include "game/parts/zbwiipinwheel.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"
#include "support/game/partjournal.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/signaldouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiipinwheeltest {

using P = ZBWiiPinWheel;

struct PinWheelScene : SignalScene {
    PinWheelScene() {
        for (const char* path : {"Parts/pinwheel.ovs", "Parts/belt.ovs", "Parts/beltwheel.ovs", "Parts/partscommon.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    P* Wheel(uint32_t x, uint32_t y) { return static_cast<P*>(Spawn("ZBWiiPinWheel", x, y)); }
    // A belt from the pin wheel's belt wheel to a belt wheel.
    ZBWiiBelt* LayBelt(P* wheel, ZBWiiPart* other) {
        auto* belt = static_cast<ZBWiiBelt*>(Spawn("ZBWiiBelt", 0, 0));
        if (!belt) return nullptr;
        const int slot = wheel->GetBeltSlot();
        if (!belt->Connect(belt->GetFirstSlot(), slot, wheel, ZBWiiPart::SLOT_CONNECTED)) return nullptr;
        if (!wheel->Connect(slot, belt->GetFirstSlot(), belt, ZBWiiPart::SLOT_CONNECTED)) return nullptr;
        if (!belt->Connect(belt->GetSecondSlot(), 0, other, ZBWiiPart::SLOT_CONNECTED)) return nullptr;
        other->Connect(0, belt->GetSecondSlot(), belt, ZBWiiPart::SLOT_CONNECTED);
        return belt;
    }
};

void Blow(P* wheel, float x, float y) {
    ASSERT_NE(wheel->GetWindData(), nullptr);
    wheel->GetWindData()->ForceX = x;
    wheel->GetWindData()->ForceY = y;
}

// ---- built from the disc ---------------------------------------------------------------

TEST(PinWheelTest, ANewWheelHasItsBeltWheelLogicOutputAxleAndWindPoint) {
    PinWheelScene scene;
    P* wheel = scene.Wheel(20, 20);
    ASSERT_NE(wheel, nullptr);
    EXPECT_NE(wheel->GetDescription(), nullptr);
    EXPECT_TRUE(wheel->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(wheel->GetRotationGridSize(), 90.0f);
    ASSERT_EQ(wheel->GetRootBone(), 0);
    ASSERT_EQ(wheel->GetRotationBone(), 1);
    for (int32_t part : {wheel->GetBeltWheelMesh(), wheel->GetFanMesh(), wheel->GetFlippedFanMesh()}) EXPECT_GE(part, 0);
    // The belt wheel fitted; the fan drawn, not its mirror.
    EXPECT_EQ(wheel->GetCustomizeValue(FName("Beltwheel")), 1);
    EXPECT_TRUE(ModelPartDrawn(wheel, wheel->GetBeltWheelMesh()));
    EXPECT_TRUE(ModelPartDrawn(wheel, wheel->GetFanMesh()));
    EXPECT_FALSE(ModelPartDrawn(wheel, wheel->GetFlippedFanMesh()));
    // Slots: "Belt" on the fan's body, then "Logic".
    ASSERT_EQ(wheel->GetConnectSlotCount(), 2);
    EXPECT_EQ(wheel->GetBeltSlot(), 0);
    EXPECT_EQ(wheel->GetConnectSlotSystem(0), FName("Belt"));
    EXPECT_EQ(wheel->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(wheel->GetConnectSlotExtra(0), wheel->GetRotationBone());
    EXPECT_EQ(wheel->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(wheel->GetConnectSlotSystem(1), FName("Logic"));
    EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(wheel->GetLogicOut(0)));
    // The axle: stand to fan at the hub, its motor on and idle.
    FPhysicsSetup* setup = static_cast<FSkeletalModelInstance*>(wheel->GetModelInstance())->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetJointCount(), 1);
    auto* axle = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(axle->BodyIndices[0], 0);
    EXPECT_EQ(axle->BodyIndices[1], 1);
    EXPECT_TRUE(axle->JointFlags & FPhysicsSetup::JOINT_MOTOR);
    EXPECT_EQ(axle->MaxMotorForce, 0.0f);
    // One active wind point, at the hub, on every body; a looping drive sound.
    auto* wind = static_cast<ZBWiiSystemValue*>(wheel->GetSystemValue(FName("WindSystem")));
    ASSERT_NE(wind, nullptr);
    ASSERT_EQ(wind->GetReceiverShapeCount(), 1);
    EXPECT_EQ(wind->GetReceiverShape(0), wheel->GetWindPoint());
    EXPECT_TRUE(wheel->GetWindPoint()->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE);
    EXPECT_EQ(wheel->GetWindData()->BodyIndex, -1);
    ASSERT_NE(wheel->GetDriveSample().Sound, nullptr);
    EXPECT_TRUE(wheel->GetDriveSample().PlayFlags & 1);
}

// ---- the wind and the motor ------------------------------------------------------------

TEST(PinWheelTest, TheWindAtTheHubSetsTheAxlesMotorUpToSevenAndAHalf) {
    PinWheelScene scene;
    P* wheel = scene.Wheel(20, 20);
    ASSERT_NE(wheel, nullptr);
    scene.Start();
    FRevoluteJoint2D* axle = wheel->GetAxleJoint();
    ASSERT_NE(axle, nullptr);
    const float nan = std::nanf("");
    const struct {
        float x, y;
        int flip;
        float speed;
    } cases[] = {
        {10.0f, 0.0f, 0, -7.5f}, {10.0f, 0.0f, 1, 7.5f}, {3.0f, -4.0f, 0, -5.0f}, {0.0f, 2.0f, 5, 2.0f},
        {0.0f, 0.0f, 0, 0.0f},   {nan, 1.0f, 0, 0.0f},   {INFINITY, 0.0f, 1, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " flip " << c.flip);
        wheel->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{c.flip});
        Blow(wheel, c.x, c.y);
        axle->Changed = 0;
        wheel->Tick(1.0f / 60.0f, nullptr, 0);
        EXPECT_EQ(axle->MotorSettings.Speed, c.speed);
        EXPECT_EQ(axle->MotorSettings.MaxTorque, std::fabs(c.speed));
        EXPECT_TRUE(axle->Changed & FRevoluteJoint2D::CHANGED_MOTOR);
        // The force is read once: cleared for the wind system's next step.
        EXPECT_EQ(wheel->GetWindData()->ForceX, 0.0f);
        EXPECT_EQ(wheel->GetWindData()->ForceY, 0.0f);
    }
    // Flipped, the mirror is drawn instead; nothing else changes.
    wheel->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    EXPECT_TRUE(ModelPartDrawn(wheel, wheel->GetFlippedFanMesh()));
    EXPECT_FALSE(ModelPartDrawn(wheel, wheel->GetFanMesh()));
    scene.Stop();
}

TEST(PinWheelTest, WindTurnsTheFanWhoseSpeedRaisesTheOutputAndTheDriveSoundAlikeInTwoRuns) {
    PinWheelScene scene;
    P* wheel = scene.Wheel(20, 20);
    ZBWiiTestSignalProbe* probe = scene.Probe(30, 10);
    ASSERT_TRUE(wheel && probe);
    ASSERT_NE(scene.Wire(wheel, probe), nullptr);
    FTestSoundDevice* sound = scene.Sound();
    FPhysicsDevice* device = scene.Physics();
    // A wind of 3 for a second, then none: the fan spins up to 3 and coasts.
    scene.before = [&](int step) {
        if (step < 60) Blow(wheel, 0.0f, 3.0f);
    };
    std::vector<float> speeds, volumes;
    std::vector<bool> high;
    scene.after = [&](PartTraceRow& row) {
        const float w = device->GetAngularVelocity(wheel, wheel->GetRotationBone()).z;
        row.Add(w);
        speeds.push_back(std::fabs(w));
        high.push_back(ZBWiiSignalSteps::IsHigh(wheel->GetLogicOut(0)));
        EXPECT_EQ(ZBWiiSignalSteps::MaskOf(wheel->GetLogicOut(0)), 0u);
        const int voice = wheel->GetDriveSample().Voice;
        volumes.push_back(voice >= 0 && sound->m_Channels[voice].playing ? sound->m_Channels[voice].volume : -1.0f);
    };
    const PartTrace first = scene.Run(240);
    ASSERT_EQ(speeds.size(), 240u);
    EXPECT_NEAR(speeds[59], 3.0f, 0.05f);
    // The output and the sound follow the speed the step ends with.
    const float full = wheel->GetDriveSample().Volume * P::DRIVE_VOLUME * ZBWiiActionSound::EffectsVolume(wheel);
    bool started = false, stopped = false;
    for (size_t i = 1; i < speeds.size(); i++) {
        SCOPED_TRACE(i);
        const float w = speeds[i];
        EXPECT_EQ(high[i], w > P::OUTPUT_SPEED);
        if (w <= P::SOUND_SPEED) {
            EXPECT_EQ(volumes[i], -1.0f);
            stopped = stopped || started;
        } else if (volumes[i - 1] < 0.0f) {
            // Started at full loudness, then scaled by the speed.
            EXPECT_NEAR(volumes[i], full, 1e-6f);
            started = true;
        } else {
            EXPECT_NEAR(volumes[i], full * (std::fmin(w, P::FULL_SPEED) - 0.4f) / 1.6f, 1e-5f);
        }
    }
    EXPECT_TRUE(started);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(high[59]);
    EXPECT_FALSE(high.back());
    // The run's end: output low, sound off; a second run alike.
    EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(wheel->GetLogicOut(0)));
    EXPECT_EQ(wheel->GetDriveSample().Voice, -1);
    const PartTrace second = scene.Run(240);
    EXPECT_EQ(first, second) << first.Difference(second);
}

TEST(PinWheelTest, ABeltPassesTheFansTurnOnAndABeltDrivenFanRaisesTheOutputWithoutWind) {
    PinWheelScene scene;
    P* wheel = scene.Wheel(20, 20);
    ZBWiiPart* other = scene.Spawn("ZBWiiBeltWheel", 32, 20);
    ASSERT_TRUE(wheel && other);
    ASSERT_NE(scene.LayBelt(wheel, other), nullptr);
    FPhysicsDevice* device = scene.Physics();
    scene.before = [&](int) { Blow(wheel, 4.0f, 0.0f); };
    scene.after = [&](PartTraceRow& row) {
        row.Add(device->GetAngularVelocity(other, ZBWiiBeltWheel::WHEEL_BODY).z);
    };
    const PartTrace first = scene.Run(90);
    float driven;
    std::memcpy(&driven, &first.rows.back().back(), 4);
    EXPECT_NEAR(driven, -4.0f, 0.2f);
    EXPECT_EQ(first.Difference(scene.Run(90)), "same");
    // No wind, the belt wheel driven: the fan follows and its output rises.
    scene.before = [&](int) { device->SetAngularVelocity(other, ZBWiiBeltWheel::WHEEL_BODY, FVector3(0, 0, 4.0f)); };
    scene.after = nullptr;
    scene.Start();
    for (int i = 0; i < 30; i++) {
        device->SetAngularVelocity(other, ZBWiiBeltWheel::WHEEL_BODY, FVector3(0, 0, 4.0f));
        scene.Step();
    }
    FRevoluteJoint2D* axle = wheel->GetAxleJoint();
    ASSERT_NE(axle, nullptr);
    EXPECT_EQ(axle->MotorSettings.MaxTorque, 0.0f);
    EXPECT_GT(std::fabs(device->GetAngularVelocity(wheel, wheel->GetRotationBone()).z), P::OUTPUT_SPEED);
    EXPECT_TRUE(ZBWiiSignalSteps::IsHigh(wheel->GetLogicOut(0)));
    scene.Stop();
}

// ---- settings, slots and the record ----------------------------------------------------

TEST(PinWheelTest, BeltwheelHidingAndDestroyingCarryOverToTheBeltAndTheWires) {
    PinWheelScene scene;
    P* wheel = scene.Wheel(20, 20);
    ZBWiiPart* other = scene.Spawn("ZBWiiBeltWheel", 32, 20);
    ASSERT_TRUE(wheel && other);
    // "Beltwheel" destroys a belt on the slot whatever the value.
    for (int value : {0, 1}) {
        SCOPED_TRACE(value);
        ZBWiiBelt* belt = scene.LayBelt(wheel, other);
        ASSERT_NE(belt, nullptr);
        belt->AddRef();
        wheel->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{value});
        EXPECT_TRUE(IsDestroyed(belt));
        belt->Release();
        EXPECT_EQ(wheel->GetCustomizeValue(FName("Beltwheel")), value);
        EXPECT_EQ(wheel->GetConnectSlotState(wheel->GetBeltSlot()),
                  uint32_t(value ? ZBWiiPart::SLOT_FREE : ZBWiiPart::SLOT_WITHDRAWN));
        EXPECT_EQ(ModelPartDrawn(wheel, wheel->GetBeltWheelMesh()), value != 0);
        if (!value) {
            // A withdrawn slot takes no belt.
            auto* refused = static_cast<ZBWiiBelt*>(scene.Spawn("ZBWiiBelt", 0, 0));
            ASSERT_NE(refused, nullptr);
            EXPECT_EQ(wheel->Connect(wheel->GetBeltSlot(), refused->GetFirstSlot(), refused, ZBWiiPart::SLOT_CONNECTED),
                      0);
            wheel->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{1});
            EXPECT_EQ(wheel->GetConnectSlotState(wheel->GetBeltSlot()), uint32_t(ZBWiiPart::SLOT_FREE));
        }
    }
    // Hidden: the belt hidden and the slot freed; the wire stays.
    ZBWiiTestSignalProbe* probe = scene.Probe(30, 10);
    ZBWiiPart* wire = scene.Wire(wheel, probe);
    ZBWiiBelt* belt = scene.LayBelt(wheel, other);
    ASSERT_TRUE(probe && wire && belt);
    wheel->Show(0);
    EXPECT_FALSE(belt->IsVisible());
    EXPECT_EQ(wheel->GetConnectSlotPart(wheel->GetBeltSlot()), nullptr);
    EXPECT_EQ(wheel->GetConnectSlotPart(1), wire);
    wheel->Show(1);
    // Destroyed: belt and wire go with it, every slot let go.
    belt = scene.LayBelt(wheel, other);
    ASSERT_NE(belt, nullptr);
    belt->AddRef();
    wire->AddRef();
    wheel->Destroy(0);
    EXPECT_TRUE(IsDestroyed(belt));
    EXPECT_TRUE(IsDestroyed(wire));
    for (int i = 0; i < wheel->GetConnectSlotCount(); i++) EXPECT_EQ(wheel->GetConnectSlotPart(i), nullptr) << i;
    belt->Release();
    wire->Release();
}

TEST(PinWheelTest, TheRecordCarriesStepAndFlipBeforeTheLogicConnectorsInEitherByteOrder) {
    PinWheelScene scene;
    P* wheel = scene.Wheel(20, 20);
    ASSERT_NE(wheel, nullptr);
    wheel->RotateToGrid(3);
    wheel->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes = RecordBytes(wheel, big);
        ASSERT_GE(bytes.size(), 4u + 3u);
        EXPECT_EQ(bytes[big ? 5 : 4], 3);
        EXPECT_EQ(bytes[big ? 4 : 5], 0);
        EXPECT_EQ(bytes[6], 1);
        P* copy = scene.Wheel(4, 4);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_EQ(copy->GetCustomizeValue(FName("Flip")), 1);
        EXPECT_TRUE(ModelPartDrawn(copy, copy->GetFlippedFanMesh()));
        const std::vector<uint8_t> again = RecordBytes(copy, big);
        EXPECT_EQ(std::vector<uint8_t>(again.begin() + 4, again.end()), std::vector<uint8_t>(bytes.begin() + 4, bytes.end()));
        // Any flip byte but 0 flips; a tail cut short fails and changes nothing.
        bytes[6] = 0x80;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetCustomizeValue(FName("Flip")), 1);
        P* other = scene.Wheel(6, 6);
        ASSERT_NE(other, nullptr);
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 6);
        EXPECT_EQ(ReadRecordBytes(other, cut, big), 0);
        EXPECT_EQ(other->GetRotationStep(), 0u);
        EXPECT_EQ(other->GetCustomizeValue(FName("Flip")), 0);
    }
}

}  // namespace zbwiipinwheeltest
