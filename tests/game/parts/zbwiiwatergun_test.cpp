// The water gun from the disc's storage in the part scene: how it is built
// (bones, morph palettes, the three joints, cone, water source, outputs);
// the aim and nozzle motor laws and the editor's aim as tables; on the real
// device the Special button driving the pump down and up, the fast stroke
// spraying (emitter, cone, water counted at a receiver, the sound once on
// the remote and the television), the output high at the bottom with its
// player's mask, two runs alike; the spray's wind blowing a loose box off
// a ledge before the nozzle; the nozzle following the remote's tilt and
// other players' events ignored; a flipped gun, its pump mirrored with the
// nozzle, stroking in the same steps as an unflipped one; the recoil once
// and only without gravity;
// a weight pressing the pump of a gun nobody may use, and a direct action's
// mask used once; customising, hiding and destroying; a copy made by a
// producer aiming like its template; the morph weights by nozzle direction
// and pump ratio; the record in both byte orders, colours reduced and an
// aim that is no number.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/parts/zbwiiwatergun.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwatervalue.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiwaterguntest {

using W = ZBWiiWaterGun;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265f;

struct GunScene : PartScene {
    explicit GunScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NORMAL) : PartScene(gravity) {
        for (const char* path : {"Parts/watergun.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    // A gun standing on the floor at x, usable by player 0.
    W* Gun(float x) {
        auto* gun = static_cast<W*>(Spawn("ZBWiiWaterGun", 32, 8));
        if (!gun) return nullptr;
        gun->MoveTo(FVector2(x, 0.0f));
        gun->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
        return gun;
    }
};

// Player 0 with the gun as its current part.
struct Player {
    Player(GunScene& scene, W* gun) : gun(gun) {
        data = AttachUserData(scene.game, 0);
        if (data) data->SetPartCurrent(gun, -1);
    }
    ~Player() { DetachUserData(); }
    void Operate() { gun->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1}); }
    void Send(const char* input, float x = 0.0f) {
        FInputMap::EventArgs args{};
        args.Name = FName(input);
        args.User = data->GetUser();
        args.Vector[0] = x;
        gun->GetEventManager()->InputMapEvent(nullptr, &args);
    }
    W* gun;
    ZBWiiUserData* data = nullptr;
};

bool High(W* gun) { return ZBWiiSignalSteps::IsHigh(gun->GetLogicOut(0)); }

TEST(WaterGunTest, IsBuiltWithItsBonesMorphsThreeJointsConeWaterAndOutputs) {
    GunScene scene;
    W* gun = scene.Gun(0.0f);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->GetPumpState(), W::PUMP_IDLE);
    EXPECT_EQ(gun->GetColor(), 4);
    ASSERT_GT(gun->GetPumpBone(), 0);
    ASSERT_GT(gun->GetNozzleBone(), 0);
    ASSERT_GT(gun->GetBaseBone(), 0);
    ASSERT_GE(gun->GetBodyPart(), 0);
    ASSERT_GE(gun->GetNozzlePart(), 0);
    auto* instance = static_cast<FSkeletalModelInstance*>(gun->GetModelInstance());
    EXPECT_EQ(instance->GetSkeleton(), gun->GetOwnSkeleton());
    ASSERT_TRUE(gun->GetNozzleMorph() && gun->GetBodyMorph());
    EXPECT_EQ(gun->GetNozzleMorph()->GetMorphCount(), 2);
    EXPECT_EQ(gun->GetBodyMorph()->GetMorphCount(), 2);
    for (int32_t part : {gun->GetNozzlePart(), gun->GetBodyPart()}) {
        auto* skeletal = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, part));
        EXPECT_EQ(skeletal->GetMorphPaletteCount(), 2u) << part;
    }
    // Nozzle motor, pump slider, base weld.
    FPhysicsSetup* setup = instance->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetJointCount(), 3);
    ASSERT_EQ(setup->GetJoint(0)->Type, FPhysicsSetup::JOINT_REVOLUTE);
    auto* nozzle = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(nozzle->BodyIndices[0], gun->GetBaseBone());
    EXPECT_EQ(nozzle->BodyIndices[1], gun->GetNozzleBone());
    EXPECT_EQ(nozzle->JointFlags & FPhysicsSetup::JOINT_LIMITS, 0u);
    EXPECT_EQ(nozzle->MaxMotorForce, 25.0f);
    ASSERT_EQ(setup->GetJoint(1)->Type, FPhysicsSetup::JOINT_SLIDER);
    auto* pump = static_cast<FPhysicsSetup::SliderJoint2D*>(setup->GetJoint(1));
    EXPECT_EQ(pump->BodyIndices[0], 0);
    EXPECT_EQ(pump->BodyIndices[1], gun->GetPumpBone());
    EXPECT_FLOAT_EQ(pump->LowerLimit, -0.3f);
    EXPECT_EQ(pump->UpperLimit, 0.0f);
    EXPECT_EQ(pump->MotorVelocity, 2.0f);
    EXPECT_EQ(pump->MaxMotorForce, 25.0f);
    EXPECT_EQ(setup->GetJoint(2)->Type, FPhysicsSetup::JOINT_FIXED);
    // The spray: a cone of radius 3 and the drops' cluster, both off.
    ASSERT_NE(gun->GetWindCone(), nullptr);
    EXPECT_EQ(gun->GetWindCone()->GetCone().GetRadius(), 3.0f);
    EXPECT_NEAR(gun->GetWindCone()->GetCone().GetApertureAngle(), 0.4712389f, 1e-6f);
    EXPECT_EQ(gun->GetWindCone()->GetShapeFlags() & V::SHAPE_REACHED, 0u);
    ASSERT_NE(gun->GetWaterData(), nullptr);
    EXPECT_NE(gun->GetWaterData()->GetCluster(), nullptr);
    ASSERT_NE(gun->GetEmitter(), nullptr);
    EXPECT_FALSE(gun->GetEmitter()->IsEnabled());
    EXPECT_EQ(gun->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(gun->GetConnectSlotSystem(1), FName("Info"));
}

TEST(WaterGunTest, TheAimFollowsTheTiltAndTheNozzleMotorTurnsTowardsIt) {
    const struct {
        float x;
        bool flipped;
        float target;
    } aims[] = {{0.0f, false, 1.511f - 1.5705f}, {1.0f, false, 1.511f}, {-1.0f, false, 1.511f - 3.141f},
                {0.0f, true, -1.63f - 1.5705f},  {1.0f, true, -1.63f}};
    for (const auto& c : aims) {
        EXPECT_NEAR(W::AimTarget(c.x, c.flipped), c.target, 1e-5f) << c.x << " " << c.flipped;
    }
    EXPECT_NEAR(W::AimTarget(std::nanf(""), false), 1.511f - 1.5705f, 1e-5f);
    // u = (-1, 0) turned by the target; w the nozzle's -x.
    const struct {
        float target, wx, wy;
        float speed;
    } motors[] = {
        {0.0f, -1.0f, 0.0f, 0.0f},                    // on target
        {0.0f, -0.99995f, 0.01f, 0.0f},               // within the dead band
        {0.0f, 0.0f, 1.0f, 10.0f},                    // a quarter turn off one way
        {0.0f, 0.0f, -1.0f, -10.0f},                  // and the other
        {kPi / 2.0f, -1.0f, 0.0f, 10.0f},             // target straight down
        {0.0f, 1.0f, 0.0f, -20.0f},                   // half a turn off
    };
    for (const auto& c : motors) {
        EXPECT_NEAR(W::NozzleSpeed(c.target, c.wx, c.wy), c.speed, 1e-3f) << c.target << " " << c.wx << "," << c.wy;
    }
    EXPECT_EQ(W::NozzleSpeed(std::nanf(""), -1.0f, 0.0f), 0.0f);
}

// In the editor RotateTo aims the nozzle within a quarter turn (mirrored
// when flipped) and sets the step; the part itself never turns. During a
// run it only records the angle and the step, unless the gun was just
// cloned.
TEST(WaterGunTest, RotatingAimsTheNozzleWithinAQuarterTurnAndNeverTurnsTheGun) {
    const struct {
        float angle;
        bool flipped;
        float nozzle;  // degrees
        uint32_t step;
    } cases[] = {
        {0.0f, false, 0.0f, 0},
        {-kPi / 4.0f, false, 45.0f, 3},
        {kPi / 4.0f, false, -45.0f, 21},
        {-kPi, false, 90.0f, 6},
        {kPi, false, -90.0f, 18},
        {-kPi / 4.0f, true, -45.0f, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle) + (c.flipped ? " flipped" : ""));
        GunScene scene;
        W* gun = scene.Gun(0.0f);
        ASSERT_NE(gun, nullptr);
        if (c.flipped) gun->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
        const FQuaternion before = gun->GetRotation();
        gun->RotateTo(c.angle);
        EXPECT_FLOAT_EQ(gun->GetStoredAngle(), c.angle);
        EXPECT_NEAR(gun->GetNozzleAngle(), c.nozzle * kPi / 180.0f, 1e-5f);
        EXPECT_EQ(gun->GetRotationStep(), c.step);
        EXPECT_EQ(gun->GetRotation().z, before.z) << "the gun itself stays upright";
        // The editor's offset: the nozzle's turn, at most a radian, mirrored when flipped.
        const float offset = std::fmin(std::fmax(c.nozzle * kPi / 180.0f, -1.0f), 1.0f);
        EXPECT_NEAR(gun->GetRotationOffset(), c.flipped ? -offset : offset, 1e-4f);
        // The nozzle bone drawn turned by the angle.
        const FMatrix4 bone = ZBWiiSkeletalDevice::BoneLocal(gun->GetOwnSkeleton(), gun->GetNozzleBone());
        EXPECT_NEAR(std::atan2(bone.m[1][0], bone.m[0][0]), c.nozzle * kPi / 180.0f, 1e-4f);
    }
    GunScene scene;
    W* gun = scene.Gun(0.0f);
    ASSERT_NE(gun, nullptr);
    scene.Start();
    gun->RotateTo(-kPi / 4.0f);
    EXPECT_FLOAT_EQ(gun->GetStoredAngle(), -kPi / 4.0f);
    EXPECT_EQ(gun->GetRotationStep(), 3u);
    EXPECT_EQ(gun->GetNozzleAngle(), 0.0f) << "a running gun only records it";
    gun->CloneDone(gun);
    gun->RotateTo(-kPi / 4.0f);
    EXPECT_NEAR(gun->GetNozzleAngle(), kPi / 4.0f, 1e-5f) << "a fresh copy takes it";
    EXPECT_FALSE(gun->IsCloned());
    scene.Stop();
    // Flip with the same value twice turns the stored aim twice.
    gun->RotateTo(0.5f);
    gun->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    EXPECT_FLOAT_EQ(gun->GetStoredAngle(), -0.5f);
    gun->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    EXPECT_FLOAT_EQ(gun->GetStoredAngle(), -0.5f) << "the same flip again changes nothing";
    gun->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{0});
    EXPECT_FLOAT_EQ(gun->GetStoredAngle(), 0.5f);
}

// Its player presses Special: the pump goes down (state 2) and back up
// (state 3, then idle), the stroke sprays (emitter, cone of force 30, the
// water source on) and a receiver before the nozzle counts drops; the
// output is high while the pump is at the bottom, with the player's mask;
// a second run repeats the first.
TEST(WaterGunTest, TheSpecialButtonPumpsAndTheStrokeSpraysWaterAtAReceiver) {
    GunScene scene;
    scene.Box();
    W* gun = scene.Gun(2.0f);
    ASSERT_NE(gun, nullptr);
    // A receiver half a unit before the nozzle's mouth, at its height.
    ZBWiiPart* wall = scene.Block(FVector2(0.6f, 2.5f), FVector2(0.05f, 0.05f));
    ASSERT_NE(wall, nullptr);
    auto* water = new (wall, FName::NONE, FName::NONE, 1) ZBWiiWaterValue();
    water->SetSystemName(FName("WaterSystem"));
    auto* point = new V::PointShape();
    auto* hits = new ZBWiiWaterValue::WaterReceiverData();
    point->SetShapeData(hits);
    point->SetShapeFlags(V::SHAPE_ACTIVE);
    FMatrix4 at;
    FtMatrixTranslation(&at, 1.05f, 0.8f, 0.0f);
    point->SetTransform(at);
    water->AddReceiverShape(point);
    wall->AddSystemValue(FName("WaterSystem"), water);
    Player player(scene, gun);
    ASSERT_NE(player.data, nullptr);
    std::vector<int32_t> states;
    int sprayed = -1, high = 0;
    float strongest = 0.0f;
    int32_t counted = 0;
    int voice = -1;
    float tvVolume = 0.0f;
    scene.before = [&](int step) {
        if (step == 0) player.Operate();
        if (step == 5) player.Send("IMCSpecialDown");
        if (step == 100) gun->InteractionStop();
    };
    scene.after = [&](PartTraceRow& row) {
        const int32_t state = gun->GetPumpState();
        if (states.empty() || states.back() != state) states.push_back(state);
        if (sprayed < 0 && gun->GetEmitter()->IsEnabled() && gun->GetSprayAmount() > 0.001f) sprayed = scene.StepNumber();
        strongest = std::fmax(strongest, gun->GetWindData()->Strength);
        if (High(gun)) {
            high++;
            EXPECT_EQ(ZBWiiSignalSteps::MaskOf(gun->GetLogicOut(0)), 0x1u);
        }
        if (gun->GetSpraySample().Voice >= 0) {
            voice = gun->GetSpraySample().Voice;
            tvVolume = scene.Sound()->m_Channels[size_t(voice)].volume;
        }
        counted += hits->HitCount;
        hits->HitCount = 0;
        row.Add(state);
        row.Add(gun->GetPumpRatio());
        row.Add(gun->GetSprayAmount());
    };
    const size_t mark = TestJournal::Get().calls.size();
    const PartTrace first = scene.Run(120);
    // The spray sounds once on the player's remote and once on the
    // television, not again while it plays through the stroke.
    std::vector<std::string> plays;
    for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) {
        const std::string& call = TestJournal::Get().calls[i];
        if (call.find("PlaySound(WaterSpraySample") != std::string::npos) plays.push_back(call.substr(call.rfind(',')));
    }
    EXPECT_EQ(plays, (std::vector<std::string>{",0)", ",-1)"}));
    ASSERT_GE(voice, 0);
    EXPECT_NEAR(tvVolume, gun->GetSpraySample().Volume * 0.2f * ZBWiiActionSound::EffectsVolume(gun), 1e-6f);
    EXPECT_FALSE(scene.Sound()->m_Channels[size_t(voice)].playing) << "stopped with the run";
    EXPECT_EQ(states, (std::vector<int32_t>{W::PUMP_IDLE, W::PUMP_PRESSING, W::PUMP_RETURNING, W::PUMP_IDLE}));
    EXPECT_GT(sprayed, 0) << "the stroke sprayed";
    EXPECT_EQ(strongest, W::WIND_FORCE);
    EXPECT_GT(high, 0);
    EXPECT_GT(counted, 0) << "drops reached the receiver";
    EXPECT_FALSE(gun->GetEmitter()->IsEnabled());
    EXPECT_EQ(gun->GetPumpState(), W::PUMP_IDLE);
    states.clear();
    const PartTrace second = scene.Run(120);
    EXPECT_EQ(first, second) << first.Difference(second);
    point->Release();
    hits->Release();
    water->Release();
}

// The spray blows what stands before the nozzle: a loose box on a ledge
// at the nozzle's height is blown off it, away from the gun; without a
// stroke it stays where it stands.
TEST(WaterGunTest, TheSprayBlowsALooseBoxBeforeTheNozzleAway) {
    float moved[2] = {0.0f, 0.0f};
    for (int fired = 0; fired < 2; fired++) {
        SCOPED_TRACE(fired ? "fired" : "idle");
        GunScene scene;
        scene.Box();
        W* gun = scene.Gun(2.0f);
        ASSERT_NE(gun, nullptr);
        ASSERT_NE(scene.Block(FVector2(0.6f, 0.55f), FVector2(0.4f, 0.05f)), nullptr);
        ZBWiiPart* box = scene.LooseBox(FVector2(0.85f, 0.75f), FVector2(0.15f, 0.15f));
        ASSERT_NE(box, nullptr);
        Player player(scene, gun);
        scene.Start();
        player.Operate();
        if (fired) player.Send("IMCSpecialDown");
        for (int i = 0; i < 60; i++) scene.Step();
        moved[fired] = box->GetPosition().x - 0.85f;
        gun->InteractionStop();
        scene.Stop();
    }
    EXPECT_NEAR(moved[0], 0.0f, 0.01f);
    EXPECT_LT(moved[1], -0.3f);
}

// A gun nobody may use never drives its pump; one whose player tilts the
// remote turns its nozzle down towards the aim.
TEST(WaterGunTest, TheNozzleFollowsTheTiltAndAGunNobodyMayUseStaysStill) {
    GunScene scene;
    scene.Box();
    W* gun = scene.Gun(0.0f);
    ASSERT_NE(gun, nullptr);
    Player player(scene, gun);
    scene.Start();
    player.Operate();
    player.Send("IMWMMotionAcceleration", 1.0f);
    // Not a number, or another player's tilt and button: none of them counts.
    player.Send("IMWMMotionAcceleration", std::nanf(""));
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    ASSERT_NE(other, nullptr);
    SendPlayerEvent(scene.game, other, "IMWMMotionAcceleration", -1.0f);
    SendPlayerEvent(scene.game, other, "IMCSpecialDown");
    EXPECT_EQ(gun->GetPumpState(), W::PUMP_IDLE);
    for (int i = 0; i < 90; i++) scene.Step();
    EXPECT_NEAR(gun->GetAimTarget(), 1.511f, 1e-5f);
    // The nozzle's -x now points along the aim (down).
    FMatrix4 palette;
    ASSERT_TRUE(ZBWiiSkeletalDevice::PaletteEntry(gun, gun->GetNozzlePart(), gun->GetNozzleBone(), &palette));
    const FVector3 minusX(-1.0f, 0.0f, 0.0f);
    FVector3 w;
    FtVec3TransformNormal(&w, &minusX, &palette);
    EXPECT_LT(w.y, -0.8f) << w.x << "," << w.y;
    gun->InteractionStop();
    scene.Stop();
    // Mask 0: Special is heard but the pump never moves.
    gun->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0});
    scene.Start();
    player.Operate();
    player.Send("IMCSpecialDown");
    for (int i = 0; i < 30; i++) scene.Step();
    EXPECT_EQ(gun->GetPumpState(), W::PUMP_PRESSING) << "asked, never driven";
    EXPECT_NEAR(gun->GetPumpRatio(), 0.0f, 0.02f);
    gun->InteractionStop();
    scene.Stop();
}

// A mirrored gun works as its mirror image: pumped alike, with the remote
// held level and Special pressed every ten steps, a flipped and an unflipped
// gun reach the bottom of each stroke and come back up in the same steps.
TEST(WaterGunTest, AFlippedGunPumpsInTheSameStepsAsAnUnflippedOne) {
    std::vector<int> bottoms[2], tops[2];
    float pumpX[2] = {};
    for (int flip = 0; flip < 2; flip++) {
        SCOPED_TRACE(flip);
        GunScene scene;
        scene.Box();
        W* gun = scene.Gun(0.0f);
        ASSERT_NE(gun, nullptr);
        gun->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{flip});
        // The pump stands mirrored with the nozzle.
        const FMatrix4 pump = gun->GetOwnSkeleton()->GetBoneTransform(gun->GetPumpBone());
        pumpX[flip] = pump.m[0][3];
        Player player(scene, gun);
        scene.Start();
        player.Operate();
        int32_t last = gun->GetPumpState();
        for (int step = 0; step < 120; step++) {
            if (step % 10 == 0) player.Send("IMCSpecialDown");
            scene.Step();
            const int32_t state = gun->GetPumpState();
            if (state != last && state == W::PUMP_RETURNING) bottoms[flip].push_back(step);
            if (state != last && state == W::PUMP_IDLE) tops[flip].push_back(step);
            last = state;
        }
        gun->InteractionStop();
        scene.Stop();
    }
    ASSERT_GE(bottoms[0].size(), 4u);
    EXPECT_NE(pumpX[0], 0.0f);
    EXPECT_FLOAT_EQ(pumpX[1], -pumpX[0]);
    EXPECT_EQ(bottoms[1], bottoms[0]);
    EXPECT_EQ(tops[1], tops[0]);
}

// Without gravity the start of a spray pushes the gun once back along the
// nozzle (which points towards -x) with force 10 for one step; with gravity
// the same stroke leaves its sideways motion as it was. Both runs differ
// in nothing else sideways, so the difference is the push.
TEST(WaterGunTest, ItRecoilsOnceOnlyWithoutGravity) {
    struct Run {
        std::vector<float> vx;  // from the step the spray starts on
        float mass = 0.0f;
    } runs[2];
    const uint32_t gravities[2] = {VURorAvuveDezi::GRAVITY_NONE, VURorAvuveDezi::GRAVITY_NORMAL};
    for (int r = 0; r < 2; r++) {
        SCOPED_TRACE(gravities[r]);
        GunScene scene(gravities[r]);
        W* gun = scene.Gun(0.0f);
        ASSERT_NE(gun, nullptr);
        Player player(scene, gun);
        scene.Start();
        player.Operate();
        player.Send("IMCSpecialDown");
        for (int i = 0; i < 60 && runs[r].vx.size() < 5; i++) {
            scene.Step();
            if (!runs[r].vx.empty() || (gun->GetEmitter()->IsEnabled() && gun->GetSprayAmount() > 0.001f)) {
                runs[r].vx.push_back(scene.Physics()->GetLinearVelocity(gun, 0).x);
            }
        }
        ASSERT_EQ(runs[r].vx.size(), 5u) << "it sprayed";
        FPhysicsSetup* setup = static_cast<FSkeletalModelInstance*>(gun->GetModelInstance())->GetPhysicsSetup();
        for (int b = 0; b < setup->GetBodyCount(); b++) runs[r].mass += scene.Physics()->GetMass(gun, b);
        gun->InteractionStop();
        scene.Stop();
    }
    ASSERT_GT(runs[0].mass, 0.0f);
    // Forces given in a step act in the scene's next physics step.
    const float kick = (runs[0].vx[1] - runs[0].vx[0]) - (runs[1].vx[1] - runs[1].vx[0]);
    const float expected = W::RECOIL / 60.0f / runs[0].mass;
    EXPECT_NEAR(kick, expected, 0.3f * expected);
    EXPECT_NEAR(runs[0].vx[4] - runs[0].vx[1], runs[1].vx[4] - runs[1].vx[1], 0.2f * expected) << "pushed once";
}

// A weight dropped on the pump of a gun nobody may use presses it down fast
// enough to spray, and holds it at the bottom, where the output stays high
// in every step with no player's mask; the gun drives nothing itself. Made
// usable, a direct action's mask goes out in the first step at the bottom
// only.
TEST(WaterGunTest, AWeightOnThePumpSpraysAndHoldsTheOutputHighAndADirectMaskCountsOnce) {
    GunScene scene;
    scene.Box();
    W* gun = scene.Gun(0.0f);
    ASSERT_NE(gun, nullptr);
    gun->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0});
    // 3.6 units of mass on the handle (0.15 right of the root, 1.2 up): more
    // than the pump motor's force of 25 holds.
    ASSERT_NE(scene.LooseBox(FVector2(0.15f, 2.0f), FVector2(0.15f, 0.15f), 40.0f), nullptr);
    scene.Start();
    bool sprayed = false;
    int bottom = 0;
    for (int i = 0; i < 120; i++) {
        scene.Step();
        sprayed = sprayed || (gun->GetEmitter()->IsEnabled() && gun->GetWindData()->Strength == W::WIND_FORCE);
        EXPECT_EQ(gun->GetPumpState(), W::PUMP_IDLE);
        const bool atBottom = gun->GetPumpRatio() >= 1.0f;
        EXPECT_EQ(High(gun), atBottom) << i;
        if (atBottom) {
            bottom++;
            EXPECT_EQ(ZBWiiSignalSteps::MaskOf(gun->GetLogicOut(0)), 0u);
        }
    }
    EXPECT_TRUE(sprayed);
    EXPECT_GT(bottom, 30) << "held at the bottom";
    ASSERT_GE(gun->GetPumpRatio(), 1.0f);
    // Usable by player 1: the direct action's mask, then none.
    gun->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
    gun->InteractionDirectStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    gun->InteractionDirectStop();
    EXPECT_EQ(gun->GetPumpState(), W::PUMP_PRESSING);
    std::vector<uint32_t> masks;
    for (int i = 0; i < 3; i++) {
        scene.Step();
        EXPECT_TRUE(High(gun)) << i;
        masks.push_back(ZBWiiSignalSteps::MaskOf(gun->GetLogicOut(0)));
    }
    EXPECT_EQ(masks, (std::vector<uint32_t>{0x1u, 0u, 0u}));
    // A direct action of a player the mask leaves out does nothing.
    scene.Stop();
    scene.Start();
    gun->InteractionDirectStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
    gun->InteractionDirectStop();
    EXPECT_EQ(gun->GetPumpState(), W::PUMP_IDLE);
    EXPECT_FALSE(gun->GetEmitter()->IsEnabled());
    scene.Stop();
}

// "Color" reduces any number into the five and colours the body; the other
// keys; a hidden gun neither pumps nor sprays; destroyed, it takes its wire
// along, frees its slots, gives up the level's particle system and stops
// its spray.
TEST(WaterGunTest, CustomisingHidingAndDestroying) {
    GunScene scene;
    scene.Box();
    W* gun = scene.Gun(0.0f);
    ASSERT_NE(gun, nullptr);
    for (const auto& c : {std::pair<int32_t, int32_t>{0, 0}, {7, 2}, {-1, 4}, {-12, 3}, {14, 4}}) {
        gun->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c.first});
        EXPECT_EQ(gun->GetCustomizeValue(FName("Color")), c.second) << c.first;
        EXPECT_EQ(gun->GetModelInstance()->GetPart(0, gun->GetBodyPart())->GetShader(), gun->GetColorShader(c.second));
    }
    gun->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{6});
    EXPECT_EQ(gun->GetCustomizeValue(FName("InteractiveID")), 6);
    gun->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(gun->GetCustomizeValue(FName("Loose")), 1);
    gun->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    EXPECT_EQ(gun->GetCustomizeValue(FName("Loose")), 0);
    gun->Customize(FName("Value1"), ZBWiiPart::CustomizeValue{3});
    EXPECT_EQ(gun->GetCustomizeValue(FName("Value1")), 0);
    gun->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});

    // Hidden: the button is taken but nothing moves or sprays.
    Player player(scene, gun);
    scene.Start();
    gun->Show(0);
    player.Operate();
    player.Send("IMCSpecialDown");
    for (int i = 0; i < 40; i++) {
        scene.Step();
        ASSERT_EQ(gun->GetPumpRatio(), 0.0f) << i;
        ASSERT_EQ(gun->GetSprayAmount(), 0.0f) << i;
        ASSERT_FALSE(High(gun)) << i;
    }
    gun->InteractionStop();
    scene.Stop();
    gun->Show(1);

    // Destroyed while it sprays, with a wire at its output.
    auto* probe = static_cast<ZBWiiTestLogicPart*>(scene.Spawn("ZBWiiTestLogicPart", 40, 20));
    ASSERT_NE(probe, nullptr);
    probe->Build();
    auto* wire = static_cast<ZBWiiLogicWire*>(scene.Spawn("ZBWiiLogicWire", 36, 20));
    ASSERT_NE(wire, nullptr);
    ASSERT_EQ(gun->Connect(0, 0, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(0, 0, gun, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(1, 0, probe, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(probe->Connect(0, 1, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(gun->GetLogicOutCount(), 2) << "a taken output grows a fresh one";
    auto uses = [&scene, gun]() {
        const FTArray<FLevel::ParticleEntry>& systems = scene.level->GetParticleSystems();
        for (int i = 0; i < systems.GetCount(); i++) {
            if (systems[i].pSystem == gun->GetParticleSystem()) return systems[i].UseCount;
        }
        return 0;
    };
    ASSERT_EQ(uses(), 1);
    scene.Start();
    player.Operate();
    player.Send("IMCSpecialDown");
    for (int i = 0; i < 60 && gun->GetSpraySample().Voice < 0; i++) scene.Step();
    const int voice = gun->GetSpraySample().Voice;
    ASSERT_GE(voice, 0);
    gun->InteractionStop();
    gun->Destroy(0);
    EXPECT_TRUE(wire->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    for (int i = 0; i < gun->GetConnectSlotCount(); i++) EXPECT_EQ(gun->GetConnectSlotPart(i), nullptr) << i;
    EXPECT_FALSE(scene.Sound()->m_Channels[size_t(voice)].playing);
    EXPECT_EQ(uses(), 0);
    scene.Step();
    scene.Stop();
}

// A producer's copy gets every setting of its template again, "Flip" too:
// it aims as its template does.
TEST(WaterGunTest, AProducersCopyAimsLikeItsTemplate) {
    for (int flip : {0, 1}) {
        SCOPED_TRACE(flip);
        GunScene scene;
        auto* play = static_cast<ZBWiiPlayMode*>(
            FObject::StaticConstructObject(ZBWiiPlayMode::StaticGetClass(), scene.game, FName::NONE, FName::NONE, 0));
        scene.game->InstallCurrentMode(play);
        W* gun = scene.Gun(0.0f);
        ASSERT_NE(gun, nullptr);
        gun->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{flip});
        gun->RotateTo(-kPi / 4.0f);
        const float nozzle = gun->GetNozzleAngle();
        ASSERT_NE(nozzle, 0.0f);
        scene.Start();
        auto* copy = static_cast<W*>(gun->ProducerClone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetCustomizeValue(FName("Flip")), flip);
        EXPECT_FLOAT_EQ(copy->GetStoredAngle(), gun->GetStoredAngle());
        EXPECT_NEAR(copy->GetNozzleAngle(), nozzle, 1e-5f);
        EXPECT_EQ(copy->GetRotationStep(), gun->GetRotationStep());
        const FMatrix4 bone = ZBWiiSkeletalDevice::BoneLocal(copy->GetOwnSkeleton(), copy->GetNozzleBone());
        EXPECT_NEAR(std::atan2(bone.m[1][0], bone.m[0][0]), nozzle, 1e-4f);
        EXPECT_FALSE(copy->IsCloned());
        scene.Stop();
        scene.game->InstallCurrentMode(nullptr);
        play->Release();
    }
}

// The nozzle's morph by the side it points to (at least 0.1), the body's by
// the pump ratio.
TEST(WaterGunTest, PreDrawWeighsTheMorphsByTheNozzlesDirectionAndThePump) {
    const struct {
        float angle;  // RotateTo
        float down, up;
    } cases[] = {
        {0.0f, 0.1f, 0.0f},
        {-kPi / 6.0f, 0.0f, 0.5f},
        {kPi / 6.0f, 0.5f, 0.0f},
        {-kPi / 2.0f, 0.0f, 1.0f},
    };
    GunScene scene;
    W* gun = scene.Gun(0.0f);
    ASSERT_NE(gun, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        gun->RotateTo(c.angle);
        gun->PreDraw(0);
        EXPECT_NEAR(gun->GetNozzleMorph()->GetMorph(0)->Weight, c.down, 1e-4f);
        EXPECT_NEAR(gun->GetNozzleMorph()->GetMorph(1)->Weight, c.up, 1e-4f);
        EXPECT_EQ(gun->GetBodyMorph()->GetMorph(0)->Weight, 0.0f);
        EXPECT_EQ(gun->GetBodyMorph()->GetMorph(1)->Weight, 1.0f);
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(
            gun->GetModelInstance()->GetPart(0, gun->GetNozzlePart()));
        EXPECT_NEAR(part->GetMorphPalettePtr()[1], c.up, 1e-4f);
    }
    // Through a stroke the body's palette takes the pump ratio and its rest.
    scene.Box();
    Player player(scene, gun);
    scene.Start();
    player.Operate();
    player.Send("IMCSpecialDown");
    auto* body = static_cast<FSkeletalModelInstance::SkeletalPart*>(
        gun->GetModelInstance()->GetPart(0, gun->GetBodyPart()));
    float deepest = 0.0f;
    int halfway = 0;
    for (int i = 0; i < 40; i++) {
        scene.Step();
        gun->PreDraw(0);
        const float ratio = gun->GetPumpRatio();
        deepest = std::fmax(deepest, ratio);
        if (ratio > 0.2f && ratio < 0.8f) halfway++;
        ASSERT_NEAR(body->GetMorphPalettePtr()[0], ratio, 1e-6f) << i;
        ASSERT_NEAR(body->GetMorphPalettePtr()[1], 1.0f - ratio, 1e-6f) << i;
    }
    EXPECT_GT(halfway, 0);
    EXPECT_NEAR(deepest, 1.0f, 0.01f);
    gun->InteractionStop();
    scene.Stop();
}

// colour 2, players 5, flipped, aim 0.5: u8 0x25, u8 1, f32 0.5.
TEST(WaterGunTest, TheRecordIsColourFlipAndAimInBothByteOrders) {
    GunScene scene;
    W* gun = scene.Gun(0.0f);
    W* loaded = scene.Gun(3.0f);
    ASSERT_TRUE(gun && loaded);
    gun->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    gun->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    gun->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    gun->RotateTo(0.5f);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(gun->Export(&out), 1);
        ASSERT_GE(out.bytes.size(), 10u);
        const uint8_t half[4] = {0x3f, 0x00, 0x00, 0x00};
        std::vector<uint8_t> expected = {0x25, 1};
        for (int i = 0; i < 4; i++) expected.push_back(big ? half[i] : half[3 - i]);
        EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin() + 4, out.bytes.begin() + 10), expected);
        ByteArchive in(!big);
        in.bytes = out.bytes;
        in.OpenForLoading();
        ASSERT_EQ(loaded->Import(&in), 1);
        EXPECT_EQ(loaded->GetColor(), 2);
        EXPECT_EQ(loaded->GetPartInteractiveFlags(), 5u);
        EXPECT_EQ(loaded->GetCustomizeValue(FName("Flip")), 1);
        EXPECT_FLOAT_EQ(loaded->GetStoredAngle(), 0.5f);
        // A colour nibble above 4 is reduced into the five; any flip byte
        // but 0 flips.
        in.bytes[4] = 0x9F;
        in.bytes[5] = 7;
        in.OpenForLoading();
        ASSERT_EQ(loaded->Import(&in), 1);
        EXPECT_EQ(loaded->GetColor(), 4);
        EXPECT_EQ(loaded->GetPartInteractiveFlags(), 0xFu);
        EXPECT_EQ(loaded->GetCustomizeValue(FName("Flip")), 1);
        // An aim that is no number reads as 0; a tail cut short changes nothing.
        for (int i = 6; i < 10; i++) in.bytes[size_t(i)] = 0xFF;
        in.OpenForLoading();
        ASSERT_EQ(loaded->Import(&in), 1);
        EXPECT_EQ(loaded->GetStoredAngle(), 0.0f);
        in.bytes.resize(8);
        in.OpenForLoading();
        EXPECT_EQ(loaded->Import(&in), 0);
        EXPECT_EQ(loaded->GetStoredAngle(), 0.0f);
    }
}

}  // namespace zbwiiwaterguntest
