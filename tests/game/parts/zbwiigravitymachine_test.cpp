// The gravity machine from the disc's storage in the signal scene: how it
// is built; power at its "Cable" point switching it on and off with its
// output; the gravity it sets by type and rotation step, idle by the level's
// setting, and with two machines; a cable's hose in the editor hanging
// along the machine's gravity; the type cycled and restored; the chasing
// lamps over steps of 0.125; a belt and the crank turning the handle; belt
// wheel, hiding and the record in both byte orders; two runs alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/storage.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiigravitymachine.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "engine/system/textdevice.h"
#include "support/game/gameharness.h"
#include "support/game/partjournal.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/signaldouble.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/memoryfiles.h"
#include "support/modules/testdevices.h"
#include "tools/zblevelfile.h"

namespace zbwiigravitymachinetest {

using G = ZBWiiGravityMachine;

struct MachineScene : SignalScene {
    explicit MachineScene() {
        for (const char* path : {"Parts/gravitymachine.ovs", "Parts/belt.ovs", "Parts/beltwheel.ovs",
                                 "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    G* Machine(uint32_t x, uint32_t y) { return static_cast<G*>(Spawn("ZBWiiGravityMachine", x, y)); }
    ZBWiiBelt* LayBelt(G* machine) {
        ZBWiiPart* wheel = Spawn("ZBWiiBeltWheel", 8, 30);
        auto* belt = static_cast<ZBWiiBelt*>(Spawn("ZBWiiBelt", 0, 0));
        if (!wheel || !belt) return nullptr;
        const int slot = machine->GetBeltSlot();
        if (!belt->Connect(belt->GetFirstSlot(), slot, machine, ZBWiiPart::SLOT_CONNECTED)) return nullptr;
        if (!machine->Connect(slot, belt->GetFirstSlot(), belt, ZBWiiPart::SLOT_CONNECTED)) return nullptr;
        belt->Connect(belt->GetSecondSlot(), 0, wheel, ZBWiiPart::SLOT_CONNECTED);
        wheel->Connect(0, belt->GetSecondSlot(), belt, ZBWiiPart::SLOT_CONNECTED);
        return belt;
    }
    FVector3 Gravity() { return Physics()->GetGravity(); }
};

// What the electricity system delivers at the machine's "Cable" point this step.
void Power(G* machine, float level) {
    ASSERT_NE(machine->GetElectricityData(), nullptr);
    machine->GetElectricityData()->Level = level;
}
bool OutputHigh(G* machine) { return ZBWiiSignalSteps::IsHigh(machine->GetLogicOut(0)); }
void ExpectGravity(const FVector3& got, const FVector3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_EQ(got.z, 0.0f);
}

// ---- built from the disc ---------------------------------------------------------------

TEST(GravityMachineTest, ANewMachineIsIdleOnEarthWithItsSlotsLampsAndMonitor) {
    MachineScene scene;
    G* machine = scene.Machine(20, 20);
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->GetState(), G::STATE_IDLE);
    EXPECT_EQ(machine->GetType(), G::TYPE_EARTH);
    EXPECT_NE(machine->GetDescription(), nullptr);
    for (int32_t index : {machine->GetMonitorPart(), machine->GetCrankPart(), machine->GetBeltWheelPart(),
                          machine->GetBigLampPart(), machine->GetLamp(0).LampPart, machine->GetLamp(2).GlowPart}) {
        EXPECT_GE(index, 0);
    }
    ASSERT_GT(machine->GetHandleBone(), 0);
    ASSERT_GT(machine->GetArrowBone(), 0);
    ASSERT_NE(machine->GetParticleSystem(), nullptr);
    EXPECT_NE(machine->GetActivationEmitter(), nullptr);
    EXPECT_FALSE(machine->GetActivationEmitter()->IsEnabled());
    // Slots in order: "Cable", "Belt" on the handle's body, "Logic".
    ASSERT_EQ(machine->GetConnectSlotCount(), 3);
    EXPECT_EQ(machine->GetConnectSlotSystem(0), FName("Cable"));
    EXPECT_EQ(machine->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(machine->GetConnectSlotSystem(1), FName("Belt"));
    EXPECT_EQ(machine->GetConnectSlotExtra(1), machine->GetHandleBone());
    EXPECT_EQ(machine->GetConnectSlotState(1), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(machine->GetConnectSlotSystem(2), FName("Logic"));
    EXPECT_FALSE(OutputHigh(machine));
    // Belt wheel shown, crank hidden, big lamp off, glows invisible.
    EXPECT_TRUE(ModelPartDrawn(machine, machine->GetBeltWheelPart()));
    EXPECT_FALSE(ModelPartDrawn(machine, machine->GetCrankPart()));
    EXPECT_FALSE(ModelPartDrawn(machine, machine->GetBigLampPart()));
    for (int i = 0; i < G::LAMP_COUNT; i++) EXPECT_EQ(machine->GetGlow(i), 0.0f) << i;
    // The handle and arrow turn on motor joints of force 25.
    FPhysicsSetup* setup = static_cast<FSkeletalModelInstance*>(machine->GetModelInstance())->GetPhysicsSetup();
    ASSERT_EQ(setup->GetJointCount(), 2);
    EXPECT_EQ(setup->GetJoint(0)->BodyIndices[1], machine->GetHandleBone());
    EXPECT_EQ(setup->GetJoint(1)->BodyIndices[1], machine->GetArrowBone());
    EXPECT_EQ(static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0))->MaxMotorForce, 25.0f);
    // The monitor shows the type's picture; a type of any size comes into 0 to 2.
    FModelInstance::Part* monitor = machine->GetModelInstance()->GetPart(0, machine->GetMonitorPart());
    const struct {
        int32_t value, type;
    } types[] = {{1, 1}, {2, 2}, {3, 0}, {-1, 2}, {7, 1}, {-2147483647 - 1, 1}};
    for (const auto& t : types) {
        machine->Customize(FName("Type"), ZBWiiPart::CustomizeValue{t.value});
        EXPECT_EQ(machine->GetCustomizeValue(FName("Type")), t.type) << t.value;
        EXPECT_EQ(monitor->GetShader(), machine->GetColorShader(t.type)) << t.value;
        EXPECT_EQ(monitor->GetShaderInstance(), machine->GetMonitorShaderInstance());
    }
}

// ---- power, output and gravity ---------------------------------------------------------

TEST(GravityMachineTest, TwentyFivePowersTheMachineAndItIsIdleAgainTheStepTheCableFails) {
    MachineScene scene;
    G* machine = scene.Machine(20, 20);
    ASSERT_NE(machine, nullptr);
    scene.FixInPlace();
    scene.Start();
    const struct {
        float level;
        int state;
    } steps[] = {{24.9f, G::STATE_IDLE}, {25.0f, G::STATE_ACTIVE}, {100.0f, G::STATE_ACTIVE}, {0.0f, G::STATE_IDLE},
                 {100.0f, G::STATE_ACTIVE}, {24.9f, G::STATE_IDLE}, {std::nanf(""), G::STATE_IDLE}};
    FTestSoundDevice* sound = scene.Sound();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.level);
        const int before = machine->GetState();
        Power(machine, s.level);
        scene.Step();
        EXPECT_EQ(machine->GetState(), s.state);
        // The level is read once: cleared for the next step.
        EXPECT_EQ(machine->GetElectricityData()->Level, 0.0f);
        EXPECT_EQ(OutputHigh(machine), s.state == G::STATE_ACTIVE);
        EXPECT_EQ(ModelPartDrawn(machine, machine->GetBigLampPart()), s.state == G::STATE_ACTIVE);
        if (before != s.state) {
            // The sound of the change plays on the television.
            const ZBWiiPart::Sample& sample =
                s.state == G::STATE_ACTIVE ? machine->GetActivationSample() : machine->GetDeactivationSample();
            ASSERT_GE(sample.Voice, 0);
            EXPECT_EQ(sound->m_Channels[sample.Voice].remote, -1);
            EXPECT_EQ(sound->m_Channels[sample.Voice].sample, sample.Sound);
        }
    }
    scene.Stop();
}

TEST(GravityMachineTest, ActiveItPullsAlongItsHandleByTypeAndIdleTheLevelsSettingRules) {
    const struct {
        const char* name;
        uint32_t setting;
        int type;
        uint32_t step;
        bool powered;
        FVector3 gravity;
    } cases[] = {
        {"earth along +x", 0, 0, 0, true, FVector3(39.24f, 0.0f, 0.0f)},
        {"earth, six steps: straight down", 0, 0, 6, true, FVector3(0.0f, -39.24f, 0.0f)},
        {"moon, three steps", 0, 1, 3, true, FVector3(4.0f * std::sqrt(0.5f), -4.0f * std::sqrt(0.5f), 0.0f)},
        {"no gravity wherever it points", 0, 2, 5, true, FVector3(0.0f, 0.0f, 0.0f)},
        {"idle, normal setting", 0, 1, 6, false, FVector3(0.0f, -39.24f, 0.0f)},
        {"idle, low setting", 1, 0, 0, false, FVector3(0.0f, -4.0f, 0.0f)},
        {"idle, no gravity setting", 2, 0, 0, false, FVector3(0.0f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MachineScene scene;
        scene.Info()->SetGravity(c.setting);
        G* machine = scene.Machine(20, 20);
        ASSERT_NE(machine, nullptr);
        machine->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type});
        machine->RotateToGrid(c.step);
        // The machine itself never turns.
        EXPECT_EQ(machine->GetRotation().z, 0.0f);
        scene.Start();
        for (int i = 0; i < 3; i++) {
            if (c.powered) Power(machine, 100.0f);
            scene.Step();
            ExpectGravity(scene.Gravity(), c.gravity, 0.02f);
            ExpectGravity(machine->GetGravity(), c.gravity, 0.02f);
        }
        scene.Stop();
    }
}

TEST(GravityMachineTest, WithTwoMachinesTheOneTickedLastDecides) {
    for (int active : {0, 1}) {
        SCOPED_TRACE(active);
        MachineScene scene;
        G* machines[2] = {scene.Machine(12, 20), scene.Machine(32, 20)};
        ASSERT_TRUE(machines[0] && machines[1]);
        machines[active]->Customize(FName("Type"), ZBWiiPart::CustomizeValue{G::TYPE_MOON});
        scene.Start();
        Power(machines[active], 100.0f);
        scene.Step();
        // The second is ticked last: when it is the active one, the moon's
        // gravity along its handle; else the level's own.
        ExpectGravity(scene.Gravity(), active == 1 ? FVector3(4.0f, 0.0f, 0.0f) : FVector3(0.0f, -39.24f, 0.0f));
        EXPECT_EQ(machines[active]->GetState(), G::STATE_ACTIVE);
        scene.Stop();
    }
}

TEST(GravityMachineTest, InTheEditorACableHangsAlongTheMachinesGravityNotTheLevelsSetting) {
    MachineScene scene;
    for (const char* path : {"Systems/electricity.ovs", "Parts/powersocket.ovs", "Parts/cable.ovs"}) {
        scene.UseDiscStorage(path);
    }
    scene.Info()->SetGravity(VURorAvuveDezi::GRAVITY_NONE);
    G* machine = scene.Machine(20, 20);
    // A socket a little left of the machine's "Cable" point: a slack hose.
    ZBWiiPart* socket = scene.Spawn("ZBWiiPowerSocket", 10, 18);
    auto* cable = static_cast<ZBWiiCable*>(scene.Spawn("ZBWiiCable", 14, 16));
    ASSERT_TRUE(machine && socket && cable);
    for (auto [a, slotA, b, slotB] : {std::tuple<ZBWiiPart*, int, ZBWiiPart*, int>{socket, 0, cable, cable->GetPlugSlot()},
                                      {cable, cable->GetEndSlot(), machine, machine->GetCableSlot()}}) {
        ASSERT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        ASSERT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    ASSERT_EQ(cable->GetAttachedEnds(), 2);
    // Drawn frames of the editor; the hose's lowest knot after them.
    const auto frames = [&](int count) {
        for (int i = 0; i < count; i++) {
            cable->Tick(1.0f / 60.0f, nullptr, 0);
            cable->PreDraw(0);
        }
        float lowest = cable->GetSpline().GetKnot(0)->position.y;
        for (int i = 1; i < cable->GetSpline().GetKnotCount(); i++) {
            lowest = std::min(lowest, cable->GetSpline().GetKnot(i)->position.y);
        }
        return lowest;
    };
    // Turned, the idle machine takes the level's setting: no gravity.
    machine->RotateToGrid(2);
    ExpectGravity(machine->GetGravity(), FVector3(0.0f, 0.0f, 0.0f));
    // The level now asks for Earth, but the machine has not looked again:
    // the hose keeps the machine's vector and, once settled, stays put.
    scene.Info()->SetGravity(VURorAvuveDezi::GRAVITY_NORMAL);
    const float settled = frames(60);
    ExpectGravity(cable->GetGravity(), FVector3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(frames(60), settled, 1e-3f);
    // Turned again, the machine reads the setting and the hose sags with it.
    machine->RotateToGrid(3);
    const float earth = frames(60);
    ExpectGravity(cable->GetGravity(), FVector3(0.0f, -G::EARTH_GRAVITY, 0.0f));
    EXPECT_LT(earth, settled - 0.3f);
    // A run leaves the machine idle on the level's setting, and the hose with it.
    scene.Info()->SetGravity(VURorAvuveDezi::GRAVITY_LOW);
    scene.Start();
    Power(machine, 100.0f);
    scene.Step();
    EXPECT_EQ(machine->GetState(), G::STATE_ACTIVE);
    scene.Stop();
    frames(1);
    ExpectGravity(cable->GetGravity(), FVector3(0.0f, -G::MOON_GRAVITY, 0.0f));
}

// ---- type, lamps and operating ---------------------------------------------------------

TEST(GravityMachineTest, TheSpecialButtonAndAGrabCycleTheTypeAtOnceAndStopRestoresIt) {
    MachineScene scene;
    G* machine = scene.Machine(20, 20);
    ASSERT_NE(machine, nullptr);
    machine->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x1});
    EXPECT_TRUE(ModelPartDrawn(machine, machine->GetCrankPart()));
    ZBWiiUserData* record = AttachUserData(scene.game, 0);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(machine, -1);
    scene.Start();
    Power(machine, 100.0f);
    scene.Step();
    machine->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    const float gravity[3] = {39.24f, 4.0f, 0.0f};
    for (int press = 1; press <= 4; press++) {
        FInputMap::EventArgs down = UserEvent(record, "SpecialDown");
        machine->EventSpecialDown(nullptr, &down);
        EXPECT_EQ(machine->GetType(), press % 3) << press;
        EXPECT_NEAR(scene.Gravity().x, gravity[press % 3], 1e-3f) << press;
    }
    // Another player's button and "SpecialUp" change nothing.
    FInputMap::EventArgs up = UserEvent(record, "SpecialUp");
    machine->EventSpecialUp(nullptr, &up);
    record->SetPartCurrent(nullptr, -1);
    FInputMap::EventArgs down = UserEvent(record, "SpecialDown");
    machine->EventSpecialDown(nullptr, &down);
    EXPECT_EQ(machine->GetType(), 1);
    machine->InteractionStop();
    machine->InteractionDirectStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_EQ(machine->GetType(), 2);
    ExpectGravity(scene.Gravity(), FVector3(0.0f, 0.0f, 0.0f));
    machine->InteractionDirectStop();
    scene.Stop();
    EXPECT_EQ(machine->GetType(), 0);
    EXPECT_EQ(machine->GetModelInstance()->GetPart(0, machine->GetMonitorPart())->GetShader(),
              machine->GetColorShader(0));
    DetachUserData();
}

TEST(GravityMachineTest, ActiveTheLampsChaseFadingInHoldingAndFadingOut) {
    MachineScene scene;
    G* machine = scene.Machine(20, 20);
    ASSERT_NE(machine, nullptr);
    scene.Start();
    Power(machine, 100.0f);
    machine->Tick(0.0f, nullptr, 0);
    ASSERT_EQ(machine->GetState(), G::STATE_ACTIVE);
    // Glows of lamps 0, 1, 2 after each further 0.125 s.
    const float f = 0.125f / 0.15f;
    const float expected[][3] = {{0, 0, 0}, {f, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0},
                                 {1, f, 0}, {1 - f, 1, 0}, {0, 1, 0}};
    const int modes[][3] = {{1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {3, 1, 0},
                            {3, 2, 0}, {0, 2, 0}, {0, 2, 0}};
    for (size_t k = 0; k < sizeof expected / sizeof expected[0]; k++) {
        SCOPED_TRACE(k);
        machine->UpdateLampInstance(0.125f);
        for (int i = 0; i < G::LAMP_COUNT; i++) {
            EXPECT_NEAR(machine->GetGlow(i), expected[k][i], 1e-5f) << i;
            EXPECT_EQ(machine->GetLamp(i).Mode, modes[k][i]) << i;
        }
    }
    // A lit lamp shows the lamp-on shader, a lamp gone out the lamp-off one.
    FModelInstance* instance = machine->GetModelInstance();
    EXPECT_EQ(instance->GetPart(0, machine->GetLamp(1).LampPart)->GetShader(), machine->GetLampOnShader());
    EXPECT_EQ(instance->GetPart(0, machine->GetLamp(0).LampPart)->GetShader(), machine->GetLampOffShader());
    // Power gone: every lamp off at once.
    scene.Step();
    EXPECT_EQ(machine->GetState(), G::STATE_IDLE);
    for (int i = 0; i < G::LAMP_COUNT; i++) {
        EXPECT_EQ(machine->GetGlow(i), 0.0f) << i;
        EXPECT_EQ(machine->GetLamp(i).Mode, G::LAMP_OFF) << i;
        EXPECT_EQ(instance->GetPart(0, machine->GetLamp(i).LampPart)->GetShader(), machine->GetLampOffShader());
    }
    scene.Stop();
}

TEST(GravityMachineTest, ABeltOrTheCrankTurnsTheHandleAndTheGravityWithIt) {
    MachineScene scene;
    G* machine = scene.Machine(20, 20);
    ASSERT_NE(machine, nullptr);
    ASSERT_NE(scene.LayBelt(machine), nullptr);
    ZBWiiPart* driver = scene.Find("ZBWiiBeltWheel");
    scene.FixInPlace();
    FPhysicsDevice* device = scene.Physics();
    scene.before = [&](int step) {
        Power(machine, 100.0f);
        if (step < 20) device->SetAngularVelocity(driver, 1, FVector3(0, 0, 3.0f));
    };
    scene.after = [&](PartTraceRow& row) {
        row.Add(machine->GetGravity().x);
        row.Add(machine->GetGravity().y);
    };
    const PartTrace first = scene.Run(40);
    // The handle turned about a radian and a half: so did the pull.
    float gx, gy;
    std::memcpy(&gx, &first.rows.back()[first.rows.back().size() - 2], 4);
    std::memcpy(&gy, &first.rows.back()[first.rows.back().size() - 1], 4);
    EXPECT_NEAR(std::hypot(gx, gy), 39.24f, 0.01f);
    EXPECT_GT(std::atan2(gy, gx), 0.5f);
    const PartTrace second = scene.Run(40);
    EXPECT_EQ(first, second) << first.Difference(second);

    // The crank: the handle follows the target angle the remote moves.
    ZBWiiUserData* record = AttachUserData(scene.game, 0);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(machine, -1);
    machine->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x1});
    scene.before = nullptr;
    scene.Start();
    machine->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    for (int step = 0; step < 120; step++) {
        if (step < 60) {
            FInputMap::EventArgs args = UserEvent(record, "Acceleration", -0.1f);
            machine->Acceleration(nullptr, &args);
        }
        Power(machine, 100.0f);
        scene.Step();
    }
    EXPECT_NEAR(machine->GetTargetAngle(), 3.14159265f - 1.8f, 1e-4f);
    const FVector3 g = machine->GetGravity();
    EXPECT_NEAR(std::atan2(g.y, g.x), -1.8f, 0.15f);
    machine->InteractionStop();
    scene.Stop();
    DetachUserData();
}

TEST(GravityMachineTest, TheCrankSoundsOnTheOperatorsRemoteFromTheFirstTurningStepEveryPointEightSeconds) {
    MachineScene scene;
    G* machine = scene.Machine(20, 20);
    ASSERT_NE(machine, nullptr);
    FTestSoundDevice* sound = scene.Sound();
    ZBWiiUserData* record = AttachUserData(scene.game, 1);
    ASSERT_NE(record, nullptr);
    machine->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x2});
    record->SetPartCurrent(machine, -1);
    scene.Start();
    machine->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
    FRevoluteJoint2D* handle = machine->GetHandleJoint();
    ASSERT_NE(handle, nullptr);
    std::vector<int> sounds;
    int turning = -1;
    for (int step = 0; step < 150; step++) {
        // 0.1 a step moves the target 0.03: the handle follows without stopping.
        if (step < 100) {
            FInputMap::EventArgs args = UserEvent(record, "Acceleration", 0.1f);
            machine->Acceleration(nullptr, &args);
        }
        Power(machine, 100.0f);
        scene.Step();
        if (turning < 0 && std::fabs(handle->MotorSettings.Speed) > G::CRANK_SOUND_SPEED) turning = step;
        for (int i = 0; i < FTestSoundDevice::kChannelCount; i++) {
            FTestSoundDevice::Channel& channel = sound->m_Channels[i];
            if (!channel.playing || channel.sample != machine->GetCrankSample().Sound) continue;
            EXPECT_EQ(channel.remote, 1);
            sounds.push_back(step);
            sound->FinishSound(i);
        }
    }
    // Silent while the handle stands on its target, the first sound in the
    // first step it turns faster than 0.5, then every 0.8 s (48 or 49 steps).
    ASSERT_GT(turning, 0);
    ASSERT_GE(sounds.size(), 3u);
    EXPECT_EQ(sounds[0], turning);
    for (size_t i = 1; i < sounds.size(); i++) {
        EXPECT_GE(sounds[i] - sounds[i - 1], 48) << i;
        EXPECT_LE(sounds[i] - sounds[i - 1], 49) << i;
    }
    // Letting go ends the timer: the next operator hears the crank at once.
    machine->InteractionStop();
    EXPECT_EQ(machine->GetCrankSoundTimer(), 0.0f);
    scene.Stop();
    DetachUserData();
}

TEST(GravityMachineTest, AHandlePoseThatIsNoNumberKeepsTheLastGravityAwayFromTheDevice) {
    MachineScene scene;
    G* machine = scene.Machine(20, 20);
    ASSERT_NE(machine, nullptr);
    scene.Start();
    Power(machine, 100.0f);
    scene.Step();
    ASSERT_EQ(machine->GetState(), G::STATE_ACTIVE);
    ExpectGravity(scene.Gravity(), FVector3(39.24f, 0.0f, 0.0f));
    FSkeleton* posed = ZBWiiSkeletalDevice::CurrentSkeleton(machine);
    ASSERT_NE(posed, nullptr);
    FBone* bone = posed->GetBone(machine->GetHandleBone());
    ASSERT_NE(bone, nullptr);
    const FMatrix4 kept = bone->Transform;
    const int refused = scene.harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L"gravity");
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        FMatrix4 broken = kept;
        for (int r = 0; r < 2; r++) {
            for (int c = 0; c < 2; c++) broken.m[r][c] = bad;
        }
        bone->SetTransform(broken);
        const FVector3 set = machine->UpdateGravitation();
        // The machine keeps what it set last; the device never sees the value.
        ExpectGravity(set, FVector3(39.24f, 0.0f, 0.0f));
        ExpectGravity(machine->GetGravity(), FVector3(39.24f, 0.0f, 0.0f));
        ExpectGravity(scene.Gravity(), FVector3(39.24f, 0.0f, 0.0f));
    }
    EXPECT_EQ(scene.harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L"gravity"), refused);
    bone->SetTransform(kept);
    // The next step poses the handle from its body again.
    Power(machine, 100.0f);
    scene.Step();
    ExpectGravity(scene.Gravity(), FVector3(39.24f, 0.0f, 0.0f));
    scene.Stop();
}

// ---- slots and the record --------------------------------------------------------------

TEST(GravityMachineTest, BeltwheelHidingAndTheRecordInBothByteOrders) {
    MachineScene scene;
    G* machine = scene.Machine(20, 20);
    ASSERT_NE(machine, nullptr);
    for (int value : {0, 1}) {
        SCOPED_TRACE(value);
        ZBWiiBelt* belt = scene.LayBelt(machine);
        ASSERT_NE(belt, nullptr);
        belt->AddRef();
        machine->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{value});
        EXPECT_TRUE(IsDestroyed(belt));
        belt->Release();
        EXPECT_EQ(machine->GetConnectSlotState(machine->GetBeltSlot()),
                  uint32_t(value ? ZBWiiPart::SLOT_FREE : ZBWiiPart::SLOT_WITHDRAWN));
        EXPECT_EQ(ModelPartDrawn(machine, machine->GetBeltWheelPart()), value != 0);
        if (!value) machine->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{1});
    }
    // Hidden, it hides its belt and frees the slot.
    ZBWiiBelt* belt = scene.LayBelt(machine);
    ASSERT_NE(belt, nullptr);
    machine->Show(0);
    EXPECT_FALSE(belt->IsVisible());
    EXPECT_EQ(machine->GetConnectSlotPart(machine->GetBeltSlot()), nullptr);
    machine->Show(1);

    machine->RotateToGrid(2);
    machine->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    machine->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{3});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes = RecordBytes(machine, big);
        ASSERT_GE(bytes.size(), 4u + 3u);
        EXPECT_EQ(bytes[big ? 5 : 4], 2);
        EXPECT_EQ(bytes[big ? 4 : 5], 0);
        EXPECT_EQ(bytes[6], 0x13);
        G* copy = scene.Machine(4, 4);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetType(), 1);
        EXPECT_EQ(copy->GetRotationStep(), 2u);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 3u);
        // The handle turned back to its step: -30 degrees.
        const FMatrix4 handle = copy->GetSkeleton()->GetBone(copy->GetHandleBone())->Transform;
        EXPECT_NEAR(std::atan2(handle.m[1][0], handle.m[0][0]), -3.14159265f / 6.0f, 1e-5f);
        // Type bits of 3 come in as 0; a tail cut short fails.
        bytes[6] = 0x30;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetType(), 0);
        G* other = scene.Machine(6, 6);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 6);
        EXPECT_EQ(ReadRecordBytes(other, cut, big), 0);
        EXPECT_EQ(other->GetRotationStep(), 0u);
    }
}

// ---- a storage without the effect ----------------------------------------------------------

// The machine's storage with the entry of its particle effect renamed, as a
// storage built without the effect reads to the loader.
std::vector<uint8_t> StorageWithoutEffect() {
    std::ifstream in(std::string(ORVIX_DISC_DIR) + "/Parts/gravitymachine.ovs", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = "GravityMachinePSys";
    // The path table holds the name after its length; names of the effect's
    // own objects are longer and stay.
    const std::string entry = std::string("\0\0\0\x12\0\0\0\x01", 8) + name;
    int renamed = 0;
    for (size_t at = 0; at + entry.size() <= bytes.size(); at++) {
        if (std::memcmp(bytes.data() + at, entry.data(), entry.size()) == 0) {
            bytes[at + entry.size() - 1] = 'X';
            renamed++;
        }
    }
    EXPECT_EQ(renamed, 1);
    return bytes;
}

TEST(GravityMachineTest, AMachineWhoseStorageLacksItsEffectRunsAndStopsWithoutIt) {
    MachineScene scene;
    const std::wstring path = L"Parts/gravitymachine.ovs";
    std::vector<uint8_t> bytes = StorageWithoutEffect();
    ASSERT_FALSE(bytes.empty());
    scene.harness->files->Add(path, std::move(bytes));
    ASSERT_NE(FStorage::StaticLoadStorage(path.c_str(), 1, 0), nullptr);
    G* machine = scene.Machine(20, 20);
    ASSERT_NE(machine, nullptr);
    ASSERT_NE(machine->GetModelInstance(), nullptr);
    EXPECT_EQ(machine->GetParticleSystem(), nullptr);
    EXPECT_EQ(machine->GetActivationEmitter(), nullptr);
    EXPECT_EQ(machine->GetDeactivationEmitter(), nullptr);
    scene.FixInPlace();
    // Two runs: switched on, off and on again, stopped while on.
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        scene.Start();
        for (float level : {100.0f, 100.0f, 0.0f, 100.0f}) {
            Power(machine, level);
            scene.Step();
            EXPECT_EQ(machine->GetState(), level > 0.0f ? G::STATE_ACTIVE : G::STATE_IDLE);
            EXPECT_EQ(OutputHigh(machine), level > 0.0f);
        }
        // Active on Earth: the pull along the handle.
        ExpectGravity(scene.Gravity(), machine->GetGravity());
        EXPECT_NEAR(std::hypot(machine->GetGravity().x, machine->GetGravity().y), G::EARTH_GRAVITY, 1e-3f);
        scene.Stop();
        EXPECT_FALSE(OutputHigh(machine));
    }
    machine->Destroy(0);
}

// ---- a level file ------------------------------------------------------------------------

// A moon machine (handle along +x, InteractiveID 2) fed by a socket through
// a cable, and a tennis ball, as the game's writer writes them.
const char* const kMachineLevel = R"({"order": "little", "version": 2, "reserved1": 0, "reserved2": 0, "theme": 5,
 "gravity": 0, "windRotation": 0, "windForce": 0, "levelSetting": 0, "levelFlags": 0, "parts": [
  {"class": "ZBWiiGravityMachine", "cell": [20, 20], "flags": 6, "rest": "0000120000ffff"},
  {"class": "ZBWiiPowerSocket", "cell": [8, 20], "flags": 4, "rest": "0201"},
  {"class": "ZBWiiCable", "cell": [14, 20], "flags": 4, "rest": "0000"},
  {"class": "ZBWiiTennisBall", "cell": [30, 24], "flags": 4, "rest": "300000ffff"}]})";

TEST(GravityMachineTest, AMachineReadFromALevelRunsOnItsSocketAlikeTwiceAndInASecondProcess) {
    MachineScene scene;
    for (const char* path :
         {"Systems/electricity.ovs", "Parts/powersocket.ovs", "Parts/cable.ovs", "Parts/tennisball.ovs"}) {
        scene.UseDiscStorage(path);
    }
    ASSERT_TRUE(scene.LoadLevelJson(kMachineLevel));
    ASSERT_EQ(scene.Parts().size(), 4u);
    auto* machine = static_cast<G*>(scene.Parts()[0]);
    ZBWiiPart* cable = scene.Parts()[2];
    ZBWiiPart* ball = scene.Parts()[3];
    ASSERT_TRUE(machine->IsKindOf(G::StaticGetClass()));
    EXPECT_EQ(machine->GetType(), G::TYPE_MOON);
    EXPECT_EQ(machine->GetRotationStep(), 0u);
    EXPECT_EQ(machine->GetPartInteractiveFlags(), 2u);
    EXPECT_TRUE(ModelPartDrawn(machine, machine->GetCrankPart()));
    EXPECT_EQ(machine->GetConnectSlotPart(machine->GetCableSlot()), cable);
    ZBLevelFile read, written;
    std::string error;
    ASSERT_TRUE(read.FromJson(kMachineLevel, error)) << error;
    ASSERT_TRUE(written.FromJson(scene.LevelJson(), error)) << error;
    EXPECT_EQ(written.Write(), read.Write());
    scene.after = [&](PartTraceRow& row) {
        row.Add(machine->GetState());
        row.Add(machine->GetGravity().x);
        row.Add(machine->GetGravity().y);
        row.Add(ball->GetPosition().x);
    };
    const float ballX = ball->GetPosition().x;
    const PartTrace first = scene.Run(60);
    if (PartScene::HandedToParent(first)) return;
    ASSERT_EQ(first.rows.size(), 60u);
    // Powered by the socket from the first steps on: the moon's pull along
    // the handle, which carries the ball to the right.
    const std::vector<uint32_t>& last = first.rows.back();
    EXPECT_EQ(last[last.size() - 4], uint32_t(G::STATE_ACTIVE));
    float gx, gy, x;
    std::memcpy(&gx, &last[last.size() - 3], 4);
    std::memcpy(&gy, &last[last.size() - 2], 4);
    std::memcpy(&x, &last[last.size() - 1], 4);
    EXPECT_NEAR(gx, 4.0f, 1e-3f);
    EXPECT_NEAR(gy, 0.0f, 1e-3f);
    EXPECT_GT(x, ballX + 1.0f);
    EXPECT_EQ(machine->GetType(), G::TYPE_MOON);
    EXPECT_EQ(first.Difference(scene.Run(60)), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiigravitymachinetest
