// The laser cannon from the disc's storage: how it is built (slots, values,
// turret joint, colour, light); fed by a real socket and cable on the
// physics device, firing at a wall with fire along the beam (none on the
// switch-on tick), sounding once per switch-on and going off a step after
// the cable is pulled; a beam bent by a mirror onto a light-sensor socket;
// the editor's turret rotation and the motor law as tables; the turret
// turned by the crank around the cannon; the rumble while operated; a model
// without its turret touching no body; hiding and destroying; the record in
// both byte orders and damaged; the beam drawn from the built "Laser"
// storage's effect; two runs alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/core/storage.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/input/inputmapwiimotion.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/render/wiishader.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiilasercannon.h"
#include "game/parts/zbwiilightbulb.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiimirror.h"
#include "game/parts/zbwiipowersocket.h"
#include "game/parts/zbwiipowersocketlight.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilaser.h"
#include "support/game/barestorage.h"
#include "support/game/partdouble.h"
#include "support/game/partjournal.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

namespace zbwiilasercannontest {

using L = ZBWiiLaserCannon;
using V = ZBWiiSystemValue;
using S = ZBWiiSkeletalDevice;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegree = kPi / 180.0f;
// The object flag that has a system's load job run on the creating thread.
constexpr uint32_t kLoadAtOnce = 0x10;

struct CannonScene : PartScene {
    explicit CannonScene(uint32_t gravity = 0) : PartScene(gravity) {
        for (const char* path : {"Parts/lasercannon.ovs", "Parts/powersocket.ovs", "Parts/cable.ovs",
                                 "Parts/logicwire.ovs", "Parts/mirror.ovs", "Parts/powersocketlight.ovs",
                                 "Parts/lightbulb.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    L* Cannon(float x, float y) {
        auto* cannon = static_cast<L*>(Spawn("ZBWiiLaserCannon", 32, 16));
        if (cannon) {
            cannon->SetPosition(FVector3(x, y, 0.0f));
            cannon->UpdateTransform();
        }
        return cannon;
    }
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A wall socket feeding the consumer's "Cable" input through a cable.
    ZBWiiCable* Feed(ZBWiiPart* consumer, int input, uint32_t x, uint32_t y) {
        auto* socket = static_cast<ZBWiiPowerSocket*>(Spawn("ZBWiiPowerSocket", x, y));
        auto* cable = static_cast<ZBWiiCable*>(Spawn("ZBWiiCable", x + 2, y));
        if (!socket || !cable) return nullptr;
        Join(socket, socket->GetCableSlot(), cable, cable->GetPlugSlot());
        Join(cable, cable->GetEndSlot(), consumer, input);
        return cable;
    }
};

FVector3 Origin(const FMatrix4& m) { return FVector3(m.m[0][3], m.m[1][3], m.m[2][3]); }
// The beam's direction: the emitter's local +x in the world.
float BeamDegrees(const L* cannon) {
    const FMatrix4& m = cannon->GetEmitter()->GetTransform();
    return std::atan2(m.m[1][0], m.m[0][0]) / kDegree;
}
float AngleBetween(float a, float b) { return std::remainder(a - b, 360.0f); }
bool Active(const V::Shape* shape) {
    return (shape->GetShapeFlags() & (V::SHAPE_ACTIVE | V::SHAPE_REACHED)) == (V::SHAPE_ACTIVE | V::SHAPE_REACHED);
}
int ActiveCircles(const L* cannon) {
    int n = 0;
    for (int i = 0; i < L::FIRE_COUNT; i++) n += Active(cannon->GetFireCircle(i)) ? 1 : 0;
    return n;
}
int ActiveStrips(const L* cannon) {
    int n = 0;
    for (int i = 0; i < L::FIRE_COUNT; i++) n += Active(cannon->GetFireStrip(i)) ? 1 : 0;
    return n;
}
bool Playing(CannonScene& scene, const ZBWiiPart::Sample& sample) {
    return sample.Voice >= 0 && scene.Sound()->IsPlaying(sample.Voice);
}
FVector4 Diffuse(L* cannon, int color) {
    FShader* shader = cannon->GetColorShader(color);
    EXPECT_TRUE(shader && shader->IsKindOf(FWiiShader::StaticGetClass()));
    return shader ? static_cast<FWiiShader*>(shader)->GetDiffuseColor() : FVector4(0, 0, 0, 0);
}
void ExpectBeamColour(L* cannon, int color) {
    const FVector4 d = Diffuse(cannon, color);
    const FColorVec4& c = cannon->GetEmitter()->Color;
    EXPECT_EQ(c.r, d.x);
    EXPECT_EQ(c.g, d.y);
    EXPECT_EQ(c.b, d.z);
    EXPECT_EQ(c.a, d.w);
}

std::vector<uint8_t> U16(uint16_t v, bool little) {
    return little ? std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)} : std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)};
}
std::vector<uint8_t> F32(float f, bool little) {
    uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    std::vector<uint8_t> b{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    if (little) std::reverse(b.begin(), b.end());
    return b;
}
std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> pieces) {
    std::vector<uint8_t> all;
    for (auto& p : pieces) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- built from the disc ---------------------------------------------------------------

TEST(LaserCannonTest, ANewCannonHasItsSlotsValuesTurretJointColourAndLight) {
    CannonScene scene;
    L* cannon = scene.Cannon(8.0f, 4.0f);
    ASSERT_NE(cannon, nullptr);
    EXPECT_NE(cannon->GetDescription(), nullptr);
    EXPECT_TRUE(cannon->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(cannon->GetEntityFlags() & FEntity::FLAG_LOCK_TICK);
    EXPECT_TRUE(cannon->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x100);
    EXPECT_TRUE(cannon->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
    EXPECT_EQ(cannon->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(cannon->GetHighlight().Scale.x, 0.85f);
    EXPECT_EQ(cannon->GetHighlight().Scale.y, 0.85f);
    EXPECT_FALSE(cannon->IsLogicPart());
    // Slots: the "Cable" input first (level files keep slot indices), then "Logic".
    ASSERT_EQ(cannon->GetConnectSlotCount(), 2);
    EXPECT_EQ(cannon->GetCableSlot(), 0);
    EXPECT_EQ(cannon->GetConnectSlotSystem(0), FName("Cable"));
    EXPECT_EQ(cannon->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(cannon->GetConnectSlotExtra(0), -1);
    EXPECT_EQ(cannon->GetConnectSlotTagID(0), cannon->GetModel()->FindTag(FName("Cable")));
    EXPECT_EQ(cannon->GetConnectSlotSystem(1), FName("Logic"));
    EXPECT_EQ(cannon->GetConnectSlotType(1), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(cannon->GetLogicOutTag(), cannon->GetModel()->FindTag(FName("LogicOut")));
    // The turret: bone 1, the colour part the second, a motor pin at both origins.
    EXPECT_EQ(cannon->GetRotationBone(), 1);
    EXPECT_EQ(cannon->GetColorMesh(), 1);
    FPhysicsSetup* setup = S::InstanceOf(cannon)->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->GetBodyFlags(0) & FPhysicsSetup::BODY_STATIC, uint32_t(FPhysicsSetup::BODY_STATIC));
    EXPECT_EQ(setup->GetBodyFlags(1) & FPhysicsSetup::BODY_STATIC, 0u);
    ASSERT_EQ(setup->GetJointCount(), 1);
    ASSERT_EQ(setup->GetJoint(0)->Type, FPhysicsSetup::JOINT_REVOLUTE);
    const auto* pin = static_cast<const FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(pin->BodyIndices[0], 0);
    EXPECT_EQ(pin->BodyIndices[1], 1);
    EXPECT_EQ(pin->Anchors[0].x, 0.0f);
    EXPECT_EQ(pin->Anchors[1].y, 0.0f);
    EXPECT_EQ(pin->JointFlags, uint32_t(FPhysicsSetup::JOINT_MOTOR));
    EXPECT_EQ(pin->MotorVelocity, 0.0f);
    EXPECT_EQ(pin->MaxMotorForce, 25.0f);
    // The laser emitter: active, not emitting, the default colour's beam.
    ZBWiiLaserValue* laser = cannon->GetLaserValue();
    ASSERT_NE(laser, nullptr);
    EXPECT_EQ(cannon->GetSystemValue(FName("LaserSystem")), laser);
    ASSERT_EQ(laser->GetSourceShapeCount(), 1);
    EXPECT_EQ(laser->GetReceiverShapeCount(), 0);
    EXPECT_EQ(cannon->GetEmitter()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    EXPECT_EQ(cannon->GetColor(), 4);
    ExpectBeamColour(cannon, 4);
    // 20 fire circles of radius 0.25, then 20 strips, all off.
    ZBWiiFireValue* fire = cannon->GetFireValue();
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(cannon->GetSystemValue(FName("FireSystem")), fire);
    ASSERT_EQ(fire->GetSourceShapeCount(), 40);
    EXPECT_EQ(fire->GetReceiverShapeCount(), 0);
    for (int i = 0; i < L::FIRE_COUNT; i++) {
        EXPECT_EQ(fire->GetSourceShape(i), cannon->GetFireCircle(i));
        EXPECT_EQ(fire->GetSourceShape(L::FIRE_COUNT + i), cannon->GetFireStrip(i));
        EXPECT_EQ(cannon->GetFireCircle(i)->GetRadius(), 0.25f);
        EXPECT_EQ(cannon->GetFireCircle(i)->GetShapeFlags() & 3u, 0u);
        EXPECT_EQ(cannon->GetFireStrip(i)->GetShapeFlags() & 3u, 0u);
    }
    // The electricity input at level 0.
    ASSERT_NE(cannon->GetElectricityValue(), nullptr);
    EXPECT_EQ(cannon->GetElectricityValue()->GetSourceShapeCount(), 0);
    ASSERT_EQ(cannon->GetElectricityValue()->GetReceiverShapeCount(), 1);
    EXPECT_EQ(cannon->GetInputData()->Level, 0.0f);
    // Sounds, rumble, the light: a disabled clone at the hub.
    EXPECT_NE(cannon->GetActivationSample().Sound, nullptr);
    EXPECT_NE(cannon->GetOperateSample().Sound, nullptr);
    EXPECT_EQ(cannon->GetOperateSample().PlayFlags & 1, 1);
    EXPECT_NE(cannon->GetOperateRumble(), nullptr);
    ASSERT_NE(cannon->GetParticleSystem(), nullptr);
    ASSERT_NE(cannon->GetLightEmitter(), nullptr);
    EXPECT_FALSE(cannon->GetLightEmitter()->IsEnabled());
    // Customise keys: colours reduced modulo 5, the beam following.
    const struct {
        const char* key;
        int32_t value;
        int32_t read;
    } keys[] = {{"Color", 7, 2}, {"Color", 1, 1}, {"Color", 4, 4}, {"InteractiveID", 5, 5},
                {"Loose", 1, 1},  {"Loose", 0, 0}, {"Flip", 1, 0}};
    for (const auto& k : keys) {
        SCOPED_TRACE(std::string(k.key) + " " + std::to_string(k.value));
        CustomizeKey(cannon, k.key, k.value);
        EXPECT_EQ(cannon->GetCustomizeValue(FName(k.key)), k.read);
        if (std::strcmp(k.key, "Color") == 0) ExpectBeamColour(cannon, k.read);
    }
    FModelInstance::Part* colour = cannon->GetModelInstance()->GetPart(0, cannon->GetColorMesh());
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetShader(), cannon->GetColorShader(4));
}

// ---- firing ----------------------------------------------------------------------------

TEST(LaserCannonTest, FedThroughACableItFiresAtAWallWithFireAlongTheBeamAndStopsWhenUnplugged) {
    CannonScene scene;
    L* cannon = scene.Cannon(10.0f, 4.0f);
    ASSERT_NE(cannon, nullptr);
    CustomizeKey(cannon, "Color", 1);
    ZBWiiCable* cable = scene.Feed(cannon, cannon->GetCableSlot(), 60, 12);
    ASSERT_NE(cable, nullptr);
    // At rest the beam leaves the barrel's mouth to the left; a wall 4 away.
    scene.Block(FVector2(6.0f, 4.0f), FVector2(0.2f, 2.0f));
    FTestSoundDevice* sound = scene.Sound();
    scene.Start();
    // The socket's power reaches the cannon after its first tick.
    scene.Step();
    EXPECT_FALSE(cannon->IsFiring());
    EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(cannon->GetLogicOut(0)));
    // The switch-on tick: outputs high with mask 0, sounds, light, no fire yet.
    scene.Step();
    EXPECT_TRUE(cannon->IsFiring());
    EXPECT_TRUE(cannon->GetEmitter()->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_TRUE(ZBWiiSignalSteps::IsHigh(cannon->GetLogicOut(0)));
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(cannon->GetLogicOut(0)), 0u);
    EXPECT_EQ(ActiveCircles(cannon), 0);
    EXPECT_EQ(ActiveStrips(cannon), 0);
    EXPECT_TRUE(cannon->GetLightEmitter()->IsEnabled());
    ASSERT_TRUE(Playing(scene, cannon->GetOperateSample()));
    ASSERT_TRUE(Playing(scene, cannon->GetActivationSample()));
    const float effects = ZBWiiActionSound::EffectsVolume(cannon);
    const auto& operate = sound->m_Channels[size_t(cannon->GetOperateSample().Voice)];
    const auto& activation = sound->m_Channels[size_t(cannon->GetActivationSample().Voice)];
    EXPECT_NEAR(operate.volume, cannon->GetOperateSample().Volume * 0.1f * effects, 1e-6f);
    EXPECT_NEAR(activation.volume, cannon->GetActivationSample().Volume * 0.5f * effects, 1e-6f);
    EXPECT_EQ(operate.flags & 1u, 1u);
    EXPECT_EQ(operate.remote, -1);
    const int operateVoice = cannon->GetOperateSample().Voice;
    // The beam the laser system traced meanwhile: from the mouth to the wall.
    const FTArray<FVector3>& points = cannon->GetEmitter()->PathPoints;
    ASSERT_EQ(points.GetCount(), 2);
    const FVector3 from = points[0];
    const FVector3 to = points[1];
    EXPECT_NEAR(from.x, 10.0f - 0.6f, 1e-3f);
    EXPECT_NEAR(from.y, 4.0f, 1e-3f);
    EXPECT_NEAR(to.x, 6.2f, 1e-2f);
    EXPECT_NEAR(to.y, 4.0f, 1e-3f);
    ExpectBeamColour(cannon, 1);
    // The next tick burns along it: a circle at each point, a strip 0.3 wide
    // along the leg, turned along it.
    scene.Step();
    EXPECT_EQ(ActiveCircles(cannon), 2);
    EXPECT_EQ(ActiveStrips(cannon), 1);
    for (int i = 0; i < 2; i++) {
        const FVector3 at = Origin(cannon->GetFireCircle(i)->GetTransform());
        EXPECT_EQ(at.x, i ? to.x : from.x);
        EXPECT_EQ(at.y, i ? to.y : from.y);
    }
    const V::RectShape* strip = cannon->GetFireStrip(0);
    const FVector3 middle = Origin(strip->GetTransform());
    EXPECT_NEAR(middle.x, 0.5f * (from.x + to.x), 1e-4f);
    EXPECT_NEAR(middle.y, 4.0f, 1e-4f);
    EXPECT_NEAR(strip->GetExtents().x, 0.5f * (from.x - to.x), 1e-4f);
    EXPECT_EQ(strip->GetExtents().y, 0.15f);
    EXPECT_NEAR(std::fabs(strip->GetTransform().m[0][0]), 1.0f, 1e-5f);
    // Still on: the sounds were started once.
    EXPECT_EQ(cannon->GetOperateSample().Voice, operateVoice);
    // Unplugged: what the last step delivered is read first, then it goes off.
    cannon->Disconnect(cannon->GetCableSlot());
    cable->Disconnect(cable->GetEndSlot());
    scene.Step();
    EXPECT_TRUE(cannon->IsFiring());
    scene.Step();
    EXPECT_FALSE(cannon->IsFiring());
    EXPECT_FALSE(cannon->GetEmitter()->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(cannon->GetLogicOut(0)));
    EXPECT_EQ(ActiveCircles(cannon) + ActiveStrips(cannon), 0);
    EXPECT_FALSE(cannon->GetLightEmitter()->IsEnabled());
    EXPECT_FALSE(Playing(scene, cannon->GetOperateSample()));
    EXPECT_EQ(cannon->GetOperateSample().Voice, -1);
    scene.Stop();
    // Stopped: every fire shape back at the cannon.
    for (int i = 0; i < L::FIRE_COUNT; i++) {
        EXPECT_EQ(Origin(cannon->GetFireCircle(i)->GetTransform()).x, cannon->GetPosition().x);
        EXPECT_EQ(Origin(cannon->GetFireStrip(i)->GetTransform()).y, cannon->GetPosition().y);
    }
    EXPECT_EQ(cannon->GetEmitter()->PathPoints.GetCount(), 0);
}

TEST(LaserCannonTest, TheInputSwitchesItOnAboveTenOnlyAndIsReadAndClearedEachTick) {
    CannonScene scene;
    L* cannon = scene.Cannon(10.0f, 4.0f);
    ASSERT_NE(cannon, nullptr);
    const struct {
        float level;
        bool on;
    } rows[] = {{0.0f, false}, {10.0f, false}, {10.5f, true}, {100.0f, true}, {10.0f, false},
                {NAN, false},  {11.0f, true},  {-50.0f, false}};
    scene.Start();
    int switchOns = 0;
    bool was = false;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(i);
        cannon->GetInputData()->Level = rows[i].level;
        const int before = cannon->GetActivationSample().Voice;
        scene.Step();
        EXPECT_EQ(cannon->IsFiring(), rows[i].on);
        EXPECT_EQ(ZBWiiSignalSteps::IsHigh(cannon->GetLogicOut(0)), rows[i].on);
        EXPECT_EQ(cannon->GetLightEmitter()->IsEnabled(), rows[i].on);
        EXPECT_EQ(cannon->GetInputData()->Level, 0.0f);
        if (rows[i].on && !was) {
            switchOns++;
            EXPECT_GE(cannon->GetActivationSample().Voice, 0);
        } else if (rows[i].on) {
            EXPECT_EQ(cannon->GetActivationSample().Voice, before);
        }
        was = rows[i].on;
    }
    EXPECT_EQ(switchOns, 2);
    scene.Stop();
    // A hidden cannon does nothing of its own, not even clearing its input.
    cannon->Show(0);
    scene.Start();
    cannon->GetInputData()->Level = 50.0f;
    scene.Step();
    EXPECT_FALSE(cannon->IsFiring());
    EXPECT_EQ(cannon->GetInputData()->Level, 50.0f);
    scene.Stop();
}

TEST(LaserCannonTest, ABeamBentByAMirrorEndsOnALightSensorThatSwitchesOn) {
    for (bool powered : {true, false}) {
        SCOPED_TRACE(powered ? "powered" : "unpowered");
        CannonScene scene(VURorAvuveDezi::GRAVITY_NONE);
        L* cannon = scene.Cannon(-4.0f, 4.0f);
        ASSERT_NE(cannon, nullptr);
        // Half a turn: the beam leaves to the right.
        cannon->RotateTo(kPi);
        if (powered) {
            ASSERT_NE(scene.Feed(cannon, cannon->GetCableSlot(), 4, 40), nullptr);
        }
        // The mirror turned to send a beam along +x straight up.
        auto* mirror = static_cast<ZBWiiMirror*>(scene.Spawn("ZBWiiMirror", 32, 8));
        ASSERT_NE(mirror, nullptr);
        mirror->SetPosition(FVector3(0.0f, 4.0f, 0.0f));
        mirror->RotateToGrid(21);
        auto* sensor = static_cast<ZBWiiPowerSocketLight*>(scene.Spawn("ZBWiiPowerSocketLight", 0, 0));
        ASSERT_NE(sensor, nullptr);
        sensor->SetPosition(FVector3(0.0f, 7.0f, 0.0f));
        sensor->UpdateTransform();
        scene.Start();
        float level = 0.0f;
        for (int step = 0; step < 8; step++) {
            scene.Step();
            level = sensor->GetOutputLevel();
        }
        if (powered) {
            EXPECT_NEAR(BeamDegrees(cannon), 0.0f, 1e-3f);
            const FTArray<FVector3>& points = cannon->GetEmitter()->PathPoints;
            ASSERT_GE(points.GetCount(), 3);
            EXPECT_NEAR(points[1].y, 4.0f, 1e-3f);
            EXPECT_NEAR(points[2].x, points[1].x, 1e-2f);
            EXPECT_GT(points[2].y, 6.0f);
            EXPECT_EQ(ActiveCircles(cannon), points.GetCount());
        }
        EXPECT_EQ(level, powered ? 100.0f : 0.0f);
        EXPECT_EQ(ZBWiiSignalSteps::IsHigh(sensor->GetLogicOut(0)), powered);
        scene.Stop();
    }
}

// ---- the turret --------------------------------------------------------------------------

TEST(LaserCannonTest, RotateToTurnsOnlyTheTurretInFifteenDegreeSteps) {
    const struct {
        float degrees;
        uint32_t step;
        float turret;  // degrees
    } rows[] = {
        {100.0f, 17, 255.0f}, {-30.0f, 2, 30.0f},   {0.0f, 0, 0.0f},     {7.4f, 24, 360.0f},
        {8.0f, 23, 345.0f},   {180.0f, 12, 180.0f}, {-400.0f, 27, 405.0f}, {400.0f, 21, 315.0f},
    };
    CannonScene scene;
    L* cannon = scene.Cannon(10.0f, 4.0f);
    ASSERT_NE(cannon, nullptr);
    const FQuaternion body = cannon->GetRotation();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.degrees);
        cannon->RotateTo(r.degrees * kDegree);
        EXPECT_EQ(cannon->GetRotationStep(), r.step);
        EXPECT_NEAR(cannon->GetTurretAngle(), r.turret * kDegree, 1e-5f);
        EXPECT_EQ(cannon->GetRotationOffset(), -r.degrees * kDegree);
        EXPECT_EQ(cannon->GetRotation().z, body.z);
        // The turret bone: the turn, then its rest pose.
        FMatrix4 turn;
        FtMatrixRotationZ(&turn, cannon->GetTurretAngle());
        FMatrix4 expected;
        FtMatrixMultiply(&expected, &turn, &cannon->GetTurretBoneRest());
        const FMatrix4 bone = S::BoneLocal(S::CurrentSkeleton(cannon), 1);
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) EXPECT_NEAR(bone.m[i][j], expected.m[i][j], 1e-6f);
        }
    }
    // Not a number: taken as 0.
    cannon->RotateTo(NAN);
    EXPECT_EQ(cannon->GetRotationStep(), 0u);
    EXPECT_EQ(cannon->GetTurretAngle(), 0.0f);
    // The run starts with the beam along the turret: 100 degrees aim it at 255 + 180.
    cannon->RotateTo(100.0f * kDegree);
    scene.Start();
    EXPECT_NEAR(AngleBetween(BeamDegrees(cannon), 255.0f + 180.0f), 0.0f, 1e-2f);
    scene.Stop();
}

TEST(LaserCannonTest, TheTurretMotorFollowsItsLawAsATable) {
    // Target direction at angle t and turret direction at angle u (degrees).
    const struct {
        float t, u;
        float speed;
    } rows[] = {
        {0.0f, 0.0f, 0.0f},      // on target
        {0.0f, 180.0f, 0.0f},    // exactly opposite
        {0.0f, 182.5f, 0.0f},    // within the dead zone of the opposite
        {0.0f, 2.5f, 0.0f},      // within the dead zone of the target
        {0.0f, 90.0f, 10.0f},    // a quarter turn: full speed, turning on
        {0.0f, -90.0f, -10.0f},  // the other side
        {90.0f, 60.0f, -1.3397f},
        {0.0f, 10.0f, 0.65f},    // close: the least speed
        {0.0f, -3.0f, -0.65f},
        {45.0f, 225.0f, 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.t << " " << r.u);
        const FVector2 a(-std::sin(r.t * kDegree), std::cos(r.t * kDegree));
        const FVector2 b(-std::sin(r.u * kDegree), std::cos(r.u * kDegree));
        EXPECT_NEAR(L::MotorSpeed(a, b), r.speed, 1e-3f);
    }
}

TEST(LaserCannonTest, TheCrankAroundTheCannonTurnsTheTurretWhileItsPlayerOperatesIt) {
    CannonScene scene(VURorAvuveDezi::GRAVITY_NONE);
    L* cannon = scene.Cannon(10.0f, 4.0f);
    ASSERT_NE(cannon, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 1);
    ZBWiiUserData* other = AttachUserData(scene.game, 2);
    ASSERT_TRUE(player && other);
    player->SetPartCurrent(cannon, -1);
    auto crank = [&](ZBWiiUserData* from, float angle) {
        FInputMap::EventArgs args{};
        args.Name = FName("IMWMMotionCrankCursor");
        args.User = from->GetUser();
        args.Vector[2] = angle;
        scene.game->GetEventManager()->InputMapEvent(nullptr, &args);
    };
    scene.Start();
    // Not operated: the crank changes nothing and the motor is left alone.
    crank(player, 1.0f);
    scene.Step();
    EXPECT_EQ(cannon->GetCrankTarget(), 0.0f);
    ASSERT_NE(cannon->TurretJoint(), nullptr);
    EXPECT_EQ(cannon->TurretJoint()->MotorSettings.Speed, 0.0f);
    cannon->InteractionStart(PlayerRecord(1));
    EXPECT_TRUE(cannon->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    EXPECT_EQ(cannon->GetOperatingUser(), player->GetUser());
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_AIM));
    // The crank is measured around the cannon's place on the screen.
    auto* map = static_cast<ZBWiiInputMapWiiMotion*>(
        scene.game->GetEventManager()->GetInputMap(FName("WiiMotionMap1")));
    ASSERT_NE(map, nullptr);
    const FVector2 centre = scene.game->GetCursorFromWorldPos(cannon->GetPosition());
    EXPECT_EQ(map->GetCrankCenter(1).x, centre.x);
    EXPECT_EQ(map->GetCrankCenter(1).y, centre.y);
    // Pointer angles (as the map measures them) and where the beam settles:
    // the crank aims the beam at the pointer.
    const struct {
        const char* where;
        float crank;  // radians
        float beam;   // degrees
    } aims[] = {{"above", 0.0f, 90.0f}, {"right", 1.5f * kPi, 0.0f}, {"below", kPi, 270.0f},
                {"left", 0.5f * kPi, 180.0f}};
    for (const auto& aim : aims) {
        SCOPED_TRACE(aim.where);
        crank(player, aim.crank);
        float target = aim.crank + 0.5f * kPi;
        if (target > 2.0f * kPi) target -= 2.0f * kPi;
        EXPECT_NEAR(cannon->GetCrankTarget(), target, 1e-6f);
        // Powered, so the beam follows the turret.
        for (int step = 0; step < 120; step++) {
            cannon->GetInputData()->Level = 100.0f;
            scene.Step();
        }
        EXPECT_NEAR(AngleBetween(BeamDegrees(cannon), aim.beam), 0.0f, 3.5f);
        // Settled: within the dead zone the motor stands.
        EXPECT_EQ(cannon->TurretJoint()->MotorSettings.Speed, 0.0f);
    }
    // A crank that is no number, or another player's, changes nothing.
    const float kept = cannon->GetCrankTarget();
    crank(player, NAN);
    crank(other, 0.0f);
    EXPECT_EQ(cannon->GetCrankTarget(), kept);
    // Let go: the crank no longer reaches it, the turret stays where it is.
    cannon->InteractionStop();
    EXPECT_FALSE(cannon->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_ARROW));
    crank(player, 0.0f);
    EXPECT_EQ(cannon->GetCrankTarget(), kept);
    const float aimed = BeamDegrees(cannon);
    for (int step = 0; step < 30; step++) {
        cannon->GetInputData()->Level = 100.0f;
        scene.Step();
    }
    EXPECT_NEAR(AngleBetween(BeamDegrees(cannon), aimed), 0.0f, 0.01f);
    // Operated again and stopped: the player is idle again.
    cannon->InteractionStart(PlayerRecord(1));
    player->SetUserState(ZBWiiUserData::STATE_OPERATING);
    scene.Stop();
    EXPECT_EQ(player->GetUserState(), int32_t(ZBWiiUserData::STATE_IDLE));
    EXPECT_EQ(cannon->GetOperatingUser(), nullptr);
    DetachUserData();
}

TEST(LaserCannonTest, OperatedAndFiringItRumblesOnTheFirstTickThenEveryHalfSecond) {
    CannonScene scene;
    L* cannon = scene.Cannon(10.0f, 4.0f);
    ASSERT_NE(cannon, nullptr);
    scene.Start();
    cannon->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
    // Off: no rumble.
    size_t mark = TestJournal::Get().calls.size();
    for (int step = 0; step < 10; step++) scene.Step();
    EXPECT_EQ(JournalCalls(mark, "StartEffect 2 ").size(), 0u);
    std::vector<int> at;
    for (int step = 0; step < 70; step++) {
        cannon->GetInputData()->Level = 100.0f;
        const size_t before = TestJournal::Get().calls.size();
        scene.Step();
        if (!JournalCalls(before, "StartEffect 2 ").empty()) at.push_back(step);
        // The output ignores the operator: mask 0.
        EXPECT_EQ(ZBWiiSignalSteps::MaskOf(cannon->GetLogicOut(0)), 0u);
    }
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0], 0);
    for (size_t i = 1; i < at.size(); i++) {
        EXPECT_GE(at[i] - at[i - 1], 30);
        EXPECT_LE(at[i] - at[i - 1], 31);
    }
    // Let go: firing on, no more rumble.
    cannon->InteractionStop();
    mark = TestJournal::Get().calls.size();
    for (int step = 0; step < 40; step++) {
        cannon->GetInputData()->Level = 100.0f;
        scene.Step();
    }
    EXPECT_EQ(JournalCalls(mark, "StartEffect 2 ").size(), 0u);
    scene.Stop();
}

TEST(LaserCannonTest, AModelWithoutItsTurretBoneTouchesNoBodyAndLeavesTheBeamAtThePart) {
    PartWorld world;
    const std::vector<uint8_t> bytes = KnobOnlyStorage("LaserCannon");
    ASSERT_FALSE(bytes.empty());
    world.harness->files->Add(L"Parts/lasercannon.ovs", bytes);
    ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/lasercannon.ovs", 1, 0), nullptr);
    auto* physics = static_cast<FTestPhysicsDevice*>(world.game->GetPhysicsDevice());
    FEntity* entity = world.level->SpawnEntity(L::StaticGetClass(), FName("Cannon"), nullptr,
                                               FVector3(2.0f, 3.0f, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    ASSERT_NE(entity, nullptr);
    auto* cannon = static_cast<L*>(entity);
    cannon->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    EXPECT_EQ(cannon->GetRotationBone(), -1);
    EXPECT_EQ(cannon->GetColorMesh(), -1);
    EXPECT_EQ(cannon->GetLightEmitter(), nullptr);
    // Without shaders the beam stays white.
    CustomizeKey(cannon, "Color", 2);
    EXPECT_EQ(cannon->GetEmitter()->Color.g, 1.0f);
    cannon->RotateTo(kPi);
    const FMatrix4 placed = cannon->GetEmitter()->GetTransform();
    world.level->EnableEditor(0);
    cannon->Start();
    cannon->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
    for (int i = 0; i < 3; i++) {
        cannon->GetInputData()->Level = 100.0f;
        cannon->Tick(1.0f / 60.0f, nullptr, 0);
    }
    EXPECT_TRUE(cannon->IsFiring());
    cannon->InteractionStop();
    cannon->Stop();
    for (const auto& call : physics->m_Switches) {
        EXPECT_NE(call.Body, -1) << call.Call;
    }
    const FMatrix4 now = cannon->GetEmitter()->GetTransform();
    EXPECT_EQ(std::memcmp(&now, &placed, sizeof now), 0);
    world.level->EnableEditor(1);
}

// ---- hiding, destroying ---------------------------------------------------------------------

TEST(LaserCannonTest, HidingDestroysTheCableAndDestroyingTakesCableAndWires) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        CannonScene scene;
        L* cannon = scene.Cannon(10.0f, 4.0f);
        ASSERT_NE(cannon, nullptr);
        ZBWiiCable* cable = scene.Feed(cannon, cannon->GetCableSlot(), 60, 12);
        auto* probe = static_cast<ZBWiiTestLogicPart*>(scene.Spawn("ZBWiiTestLogicPart", 70, 12));
        ASSERT_TRUE(cable && probe);
        probe->Build();
        auto* wire = static_cast<ZBWiiLogicWire*>(scene.Spawn("ZBWiiLogicWire", 66, 12));
        CannonScene::Join(cannon, 1, wire, 0);
        CannonScene::Join(wire, 1, probe, 0);
        if (destroy) {
            cannon->Destroy(0);
        } else {
            cannon->Show(0);
        }
        EXPECT_TRUE(IsDestroyed(cable));
        EXPECT_EQ(IsDestroyed(wire), destroy);
        EXPECT_EQ(cannon->GetConnectSlotPart(cannon->GetCableSlot()), nullptr);
        EXPECT_EQ(cannon->GetConnectSlotPart(1) != nullptr, !destroy);
    }
}

// ---- the level record ---------------------------------------------------------------------

TEST(LaserCannonTest, TheRecordIsColourPlayersRotationAndConnectorsInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        CannonScene scene;
        auto* cannon = static_cast<L*>(scene.Spawn("ZBWiiLaserCannon", 20, 9));
        ASSERT_NE(cannon, nullptr);
        EXPECT_EQ(RecordBytes(cannon, !little), Join({{20, 9}, U16(0x4, little), U16(0x40, little), F32(0.0f, little),
                                                  U16(0, little)}));
        CustomizeKey(cannon, "Color", 2);
        CustomizeKey(cannon, "InteractiveID", 5);
        cannon->RotateTo(1.7453f);
        auto* probe = static_cast<ZBWiiTestLogicPart*>(scene.Spawn("ZBWiiTestLogicPart", 30, 9));
        ASSERT_NE(probe, nullptr);
        probe->Build();
        auto* wire = static_cast<ZBWiiLogicWire*>(scene.Spawn("ZBWiiLogicWire", 25, 9));
        CannonScene::Join(cannon, 1, wire, 0);
        CannonScene::Join(wire, 1, probe, 0);
        const std::vector<uint8_t> bytes =
            Join({{20, 9}, U16(0x4, little), U16(0x25, little), F32(1.7453f, little), U16(1, little), {0x01}});
        EXPECT_EQ(RecordBytes(cannon, !little), bytes);
        auto* copy = static_cast<L*>(scene.Spawn("ZBWiiLaserCannon", 2, 2));
        ASSERT_EQ(ReadRecordBytes(copy, bytes, !little), 1);
        EXPECT_EQ(copy->GetColor(), 2);
        ExpectBeamColour(copy, 2);
        EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 5);
        EXPECT_EQ(copy->GetRotationStep(), 17u);
        EXPECT_EQ(copy->GetRotationOffset(), -1.7453f);
        // The cable slot stays first; the connected output comes with a free one.
        ASSERT_EQ(copy->GetConnectSlotCount(), 3);
        EXPECT_EQ(copy->GetConnectSlotSystem(0), FName("Cable"));
        EXPECT_EQ(copy->GetConnectSlotSystem(1), FName("Logic"));
        EXPECT_EQ(copy->GetConnectSlotSystem(2), FName("Logic"));
        EXPECT_EQ(RecordBytes(copy, !little), bytes);
        // Colours past the shaders are reduced, the upper byte ignored, a
        // rotation that is no number read as 0.
        auto* odd = static_cast<L*>(scene.Spawn("ZBWiiLaserCannon", 4, 2));
        ASSERT_EQ(ReadRecordBytes(odd, Join({{4, 2}, U16(0x4, little), U16(0xFF93, little), F32(NAN, little), U16(0, little)}), !little),
                  1);
        EXPECT_EQ(odd->GetColor(), 4);
        ExpectBeamColour(odd, 4);
        EXPECT_EQ(odd->GetCustomizeValue(FName("InteractiveID")), 3);
        EXPECT_EQ(odd->GetRotationOffset(), 0.0f);
        EXPECT_EQ(odd->GetRotationStep(), 0u);
    }
    // Tails cut short fail and add no connector.
    CannonScene scene;
    auto* cannon = static_cast<L*>(scene.Spawn("ZBWiiLaserCannon", 20, 9));
    ASSERT_NE(cannon, nullptr);
    const std::vector<uint8_t> whole =
        Join({{20, 9}, U16(0x4, true), U16(0x21, true), F32(0.5f, true), U16(2, true), {0x01, 0x01}});
    for (size_t cut : {size_t(5), size_t(7), size_t(9), size_t(11), whole.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(ReadRecordBytes(cannon, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), false), 0);
        EXPECT_EQ(cannon->GetConnectSlotCount(), 2);
    }
}

// ---- the laser system's effect ----------------------------------------------------------------

TEST(LaserCannonTest, TheBeamIsDrawnFromTheBuiltLaserEffect) {
    CannonScene scene;
    scene.UseDiscStorage("Systems/laser.ovs");
    L* cannon = scene.Cannon(10.0f, 4.0f);
    ASSERT_NE(cannon, nullptr);
    ASSERT_NE(scene.Feed(cannon, cannon->GetCableSlot(), 60, 12), nullptr);
    scene.Block(FVector2(6.0f, 4.0f), FVector2(0.2f, 2.0f));
    // A laser system made now finds "LaserPSys" of the built storage and its three clusters by name.
    auto* system = static_cast<ZBWiiLaser*>(FObject::StaticConstructObject(
        ZBWiiLaser::StaticGetClass(), nullptr, FName::NONE, FName::NONE, kLoadAtOnce));
    ASSERT_NE(system, nullptr);
    FParticleSystem* effect = system->GetParticleSystem();
    ASSERT_NE(effect, nullptr);
    FParticleCluster* beams = system->GetBeamCluster();
    FParticleCluster* glows = system->GetGlowCluster();
    FParticleCluster* sparkles = system->GetSparkleCluster();
    ASSERT_TRUE(beams && glows && sparkles);
    EXPECT_EQ(beams, effect->FindCluster(FName("LaserBeamCluster")));
    EXPECT_EQ(glows, effect->FindCluster(FName("LaserGlowCluster")));
    EXPECT_EQ(sparkles, effect->FindCluster(FName("LaserSparkleCluster")));
    scene.Start();
    system->Init(scene.game);
    system->Start(scene.level);
    const int buffer = scene.level->GetClusterIndex();
    int sparkled = 0;
    for (int step = 0; step < 40; step++) {
        scene.Step();
        system->Tick(1.0f / 60.0f, 0);
        sparkled += sparkles->GetParticleCount(buffer) > 0 ? 1 : 0;
    }
    // One leg to the wall: one beam sprite along it, a glow at each end; the
    // wall throws sparks in some steps, which live out their lifetime.
    ASSERT_EQ(beams->GetParticleCount(buffer), 1);
    EXPECT_EQ(glows->GetParticleCount(buffer), 2);
    EXPECT_GT(sparkled, 5);
    const FParticle* beam = beams->GetParticle(0, buffer);
    ASSERT_NE(beam, nullptr);
    EXPECT_NEAR(beam->Position.x, 0.5f * (9.4f + 6.2f), 0.05f);
    EXPECT_NEAR(beam->Scale.x, 9.4f - 6.2f, 0.05f);
    // The beam's colour: the cannon's, jittered by at most 0.1.
    EXPECT_NEAR(beam->Color.r, cannon->GetEmitter()->Color.r, 0.1001f);
    EXPECT_NEAR(beam->Color.g, cannon->GetEmitter()->Color.g, 0.1001f);
    system->Stop(scene.level);
    system->Exit();
    system->Release();
    scene.Stop();
}

// ---- two runs --------------------------------------------------------------------------------

TEST(LaserCannonTest, TwoRunsAndASecondProcessTraceAlike) {
    CannonScene scene;
    L* cannon = scene.Cannon(-4.0f, 4.0f);
    ASSERT_NE(cannon, nullptr);
    cannon->RotateTo(kPi);
    ASSERT_NE(scene.Feed(cannon, cannon->GetCableSlot(), 4, 40), nullptr);
    auto* mirror = static_cast<ZBWiiMirror*>(scene.Spawn("ZBWiiMirror", 32, 8));
    ASSERT_NE(mirror, nullptr);
    mirror->SetPosition(FVector3(0.0f, 4.0f, 0.0f));
    mirror->RotateToGrid(21);
    auto* sensor = static_cast<ZBWiiPowerSocketLight*>(scene.Spawn("ZBWiiPowerSocketLight", 0, 0));
    ASSERT_NE(sensor, nullptr);
    sensor->SetPosition(FVector3(0.0f, 7.0f, 0.0f));
    // A ball dropping through the beam.
    scene.LooseBall(FVector2(-2.0f, 6.0f), 0.2f);
    scene.after = [&](PartTraceRow& row) {
        row.Add(int32_t(cannon->IsFiring()));
        row.Add(cannon->GetEmitter()->GetShapeFlags());
        row.Add(int32_t(ActiveCircles(cannon)));
        row.Add(int32_t(ActiveStrips(cannon)));
        // Where the burning circles lie (those off lie anywhere).
        for (int i = 0; i < 3; i++) {
            const bool on = Active(cannon->GetFireCircle(i));
            const FVector3 at = Origin(cannon->GetFireCircle(i)->GetTransform());
            row.Add(on ? at.x : 0.0f);
            row.Add(on ? at.y : 0.0f);
        }
        row.Add(sensor->GetOutputLevel());
    };
    const PartTrace first = scene.Run(40);
    if (PartScene::HandedToParent(first)) return;
    ASSERT_FALSE(first.rows.empty());
    // By the end the beam has reached the sensor over the mirror.
    EXPECT_EQ(first.rows.back().back(), 0x42c80000u);
    const PartTrace second = scene.Run(40);
    EXPECT_TRUE(first == second) << first.Difference(second);
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_TRUE(first == other) << first.Difference(other);
}

}  // namespace zbwiilasercannontest
