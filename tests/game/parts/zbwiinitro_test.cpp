// The nitro bottle from the disc's storage in the part scene: built with its
// blast, receiver, emitter and outputs; the jolt and the chain at their
// thresholds; the contact trigger; the source for exactly one step, the
// outputs on through the half second, the removal and the level restored;
// the statistics and award with and without a profile; the record; a bottle
// dropped on the floor, twice and bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiinitro.h"
#include "game/parts/zbwiisignalsteps.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"

namespace zbwiinitrotest {

using V = ZBWiiSystemValue;
using N = ZBWiiNitro;

struct NitroScene : PartScene {
    explicit NitroScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NONE) : PartScene(gravity) {
        for (const char* path : {"Parts/nitro.ovs", "Systems/explosion.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    ZBWiiNitro* Bottle(float x, float y) {
        auto* bottle = static_cast<ZBWiiNitro*>(Spawn("ZBWiiNitro", 32, 8));
        if (bottle) bottle->SetPosition(FVector3(x, y, 0.0f));
        return bottle;
    }
    // Started, with the bottle's damping off so a set velocity stays.
    void StartStill(ZBWiiNitro* bottle) {
        Start();
        Physics()->SetLinearDamping(bottle, -1, 0.0f);
    }
};

bool SourceOn(ZBWiiNitro* bottle) {
    const uint32_t on = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    return (bottle->GetExplosionSource()->GetShapeFlags() & on) == on;
}

TEST(NitroTest, IsBuiltWithItsBlastReceiverEmitterAndOutputsAndItsRecordWord) {
    NitroScene scene;
    ZBWiiNitro* bottle = scene.Bottle(1.0f, 2.0f);
    ZBWiiNitro* loaded = scene.Bottle(3.0f, 2.0f);
    ASSERT_TRUE(bottle && loaded);
    EXPECT_EQ(bottle->GetState(), N::STATE_INTACT);
    EXPECT_EQ(bottle->GetExplosionSource()->GetRadius(), 4.0f);
    EXPECT_EQ(bottle->GetExplosionSourceData()->Strength, 1500.0f);
    EXPECT_EQ(bottle->GetExplosionSource()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    ASSERT_NE(bottle->GetExplosionEmitter(), nullptr);
    EXPECT_FALSE(bottle->GetExplosionEmitter()->IsEnabled());
    ASSERT_EQ(bottle->GetConnectSlotCount(), 2);
    EXPECT_EQ(bottle->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(bottle->GetConnectSlotSystem(1), FName("Info"));
    EXPECT_NE(bottle->GetDescription(), nullptr);
    EXPECT_NE(bottle->GetBounceSample().Sound, nullptr);
    // Colour 2 and players 0b1001: the word 0x0029, in both byte orders.
    ZBWiiPart::CustomizeValue v;
    v.Value = -3;
    bottle->Customize(FName("Color"), v);
    EXPECT_EQ(bottle->GetColor(), 2);
    v.Value = 0x9;
    bottle->Customize(FName("InteractiveID"), v);
    bottle->RotateToGrid(2);
    // Cut inside the word: refused, nothing changed.
    ExpectColourRecordBothWays(bottle, loaded, 2, {{6, 0x29, 0x00}, {7, 0x00, 0x29}}, 7);
}

TEST(NitroTest, AJoltAbove125AndABlastAbove1000SetItOffAndTheirLimitsDoNot) {
    enum Kind { JOLT, CHAIN };
    const struct {
        Kind kind;
        FVector3 velocity;
        float blast;
        bool goesOff;
    } cases[] = {
        {JOLT, FVector3(11.0f, 2.0f, 0.0f), 0.0f, false},   // a squared speed of exactly 125
        {JOLT, FVector3(11.0f, 2.1f, 0.0f), 0.0f, true},    // 125.41
        {CHAIN, FVector3(0, 0, 0), 1000.0f, false},
        {CHAIN, FVector3(0, 0, 0), 1000.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.kind == JOLT ? "jolt " : "blast ") << c.velocity.y << " " << c.blast);
        NitroScene scene;
        ZBWiiNitro* bottle = scene.Bottle(0.0f, 3.0f);
        ASSERT_NE(bottle, nullptr);
        scene.StartStill(bottle);
        scene.Step();
        if (c.kind == JOLT) {
            scene.Physics()->SetLinearVelocity(bottle, -1, c.velocity);
        } else {
            bottle->GetExplosionReceiver()->RaiseShapeFlags(V::SHAPE_REACHED);
            bottle->GetExplosionReceiverData()->Impact = c.blast;
        }
        scene.Step();
        EXPECT_EQ(bottle->GetState(), c.goesOff ? N::STATE_EXPLODING : N::STATE_INTACT);
        EXPECT_EQ(bottle->GetExplosionReceiverData()->Impact, 0.0f) << "a blast counts in its own step";
        // The same speed kept is no jolt; a bottle set off explodes in the next step.
        scene.Step();
        EXPECT_EQ(bottle->GetState(), c.goesOff ? N::STATE_EXPLODED : N::STATE_INTACT);
        EXPECT_EQ(SourceOn(bottle), c.goesOff);
        scene.Stop();
    }
}

TEST(NitroTest, AFastBodyStrikingItTriggersUnlessItsOwnVelocityChangedBy10) {
    const struct {
        FVector3 other;    // the striking body's velocity in the contact
        FVector3 own;      // the bottle's velocity now, its previous one being 0
        bool goesOff;
    } cases[] = {
        {FVector3(10.0f, 0.0f, 0.0f), FVector3(0, 0, 0), false},                  // a squared 100
        {FVector3(10.001f, 0.0f, 0.0f), FVector3(0, 0, 0), true},
        {FVector3(20.0f, 0.0f, 0.0f), FVector3(3.0f, 1.0f, 0.0f), false},         // own change of 10
        {FVector3(20.0f, 0.0f, 0.0f), FVector3(3.0f, 0.9f, 0.0f), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.other.x << " / " << c.own.x << ", " << c.own.y);
        NitroScene scene;
        ZBWiiNitro* bottle = scene.Bottle(0.0f, 3.0f);
        ASSERT_NE(bottle, nullptr);
        scene.StartStill(bottle);
        scene.Step();
        ASSERT_EQ(bottle->GetPreviousVelocity().x, 0.0f);
        scene.Physics()->SetLinearVelocity(bottle, -1, c.own);
        FPhysicsDevice::Contact contact;
        contact.OwnLinearVelocity = FVector3(0.0f, 0.0f, 0.0f);
        contact.OtherLinearVelocity = c.other;
        contact.Normal = FVector3(1.0f, 0.0f, 0.0f);
        bottle->Contact(nullptr, &contact);
        EXPECT_EQ(bottle->GetState(), c.goesOff ? N::STATE_EXPLODING : N::STATE_INTACT);
        scene.Stop();
    }
}

TEST(NitroTest, TheSourceBurnsForOneStepTheOutputsStayOnHalfASecondAndTheLevelComesBack) {
    for (bool withProfile : {true, false}) {
        SCOPED_TRACE(withProfile ? "a profile" : "no profile");
        NitroScene scene;
        ZBWiiGame* game = scene.game;
        ZBWiiProfile* profile = FreshAwardsProfile(game);
        ZBWiiAwards* awards = game->GetAwards();
        ASSERT_TRUE(profile && awards);
        profile->SetVariousProgressValue(N::EXPLOSIONS_PROGRESS, 199);
        if (!withProfile) game->SetActiveProfile(-1);
        ZBWiiNitro* bottle = scene.Bottle(0.0f, 3.0f);
        ASSERT_NE(bottle, nullptr);
        const FVector3 where = bottle->GetPosition();
        scene.Start();
        scene.Step();
        bottle->InteractionStart(ZBWiiPart::Interactive{0x4, -1, 0, -1});
        bottle->GetExplosionReceiver()->RaiseShapeFlags(V::SHAPE_REACHED);
        bottle->GetExplosionReceiverData()->Impact = 2000.0f;
        std::vector<int> source, high;
        int gone = -1;
        for (int i = 0; i < 60 && gone < 0; i++) {
            scene.Step();
            // A destroyed bottle leaves the level's list at the end of its step.
            if (scene.Find("ZBWiiNitro") == bottle) {
                if (SourceOn(bottle)) source.push_back(i);
                if (ZBWiiSignalSteps::IsHigh(bottle->GetLogicOut(0))) {
                    high.push_back(i);
                    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(bottle->GetLogicOut(0)), 0x4u);
                }
            } else {
                gone = i;
            }
        }
        // Set off in step 0, the blast in step 1, on through steps 2 to 32
        // (over 0.5 s, the last when it turns to removal), gone in the step after.
        EXPECT_EQ(source, std::vector<int>{1});
        ASSERT_FALSE(high.empty());
        EXPECT_EQ(high.front(), 2);
        EXPECT_EQ(int(high.size()), high.back() - high.front() + 1);
        EXPECT_GE(high.back(), 31);
        EXPECT_LE(high.back(), 32);
        EXPECT_EQ(gone, high.back() + 1);
        EXPECT_EQ(profile->GetVariousProgressValue(N::EXPLOSIONS_PROGRESS), withProfile ? 200 : 199);
        EXPECT_EQ(awards->IsAwardAchieved(N::EXPLOSIONS_AWARD), withProfile);
        scene.Stop();
        ZBWiiNitro* back = static_cast<ZBWiiNitro*>(scene.Find("ZBWiiNitro"));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->IsVisible());
        EXPECT_EQ(back->GetPosition().x, where.x);
        EXPECT_FALSE(SourceOn(back));
        EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(back->GetLogicOut(0)));
    }
}

TEST(NitroTest, ABottleRestingOnTheFloorStaysAndOneDroppedHardExplodesTheSameTwice) {
    const struct {
        float height;
        bool explodes;
    } cases[] = {{0.02f, false}, {10.5f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        NitroScene scene(VURorAvuveDezi::GRAVITY_NORMAL);
        scene.Box();
        ASSERT_NE(scene.Bottle(0.0f, c.height), nullptr);
        int exploded = -1;
        scene.after = [&](PartTraceRow& row) {
            // The level's own bottle, gone once it has been removed.
            auto* bottle = static_cast<ZBWiiNitro*>(scene.Find("ZBWiiNitro"));
            const int32_t state = bottle ? bottle->GetState() : N::STATE_REMOVING + 1;
            if (exploded < 0 && state >= N::STATE_EXPLODED) exploded = scene.StepNumber();
            row.Add(state);
        };
        const PartTrace first = scene.Run(150);
        const int once = exploded;
        exploded = -1;
        const PartTrace second = scene.Run(150);
        EXPECT_EQ(first, second) << first.Difference(second);
        EXPECT_EQ(once, exploded);
        EXPECT_EQ(once >= 0, c.explodes);
    }
}

}  // namespace zbwiinitrotest
