// The lifting ramp from the disc's storage in the signal scene: how it is
// built in belt mode and switched to pump mode; the platform's speed in belt
// mode as a table of wheel speeds; both types' outputs, the hydraulic
// shape's category and the extension over a run on the real device, run
// twice alike; pump strokes, lowering with its sound and rumble; a logic
// wire laid and taken off while a belt turns the wheel; the platform at
// either end of its travel answering the next command at once, however long
// it was driven against that end; the cylinder's skinned and morphed
// corners; the record in both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiiliftingramp.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partjournal.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/signaldouble.h"
#include "tools/zblevelfile.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiliftingramptest {

using R = ZBWiiLiftingRamp;

struct RampScene : SignalScene {
    RampScene() {
        for (const char* path : {"Parts/liftingramp.ovs", "Parts/belt.ovs", "Parts/beltwheel.ovs", "Parts/partscommon.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    R* Ramp(uint32_t x, uint32_t y) { return static_cast<R*>(Spawn("ZBWiiLiftingRamp", x, y)); }
    // A belt from the ramp's wheel to a belt wheel.
    ZBWiiBelt* LayBelt(R* ramp) {
        ZBWiiPart* wheel = Spawn("ZBWiiBeltWheel", 8, 30);
        auto* belt = static_cast<ZBWiiBelt*>(Spawn("ZBWiiBelt", 0, 0));
        if (!wheel || !belt) return nullptr;
        const int slot = ramp->GetBeltSlot();
        if (!belt->Connect(belt->GetFirstSlot(), slot, ramp, ZBWiiPart::SLOT_CONNECTED)) return nullptr;
        if (!ramp->Connect(slot, belt->GetFirstSlot(), belt, ZBWiiPart::SLOT_CONNECTED)) return nullptr;
        belt->Connect(belt->GetSecondSlot(), 0, wheel, ZBWiiPart::SLOT_CONNECTED);
        wheel->Connect(0, belt->GetSecondSlot(), belt, ZBWiiPart::SLOT_CONNECTED);
        return belt;
    }
};

FPhysicsSetup* SetupOf(R* ramp) { return static_cast<FSkeletalModelInstance*>(ramp->GetModelInstance())->GetPhysicsSetup(); }

// ---- built from the disc ---------------------------------------------------------------

TEST(LiftingRampTest, ANewRampIsLoweredInBeltModeAndPumpModeSwapsWheelForHandle) {
    RampScene scene;
    R* ramp = scene.Ramp(20, 20);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->GetType(), 0);
    EXPECT_EQ(ramp->GetColor(), 4);
    EXPECT_FALSE(ramp->IsPumpMode());
    EXPECT_EQ(ramp->GetExtension(), 0.0f);
    EXPECT_NE(ramp->GetDescription(), nullptr);
    EXPECT_EQ(ramp->GetAngularDamping(), 0.5f);
    EXPECT_EQ(ramp->GetLinearDamping(), 10.0f);
    for (int32_t index : {ramp->GetHydraulicMesh(), ramp->GetWheelMesh(), ramp->GetHandleMesh(), ramp->GetRampMesh(),
                          ramp->GetHydraulicShape(), ramp->GetRaisedOverlapShape(), ramp->GetHandleOverlapShape()}) {
        EXPECT_GE(index, 0);
    }
    ASSERT_GT(ramp->GetPlatformBone(), 0);
    ASSERT_GT(ramp->GetHandleBone(), 0);
    ASSERT_NE(ramp->GetMorphAnimation(), nullptr);
    ASSERT_NE(ramp->GetPumpRumble(), nullptr);
    ASSERT_NE(ramp->GetDownSample().Sound, nullptr);
    EXPECT_TRUE(ramp->GetWheelSample().PlayFlags & 0x1);
    EXPECT_TRUE(ramp->GetDownSample().PlayFlags & 0x1);
    EXPECT_FALSE(ramp->GetPumpSample().PlayFlags & 0x1);
    // Slots: "Belt" on the wheel's body, then a logic output at "LogicOut".
    ASSERT_EQ(ramp->GetConnectSlotCount(), 2);
    EXPECT_EQ(ramp->GetConnectSlotSystem(0), FName("Belt"));
    EXPECT_EQ(ramp->GetConnectSlotExtra(0), ramp->GetHandleBone());
    EXPECT_EQ(ramp->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(ramp->GetConnectSlotSystem(1), FName("Logic"));
    EXPECT_EQ(ramp->GetConnectSlotType(1), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(ramp->GetLogicOutCount(), 1);
    // Belt mode: the wheel held by its motor in joint 0, the slider after it.
    FPhysicsSetup* setup = SetupOf(ramp);
    ASSERT_EQ(setup->GetJointCount(), 2);
    EXPECT_EQ(setup->GetJoint(0), ramp->GetWheelJoint());
    EXPECT_EQ(setup->GetJoint(0)->JointFlags, uint32_t(FPhysicsSetup::JOINT_MOTOR));
    auto* slider = static_cast<FPhysicsSetup::SliderJoint2D*>(setup->GetJoint(1));
    ASSERT_EQ(slider->Type, FPhysicsSetup::JOINT_SLIDER);
    EXPECT_EQ(slider->JointFlags, uint32_t(FPhysicsSetup::JOINT_MOTOR | FPhysicsSetup::JOINT_LIMITS));
    EXPECT_EQ(slider->UpperLimit, 1.0f);
    EXPECT_EQ(slider->Axes[0].y, 1.0f);
    EXPECT_TRUE(ModelPartDrawn(ramp, ramp->GetWheelMesh()));
    EXPECT_FALSE(ModelPartDrawn(ramp, ramp->GetHandleMesh()));
    FGeometry* handleGeometry = setup->GetGeometry(ramp->GetHandleBone());
    EXPECT_TRUE(handleGeometry->GetShape(ramp->GetHandleOverlapShape())->Flags & FGeometry::SHAPE_IGNORE);
    // Never turned.
    ramp->RotateTo(1.0f);
    EXPECT_EQ(ramp->GetRotation().z, 0.0f);

    // Pump mode: the belt goes, the handle takes joint 0 and the wheel's place.
    ZBWiiBelt* belt = scene.LayBelt(ramp);
    ASSERT_NE(belt, nullptr);
    belt->AddRef();
    ramp->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x3});
    EXPECT_TRUE(IsDestroyed(belt));
    belt->Release();
    EXPECT_TRUE(ramp->IsPumpMode());
    EXPECT_EQ(ramp->GetConnectSlotPart(0), nullptr);
    EXPECT_EQ(ramp->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_WITHDRAWN));
    EXPECT_EQ(setup->GetJoint(0), ramp->GetHandleJoint());
    EXPECT_EQ(ramp->GetHandleJoint()->LowerLimit, -2.0f * R::HANDLE_HALF_RANGE);
    EXPECT_EQ(ramp->GetHandleJoint()->MotorVelocity, 3.0f);
    EXPECT_FALSE(ModelPartDrawn(ramp, ramp->GetWheelMesh()));
    EXPECT_TRUE(ModelPartDrawn(ramp, ramp->GetHandleMesh()));
    EXPECT_FALSE(handleGeometry->GetShape(ramp->GetHandleOverlapShape())->Flags & FGeometry::SHAPE_IGNORE);
    ramp->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0});
    EXPECT_EQ(setup->GetJoint(0), ramp->GetWheelJoint());
    EXPECT_EQ(ramp->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
    // "Type" and "Color" of any size come into range.
    const struct {
        int32_t value, type, color;
    } values[] = {{3, 1, 3}, {-1, 1, 4}, {6, 0, 1}};
    for (const auto& v : values) {
        ramp->Customize(FName("Type"), ZBWiiPart::CustomizeValue{v.value});
        ramp->Customize(FName("Color"), ZBWiiPart::CustomizeValue{v.value});
        EXPECT_EQ(ramp->GetCustomizeValue(FName("Type")), v.type) << v.value;
        EXPECT_EQ(ramp->GetCustomizeValue(FName("Color")), v.color) << v.value;
    }
}

// ---- belt mode -------------------------------------------------------------------------

TEST(LiftingRampTest, InBeltModeThePlatformMovesWithTheSquareOfTheWheelsSpeed) {
    RampScene scene;
    R* ramp = scene.Ramp(20, 20);
    ASSERT_NE(ramp, nullptr);
    ASSERT_NE(scene.LayBelt(ramp), nullptr);
    scene.FixInPlace();
    scene.level->EnableEditor(0);
    scene.Start();
    FPhysicsDevice* device = scene.Physics();
    FSliderJoint2D* slider = ramp->GetSlider();
    ASSERT_NE(slider, nullptr);
    // Up from its rest first, so that the platform has room to go either way.
    for (int step = 0; step < 30; step++) {
        device->SetAngularVelocity(scene.Find("ZBWiiBeltWheel"), 1, FVector3(0, 0, -10.0f));
        scene.Step();
    }
    ASSERT_GT(ramp->GetLift(), 0.1f);
    ASSERT_LT(ramp->GetLift(), 0.9f);
    const struct {
        float omega;
        float speed;
        bool sounds;
    } cases[] = {
        {-10.0f, 0.7f, true},  {10.0f, -0.7f, true},   {1.41f, 0.0f, false},       {-1.5f, 0.35f * 0.045f, true},
        {-40.0f, 3.5f, true},  {0.0f, 0.0f, false},    {40.0f, -3.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.omega);
        device->SetAngularVelocity(ramp, ramp->GetHandleBone(), FVector3(0.0f, 0.0f, c.omega));
        const float omega = device->GetAngularVelocity(ramp, ramp->GetHandleBone()).z;
        ASSERT_FLOAT_EQ(omega, c.omega);
        ramp->Tick(1.0f / 60.0f, nullptr, 0);
        EXPECT_NEAR(slider->MotorSettings.Speed, c.speed, 1e-5f);
        EXPECT_TRUE(slider->Changed & FSliderJoint2D::CHANGED_MOTOR);
        EXPECT_EQ(ramp->GetWheelSample().Voice >= 0, c.sounds);
    }
    scene.Stop();
    EXPECT_EQ(ramp->GetWheelSample().Voice, -1);
}

TEST(LiftingRampTest, BothTypesSignalAtTheirFarEndAndTheCylinderCollidesFromHalfWay) {
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        RampScene scene;
        R* ramp = scene.Ramp(20, 20);
        ZBWiiTestSignalProbe* probe = scene.Probe(30, 10);
        ASSERT_TRUE(ramp && probe);
        ASSERT_NE(scene.Wire(ramp, probe), nullptr);
        ASSERT_NE(scene.LayBelt(ramp), nullptr);
        ZBWiiPart* driver = scene.Find("ZBWiiBeltWheel");
        scene.FixInPlace();
        ramp->Customize(FName("Type"), ZBWiiPart::CustomizeValue{type});
        EXPECT_EQ(ramp->GetExtension(), float(type));
        FPhysicsDevice* device = scene.Physics();
        // Type 0 is driven up, type 1 down, by a belt turning the wheel at 10 rad/s.
        const float omega = type == 0 ? -10.0f : 10.0f;
        std::vector<float> lifts;
        scene.before = [&](int) { device->SetAngularVelocity(driver, 1, FVector3(0, 0, omega)); };
        scene.after = [&](PartTraceRow& row) {
            row.Add(ramp->GetLift());
            row.Add(ramp->GetExtension());
            row.Add(ramp->GetHydraulicCategory());
            lifts.push_back(ramp->GetLift());
        };
        const PartTrace first = scene.Run(120);
        ASSERT_EQ(first.rows.size(), 120u);
        bool high = false, low = false, solid = false, none = false;
        for (size_t i = 0; i < first.rows.size(); i++) {
            const std::vector<uint32_t>& row = first.rows[i];
            float lift, extension;
            std::memcpy(&lift, &row[row.size() - 3], 4);
            std::memcpy(&extension, &row[row.size() - 2], 4);
            const uint32_t category = row[row.size() - 1];
            EXPECT_EQ(category, lift >= 0.5f ? R::CATEGORY_SOLID : R::CATEGORY_NONE) << i << " " << lift;
            (category == R::CATEGORY_SOLID ? solid : none) = true;
            EXPECT_NEAR(extension, lift, 0.01f) << i;
            (((type == 0) ? lift >= 0.9f : lift <= 0.1f) ? high : low) = true;
        }
        // The platform went the whole way and the hydraulic shape both ways.
        EXPECT_TRUE(high && low);
        EXPECT_TRUE(solid && none);
        EXPECT_NEAR(lifts.back(), type == 0 ? 1.0f : 0.0f, 0.02f);
        // At up to 0.7 a second: the wheel runs a little behind the belt's
        // driving wheel, and the platform's speed goes with its square.
        const float moved = std::fabs(lifts[50] - lifts[20]);
        EXPECT_GT(moved, 0.25f);
        EXPECT_LE(moved, 0.7f * 30.0f / 60.0f + 0.01f);
        // The output is high exactly past the threshold, with no player's mask.
        const std::vector<SignalSeen>& seen = probe->History();
        ASSERT_EQ(seen.size(), lifts.size());
        // The probe reads in its tick what the ramp raised in the step before.
        for (size_t i = 1; i < seen.size(); i++) {
            EXPECT_EQ(seen[i].high, type == 0 ? lifts[i - 1] >= 0.9f : lifts[i - 1] <= 0.1f) << i;
            EXPECT_EQ(seen[i].mask, 0u) << i;
        }
        // Back after the run; a second run gives the same trace.
        EXPECT_EQ(ramp->GetExtension(), float(type));
        const PartTrace second = scene.Run(120);
        EXPECT_EQ(first, second) << first.Difference(second);
    }
}

// ---- pump mode -------------------------------------------------------------------------

TEST(LiftingRampTest, PumpStrokesRaiseThePlatformAndTheSpecialButtonLowersItWithSoundAndRumble) {
    RampScene scene;
    R* ramp = scene.Ramp(20, 20);
    ASSERT_NE(ramp, nullptr);
    scene.FixInPlace();
    ramp->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x4});
    ZBWiiUserData* record = AttachUserData(scene.game, 2);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(ramp, -1);
    scene.Start();
    ramp->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
    // Ten strokes, each a pump gesture once the handle is back at its top.
    size_t mark = TestJournal::Get().calls.size();
    int strokes = 0;
    for (int step = 0; step < 600 && strokes < 10; step++) {
        if (!ramp->IsPumpLatched() && step % 30 == 0) {
            FInputMap::EventArgs pump = UserEvent(record, "Pump");
            ramp->EventPump(nullptr, &pump);
            strokes++;
        }
        scene.Step();
    }
    for (int step = 0; step < 60; step++) scene.Step();
    const float raised = ramp->GetLift();
    EXPECT_GT(raised, 0.3f);
    // Each stroke: the pump sound on the operator's remote and, smaller, on
    // the television, with the pump rumble.
    const std::vector<std::string> pumped = JournalCalls(mark, "PlaySound(LiftingRampPumpSample,20,-2,2)");
    EXPECT_GE(pumped.size(), 10u);
    EXPECT_EQ(JournalCalls(mark, "PlaySound(LiftingRampPumpSample,20,-2,-1)").size(), pumped.size());
    EXPECT_EQ(JournalCalls(mark, "StartEffect 2 ").size(), pumped.size());
    // A pump gesture while lowering does nothing.
    FInputMap::EventArgs down = UserEvent(record, "SpecialDown");
    ramp->EventSpecialDown(nullptr, &down);
    FInputMap::EventArgs pump = UserEvent(record, "Pump");
    ramp->EventPump(nullptr, &pump);
    EXPECT_FALSE(ramp->IsPumpLatched());
    // Lowering whenever the handle rests at its top, at 0.7 a second, with
    // the looping down sound started once and a rumble every 0.5 s.
    mark = TestJournal::Get().calls.size();
    std::vector<int> rumbles;
    for (int step = 0; step < 70; step++) {
        const size_t before = TestJournal::Get().calls.size();
        scene.Step();
        if (!JournalCalls(before, "StartEffect 2 ").empty()) rumbles.push_back(step);
    }
    EXPECT_GT(raised - ramp->GetLift(), 0.2f);
    EXPECT_LE(raised - ramp->GetLift(), 0.7f * 70.0f / 60.0f + 0.01f);
    ASSERT_GE(ramp->GetDownSample().Voice, 0);
    EXPECT_EQ(JournalCalls(mark, "PlaySound(LiftingRampDownSample,21,-2,-1)").size(), 1u);
    ASSERT_GE(rumbles.size(), 2u);
    for (size_t i = 1; i < rumbles.size(); i++) EXPECT_GE(rumbles[i] - rumbles[i - 1], 30) << i;
    // Let go: once the handle is back at a stop the platform stands.
    FInputMap::EventArgs up = UserEvent(record, "SpecialUp");
    ramp->EventSpecialUp(nullptr, &up);
    EXPECT_FALSE(ramp->IsLowering());
    for (int step = 0; step < 30; step++) scene.Step();
    const float held = ramp->GetLift();
    for (int step = 0; step < 20; step++) scene.Step();
    EXPECT_NEAR(ramp->GetLift(), held, 0.005f);
    // Lowered on to the bottom, the platform rests there and the sound ends.
    ramp->EventSpecialDown(nullptr, &down);
    for (int step = 0; step < 90; step++) scene.Step();
    EXPECT_LE(ramp->GetLift(), 0.005f);
    EXPECT_EQ(ramp->GetDownSample().Voice, -1);
    ramp->EventSpecialUp(nullptr, &up);
    // Another player's button does nothing.
    record->SetPartCurrent(nullptr, -1);
    ramp->EventSpecialDown(nullptr, &down);
    EXPECT_FALSE(ramp->IsLowering());
    ramp->InteractionStop();
    scene.Stop();
    EXPECT_EQ(ramp->GetRumbleTimer(), 0.0f);
    DetachUserData();
}

// ---- at the ends of the travel ----------------------------------------------------------

// A pump-mode ramp (players field 1) read from a level and wired to a probe,
// operated by player 2 whose events come through the game's event manager as
// the input maps send them.
const char* const kPumpLevel = R"({"order": "little", "version": 2, "reserved1": 0, "reserved2": 0, "theme": 4,
 "gravity": 0, "windRotation": 0, "windForce": 0, "levelSetting": 0, "levelFlags": 0, "parts": [
  {"class": "ZBWiiLiftingRamp", "cell": [8, 20], "flags": 4, "rest": "11000000ffff"}]})";

struct PumpScene : RampScene {
    bool Operate() {
        if (!LoadLevelJson(kPumpLevel) || Parts().size() != 1u) return false;
        ramp = static_cast<R*>(Parts()[0]);
        probe = Probe(30, 10);
        if (!probe || !Wire(ramp, probe)) return false;
        FixInPlace();
        record = AttachUserData(game, 2);
        if (!ramp->IsPumpMode() || !record) return false;
        record->SetPartCurrent(ramp, -1);
        Start();
        ramp->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
        return true;
    }
    void Send(const char* name) {
        FInputMap::EventArgs args = UserEvent(record, name);
        game->GetEventManager()->InputMapEvent(nullptr, &args);
    }
    void Steps(int steps) {
        for (int step = 0; step < steps; step++) Step();
    }
    // A pump gesture every ten steps, whatever the handle is doing.
    void Pump(int gestures) {
        for (int i = 0; i < gestures; i++) {
            Send("IMWMMotionPump");
            Steps(10);
        }
    }
    // What the probe read from the ramp's output in the last step.
    bool High() const { return !probe->History().empty() && probe->History().back().high; }
    R* ramp = nullptr;
    ZBWiiTestSignalProbe* probe = nullptr;
    ZBWiiUserData* record = nullptr;
};

TEST(LiftingRampTest, StrokesPumpedOnAtTheTopDoNotKeepThePlatformUpWhenLowered) {
    const struct {
        int gestures;
        bool grabbed;  // lowered by grabbing the ramp, not with the special button
    } cases[] = {{16, false}, {20, false}, {25, false}, {40, false}, {20, true}, {40, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gestures << (c.grabbed ? " grabbed" : " button"));
        PumpScene scene;
        ASSERT_TRUE(scene.Operate());
        R* ramp = scene.ramp;
        scene.Steps(30);
        scene.Pump(c.gestures);
        scene.Steps(20);
        ASSERT_GT(ramp->GetLift(), 0.99f);
        EXPECT_TRUE(scene.High());
        EXPECT_EQ(scene.probe->History().back().mask, 0x4u);
        if (c.grabbed) {
            ramp->InteractionStop();
            ramp->InteractionDirectStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
        } else {
            scene.Send("IMCSpecialDown");
            ASSERT_TRUE(ramp->IsLowering());
        }
        // At 0.7 a second from the moment the handle is back at its top:
        // a second and a half takes the platform nearly all the way down.
        std::vector<float> lifts;
        for (int step = 0; step < 90; step++) {
            scene.Step();
            lifts.push_back(ramp->GetLift());
        }
        EXPECT_LT(lifts[30], 0.9f);
        EXPECT_LT(lifts.back(), 0.1f);
        for (size_t i = 1; i < lifts.size(); i++) EXPECT_LE(lifts[i], lifts[i - 1] + 1e-4f) << i;
        EXPECT_FALSE(scene.High());
        if (c.grabbed) ramp->InteractionDirectStop();
        scene.Stop();
        DetachUserData();
    }
}

TEST(LiftingRampTest, LoweringHeldAtTheBottomDoesNotSwallowTheNextStrokes) {
    // The same strokes after lowering for a moment and for five seconds
    // with the platform at its rest.
    float risen[2] = {0.0f, 0.0f};
    const int held[2] = {20, 300};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(held[i]);
        PumpScene scene;
        ASSERT_TRUE(scene.Operate());
        scene.Steps(30);
        scene.Send("IMCSpecialDown");
        scene.Steps(held[i]);
        scene.Send("IMCSpecialUp");
        scene.Steps(10);
        EXPECT_LT(scene.ramp->GetLift(), 0.005f);
        scene.Pump(8);
        scene.Steps(20);
        risen[i] = scene.ramp->GetLift();
        scene.Stop();
        DetachUserData();
    }
    EXPECT_GT(risen[0], 0.2f);
    EXPECT_NEAR(risen[1], risen[0], 0.01f);
}

TEST(LiftingRampTest, ABeltDrivingThePlatformAgainstItsTopTurnsItDownAtOnceWhenReversed) {
    RampScene scene;
    R* ramp = scene.Ramp(20, 20);
    ASSERT_NE(ramp, nullptr);
    ASSERT_NE(scene.LayBelt(ramp), nullptr);
    ZBWiiPart* driver = scene.Find("ZBWiiBeltWheel");
    scene.FixInPlace();
    FPhysicsDevice* device = scene.Physics();
    scene.Start();
    // Up in under two seconds, then driven on against the top for four more.
    for (int step = 0; step < 360; step++) {
        device->SetAngularVelocity(driver, 1, FVector3(0, 0, -10.0f));
        scene.Step();
    }
    ASSERT_GT(ramp->GetLift(), 0.99f);
    for (int step = 0; step < 30; step++) {
        device->SetAngularVelocity(driver, 1, FVector3(0, 0, 10.0f));
        scene.Step();
    }
    EXPECT_LT(ramp->GetLift(), 0.85f);
    scene.Stop();
}

// ---- slots ------------------------------------------------------------------------------

TEST(LiftingRampTest, ALogicWireLaidAndTakenOffLeavesABeltTurningTheWheelFreely) {
    RampScene scene;
    R* ramp = scene.Ramp(20, 20);
    ZBWiiTestSignalProbe* probe = scene.Probe(30, 10);
    ASSERT_TRUE(ramp && probe);
    ASSERT_NE(scene.LayBelt(ramp), nullptr);
    EXPECT_FALSE(ramp->GetWheelJoint()->JointFlags & FPhysicsSetup::JOINT_MOTOR);
    ZBWiiLogicWire* wire = scene.Wire(ramp, probe);
    ASSERT_NE(wire, nullptr);
    // A fresh output came with the wire; taking the wire off keeps the belt's wheel free.
    EXPECT_EQ(ramp->GetLogicOutCount(), 2);
    EXPECT_FALSE(ramp->GetWheelJoint()->JointFlags & FPhysicsSetup::JOINT_MOTOR);
    wire->Destroy(1);
    EXPECT_EQ(ramp->GetConnectSlotPart(1), nullptr);
    EXPECT_FALSE(ramp->GetWheelJoint()->JointFlags & FPhysicsSetup::JOINT_MOTOR);
    // The wheel the belt turns on the real device drives the platform.
    scene.FixInPlace();
    FPhysicsDevice* device = scene.Physics();
    scene.Start();
    for (int step = 0; step < 20; step++) {
        device->SetAngularVelocity(scene.Find("ZBWiiBeltWheel"), 1, FVector3(0, 0, -10.0f));
        scene.Step();
    }
    EXPECT_LT(device->GetAngularVelocity(ramp, ramp->GetHandleBone()).z, -5.0f);
    EXPECT_GT(ramp->GetLift(), 0.1f);
    scene.Stop();
    // Without its belt the wheel is held again.
    ZBWiiPart* belt = ramp->GetConnectSlotPart(0);
    ASSERT_NE(belt, nullptr);
    belt->Destroy(1);
    EXPECT_TRUE(ramp->GetWheelJoint()->JointFlags & FPhysicsSetup::JOINT_MOTOR);
}

// ---- the cylinder ----------------------------------------------------------------------

TEST(LiftingRampTest, TheCylindersSkinnedAndMorphedCornersFollowTheExtension) {
    RampScene scene;
    R* ramp = scene.Ramp(20, 20);
    ASSERT_NE(ramp, nullptr);
    auto* instance = static_cast<FSkeletalModelInstance*>(ramp->GetModelInstance());
    auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, ramp->GetHydraulicMesh()));
    const FModel::ModelPart* source = ramp->GetModel()->GetPart(0, ramp->GetHydraulicMesh());
    FMesh* mesh = source->GetMesh();
    ASSERT_TRUE(part && mesh);
    ASSERT_EQ(part->GetMorphPaletteCount(), 1u);
    const int targetChannel = mesh->FindChannel(FMesh::UsagePosition, 0, 0);
    ASSERT_GE(targetChannel, 0);
    FMesh::Channel* target = mesh->GetChannel(targetChannel);
    auto check = [&](const char* name) {
        SCOPED_TRACE(name);
        ramp->PreDraw(0);
        const float w = ramp->GetExtension();
        EXPECT_EQ(part->GetMorphPalettePtr()[0], w);
        FMatrix4 palette;
        ASSERT_TRUE(ZBWiiSkeletalDevice::PaletteEntry(ramp, ramp->GetHydraulicMesh(), 0, &palette));
        const int posed = mesh->FindChannel(FMesh::UsagePosition, 0, part->GetSubChannelID());
        ASSERT_GE(posed, 0);
        FMesh::Channel* out = mesh->GetChannel(posed);
        const uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
        const auto* moved = static_cast<const float*>(target->pAttribute->GetAttributePtr());
        const auto* got = static_cast<const float*>(out->pAttribute->GetAttributePtr());
        for (uint32_t c = 0; c < 3 * mesh->GetFaceCount(); c++) {
            const FVector3 base = *mesh->GetVertexPtr(int(faces[c]));
            const uint32_t t = target->pIndices->GetIndexPtr()[c];
            const FVector3 morphed(base.x + w * (moved[3 * t] - base.x), base.y + w * (moved[3 * t + 1] - base.y),
                                   base.z + w * (moved[3 * t + 2] - base.z));
            FVector3 expected;
            FtVec3TransformCoord(&expected, &morphed, &palette);
            EXPECT_NEAR(got[3 * c], expected.x, 1e-5f) << c;
            EXPECT_NEAR(got[3 * c + 1], expected.y, 1e-5f) << c;
        }
    };
    check("lowered: weight 0");
    ramp->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    check("raised: weight 1");
    // Half way up on the real device.
    ramp->Customize(FName("Type"), ZBWiiPart::CustomizeValue{0});
    ASSERT_NE(scene.LayBelt(ramp), nullptr);
    ZBWiiPart* driver = scene.Find("ZBWiiBeltWheel");
    scene.Start();
    FPhysicsDevice* device = scene.Physics();
    for (int step = 0; step < 200 && ramp->GetExtension() < 0.5f; step++) {
        device->SetAngularVelocity(driver, 1, FVector3(0, 0, -10.0f));
        scene.Step();
    }
    EXPECT_NEAR(ramp->GetExtension(), 0.5f, 0.02f);
    check("half way");
    scene.Stop();
}

// ---- the record ------------------------------------------------------------------------

TEST(LiftingRampTest, TheRecordCarriesPlayersColourAndTypeBeforeTheLogicConnectors) {
    RampScene scene;
    R* ramp = scene.Ramp(20, 20);
    ASSERT_NE(ramp, nullptr);
    ramp->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x5});
    ramp->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    ramp->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes = RecordBytes(ramp, big);
        ASSERT_GE(bytes.size(), 4u + 2u);
        EXPECT_EQ(bytes[big ? 4 : 5], 0x01);
        EXPECT_EQ(bytes[big ? 5 : 4], 0x25);
        R* copy = scene.Ramp(4, 4);
        ASSERT_NE(copy, nullptr);
        // Colour 9 in the word comes in as 4.
        bytes[big ? 5 : 4] = 0x95;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetType(), 1);
        EXPECT_EQ(copy->GetColor(), 4);
        EXPECT_TRUE(copy->IsPumpMode());
        EXPECT_EQ(copy->GetConnectSlotState(copy->GetBeltSlot()), uint32_t(ZBWiiPart::SLOT_WITHDRAWN));
        EXPECT_EQ(copy->GetExtension(), 1.0f);
        EXPECT_EQ(copy->GetSkeleton()->GetBoneCount() > copy->GetPlatformBone(), true);
        // A tail cut short fails and changes nothing.
        R* other = scene.Ramp(6, 6);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 5);
        EXPECT_EQ(ReadRecordBytes(other, cut, big), 0);
        EXPECT_EQ(other->GetType(), 0);
        EXPECT_FALSE(other->IsPumpMode());
    }
}

// ---- a level file ------------------------------------------------------------------------

// A ramp of type 0 in belt mode with a crate on its platform, its wheel
// belted to a belt wheel, as the game's writer writes it.
const char* const kRampLevel = R"({"order": "little", "version": 2, "reserved1": 0, "reserved2": 0, "theme": 5,
 "gravity": 0, "windRotation": 0, "windForce": 0, "levelSetting": 0, "levelFlags": 0, "parts": [
  {"class": "ZBWiiLiftingRamp", "cell": [20, 20], "flags": 6, "rest": "40000000ffff"},
  {"class": "ZBWiiBeltWheel", "cell": [8, 30], "flags": 6, "rest": "40"},
  {"class": "ZBWiiBelt", "cell": [0, 0], "flags": 4, "rest": "00000100"},
  {"class": "ZBWiiCrate", "cell": [20, 24], "flags": 4, "rest": "000000010000ffff"}]})";

TEST(LiftingRampTest, ARampReadFromALevelLiftsItsCrateAlikeTwiceAndInASecondProcess) {
    RampScene scene;
    scene.UseDiscStorage("Parts/crate.ovs");
    ASSERT_TRUE(scene.LoadLevelJson(kRampLevel));
    ASSERT_EQ(scene.Parts().size(), 4u);
    auto* ramp = static_cast<R*>(scene.Parts()[0]);
    ZBWiiPart* wheel = scene.Parts()[1];
    auto* belt = static_cast<ZBWiiBelt*>(scene.Parts()[2]);
    ZBWiiPart* crate = scene.Parts()[3];
    ASSERT_TRUE(ramp->IsKindOf(R::StaticGetClass()));
    ASSERT_TRUE(belt->IsKindOf(ZBWiiBelt::StaticGetClass()));
    EXPECT_EQ(ramp->GetType(), 0);
    EXPECT_EQ(ramp->GetPartInteractiveFlags(), 0u);
    EXPECT_EQ(belt->GetConnectSlotPart(belt->GetFirstSlot()), ramp);
    EXPECT_EQ(belt->GetConnectSlotPart(belt->GetSecondSlot()), wheel);
    EXPECT_EQ(ramp->GetConnectSlotPart(ramp->GetBeltSlot()), belt);
    // Written again, the level is the one read.
    ZBLevelFile read, written;
    std::string error;
    ASSERT_TRUE(read.FromJson(kRampLevel, error)) << error;
    ASSERT_TRUE(written.FromJson(scene.LevelJson(), error)) << error;
    EXPECT_EQ(written.Write(), read.Write());
    // The belt wheel turned at 10 drives the platform up with the crate on it.
    FPhysicsDevice* device = scene.Physics();
    scene.before = [&](int) { device->SetAngularVelocity(wheel, 1, FVector3(0, 0, -10.0f)); };
    scene.after = [&](PartTraceRow& row) {
        row.Add(crate->GetPosition().y);
        row.Add(ramp->GetLift());
    };
    const float crateY = crate->GetPosition().y;
    const PartTrace first = scene.Run(120);
    if (PartScene::HandedToParent(first)) return;
    ASSERT_EQ(first.rows.size(), 120u);
    const std::vector<uint32_t>& last = first.rows.back();
    float y, lift;
    std::memcpy(&y, &last[last.size() - 2], 4);
    std::memcpy(&lift, &last[last.size() - 1], 4);
    EXPECT_NEAR(lift, 1.0f, 0.02f);
    // The crate, landed on the platform by step 10, rode up with it.
    const std::vector<uint32_t>& landed = first.rows[10];
    float y10, lift10;
    std::memcpy(&y10, &landed[landed.size() - 2], 4);
    std::memcpy(&lift10, &landed[landed.size() - 1], 4);
    EXPECT_LT(y10, crateY);
    EXPECT_GT(lift - lift10, 0.8f);
    EXPECT_NEAR(y - y10, lift - lift10, 0.02f);
    EXPECT_EQ(first.Difference(scene.Run(120)), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

// The belt lost during a run (its wheel destroyed or hidden, as a vacuum
// cleaner swallowing it does) lets the ramp's wheel be held; the run's
// end brings the belt back, and with it the wheel turning freely: the next
// run lifts the crate as the first did.
TEST(LiftingRampTest, ABeltLostDuringARunTurnsTheWheelFreelyAgainOnceTheRunEnds) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "destroyed");
        RampScene scene;
        scene.UseDiscStorage("Parts/crate.ovs");
        ASSERT_TRUE(scene.LoadLevelJson(kRampLevel));
        auto* ramp = static_cast<R*>(scene.Parts()[0]);
        ZBWiiPart* wheel = scene.Parts()[1];
        ZBWiiPart* belt = scene.Parts()[2];
        FPhysicsDevice* device = scene.Physics();
        bool lose = false;
        scene.before = [&](int step) {
            if (lose && step == 30) {
                if (hide) {
                    wheel->Show(0);
                } else {
                    wheel->Destroy(0);
                }
            }
            if (wheel->IsVisible()) device->SetAngularVelocity(wheel, 1, FVector3(0, 0, -10.0f));
        };
        const PartTrace first = scene.Run(120);
        lose = true;
        scene.Run(60);
        // Back after the run: the belt in its slot, the wheel free.
        EXPECT_EQ(ramp->GetConnectSlotPart(ramp->GetBeltSlot()), belt);
        EXPECT_FALSE(ramp->GetWheelJoint()->JointFlags & FPhysicsSetup::JOINT_MOTOR);
        lose = false;
        EXPECT_EQ(first.Difference(scene.Run(120)), "same");
    }
}

}  // namespace zbwiiliftingramptest
