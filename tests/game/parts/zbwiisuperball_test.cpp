// The super ball on the recording devices: the kick armed by a hard hit and
// given three running ticks later by the gravity's band, the jump of a ball
// players operate, the bounce's flash, sound and rumble, the wind burst's
// and the glow's course in ticks, the tube's quiet and the end of a run,
// and the colour on the outer ring only.
#include "game/parts/zbwiisuperball.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"
#include "support/game/gameharness.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"
#include "partbehavioursfixture.h"

namespace zbwiisuperballtest {

using partbehavioursfixture::PartBehavioursTest;
// Ticks are counted at this step throughout: half a second is 30 ticks, though the float sum may
// land slightly to either side of 0.5.
constexpr float kStep = 1.0f / 60.0f;

// The fixture ticks the ball by hand instead of stepping the level. Positions, velocities and
// gravity therefore stay as the test sets them, and forces are read back from the recording
// physics device rather than moving the ball.
class SuperBallTest : public PartBehavioursTest {
protected:
    // Balls spawn at (2, 3). A test that needs two at once gives the second its own name.
    ZBWiiSuperBall* SuperBall(const char* name = "Super") {
        return static_cast<ZBWiiSuperBall*>(Spawn(ZBWiiSuperBall::Constants(), FVector2(2.0f, 3.0f), name));
    }
    // The level running, the ball started in it.
    void Run(ZBWiiSuperBall* ball) {
        // Editing has to be off before the ticks: in an edited level a bounced ball stays in its
        // bounced state and nothing advances.
        world->level->EnableEditor(0);
        ball->Start();
    }
    void Ticks(ZBWiiSuperBall* ball, int count) {
        for (int i = 0; i < count; i++) ball->Tick(kStep, nullptr, 0);
    }
    // The forces given to the ball so far.
    std::vector<FVector3> Forces(ZBWiiSuperBall* ball) {
        std::vector<FVector3> forces;
        for (const FTestPhysicsDevice::ForceCall& call : physics->m_Forces) {
            // The device's list is shared, so the entity, the call and body -1 are all matched.
            // Other recorded calls then cannot upset the counts the tests make.
            if (call.Entity == ball && call.Call == "AddForce" && call.Body == -1) forces.push_back(call.Force);
        }
        return forces;
    }
    // The speed is passed squared, as the arming threshold is compared: 100 becomes a relative
    // velocity of (0, 10, 0). The normal goes in as given, with no normalising here.
    FPhysicsDevice::Contact Hit(float relSq, const FVector3& normal) {
        FPhysicsDevice::Contact contact;
        contact.RelativeVelocity = FVector3(0.0f, std::sqrt(relSq), 0.0f);
        contact.Normal = normal;
        return contact;
    }
    // The shader the model instance's part of that name shows.
    FShader* PartShader(ZBWiiSuperBall* ball, const char* part) {
        // The index from FindPart is used unchecked, so the named part must exist in the ball's
        // model. A test with a reduced model may ask only for parts it wrote.
        const int index = ball->GetModel()->FindPart(0, FName(part));
        return ball->GetModelInstance()->GetPart(0, index)->GetShader();
    }
};

TEST_F(SuperBallTest, TheSphereGlowsThroughItsOwnShaderInstanceAndColourDressesTheRingOnly) {
    ZBWiiSuperBall* ball = SuperBall();
    ZBWiiSuperBall* other = SuperBall("Other");
    ASSERT_NE(ball->GetSphereShader(), nullptr);
    // The glow is written into the shader instance's colours, so two balls sharing one instance
    // would flash together.
    EXPECT_NE(ball->GetSphereShader(), other->GetSphereShader());
    const int sphere = ball->GetModel()->FindPart(0, FName("SuperballSphere"));
    EXPECT_EQ(ball->GetModelInstance()->GetPart(0, sphere)->GetShaderInstance(), ball->GetSphereShader());
    EXPECT_EQ(ball->GetSphereShader()->DiffuseColor.r, 0.0f);
    EXPECT_EQ(ball->GetSphereShader()->EmissiveColor.g, 0.0f);
    // Colour 4 by default, on the ring.
    EXPECT_EQ(PartShader(ball, "SuperballOuterRing"), ball->GetColorShader(4));
    FShader* sphereShader = PartShader(ball, "SuperballSphere");
    FShader* bodyShader = PartShader(ball, "Body");
    ball->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    // Colour values wrap round five entries, 0 to 4: 7 becomes 2 here, and the negative -2 in the
    // last test becomes 3.
    EXPECT_EQ(ball->GetColorIndex(), 2);
    EXPECT_EQ(PartShader(ball, "SuperballOuterRing"), ball->GetColorShader(2));
    EXPECT_EQ(PartShader(ball, "SuperballSphere"), sphereShader);
    EXPECT_EQ(PartShader(ball, "Body"), bodyShader);
    // A bounce lights this ball's sphere alone.
    ball->Bounce();
    EXPECT_EQ(ball->GetSphereShader()->DiffuseColor.r, 1.0f);
    EXPECT_EQ(ball->GetSphereShader()->EmissiveColor.b, 1.0f);
    // The flash raises red, green and blue to 1 but leaves the emissive alpha at 0.
    EXPECT_EQ(ball->GetSphereShader()->EmissiveColor.a, 0.0f);
    EXPECT_EQ(other->GetSphereShader()->DiffuseColor.r, 0.0f);
}

TEST_F(SuperBallTest, TheWindValueHasAnIdleBurstCircleAndAReceiverThatFollowsTheBall) {
    ZBWiiSuperBall* ball = SuperBall();
    ASSERT_EQ(ball->GetSystemValue(FName("WindSystem")), ball->GetWindValue());
    ASSERT_NE(ball->GetWindSource(), nullptr);
    EXPECT_EQ(ball->GetWindSource()->GetRadius(), 1.5f);
    EXPECT_EQ(ball->GetWindSource()->GetShapeFlags(), uint32_t(ZBWiiSystemValue::SHAPE_ACTIVE));
    // The shape points at the ball's own data, so a strength written there is what the source
    // carries. At rest the circle is already active, but with strength 0.
    EXPECT_EQ(ball->GetWindSource()->GetShapeData(), ball->GetWindSourceData());
    EXPECT_EQ(ball->GetWindSourceData()->Strength, 0.0f);
    ASSERT_NE(ball->GetWindReceiver(), nullptr);
    EXPECT_EQ(ball->GetWindReceiver()->GetShapeFlags(), uint32_t(ZBWiiSystemValue::SHAPE_ACTIVE));
    EXPECT_NE(ball->GetWindReceiver()->GetShapeData(), nullptr);
    Run(ball);
    // Moved after the start, so the receiver can only match if the tick copies the ball's position
    // into its transform. The translation sits in the fourth column.
    ball->SetPosition(FVector3(-4.0f, 7.5f, 0.0f));
    Ticks(ball, 1);
    EXPECT_EQ(ball->GetWindReceiver()->GetTransform().m[0][3], -4.0f);
    EXPECT_EQ(ball->GetWindReceiver()->GetTransform().m[1][3], 7.5f);
}

TEST_F(SuperBallTest, AHardHitKicksAlongTheNormalOnTheThirdRunningTickByTheGravitysBand) {
    // The hit arms the kick when its squared speed is strictly above 100 x g² / 39.24², capped at
    // 100. For gravity 5 that is 100 x 25 / 1539.7777, about 1.62. For gravity 80 it would be
    // about 416 without the cap, yet 101 arms. Only the threshold is capped: the kick still grows
    // with gravity, 10.7 x 80 = 856. Without gravity the threshold is 0 and the kick a flat 160,
    // so a contact at rest does not arm.
    const struct {
        const char* what;
        FVector3 gravity;
        float relSq;
        bool arms;
        float kick;
    } kCases[] = {
        {"standard, speed 10", FVector3(0, -39.24f, 0), 100.0f, false, 0.0f},
        {"standard, harder", FVector3(0, -39.24f, 0), 100.5f, true, 10.7f * 39.24f},
        {"beyond standard: capped", FVector3(0, -80.0f, 0), 101.0f, true, 10.7f * 80.0f},
        {"middle band", FVector3(0, -5.0f, 0), 100.0f * 25.0f / 1539.7777f + 0.01f, true, 45.0f * 5.0f},
        {"weak band", FVector3(2.0f, 0, 0), 100.0f * 4.0f / 1539.7777f + 0.01f, true, 1600.0f * 2.0f},
        {"none", FVector3(0, 0, 0), 0.0001f, true, 160.0f},
        {"none, at rest", FVector3(0, 0, 0), 0.0f, false, 0.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        physics->m_Gravity = c.gravity;
        physics->m_Forces.clear();
        ZBWiiSuperBall* ball = SuperBall();
        Run(ball);
        // The normal has length 2 on purpose of the check below: the kick must come out at 10.7 x
        // 39.24, about 420, and not double, so only the normal's direction counts.
        FPhysicsDevice::Contact hit = Hit(c.relSq, FVector3(0.0f, 2.0f, 0.0f));
        ball->Contact(nullptr, &hit);
        EXPECT_EQ(ball->GetBounceCountdown(), c.arms ? 3 : 0);
        // A second hit during the countdown changes nothing.
        if (c.arms) {
            // This hit is faster and points along x. The force checked below has x = 0 and still
            // falls on the third tick, so the first hit's normal is kept and the countdown is not
            // restarted.
            FPhysicsDevice::Contact later = Hit(c.relSq * 4.0f + 1000.0f, FVector3(1.0f, 0.0f, 0.0f));
            ball->Contact(nullptr, &later);
        }
        // Two ticks bring the countdown from 3 to 1 without a force; the next one delivers the
        // kick.
        Ticks(ball, 2);
        EXPECT_TRUE(Forces(ball).empty());
        EXPECT_EQ(ball->GetBurstState(), int32_t(ZBWiiSuperBall::BURST_IDLE));
        Ticks(ball, 1);
        const std::vector<FVector3> forces = Forces(ball);
        if (!c.arms) {
            EXPECT_TRUE(forces.empty());
        } else {
            ASSERT_EQ(forces.size(), 1u);
            EXPECT_EQ(forces[0].x, 0.0f);
            EXPECT_NEAR(forces[0].y, c.kick, c.kick * 1e-5f);
            // The kick's bounce starts the burst in the same tick.
            EXPECT_EQ(ball->GetBurstState(), int32_t(ZBWiiSuperBall::BURST_BLOWING));
            EXPECT_EQ(ball->GetBounceCountdown(), 0);
        }
        ball->Destroy(1);
        // Back to editing, so that each case goes through the same switch to running with a new
        // ball.
        world->level->EnableEditor(1);
    }
}

TEST_F(SuperBallTest, AnOperatedBallJumpsOnItsPlayersButtonAtMostEveryHalfSecondAndNeverKicks) {
    physics->m_Gravity = FVector3(0.0f, -39.24f, 0.0f);
    ZBWiiSuperBall* ball = SuperBall();
    ball->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
    Run(ball);
    // The button counts only from the player whose current part is this ball, so this must be set
    // before the presses.
    record->SetPartCurrent(ball, -1);
    ball->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
    FInputMap::EventArgs press = Pointer("IMCSpecial", 0.0f, 0.0f);
    // A hard hit arms no kick that comes.
    FPhysicsDevice::Contact hit = Hit(1000.0f, FVector3(0.0f, 1.0f, 0.0f));
    // A squared speed of 1000 is well above the threshold of 100. A kick along this normal would
    // be a force of (0, 420), which the check of the recorded forces below would catch.
    ball->Contact(nullptr, &hit);
    // Held down for two seconds: the button asks again every tick.
    std::vector<int> jumps;
    // The jump follows the direction of travel with a fixed size of 500: (3, 4) has length 5, so
    // the force is (0.6, 0.8) x 500 = (300, 400).
    physics->m_LinearVelocity = FVector3(3.0f, 4.0f, 0.0f);
    for (int tick = 1; tick <= 120; tick++) {
        ball->SpecialDown(nullptr, &press);
        const size_t before = Forces(ball).size();
        Ticks(ball, 1);
        if (Forces(ball).size() > before) jumps.push_back(tick);
    }
    // A jump once more than half a second has passed since the start or the
    // last jump (30 ticks of 1/60 s add up to a little more in floats).
    ASSERT_EQ(jumps.size(), 4u);
    EXPECT_GE(jumps[0], 30);
    // Four evenly spaced jumps within 120 ticks, the first no earlier than tick 30, leave only 30,
    // 60, 90 and 120. A spacing of 31 would put the fourth at 124.
    for (size_t i = 1; i < jumps.size(); i++) EXPECT_EQ(jumps[i] - jumps[i - 1], jumps[0]) << i;
    for (const FVector3& force : Forces(ball)) {
        EXPECT_NEAR(force.x, 300.0f, 1e-3f);
        EXPECT_NEAR(force.y, 400.0f, 1e-3f);
    }
    // Nearly at rest, it jumps straight against gravity.
    physics->m_Forces.clear();
    // At speed 0.5 the direction of travel is not used; gravity points down, so the 500 goes
    // straight up.
    physics->m_LinearVelocity = FVector3(0.5f, 0.0f, 0.0f);
    ball->SpecialDown(nullptr, &press);
    // A single press is remembered through the wait. The 31 ticks cover one wait of half a second
    // but not two, hence exactly one force.
    Ticks(ball, 31);
    ASSERT_EQ(Forces(ball).size(), 1u);
    EXPECT_NEAR(Forces(ball)[0].y, 500.0f, 1e-3f);
    // Released, or pressed by a player whose part it is not: no jump.
    physics->m_Forces.clear();
    ball->SpecialDown(nullptr, &press);
    ball->SpecialUp(nullptr, &press);
    ZBWiiUserData* other = AttachUserData(world->game, 1);
    ASSERT_NE(other, nullptr);
    FInputMap::EventArgs otherPress = Pointer("IMCSpecial", 0.0f, 0.0f, other->GetUser());
    ball->SpecialDown(nullptr, &otherPress);
    // Forty ticks outlast the half-second wait, so the absence of a force comes from the release
    // and the wrong player, not from the timer.
    Ticks(ball, 40);
    EXPECT_TRUE(Forces(ball).empty());
    ball->InteractionStop();
}

TEST_F(SuperBallTest, TheBurstBlowsForEightTicksThenTheGlowFadesOverAboutFifteen) {
    ZBWiiSuperBall* ball = SuperBall();
    Run(ball);
    ball->SetPosition(FVector3(5.0f, 1.0f, 0.0f));
    // The bounce itself only sets the state and the full glow; the wind source changes on the
    // following tick.
    ball->Bounce();
    EXPECT_EQ(ball->GetBurstState(), int32_t(ZBWiiSuperBall::BURST_BOUNCED));
    EXPECT_EQ(ball->GetGlow(), 1.0f);
    // While blowing, the source carries the reached flag beside the active one; at rest the active
    // flag alone remains.
    const uint32_t blowing = ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED;
    int blowingTicks = 0;
    for (int i = 0; i < 8; i++) {
        Ticks(ball, 1);
        if (ball->GetBurstState() == ZBWiiSuperBall::BURST_BLOWING) {
            blowingTicks++;
            EXPECT_EQ(ball->GetWindSource()->GetShapeFlags(), blowing);
            EXPECT_EQ(ball->GetWindSourceData()->Strength, 70.0f);
        }
    }
    // Seven ticks end still blowing; the eighth counts down too and stops it.
    EXPECT_EQ(blowingTicks, 7);
    EXPECT_EQ(ball->GetBurstState(), int32_t(ZBWiiSuperBall::BURST_FADING));
    EXPECT_EQ(ball->GetWindSource()->GetShapeFlags(), uint32_t(ZBWiiSystemValue::SHAPE_ACTIVE));
    EXPECT_EQ(ball->GetWindSourceData()->Strength, 0.0f);
    // Blown where the bounce was.
    EXPECT_EQ(ball->GetWindSource()->GetTransform().m[0][3], 5.0f);
    float last = 1.0f;
    int fading = 0;
    // The limit of 100 keeps a glow that never runs out from hanging the test; the bounds below
    // would then fail.
    while (ball->GetBurstState() == ZBWiiSuperBall::BURST_FADING && fading < 100) {
        Ticks(ball, 1);
        fading++;
        EXPECT_LT(ball->GetGlow(), last);
        last = ball->GetGlow();
        EXPECT_EQ(ball->GetSphereShader()->EmissiveColor.r, last);
    }
    EXPECT_GE(fading, 15);
    EXPECT_LE(fading, 16);
    // The fade must end at exactly 0, not just near it, and the state returns to idle with it.
    EXPECT_EQ(ball->GetGlow(), 0.0f);
    EXPECT_EQ(ball->GetBurstState(), int32_t(ZBWiiSuperBall::BURST_IDLE));
    // While the level is edited nothing runs.
    world->level->EnableEditor(1);
    ball->Bounce();
    // Twenty ticks would carry a running ball past its eight blowing ticks, so a state still at
    // bounced means the ticks did nothing.
    Ticks(ball, 20);
    EXPECT_EQ(ball->GetBurstState(), int32_t(ZBWiiSuperBall::BURST_BOUNCED));
}

TEST_F(SuperBallTest, ABounceSoundsOnceAtATimeWithTheRumbleOnTheOperatorsRemote) {
    ZBWiiSuperBall* ball = SuperBall();
    Run(ball);
    ball->SetPosition(FVector3(1.0f, 2.0f, 0.0f));
    ball->InteractionStart(ZBWiiPart::Interactive{4, 2, 2, -1});
    // The journal holds earlier calls too, so the reading starts from its present length.
    size_t mark = TestJournal::Get().calls.size();
    ball->Bounce();
    std::vector<std::string> calls;
    for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) {
        const std::string& call = TestJournal::Get().calls[i];
        if (call.find("Sound") != std::string::npos || call.find("Effect") != std::string::npos) {
            // This drops the text up to the first dot. In a call without a dot, find returns npos,
            // which plus one wraps to 0 and keeps the whole string.
            calls.push_back(call.substr(call.find('.') + 1));
        }
    }
    ASSERT_GE(calls.size(), 5u) << [&] {
        std::string all;
        for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) all += TestJournal::Get().calls[i] + "\n";
        return all;
    }();
    // The order is fixed: the sound on remote 2, its volume, the rumble, then the television's
    // sound with -1 as the last argument.
    EXPECT_EQ(calls[0], "PlaySound(SuperBallBounceSample,20,-2,2)");
    // Searching backwards from position 0 is a prefix test, so the volume's value is left open.
    EXPECT_EQ(calls[1].rfind("SetVolume(0,", 0), 0u);
    EXPECT_EQ(calls[2].rfind("StartEffect 2 ", 0), 0u);
    EXPECT_EQ(calls[3], "PlaySound(SuperBallBounceSample,20,-2,-1)");
    EXPECT_EQ(sound->m_Channels[1].position.x, 1.0f);
    EXPECT_EQ(sound->m_Channels[1].position.y, 2.0f);
    // Two voices were started, and the sample keeps the second, the television's, which is also
    // the one placed at the ball.
    EXPECT_EQ(ball->GetBounceSample().Voice, 1);
    // While the television's voice plays, another bounce is silent but flashes.
    ball->Stop();
    // Stopping clears the glow, so the full glow checked below can only come from the new bounce.
    ball->Start();
    mark = TestJournal::Get().calls.size();
    ball->Bounce();
    EXPECT_EQ(ball->GetGlow(), 1.0f);
    for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) {
        EXPECT_EQ(TestJournal::Get().calls[i].find("PlaySound"), std::string::npos);
    }
    ball->InteractionStop();
}

TEST_F(SuperBallTest, TakenInByATubeItBouncesQuietlyUntilTheRunStops) {
    ZBWiiSuperBall* ball = SuperBall();
    Run(ball);
    ball->SuckedIn();
    EXPECT_EQ(ball->GetSuckedIn(), 1);
    const size_t mark = TestJournal::Get().calls.size();
    ball->Bounce();
    EXPECT_EQ(ball->GetBurstState(), int32_t(ZBWiiSuperBall::BURST_IDLE));
    EXPECT_EQ(ball->GetGlow(), 0.0f);
    for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) {
        EXPECT_EQ(TestJournal::Get().calls[i].find("PlaySound"), std::string::npos);
    }
    // Stop ends the tube's hold, the burst and the glow.
    ball->Stop();
    EXPECT_EQ(ball->GetSuckedIn(), 0);
    ball->Start();
    ball->Bounce();
    // One tick takes the bounce into blowing, so the stop interrupts a burst that has wind and
    // glow to clear.
    Ticks(ball, 1);
    ASSERT_EQ(ball->GetBurstState(), int32_t(ZBWiiSuperBall::BURST_BLOWING));
    ball->Stop();
    EXPECT_EQ(ball->GetBurstState(), int32_t(ZBWiiSuperBall::BURST_IDLE));
    EXPECT_EQ(ball->GetGlow(), 0.0f);
    EXPECT_EQ(ball->GetSphereShader()->DiffuseColor.r, 0.0f);
    EXPECT_EQ(ball->GetWindSource()->GetShapeFlags(), uint32_t(ZBWiiSystemValue::SHAPE_ACTIVE));
    EXPECT_EQ(ball->GetWindSourceData()->Strength, 0.0f);
}

TEST_F(SuperBallTest, AModelWithoutSphereOrRingLeavesGlowAndColourUnshownAndNothingElse) {
    // The storage must be rewritten before the ball is spawned, since the ball's model is built
    // from it.
    partbehavioursfixture::WritePartStorage(world->harness->files, ZBWiiSuperBall::Constants(), {"Body"});
    ZBWiiSuperBall* ball = SuperBall();
    ASSERT_NE(ball->GetModelInstance(), nullptr);
    // With no sphere there is no shader instance, so the bounce, fade and stop below all run with
    // this pointer null.
    EXPECT_EQ(ball->GetSphereShader(), nullptr);
    FShader* body = PartShader(ball, "Body");
    ball->Customize(FName("Color"), ZBWiiPart::CustomizeValue{-2});
    EXPECT_EQ(ball->GetColorIndex(), 3);
    EXPECT_EQ(PartShader(ball, "Body"), body);
    // Without particles there is no emitter; the burst still blows.
    EXPECT_EQ(ball->GetWindEmitter(), nullptr);
    Run(ball);
    ball->Bounce();
    Ticks(ball, 1);
    EXPECT_EQ(ball->GetBurstState(), int32_t(ZBWiiSuperBall::BURST_BLOWING));
    EXPECT_EQ(ball->GetWindSourceData()->Strength, 70.0f);
    // With the tick before, that makes 31: eight to the end of the blowing and at most sixteen of
    // fading need 24.
    Ticks(ball, 30);
    EXPECT_EQ(ball->GetBurstState(), int32_t(ZBWiiSuperBall::BURST_IDLE));
    ball->Stop();
}

}  // namespace zbwiisuperballtest
