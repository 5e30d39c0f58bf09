// The cannon ball from the disc's storage in the part scene: hidden and out
// of the pointer's reach from its spawning, and its bounce sound by the
// contact rule (silent below a squared speed of 0.01, grazing, below a
// strength of 8 and on a rope; full volume from 800; no restart while it
// plays) on the real physics device and the recording sound device.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiicannonball.h"
#include "game/parts/zbwiirope.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/modules/testdevices.h"

namespace zbwiicannonballtest {

using Ball = ZBWiiCannonBall;

struct BallScene : PartScene {
    BallScene() {
        for (const char* path : {"Parts/cannon.ovs", "Parts/rope.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    Ball* Spawned() { return static_cast<Ball*>(Spawn("ZBWiiCannonBall", 0, 0)); }
};

TEST(CannonBallTest, ABallHidesWhenSpawnedAndThePointerNeverTakesIt) {
    BallScene scene;
    Ball* ball = scene.Spawned();
    ASSERT_NE(ball, nullptr);
    EXPECT_FALSE(ball->IsVisible());
    EXPECT_FALSE(ball->GetPartFlags() & ZBWiiPart::PART_PICKABLE);
    EXPECT_TRUE(ball->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_NE(ball->GetModel(), nullptr);
    EXPECT_NE(ball->GetBounceSample().Sound, nullptr);
    EXPECT_EQ(ball->GetDescription(), nullptr);
    EXPECT_EQ(ball->GetConnectSlotCount(), 0);
}

// The channels playing the ball's bounce, and the volume of the last.
int Bounces(FTestSoundDevice* sound, const Ball* ball, float* volume = nullptr) {
    int count = 0;
    for (const auto& channel : sound->m_Channels) {
        if (!channel.playing || channel.sample != ball->GetBounceSample().Sound) continue;
        count++;
        if (volume) *volume = channel.volume;
    }
    return count;
}

TEST(CannonBallTest, TheBounceSoundsByTheContactRuleAndNeverOnARope) {
    BallScene scene;
    scene.Box();
    Ball* ball = scene.Spawned();
    ASSERT_NE(ball, nullptr);
    ZBWiiPart* rope = scene.Spawn("ZBWiiRope", 0, 0);
    ASSERT_NE(rope, nullptr);
    ball->Show(1);
    ball->SetPosition(FVector3(0.0f, 3.0f, 0.0f));
    scene.Start();
    FPhysicsDevice* device = scene.Physics();
    FTestSoundDevice* sound = scene.Sound();
    ASSERT_NE(sound, nullptr);
    const float effects = scene.game->GetEffectsVolume();
    const struct {
        const char* name;
        float relativeSq;
        FVector3 velocity;
        bool onRope;
        float factor;  // 0: silent
    } kCases[] = {
        {"squared speed 0.009", 0.009f, FVector3(0.0f, -1.0f, 0.0f), false, 0.0f},
        {"grazing", 100.0f, FVector3(1.0f, 0.0f, 0.0f), false, 0.0f},
        {"strength 7.9", 7.9f, FVector3(0.0f, -1.0f, 0.0f), false, 0.0f},
        {"strength 9", 9.0f, FVector3(0.0f, -2.0f, 0.0f), false, 9.0f / 800.0f},
        {"strength 400 at 60 degrees", 800.0f, FVector3(std::sqrt(3.0f), -1.0f, 0.0f), false, 0.5f},
        {"strength 1600, capped", 1600.0f, FVector3(0.0f, -5.0f, 0.0f), false, 1.0f},
        {"on a rope", 1600.0f, FVector3(0.0f, -5.0f, 0.0f), true, 0.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        device->SetLinearVelocity(ball, -1, c.velocity);
        device->SetAngularVelocity(ball, -1, FVector3(0.0f, 0.0f, 0.0f));
        FPhysicsDevice::Contact hit{};
        hit.Position = ball->GetPosition();
        hit.Normal = FVector3(0.0f, 1.0f, 0.0f);
        hit.RelativeVelocity = FVector3(std::sqrt(c.relativeSq), 0.0f, 0.0f);
        hit.OwnBody = -1;
        hit.pOther = c.onRope ? rope : nullptr;
        ball->Contact(nullptr, &hit);
        float volume = -1.0f;
        ASSERT_EQ(Bounces(sound, ball, &volume), c.factor > 0.0f ? 1 : 0);
        if (c.factor <= 0.0f) continue;
        EXPECT_NEAR(volume, ball->GetBounceSample().Volume * c.factor * effects, 1e-4f);
        // Still playing, a second hit starts nothing.
        ball->Contact(nullptr, &hit);
        EXPECT_EQ(Bounces(sound, ball), 1);
        sound->FinishSound(ball->GetBounceSample().Voice);
    }
    // The run's end stops a bounce still playing.
    FPhysicsDevice::Contact hit{};
    hit.Normal = FVector3(0.0f, 1.0f, 0.0f);
    hit.RelativeVelocity = FVector3(40.0f, 0.0f, 0.0f);
    hit.OwnBody = -1;
    device->SetLinearVelocity(ball, -1, FVector3(0.0f, -5.0f, 0.0f));
    ball->Contact(nullptr, &hit);
    ASSERT_EQ(Bounces(sound, ball), 1);
    scene.Stop();
    EXPECT_EQ(Bounces(sound, ball), 0);
    EXPECT_EQ(ball->GetBounceSample().Voice, -1);
}

}  // namespace zbwiicannonballtest
