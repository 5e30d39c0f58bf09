// The rocket wheel from the disc's storage in the part scene on the real
// physics device: how it is built; fire lighting a rocket from heat 0.7; the
// fuse and thrust phases counted in steps; the torque each thrusting rocket
// adds (its sign by "Flip") and the wheel settling near its top speed; the
// latched output and the operating player's bit it carries; a player
// lighting the rockets in order until none is left; "Beltwheel" and a belt;
// the record in both byte orders; two runs alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiirocketwheel.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiirocketwheeltest {

using W = ZBWiiRocketWheel;
using V = ZBWiiSystemValue;
constexpr float kDt = 1.0f / 60.0f;

struct WheelScene : PartScene {
    WheelScene() {
        for (const char* path : {"Parts/rocketwheel.ovs", "Parts/belt.ovs", "Parts/beltwheel.ovs",
                                 "Parts/partscommon.ovs", "Systems/fire.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    ~WheelScene() { DetachUserData(); }
    W* Wheel(uint32_t x = 32, uint32_t y = 16) { return static_cast<W*>(Spawn("ZBWiiRocketWheel", x, y)); }
};

// Sets the rocket's fuse as fire reaching it with that heat.
void Fire(W* wheel, int rocket, float heat) {
    const W::Rocket& r = wheel->GetRocket(rocket);
    ASSERT_NE(r.Receiver, nullptr);
    r.Receiver->RaiseShapeFlags(V::SHAPE_REACHED);
    r.FireData->Heat = heat;
}

bool OutputHigh(W* wheel) {
    ZBWiiLogicValue::Logic* out = wheel->GetLogicOut(0);
    return out && (out->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
}

float Spin(WheelScene& scene, W* wheel) { return scene.Physics()->GetAngularVelocity(wheel, 0).z; }

// The decrements of dt a countdown from seconds takes to reach 0.
int StepsOf(float seconds) {
    int steps = 0;
    for (float t = seconds; t > 0.0f; t -= kDt) steps++;
    return steps;
}

TEST(RocketWheelTest, ABuiltWheelHasFourWaitingRocketsAtTheirFusesAndItsBeltWheel) {
    WheelScene scene;
    W* wheel = scene.Wheel();
    ASSERT_NE(wheel, nullptr);
    EXPECT_GE(wheel->GetRotationBone(), 0);
    EXPECT_GE(wheel->GetRocketPart(), 0);
    EXPECT_GE(wheel->GetBeltWheelPart(), 0);
    EXPECT_TRUE(ModelPartDrawn(wheel, wheel->GetBeltWheelPart()));
    EXPECT_EQ(wheel->GetCustomizeValue(FName("Beltwheel")), 1);
    ASSERT_GE(wheel->GetBeltSlot(), 0);
    EXPECT_EQ(wheel->GetConnectSlotSystem(wheel->GetBeltSlot()), FName("Belt"));
    EXPECT_EQ(wheel->GetConnectSlotState(wheel->GetBeltSlot()), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(wheel->GetLogicOutCount(), 1);
    EXPECT_FALSE(wheel->IsBroken());
    EXPECT_FLOAT_EQ(wheel->GetInflateFactor(), 0.2f);
    // In the run each fuse's receiver sits at its tag on the wheel, each apart.
    scene.Start();
    scene.Step();
    const FVector3 centre = wheel->GetPosition();
    for (int i = 0; i < W::ROCKET_COUNT; i++) {
        SCOPED_TRACE(i);
        const W::Rocket& rocket = wheel->GetRocket(i);
        EXPECT_EQ(rocket.State, int32_t(W::ROCKET_WAITING));
        ASSERT_NE(rocket.Receiver, nullptr);
        EXPECT_EQ(rocket.Receiver->GetRadius(), 0.2f);
        EXPECT_TRUE(rocket.Receiver->GetShapeFlags() & V::SHAPE_ACTIVE);
        const FMatrix4 at = rocket.Receiver->GetTransform();
        EXPECT_NEAR(at.m[0][3] - centre.x, rocket.FireTag.m[0][3], 1e-5f);
        EXPECT_NEAR(at.m[1][3] - centre.y, rocket.FireTag.m[1][3], 1e-5f);
        EXPECT_GT(std::hypot(rocket.FireTag.m[0][3], rocket.FireTag.m[1][3]), 0.5f);
        EXPECT_NE(rocket.Fuse, nullptr);
        EXPECT_NE(rocket.Flame, nullptr);
        EXPECT_NE(rocket.FuseSample.Sound, nullptr);
        EXPECT_NE(rocket.ThrustSample.Sound, nullptr);
    }
    scene.Stop();
}

// A rocket lit by fire: heat 0.69 does nothing; 0.7 lights it, its fuse
// burns 2 s and it thrusts 6 s, counted in steps.
TEST(RocketWheelTest, FireFromSevenTenthsLightsARocketThatBurnsTwoSecondsAndThrustsSix) {
    for (float heat : {0.69f, 0.7f}) {
        SCOPED_TRACE(heat);
        WheelScene scene;
        W* wheel = scene.Wheel();
        ASSERT_NE(wheel, nullptr);
        scene.Start();
        EXPECT_NE(wheel->GetAxle(), nullptr);
        Fire(wheel, 2, heat);
        wheel->Tick(kDt, nullptr, 0);
        if (heat < 0.7f) {
            for (int i = 0; i < W::ROCKET_COUNT; i++) EXPECT_EQ(wheel->GetRocket(i).State, int32_t(W::ROCKET_WAITING));
            scene.Stop();
            continue;
        }
        EXPECT_EQ(wheel->GetRocket(2).State, int32_t(W::ROCKET_BURNING));
        EXPECT_EQ(wheel->GetRocket(0).State, int32_t(W::ROCKET_WAITING));
        int fuse = 0;
        while (wheel->GetRocket(2).State == W::ROCKET_BURNING && fuse < 400) {
            scene.Step();
            fuse++;
        }
        EXPECT_EQ(fuse, StepsOf(2.0f));
        EXPECT_EQ(wheel->GetRocket(2).State, int32_t(W::ROCKET_THRUSTING));
        // Thrusting, its fuse takes no more fire.
        EXPECT_FALSE(wheel->GetRocket(2).Receiver->GetShapeFlags() & (V::SHAPE_ACTIVE | V::SHAPE_REACHED));
        int thrust = 0;
        while (wheel->GetRocket(2).State == W::ROCKET_THRUSTING && thrust < 600) {
            scene.Step();
            thrust++;
        }
        EXPECT_EQ(thrust, StepsOf(6.0f));
        EXPECT_EQ(wheel->GetRocket(2).State, int32_t(W::ROCKET_SPENT));
        EXPECT_FALSE(wheel->IsBroken());
        scene.Stop();
        // The run's end makes every rocket wait again.
        EXPECT_EQ(wheel->GetRocket(2).State, int32_t(W::ROCKET_WAITING));
        EXPECT_EQ(wheel->GetAxle(), nullptr);
    }
}

// One or two rockets thrusting, flipped or not: the first thrust step turns
// the wheel anticlockwise when flipped, clockwise otherwise, two rockets
// twice as fast; then the wheel stays on its axle.
TEST(RocketWheelTest, EachThrustingRocketAddsATorqueOfOneSignedByFlip) {
    const struct {
        int flip;
        int rockets;
        float sign;
    } kCases[] = {{0, 1, -1.0f}, {1, 1, 1.0f}, {0, 2, -1.0f}, {3, 2, 1.0f}};
    float single = 0.0f;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "flip " << c.flip << ", " << c.rockets << " rockets");
        WheelScene scene;
        W* wheel = scene.Wheel();
        ASSERT_NE(wheel, nullptr);
        wheel->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{c.flip});
        EXPECT_EQ(wheel->GetCustomizeValue(FName("Flip")), c.flip % 2);
        const FVector3 at = wheel->GetPosition();
        scene.Start();
        for (int i = 0; i < c.rockets; i++) Fire(wheel, i, 1.0f);
        while (wheel->GetRocket(0).State != W::ROCKET_THRUSTING) scene.Step();
        EXPECT_FLOAT_EQ(Spin(scene, wheel), 0.0f);
        // A torque added in a step's tick acts in the next step's solve.
        scene.Step();
        scene.Step();
        const float w = Spin(scene, wheel);
        EXPECT_GT(w * c.sign, 0.0f);
        if (c.rockets == 1 && c.flip == 0) single = std::fabs(w);
        if (c.rockets == 2) {
            EXPECT_NEAR(std::fabs(w), 2.0f * single, 1e-3f * single);
        }
        for (int i = 0; i < 60; i++) scene.Step();
        const FVector3 p = scene.Physics()->GetPosition(wheel, 0);
        EXPECT_NEAR(p.x, at.x, 1e-3f);
        EXPECT_NEAR(p.y, at.y, 1e-3f);
        scene.Stop();
    }
}

// Two rockets drive the wheel up to about 20 rad/s and no faster; the output
// rises in the first step at 2 rad/s and stays high after the thrust ends
// and the wheel slows, until the run stops.
TEST(RocketWheelTest, TwoRocketsSettleNearTwentyAndTheOutputLatchesAtTwo) {
    WheelScene scene;
    W* wheel = scene.Wheel();
    ASSERT_NE(wheel, nullptr);
    scene.Start();
    Fire(wheel, 0, 1.0f);
    Fire(wheel, 1, 1.0f);
    float fastest = 0.0f;
    int rose = -1;
    for (int step = 0; step < 120 + 360 + 5; step++) {
        const float before = std::fabs(Spin(scene, wheel));
        scene.Step();
        const float w = std::fabs(Spin(scene, wheel));
        fastest = std::max(fastest, w);
        if (rose < 0 && OutputHigh(wheel)) {
            rose = step;
            EXPECT_LT(before, 2.0f);
            EXPECT_GE(w, 2.0f);
        }
    }
    EXPECT_GE(rose, 0);
    EXPECT_GT(fastest, 19.5f);
    EXPECT_LT(fastest, 20.5f);
    ASSERT_EQ(wheel->GetRocket(0).State, int32_t(W::ROCKET_SPENT));
    // Let it slow well below 2: the output stays high.
    scene.Physics()->SetAngularVelocity(wheel, 0, FVector3(0.0f, 0.0f, 0.5f));
    for (int i = 0; i < 30; i++) scene.Step();
    EXPECT_LT(std::fabs(Spin(scene, wheel)), 2.0f);
    EXPECT_TRUE(OutputHigh(wheel));
    EXPECT_EQ(wheel->GetLogicOut(0)->GetPlayerMask(), 0u);
    scene.Stop();
    EXPECT_FALSE(OutputHigh(wheel));
}

// The output carries the bit of the player operating the wheel in the steps
// it is written, and no player's once the operation has ended: a player who
// lit the rocket by a direct take and let go is not credited when it fires.
TEST(RocketWheelTest, TheOutputCarriesTheOperatorOnlyWhileTheWheelIsOperated) {
    WheelScene scene;
    W* wheel = scene.Wheel();
    ASSERT_NE(wheel, nullptr);
    wheel->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x4});
    scene.Start();
    const ZBWiiPart::Interactive third{0x4, 2, 2, -1};
    // A press that lights and lets go at once, as B pressed over the wheel.
    wheel->InteractionDirectStart(third);
    scene.Step();
    wheel->InteractionDirectStop();
    ASSERT_EQ(wheel->GetRocket(0).State, int32_t(W::ROCKET_BURNING));
    int step = 0;
    while (!OutputHigh(wheel) && step < 300) {
        scene.Step();
        step++;
    }
    ASSERT_TRUE(OutputHigh(wheel));
    EXPECT_EQ(wheel->GetLogicOut(0)->GetPlayerMask(), 0u);
    // Taken again while it spins: the steps write the player's bit.
    wheel->InteractionStart(third);
    scene.Step();
    ASSERT_GE(std::fabs(Spin(scene, wheel)), 2.0f);
    EXPECT_EQ(wheel->GetLogicOut(0)->GetPlayerMask(), 0x4u);
    // Let go: the next step writes no player's bit.
    wheel->InteractionStop();
    scene.Step();
    ASSERT_GE(std::fabs(Spin(scene, wheel)), 2.0f);
    EXPECT_TRUE(OutputHigh(wheel));
    EXPECT_EQ(wheel->GetLogicOut(0)->GetPlayerMask(), 0u);
    scene.Stop();
}

// The special button lights the lowest waiting rocket, one a press; after
// the fourth the wheel is used up and a player can no longer operate it.
TEST(RocketWheelTest, FourPressesLightTheRocketsInOrderAndThenTheWheelIsUsedUp) {
    WheelScene scene;
    W* wheel = scene.Wheel();
    ASSERT_NE(wheel, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    scene.Start();
    wheel->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_TRUE(wheel->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    FInputMap::EventArgs press{};
    press.User = player->GetUser();
    // Not this player's part: nothing lights.
    wheel->SpecialDown(nullptr, &press);
    scene.Step();
    for (int i = 0; i < W::ROCKET_COUNT; i++) EXPECT_EQ(wheel->GetRocket(i).State, int32_t(W::ROCKET_WAITING));
    player->SetPartCurrent(wheel, -1);
    for (int n = 0; n < W::ROCKET_COUNT; n++) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(wheel->IsBroken());
        wheel->SpecialDown(nullptr, &press);
        scene.Step();
        for (int i = 0; i < W::ROCKET_COUNT; i++) {
            EXPECT_EQ(wheel->GetRocket(i).State != W::ROCKET_WAITING, i <= n) << i;
        }
    }
    EXPECT_TRUE(wheel->IsBroken());
    wheel->SpecialDown(nullptr, &press);
    scene.Step();
    wheel->InteractionStop();
    EXPECT_FALSE(wheel->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    wheel->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_FALSE(wheel->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    wheel->InteractionDirectStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_FALSE(wheel->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    scene.Stop();
}

// A direct take lights a rocket only for a player the wheel allows.
TEST(RocketWheelTest, ADirectTakeLightsARocketForAnAllowedPlayerOnly) {
    for (uint32_t allowed : {0x2u, 0x1u}) {
        SCOPED_TRACE(allowed);
        WheelScene scene;
        W* wheel = scene.Wheel();
        ASSERT_NE(wheel, nullptr);
        wheel->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{int32_t(allowed)});
        scene.Start();
        wheel->InteractionDirectStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        EXPECT_TRUE(wheel->GetPartFlags() & ZBWiiPart::PART_OPERATED);
        scene.Step();
        wheel->InteractionDirectStop();
        EXPECT_FALSE(wheel->GetPartFlags() & ZBWiiPart::PART_OPERATED);
        EXPECT_EQ(wheel->GetRocket(0).State, int32_t(allowed & 0x1u ? W::ROCKET_BURNING : W::ROCKET_WAITING));
        scene.Stop();
    }
}

TEST(RocketWheelTest, BeltwheelOffDestroysTheBeltAndWithdrawsTheSlotOnFreesIt) {
    WheelScene scene;
    W* wheel = scene.Wheel(32, 16);
    ASSERT_NE(wheel, nullptr);
    ZBWiiPart* other = scene.Spawn("ZBWiiBeltWheel", 40, 16);
    ASSERT_NE(other, nullptr);
    auto* belt = static_cast<ZBWiiBelt*>(scene.Spawn("ZBWiiBelt", 0, 0));
    ASSERT_NE(belt, nullptr);
    const int slot = wheel->GetBeltSlot();
    ASSERT_EQ(belt->Connect(belt->GetFirstSlot(), slot, wheel, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wheel->Connect(slot, belt->GetFirstSlot(), belt, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(belt->Connect(belt->GetSecondSlot(), 0, other, ZBWiiPart::SLOT_CONNECTED), 1);
    other->Connect(0, belt->GetSecondSlot(), belt, ZBWiiPart::SLOT_CONNECTED);
    wheel->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{0});
    EXPECT_TRUE(belt->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_EQ(wheel->GetConnectSlotPart(slot), nullptr);
    EXPECT_EQ(wheel->GetConnectSlotState(slot), uint32_t(ZBWiiPart::SLOT_WITHDRAWN));
    EXPECT_EQ(wheel->GetCustomizeValue(FName("Beltwheel")), 0);
    EXPECT_FALSE(ModelPartDrawn(wheel, wheel->GetBeltWheelPart()));
    // No belt joins a withdrawn slot.
    auto* refused = static_cast<ZBWiiBelt*>(scene.Spawn("ZBWiiBelt", 0, 0));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(wheel->Connect(slot, refused->GetFirstSlot(), refused, ZBWiiPart::SLOT_CONNECTED), 0);
    wheel->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(wheel->GetConnectSlotState(slot), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_TRUE(ModelPartDrawn(wheel, wheel->GetBeltWheelPart()));
}

TEST(RocketWheelTest, TheRecordHoldsTheStepPlayersColourAndFlip) {
    WheelScene scene;
    W* wheel = scene.Wheel();
    ASSERT_NE(wheel, nullptr);
    wheel->RotateToGrid(5);
    wheel->Customize(FName("Color"), ZBWiiPart::CustomizeValue{-3});
    EXPECT_EQ(wheel->GetColor(), 2);
    wheel->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{9});
    wheel->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    FSkeleton* skeleton = wheel->GetSkeleton();
    ASSERT_NE(skeleton, nullptr);
    // Flipped, the rotation bone is turned half round the vertical axis.
    EXPECT_NEAR(ZBWiiSkeletalDevice::BoneLocal(skeleton, wheel->GetRotationBone()).m[0][0], -1.0f, 1e-5f);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive out(little);
        out.OpenForSaving();
        ASSERT_EQ(wheel->Export(&out), 1);
        ASSERT_GE(out.bytes.size(), 8u);
        const std::vector<uint8_t> tail(out.bytes.begin() + 4, out.bytes.begin() + 8);
        EXPECT_EQ(tail, little ? (std::vector<uint8_t>{5, 0, 0x29, 0x01}) : (std::vector<uint8_t>{0, 5, 0x01, 0x29}));
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        W* copy = scene.Wheel(8, 8);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_EQ(copy->GetRotationStep(), 5u);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 9u);
        EXPECT_EQ(copy->GetCustomizeValue(FName("Flip")), 1);
        EXPECT_NEAR(ZBWiiSkeletalDevice::BoneLocal(copy->GetSkeleton(), copy->GetRotationBone()).m[0][0], -1.0f,
                    1e-5f);
        ByteArchive cut(little);
        cut.bytes.assign(out.bytes.begin(), out.bytes.begin() + 7);
        cut.OpenForLoading();
        W* damaged = scene.Wheel(16, 8);
        ASSERT_NE(damaged, nullptr);
        EXPECT_EQ(damaged->Import(&cut), 0);
        EXPECT_EQ(damaged->GetCustomizeValue(FName("Flip")), 0);
        EXPECT_EQ(damaged->GetColor(), 4);
    }
}

// Two runs of a wheel lit by fire and by a press: the same trace.
TEST(RocketWheelTest, TwoRunsGoAlike) {
    WheelScene scene;
    W* wheel = scene.Wheel();
    ASSERT_NE(wheel, nullptr);
    wheel->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
    scene.LooseBall(FVector2(wheel->GetPosition().x + 0.3f, wheel->GetPosition().y + 2.0f), 0.2f);
    scene.before = [&](int step) {
        if (step == 0) Fire(wheel, 3, 0.8f);
        if (step == 40) wheel->InteractionDirectStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        if (step == 41) wheel->InteractionDirectStop();
    };
    scene.after = [&](PartTraceRow& row) {
        row.Add(Spin(scene, wheel));
        for (int i = 0; i < W::ROCKET_COUNT; i++) row.Add(wheel->GetRocket(i).State);
        row.Add(OutputHigh(wheel) ? 1 : 0);
    };
    const PartTrace first = scene.Run(300);
    const PartTrace second = scene.Run(300);
    EXPECT_EQ(first, second) << first.Difference(second);
}

}  // namespace zbwiirocketwheeltest
