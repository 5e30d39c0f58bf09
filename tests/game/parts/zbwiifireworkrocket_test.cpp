// The firework rocket from the disc's storage in the part scene on the real
// physics device: its build (the rocket's hinge appended to its set-up, the
// rope slot on the rocket body), the timeline of a rocket lit in the editor
// counted in steps (fuse, launch, thrust, explosion, blast, removal), every
// output of its record raised by the explosion, the thrust before the jet
// turns it with and without gravity, the aiming motor's law, the rocket
// locked at its aim when the player lets go, lighting by fire and by
// "Activate", and the level record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiifireworkrocket.h"
#include "game/parts/zbwiihoover.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiifireworkrockettest {

using R = ZBWiiFireworkRocket;
using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265f;

struct RocketScene : PartScene {
    explicit RocketScene(uint32_t gravity = 0) : PartScene(gravity) {
        for (const char* path : {"Parts/fireworkrocket.ovs", "Systems/fire.ovs", "Systems/explosion.ovs",
                                 "Parts/rope.ovs", "Parts/hoover.ovs", "Systems/electricity.ovs",
                                 "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    ~RocketScene() { DetachUserData(); }
    R* Rocket(float x, float y) {
        auto* rocket = static_cast<R*>(Spawn("ZBWiiFireworkRocket", 0, 0));
        if (rocket) {
            rocket->SetPosition(FVector3(x, y, 0.0f));
            rocket->UpdateTransform();
        }
        return rocket;
    }
};

void Activate(R* rocket) { rocket->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1}); }

bool OutputHigh(R* rocket) {
    ZBWiiLogicValue::Logic* out = rocket->GetLogicOut(0);
    return out && (out->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
}

bool Enabled(FParticleEmitter* emitter) { return emitter && emitter->IsEnabled(); }

TEST(FireworkRocketTest, TheBuildHangsTheRocketOnItsMountAndTiesRopesToTheRocketBody) {
    RocketScene scene;
    R* rocket = scene.Rocket(0.0f, 0.0f);
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->GetRocketState(), int32_t(R::STATE_MOUNTED));
    EXPECT_FALSE(rocket->IsLit());
    ASSERT_GE(rocket->GetRocketBone(), 0);
    ASSERT_GE(rocket->GetRotationBone(), 0);
    for (int i = 0; i < R::MESH_COUNT; i++) EXPECT_GE(rocket->GetMesh(i), 0) << i;
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(rocket);
    ASSERT_NE(instance, nullptr);
    FPhysicsSetup* setup = instance->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    // Every body but the rocket's is static; the hinge is the last joint.
    for (int i = 0; i < setup->GetBodyCount(); i++) {
        EXPECT_EQ((setup->GetBodyFlags(i) & FPhysicsSetup::BODY_STATIC) != 0, i != rocket->GetRocketBone()) << i;
    }
    ASSERT_EQ(rocket->GetRocketJoint(), setup->GetJointCount() - 1);
    auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(rocket->GetRocketJoint()));
    ASSERT_EQ(hinge->Type, FPhysicsSetup::JOINT_REVOLUTE);
    EXPECT_EQ(hinge->JointFlags, uint32_t(FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR));
    EXPECT_EQ(hinge->LowerLimit, 0.0f);
    EXPECT_EQ(hinge->UpperLimit, 0.0f);
    EXPECT_EQ(hinge->MaxMotorForce, 10.0f);
    // The rope slot holds the rocket body.
    const int slot = rocket->GetRopeSlot();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(rocket->GetConnectSlotSystem(slot), FName("Rope"));
    EXPECT_EQ(rocket->GetConnectSlotType(slot), ZBWiiPart::SLOT_SOCKET);
    EXPECT_EQ(rocket->GetConnectSlotExtra(slot), rocket->GetRocketBone());
    EXPECT_GE(rocket->GetConnectSlotTagID(slot), 0);
}

// The steps a timer of that many seconds takes to run down at 60 a second.
int StepsOf(float seconds, bool belowZero) {
    int steps = 0;
    for (float t = seconds; belowZero ? t >= 0.0f : t > 0.0f; t -= 1.0f / 60.0f) steps++;
    return steps;
}

// A rocket lit in the editor, stepped through its life and counted in steps.
// Without gravity its second of thrust keeps it inside the level.
TEST(FireworkRocketTest, ALitRocketLaunchesFliesExplodesBlastsAndRemovesItself) {
    RocketScene scene(VURorAvuveDezi::GRAVITY_NONE);
    scene.Box();
    R* rocket = scene.Rocket(0.0f, 0.0f);
    ASSERT_NE(rocket, nullptr);
    Activate(rocket);
    EXPECT_TRUE(rocket->IsLit());
    EXPECT_EQ(rocket->GetRocketState(), int32_t(R::STATE_BURNING));
    scene.Start();
    const float standing = scene.Physics()->GetPosition(rocket, rocket->GetRocketBone()).y;
    // The 2 s fuse: still burning after 119 steps, launching in the 120th.
    int step = 0;
    while (rocket->GetRocketState() == R::STATE_BURNING && step < 200) {
        scene.Step();
        step++;
    }
    EXPECT_EQ(step, StepsOf(2.0f, false));
    EXPECT_GE(step, 120);
    EXPECT_LE(step, 121);
    EXPECT_EQ(rocket->GetRocketState(), int32_t(R::STATE_LAUNCHING));
    EXPECT_TRUE(Enabled(rocket->GetFuseEmitter()));
    EXPECT_FALSE(rocket->IsBroken());
    scene.Step();  // the launch
    EXPECT_EQ(rocket->GetRocketState(), int32_t(R::STATE_FLYING));
    EXPECT_TRUE(rocket->IsBroken());
    EXPECT_FALSE(Enabled(rocket->GetFuseEmitter()));
    EXPECT_TRUE(Enabled(rocket->GetEngineEmitter()));
    EXPECT_EQ(rocket->RunningJoint(), nullptr);
    // One second of thrust: the rocket climbs off its mount.
    int thrust = 0;
    while (rocket->GetRocketState() == R::STATE_FLYING && thrust < 200) {
        scene.Step();
        thrust++;
    }
    EXPECT_EQ(thrust, StepsOf(1.0f, false));
    EXPECT_EQ(rocket->GetRocketState(), int32_t(R::STATE_EXPLODING));
    EXPECT_FALSE(Enabled(rocket->GetEngineEmitter()));
    EXPECT_GT(scene.Physics()->GetPosition(rocket, rocket->GetRocketBone()).y, standing + 2.0f);
    EXPECT_FALSE(OutputHigh(rocket));
    // The explosion step: the source fires, the bodies go, the output rises.
    scene.Step();
    EXPECT_EQ(rocket->GetRocketState(), int32_t(R::STATE_BLASTING));
    EXPECT_TRUE(rocket->GetExplosionSource()->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(rocket->GetExplosionSourceData()->Strength, 300.0f);
    EXPECT_EQ(scene.Physics()->IsPhysics(rocket), 0);
    EXPECT_TRUE(OutputHigh(rocket));
    EXPECT_TRUE(rocket->GetBlastShape()->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(rocket->GetBlastData()->Strength, 70.0f);
    EXPECT_TRUE(Enabled(rocket->GetExplosionEmitter()));
    // The next step ends the explosion source; the blast blows 0.75 s.
    scene.Step();
    EXPECT_FALSE(rocket->GetExplosionSource()->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(rocket->GetExplosionSourceData()->Strength, 0.0f);
    int blast = 1;
    while (rocket->GetRocketState() == R::STATE_BLASTING && blast < 200) {
        EXPECT_TRUE(OutputHigh(rocket));
        scene.Step();
        blast++;
    }
    EXPECT_EQ(blast, StepsOf(0.75f, true));  // counted down below 0
    EXPECT_EQ(rocket->GetRocketState(), int32_t(R::STATE_REMOVING));
    EXPECT_FALSE(rocket->GetBlastShape()->GetShapeFlags() & V::SHAPE_REACHED);
    EXPECT_EQ(rocket->GetBlastData()->Strength, 0.0f);
    EXPECT_TRUE(OutputHigh(rocket));
    rocket->AddRef();
    scene.Step();
    EXPECT_TRUE(rocket->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    rocket->Release();
    scene.Stop();
}

// A lit rocket whose record states an extra output, read through the level
// reader: the explosion raises every output, the extra one with the first.
TEST(FireworkRocketTest, TheExplosionRaisesEveryOutputOfTheRecord) {
    RocketScene scene;
    const std::string json =
        "{\"order\": \"little\", \"gravity\": 2, \"parts\": ["
        "{\"class\": \"ZBWiiFireworkRocket\", \"cell\": [32, 0], \"flags\": 4, \"rest\": \"00004001010001ffffffff\"}]}";
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 1u);
    auto* rocket = static_cast<R*>(scene.Parts()[0]);
    ASSERT_TRUE(rocket->IsLit());
    ASSERT_EQ(rocket->GetLogicOutCount(), 2);
    scene.Box();
    scene.Start();
    int step = 0;
    while (rocket->GetRocketState() != R::STATE_BLASTING && step < 300) {
        for (int i = 0; i < 2; i++) EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(rocket->GetLogicOut(i))) << i;
        scene.Step();
        step++;
    }
    ASSERT_EQ(rocket->GetRocketState(), int32_t(R::STATE_BLASTING));
    for (int i = 0; i < 2; i++) EXPECT_TRUE(ZBWiiSignalSteps::IsHigh(rocket->GetLogicOut(i))) << i;
    scene.Stop();
    for (int i = 0; i < 2; i++) EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(rocket->GetLogicOut(i))) << i;
}

// Twice in a row, a lit rocket and a crate floating beside its path: the
// same steps, positions and states; the explosion and the blast push the
// crate away.
TEST(FireworkRocketTest, ALitRocketRunsAlikeTwiceAndItsBlastPushesWhatIsNear) {
    RocketScene scene(VURorAvuveDezi::GRAVITY_NONE);
    scene.Box();
    R* rocket = scene.Rocket(0.0f, 0.0f);
    ASSERT_NE(rocket, nullptr);
    ZBWiiPart* crate = scene.LooseBox(FVector2(1.2f, 5.0f), FVector2(0.2f, 0.2f), 0.5f);
    Activate(rocket);
    int exploded = -1;
    float atExplosion = 0.0f, last = 0.0f;
    scene.after = [&](PartTraceRow& row) {
        last = crate->GetPosition().x;
        if (exploded < 0 && rocket->GetRocketState() == R::STATE_BLASTING) {
            exploded = scene.StepNumber() - 1;
            atExplosion = crate->GetPosition().x;
        }
        row.Add(rocket->GetRocketState());
        row.Add(exploded);
    };
    const PartTrace first = scene.Run(240);
    const int once = exploded;
    const float pushed = last - atExplosion;
    exploded = -1;
    const PartTrace second = scene.Run(240);
    EXPECT_EQ(exploded, once);
    EXPECT_GT(once, 180);
    EXPECT_EQ(first, second) << first.Difference(second);
    EXPECT_GT(pushed, 0.1f);
}

TEST(FireworkRocketTest, TheThrustIsThreeWeightsAgainstGravityAndNineMassesWithoutIt) {
    const struct {
        const char* name;
        uint32_t gravity;
        FVector3 perMass;
    } kCases[] = {
        {"standard gravity", 0, FVector3(0.0f, 117.72f, 0.0f)},
        {"no gravity", VURorAvuveDezi::GRAVITY_NONE, FVector3(0.0f, 9.0f, 0.0f)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RocketScene scene(c.gravity);
        R* rocket = scene.Rocket(0.0f, 1.0f);
        ASSERT_NE(rocket, nullptr);
        scene.Start();
        const float mass = rocket->GetRocketMass();
        EXPECT_GT(mass, 0.0f);
        EXPECT_FLOAT_EQ(mass, scene.Physics()->GetMass(rocket, rocket->GetRocketBone()));
        const FVector3 thrust = rocket->ThrustBeforeTurn(scene.Physics()->GetGravity());
        EXPECT_NEAR(thrust.x, c.perMass.x * mass, 1e-4f);
        EXPECT_NEAR(thrust.y, c.perMass.y * mass, 1e-3f);
        EXPECT_NEAR(thrust.z, c.perMass.z * mass, 1e-4f);
        scene.Stop();
    }
}

TEST(FireworkRocketTest, TheAimingMotorTurnsTowardsTheAimFasterTheFurtherOff) {
    const FVector2 up(0.0f, 1.0f);
    auto turned = [](float a) { return FVector2(-std::sin(a), std::cos(a)); };
    const struct {
        const char* name;
        FVector2 axis;
        float speed;
    } kCases[] = {
        {"aligned", up, 0.0f},
        {"misaligned below 0.001", turned(0.04f), 0.0f},
        {"0.1 rad anticlockwise of the aim: the least share", turned(0.1f), -10.0f * 0.065f},
        {"0.1 rad clockwise", turned(-0.1f), 10.0f * 0.065f},
        {"60 degrees anticlockwise", turned(kPi / 3.0f), -5.0f},
        {"90 degrees anticlockwise", turned(kPi / 2.0f), -10.0f},
        {"90 degrees clockwise", turned(-kPi / 2.0f), 10.0f},
        {"opposite", FVector2(0.0f, -1.0f), 0.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(R::AimSpeed(up, c.axis), c.speed, 1e-4f);
    }
}

TEST(FireworkRocketTest, LetGoTheRocketStaysFixedAtItsAimUntilItLaunches) {
    RocketScene scene;
    scene.Box();
    R* rocket = scene.Rocket(0.0f, 0.0f);
    ASSERT_NE(rocket, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    player->SetPartCurrent(rocket, -1);
    scene.Start();
    FPhysicsDevice* device = scene.Physics();
    const int bone = rocket->GetRocketBone();
    const float rest = device->GetAngle(rocket, bone).z;
    // Held by its limits, the rocket stands where it was built.
    for (int i = 0; i < 20; i++) scene.Step();
    EXPECT_NEAR(device->GetAngle(rocket, bone).z, rest, 1e-3f);
    rocket->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1});
    FRevoluteJoint2D* joint = rocket->RunningJoint();
    ASSERT_NE(joint, nullptr);
    EXPECT_FALSE(joint->Flags & FRevoluteJoint2D::FLAG_LIMIT);
    EXPECT_EQ(joint->MotorSettings.MaxTorque, 10.0f);
    // A roll of -0.2 asks for 0.4 rad anticlockwise; one that is no number changes nothing.
    FInputMap::EventArgs tilt{};
    tilt.User = player->GetUser();
    tilt.Vector[2] = -0.2f;
    rocket->Tilt(nullptr, &tilt);
    tilt.Vector[2] = std::nanf("");
    rocket->Tilt(nullptr, &tilt);
    EXPECT_FLOAT_EQ(rocket->GetAimAngle(), 0.4f);
    // The motor rests once the misalignment term 1 - cos falls below 0.001.
    for (int i = 0; i < 180; i++) scene.Step();
    const float aimed = device->GetAngle(rocket, bone).z - rest;
    EXPECT_NEAR(aimed, 0.4f, std::acos(0.999f) + 1e-3f);
    rocket->InteractionStop();
    EXPECT_TRUE(joint->Flags & FRevoluteJoint2D::FLAG_LIMIT);
    EXPECT_FLOAT_EQ(joint->UpperLimit, 0.4f);
    EXPECT_FLOAT_EQ(joint->LowerLimit, 0.4f - kPi / 180.0f);
    // Made static where it points, it stays there.
    for (int i = 0; i < 60; i++) scene.Step();
    EXPECT_NEAR(device->GetAngle(rocket, bone).z - rest, aimed, 1e-4f);
    scene.Stop();
}

TEST(FireworkRocketTest, FireLightsTheFuseFromHeatSevenTenthsAndActivateTogglesIt) {
    for (float heat : {0.69f, 0.7f}) {
        SCOPED_TRACE(heat);
        RocketScene scene;
        R* rocket = scene.Rocket(0.0f, 1.0f);
        ASSERT_NE(rocket, nullptr);
        scene.Start();
        rocket->GetFireShape()->RaiseShapeFlags(V::SHAPE_REACHED);
        rocket->GetFireData()->Heat = heat;
        rocket->Tick(1.0f / 60.0f, nullptr, 0);
        EXPECT_EQ(rocket->GetRocketState(), int32_t(heat >= 0.7f ? R::STATE_BURNING : R::STATE_MOUNTED));
        scene.Stop();
    }
    RocketScene scene;
    R* rocket = scene.Rocket(0.0f, 1.0f);
    ASSERT_NE(rocket, nullptr);
    Activate(rocket);
    EXPECT_EQ(rocket->GetCustomizeValue(FName("Activate")), 1);
    Activate(rocket);
    EXPECT_EQ(rocket->GetCustomizeValue(FName("Activate")), 0);
    EXPECT_EQ(rocket->GetRocketState(), int32_t(R::STATE_MOUNTED));
}

TEST(FireworkRocketTest, TheRecordHoldsRotationPlayersColourAndTheLitBit) {
    RocketScene scene;
    R* rocket = scene.Rocket(0.0f, 1.0f);
    ASSERT_NE(rocket, nullptr);
    rocket->RotateToGrid(3);
    rocket->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    rocket->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
    Activate(rocket);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(rocket->Export(&out), 1);
        ASSERT_GE(out.bytes.size(), 8u);
        const std::vector<uint8_t> tail(out.bytes.begin() + 4, out.bytes.begin() + 8);
        EXPECT_EQ(tail, little ? (std::vector<uint8_t>{3, 0, 0x21, 0x01}) : (std::vector<uint8_t>{0, 3, 0x01, 0x21}));
        // Read back, and read cut inside the settings word.
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        R* copy = scene.Rocket(2.0f, 1.0f);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 1u);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_TRUE(copy->IsLit());
        EXPECT_EQ(copy->GetRocketState(), int32_t(R::STATE_BURNING));
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        ByteArchive cut(little);
        cut.bytes.assign(out.bytes.begin(), out.bytes.begin() + 7);
        cut.OpenForLoading();
        R* damaged = scene.Rocket(4.0f, 1.0f);
        ASSERT_NE(damaged, nullptr);
        damaged->Import(&cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_FALSE(damaged->IsLit());
        EXPECT_EQ(damaged->GetColor(), 4);
        EXPECT_EQ(damaged->GetRocketState(), int32_t(R::STATE_MOUNTED));
    }
}

// A rope from a ball on the floor tied to the rocket: the rope's end holds
// the rocket body, and the flying rocket pulls the ball up after it.
TEST(FireworkRocketTest, ARopeTiedToTheRocketIsCarriedWhenItFlies) {
    RocketScene scene(VURorAvuveDezi::GRAVITY_NONE);
    scene.Box();
    R* rocket = scene.Rocket(0.0f, 0.0f);
    ASSERT_NE(rocket, nullptr);
    ZBWiiPart* ball = scene.LooseBall(FVector2(1.0f, 0.25f), 0.2f);
    ball->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    auto* rope = static_cast<ZBWiiRope*>(scene.Spawn("ZBWiiRope", 0, 0));
    ASSERT_NE(rope, nullptr);
    const int slot = rocket->GetRopeSlot();
    for (auto [a, slotA, b, slotB] : {std::tuple<ZBWiiPart*, int, ZBWiiPart*, int>{rope, rope->GetSlotA(), ball, 0},
                                      {rope, rope->GetSlotB(), rocket, slot}}) {
        ASSERT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        ASSERT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    Activate(rocket);
    scene.Start();
    // One end holds the rocket's own body.
    bool held = false;
    for (FRevoluteJoint2D* end : {rope->GetFirstEndJoint(), rope->GetSecondEndJoint()}) {
        ASSERT_NE(end, nullptr);
        if (end->GetEntity2() == rocket) {
            held = true;
            EXPECT_EQ(end->GetBone2(), rocket->GetRocketBone());
        }
    }
    EXPECT_TRUE(held);
    const float from = scene.Physics()->GetPosition(ball, -1).y;
    int steps = 0;
    while (rocket->GetRocketState() != R::STATE_EXPLODING && steps < 400) {
        scene.Step();
        steps++;
    }
    ASSERT_EQ(rocket->GetRocketState(), int32_t(R::STATE_EXPLODING));
    // Weightless, the ball would lie still but for the rope.
    EXPECT_GT(scene.Physics()->GetPosition(ball, -1).y, from + 0.3f);
    EXPECT_GT(scene.Physics()->GetLinearVelocity(ball, -1).y, 0.3f);
    scene.Stop();
}

// A powered vacuum cleaner takes a loose ball reported in its suction area
// but never the rocket, even one that is not fixed.
TEST(FireworkRocketTest, AVacuumCleanerNeverCatchesTheRocket) {
    RocketScene scene;
    auto* hoover = static_cast<ZBWiiHoover*>(scene.Spawn("ZBWiiHoover", 20, 20));
    ASSERT_NE(hoover, nullptr);
    R* rocket = scene.Rocket(0.0f, 1.0f);
    ASSERT_NE(rocket, nullptr);
    ZBWiiPart* ball = scene.LooseBall(FVector2(4.0f, 9.0f), 0.2f);
    scene.Start();
    hoover->GetInputData()->Level = 100.0f;
    scene.Step();
    auto report = [&](ZBWiiPart* part) {
        FPhysicsDevice::Trigger trigger;
        trigger.pOther = part;
        trigger.State = 1;
        hoover->Trigger(nullptr, &trigger);
    };
    report(rocket);
    rocket->ClearEntityFlags(FEntity::FLAG_STATIC);
    report(rocket);
    EXPECT_EQ(hoover->GetCandidateCount(), 0);
    report(ball);
    EXPECT_EQ(hoover->GetCandidateCount(), 1);
    hoover->GetInputData()->Level = 100.0f;
    scene.Step();
    EXPECT_TRUE(hoover->IsSwallowing(ball));
    EXPECT_FALSE(hoover->IsSwallowing(rocket));
    rocket->RaiseEntityFlags(FEntity::FLAG_STATIC);
    scene.Stop();
}

}  // namespace zbwiifireworkrockettest
