// The bellows from the disc's storage in the part scene: how it is built
// (bones, hinge, cone, colour on arm and base); the press amount read from
// the handle's turn; on the real device with the wind system each "Pump" of
// its player blowing one puff that pushes a ball away from the nozzle with
// a one-step output pulse, pumps while blowing or recovering ignored, two
// runs alike; a weight dropped on the handle blowing it with no player; a
// flipped bellows with its hinge turned round blowing the other way; pumps
// not meant for it ignored and a destroyed one taking its wire along; the
// record in both byte orders with its first word not trusted.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "game/parts/zbwiibellow.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiisystemvalue.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiibellowtest {

using B = ZBWiiBellow;
constexpr float kPi = 3.14159265f;

struct BellowScene : PartScene {
    BellowScene() {
        for (const char* path : {"Parts/bellow.ovs", "Systems/wind.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    // A bellows standing on the floor at x.
    B* Bellow(float x, int flip = 0) {
        auto* bellow = static_cast<B*>(Spawn("ZBWiiBellow", 32, 8));
        if (!bellow) return nullptr;
        bellow->MoveTo(FVector2(x, 0.0f));
        if (flip) bellow->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
        return bellow;
    }
};

bool High(B* bellow) { return ZBWiiSignalSteps::IsHigh(bellow->GetLogicOut(0)); }

// Player 0 operates the bellows; Pump sends its pump gesture.
struct Player {
    Player(BellowScene& scene, B* bellow) : bellow(bellow) {
        data = AttachUserData(scene.game, 0);
        if (data) data->SetPartCurrent(bellow, -1);
    }
    ~Player() { DetachUserData(); }
    void Operate() { bellow->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 2, -1}); }
    void Pump() {
        FInputMap::EventArgs pump{};
        pump.Name = FName("IMWMMotionPump");
        pump.User = data->GetUser();
        bellow->GetEventManager()->InputMapEvent(nullptr, &pump);
    }
    B* bellow;
    ZBWiiUserData* data = nullptr;
};

TEST(BellowTest, IsBuiltWithItsHingeConeAndOutputAndColoursArmAndBase) {
    BellowScene scene;
    B* bellow = scene.Bellow(0.0f);
    ASSERT_NE(bellow, nullptr);
    EXPECT_EQ(bellow->GetState(), B::STATE_READY);
    EXPECT_EQ(bellow->GetColor(), 4);
    EXPECT_GT(bellow->GetBellowBone(), 0);
    EXPECT_GT(bellow->GetHandleBone(), 0);
    EXPECT_GT(bellow->GetBagBone(), 0);
    ASSERT_GE(bellow->GetArmPart(), 0);
    ASSERT_NE(bellow->GetOwnSkeleton(), nullptr);
    EXPECT_EQ(static_cast<FSkeletalModelInstance*>(bellow->GetModelInstance())->GetSkeleton(),
              bellow->GetOwnSkeleton());
    // The hinge: frame to handle, limited to 20 degrees down, driven up.
    FPhysicsSetup* setup = static_cast<FSkeletalModelInstance*>(bellow->GetModelInstance())->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetJointCount(), 1);
    ASSERT_EQ(setup->GetJoint(0)->Type, FPhysicsSetup::JOINT_REVOLUTE);
    auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(hinge->BodyIndices[0], bellow->GetBellowBone());
    EXPECT_EQ(hinge->BodyIndices[1], bellow->GetHandleBone());
    EXPECT_NEAR(hinge->LowerLimit, -20.0f * kPi / 180.0f, 1e-6f);
    EXPECT_EQ(hinge->UpperLimit, 0.0f);
    EXPECT_EQ(hinge->MotorVelocity, 5.0f);
    EXPECT_EQ(hinge->MaxMotorForce, 10.0f);
    EXPECT_EQ(hinge->JointFlags & (FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR),
              FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR);
    // The cone at the nozzle, blowing along -x, silent until it blows.
    ASSERT_NE(bellow->GetWindCone(), nullptr);
    const ZBWii2DCone& cone = bellow->GetWindCone()->GetCone();
    EXPECT_EQ(cone.GetPosition().x, bellow->GetNozzle().m[0][3]);
    EXPECT_LT(cone.GetPosition().x, -0.5f);
    EXPECT_EQ(cone.GetDirection().x, -1.0f);
    EXPECT_EQ(cone.GetRadius(), 2.0f);
    EXPECT_NEAR(cone.GetApertureAngle(), kPi / 4.0f, 1e-6f);
    EXPECT_EQ(bellow->GetWindData()->Strength, 0.0f);
    ASSERT_NE(bellow->GetWindEmitter(), nullptr);
    EXPECT_FALSE(bellow->GetWindEmitter()->IsEnabled());
    EXPECT_EQ(bellow->GetLogicOutCount(), 1);
    // "Loose" and "InteractiveID" read back what was set; other keys are nothing.
    const struct {
        const char* key;
        int32_t value, read;
    } keys[] = {{"Loose", 1, 1}, {"Loose", 0, 0}, {"InteractiveID", 6, 6}, {"InteractiveID", 0, 0}, {"Value1", 3, 0}};
    for (const auto& k : keys) {
        bellow->Customize(FName(k.key), ZBWiiPart::CustomizeValue{k.value});
        EXPECT_EQ(bellow->GetCustomizeValue(FName(k.key)), k.read) << k.key << " " << k.value;
    }
    // Colours on the arm and the base; 7 is 2, -1 is 4.
    const int32_t base = bellow->GetModel()->FindPart(0, FName("BellowBase"));
    for (const auto& c : {std::pair<int32_t, int32_t>{2, 2}, {7, 2}, {-1, 4}}) {
        bellow->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c.first});
        EXPECT_EQ(bellow->GetCustomizeValue(FName("Color")), c.second) << c.first;
        EXPECT_EQ(bellow->GetModelInstance()->GetPart(0, bellow->GetArmPart())->GetShader(),
                  bellow->GetColorShader(c.second));
        EXPECT_EQ(bellow->GetModelInstance()->GetPart(0, base)->GetShader(), bellow->GetColorShader(c.second));
    }
}

TEST(BellowTest, ThePressAmountIsTheHandlesTurnBeyondAnEighthOfPiOverAnotherSixteenth) {
    const struct {
        float degrees;
        float press;
    } cases[] = {{0.0f, 0.0f}, {22.5f, 0.0f}, {28.125f, 0.5f}, {33.75f, 1.0f}, {90.0f, 1.0f}, {-30.0f, 2.0f / 3.0f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(B::PressAmount(std::cos(c.degrees * kPi / 180.0f)), c.press, 1e-4f) << c.degrees;
    }
    EXPECT_EQ(B::PressAmount(2.0f), 0.0f);
    EXPECT_EQ(B::PressAmount(-2.0f), 1.0f);
    EXPECT_EQ(B::PressAmount(std::nanf("")), 0.0f);
}

// A ball on the floor before the nozzle; the player pumps at step 10, once
// more in the first step it blows, and at step 120: each pump blows once
// (the one made while it blew waits until it is ready again), the output is
// high in one step per blow with the player's mask, the ball is blown away;
// the same again in a second run.
TEST(BellowTest, EachPumpOfItsPlayerBlowsOnePuffWithOneOutputStepAndPushesABall) {
    BellowScene scene;
    scene.Box();
    B* bellow = scene.Bellow(4.0f);
    ASSERT_NE(bellow, nullptr);
    ZBWiiPart* ball = scene.LooseBall(FVector2(2.6f, 0.2f), 0.2f, 0.3f);
    ASSERT_NE(ball, nullptr);
    Player player(scene, bellow);
    ASSERT_NE(player.data, nullptr);
    std::vector<int> blows, pulses;
    float strongest = 0.0f, leastX = 0.0f;
    int32_t last = B::STATE_READY;
    bool pumpedWhileBlowing = false;
    scene.before = [&](int step) {
        if (step == 0) player.Operate();
        if (step == 10 || step == 120) player.Pump();
        if (!pumpedWhileBlowing && bellow->GetState() == B::STATE_BLOWING) {
            pumpedWhileBlowing = true;
            player.Pump();
        }
        if (step == 200) bellow->InteractionStop();
    };
    scene.after = [&](PartTraceRow& row) {
        const int step = scene.StepNumber() - 1;
        if (bellow->GetState() == B::STATE_BLOWING && last != B::STATE_BLOWING) {
            blows.push_back(step);
            EXPECT_TRUE(bellow->GetWindEmitter()->IsEnabled());
            EXPECT_GE(bellow->GetPushSample().Voice, 0);
        }
        if (bellow->GetState() == B::STATE_BLOWING) strongest = std::fmax(strongest, bellow->GetWindData()->Strength);
        if (High(bellow)) {
            pulses.push_back(step);
            EXPECT_EQ(ZBWiiSignalSteps::MaskOf(bellow->GetLogicOut(0)), 0x1u);
        }
        last = bellow->GetState();
        leastX = std::fmin(leastX, ball->GetPosition().x);
        row.Add(bellow->GetState());
        row.Add(bellow->GetPress());
        row.Add(uint32_t(High(bellow)));
    };
    const float ballX = ball->GetPosition().x;
    leastX = ballX;
    const PartTrace first = scene.Run(240);
    ASSERT_EQ(blows.size(), 3u) << "blows at " << ::testing::PrintToString(blows);
    EXPECT_GT(blows[0], 10);
    EXPECT_LT(blows[0], 20);
    EXPECT_TRUE(pumpedWhileBlowing);
    EXPECT_LT(blows[1], 120) << "the pump made while blowing waited";
    EXPECT_GT(blows[2], 120);
    EXPECT_EQ(strongest, B::WIND_FORCE);
    ASSERT_EQ(pulses.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        // A quarter second of blowing, then the pulse.
        EXPECT_NEAR(pulses[i] - blows[i], 15, 1) << i;
        if (i > 0) {
            EXPECT_GT(blows[i], pulses[i - 1]) << "no blow before it recovered";
        }
    }
    EXPECT_LT(leastX, ballX - 0.5f) << "blown away from the nozzle";
    EXPECT_EQ(bellow->GetState(), B::STATE_READY) << "Stop makes it ready";
    EXPECT_EQ(ball->GetPosition().x, ballX) << "the run put it back";
    pumpedWhileBlowing = false;
    last = B::STATE_READY;
    blows.clear();
    pulses.clear();
    const PartTrace second = scene.Run(240);
    EXPECT_EQ(first, second) << first.Difference(second);
    EXPECT_EQ(blows.size(), 3u);
}

// Nobody pumps: a weight dropped on the handle's end presses it; the
// bellows blows and its pulse carries no player.
TEST(BellowTest, AWeightOnTheHandleBlowsItWithNoPlayer) {
    BellowScene scene;
    scene.Box();
    B* bellow = scene.Bellow(0.0f);
    ASSERT_NE(bellow, nullptr);
    ZBWiiPart* weight = scene.LooseBox(FVector2(0.2f, 0.9f), FVector2(0.15f, 0.15f), 40.0f);
    ASSERT_NE(weight, nullptr);
    scene.Start();
    int blew = -1, pulse = -1;
    uint32_t mask = 0xFF;
    for (int i = 0; i < 120 && pulse < 0; i++) {
        scene.Step();
        if (blew < 0 && bellow->GetState() == B::STATE_BLOWING) blew = i;
        if (High(bellow)) {
            pulse = i;
            mask = ZBWiiSignalSteps::MaskOf(bellow->GetLogicOut(0));
        }
    }
    EXPECT_GE(blew, 0) << "press " << bellow->GetPress();
    EXPECT_GT(pulse, blew);
    EXPECT_EQ(mask, 0u);
    scene.Stop();
}

// The level's use count of the particle system of that name (0 when the
// level does not list it).
int32_t Uses(FLevel* level, const char* name) {
    const FTArray<FLevel::ParticleEntry>& systems = level->GetParticleSystems();
    for (int i = 0; i < systems.GetCount(); i++) {
        if (systems[i].pSystem && systems[i].pSystem->GetName() == FName(name)) return systems[i].UseCount;
    }
    return 0;
}

// A pump neither blows nor raises the output of a bellows that is hidden,
// that nobody operates, or whose player has another part as the current
// one. Destroyed while it blows, it takes the wire at its output along,
// frees its slots, gives up its use of the level's wind particles and stops
// its push sound.
TEST(BellowTest, PumpsNotMeantForItAreIgnoredAndDestroyedItTakesItsWireAlong) {
    BellowScene scene;
    scene.Box();
    B* bellow = scene.Bellow(0.0f);
    B* other = scene.Bellow(6.0f);
    ASSERT_TRUE(bellow && other);
    Player player(scene, bellow);
    enum Case { HIDDEN, NOT_OPERATED, OTHER_CURRENT };
    for (Case c : {HIDDEN, NOT_OPERATED, OTHER_CURRENT}) {
        SCOPED_TRACE(int(c));
        scene.Start();
        if (c == HIDDEN) bellow->Show(0);
        if (c != NOT_OPERATED) player.Operate();
        if (c == OTHER_CURRENT) player.data->SetPartCurrent(other, -1);
        player.Pump();
        for (int i = 0; i < 40; i++) {
            scene.Step();
            ASSERT_EQ(bellow->GetState(), B::STATE_READY) << i;
            ASSERT_LT(bellow->GetPress(), 0.01f) << i;
            ASSERT_FALSE(High(bellow)) << i;
        }
        bellow->InteractionStop();
        scene.Stop();
        bellow->Show(1);
        player.data->SetPartCurrent(bellow, -1);
    }

    auto* probe = static_cast<ZBWiiTestLogicPart*>(scene.Spawn("ZBWiiTestLogicPart", 40, 20));
    auto* wire = static_cast<ZBWiiLogicWire*>(scene.Spawn("ZBWiiLogicWire", 36, 20));
    ASSERT_TRUE(probe && wire);
    probe->Build();
    ASSERT_EQ(bellow->Connect(0, 0, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(0, 0, bellow, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wire->Connect(1, 0, probe, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(probe->Connect(0, 1, wire, ZBWiiPart::SLOT_CONNECTED), 1);
    const int32_t uses = Uses(scene.level, "WindPSys");
    ASSERT_GE(uses, 1);
    scene.Start();
    player.Operate();
    player.Pump();
    for (int i = 0; i < 60 && bellow->GetState() != B::STATE_BLOWING; i++) scene.Step();
    ASSERT_EQ(bellow->GetState(), B::STATE_BLOWING);
    const int voice = bellow->GetPushSample().Voice;
    ASSERT_GE(voice, 0);
    bellow->InteractionStop();
    bellow->Destroy(0);
    EXPECT_TRUE(wire->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    for (int i = 0; i < bellow->GetConnectSlotCount(); i++) EXPECT_EQ(bellow->GetConnectSlotPart(i), nullptr) << i;
    EXPECT_FALSE(scene.Sound()->m_Channels[size_t(voice)].playing);
    EXPECT_EQ(Uses(scene.level, "WindPSys"), uses - 1);
    scene.Step();
    scene.Stop();
}

// Flipped, the hinge's limits and motor turn round, the cone turns with the
// part and a pump blows a ball on the +x side away towards +x.
TEST(BellowTest, AFlippedBellowsBlowsTheOtherWay) {
    BellowScene scene;
    scene.Box();
    B* bellow = scene.Bellow(-4.0f, 1);
    ASSERT_NE(bellow, nullptr);
    auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(
        static_cast<FSkeletalModelInstance*>(bellow->GetModelInstance())->GetPhysicsSetup()->GetJoint(0));
    EXPECT_EQ(hinge->LowerLimit, 0.0f);
    EXPECT_NEAR(hinge->UpperLimit, 20.0f * kPi / 180.0f, 1e-6f);
    EXPECT_EQ(hinge->MotorVelocity, -5.0f);
    EXPECT_EQ(bellow->GetHighlight().Offset.x, -0.5f);
    ZBWiiPart* ball = scene.LooseBall(FVector2(-2.5f, 0.2f), 0.2f, 0.3f);
    ASSERT_NE(ball, nullptr);
    Player player(scene, bellow);
    scene.Start();
    // The cone's apex on the +x side of the part, opening towards +x.
    const FMatrix4& cone = bellow->GetWindCone()->GetTransform();
    EXPECT_NEAR(cone.m[0][0], -1.0f, 1e-5f);
    player.Operate();
    player.Pump();
    int blew = -1;
    for (int i = 0; i < 120; i++) {
        scene.Step();
        if (blew < 0 && bellow->GetState() == B::STATE_BLOWING) blew = i;
    }
    EXPECT_GE(blew, 0) << "press " << bellow->GetPress();
    EXPECT_GT(ball->GetPosition().x, -2.0f);
    scene.Stop();
    // Back to unflipped: the hinge as built.
    bellow->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{0});
    EXPECT_NEAR(hinge->LowerLimit, -20.0f * kPi / 180.0f, 1e-6f);
    EXPECT_EQ(hinge->MotorVelocity, 5.0f);
}

// mask 5, step 3, flipped, colour 2: u16 5, u16 3, u8 1, u8 0x25; a first
// word that disagrees with the nibble is not read; a short tail changes
// nothing; a colour nibble of 9 reads as 4.
TEST(BellowTest, TheRecordIsMaskStepFlipAndColourByteInBothByteOrders) {
    BellowScene scene;
    B* bellow = scene.Bellow(0.0f);
    B* loaded = scene.Bellow(3.0f);
    ASSERT_TRUE(bellow && loaded);
    bellow->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    bellow->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    bellow->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    bellow->RotateToGrid(3);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(bellow->Export(&out), 1);
        ASSERT_GE(out.bytes.size(), 10u);
        const std::vector<uint8_t> tail(out.bytes.begin() + 4, out.bytes.begin() + 10);
        EXPECT_EQ(tail, big ? (std::vector<uint8_t>{0, 5, 0, 3, 1, 0x25}) : (std::vector<uint8_t>{5, 0, 3, 0, 1, 0x25}));
        ByteArchive in(!big);
        in.bytes = out.bytes;
        in.bytes[big ? 5 : 4] = 0x0E;
        in.OpenForLoading();
        ASSERT_EQ(loaded->Import(&in), 1);
        EXPECT_EQ(loaded->GetRotationStep(), 3u);
        EXPECT_EQ(loaded->GetPartInteractiveFlags(), 5u);
        EXPECT_EQ(loaded->GetColor(), 2);
        EXPECT_EQ(loaded->GetCustomizeValue(FName("Flip")), 1);
        in.bytes[9] = 0x95;
        in.bytes[8] = 0;
        in.OpenForLoading();
        ASSERT_EQ(loaded->Import(&in), 1);
        EXPECT_EQ(loaded->GetColor(), 4);
        EXPECT_EQ(loaded->GetCustomizeValue(FName("Flip")), 0);
        loaded->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
        in.bytes.resize(9);
        in.OpenForLoading();
        EXPECT_EQ(loaded->Import(&in), 0);
        EXPECT_EQ(loaded->GetColor(), 1);
    }
}

}  // namespace zbwiibellowtest
