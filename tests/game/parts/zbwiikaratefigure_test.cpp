// The karate figure from the disc's storage in the part scene: built with its
// areas, poses and outputs; a ball thrown at a figure nobody may operate
// struck back along the contact's normal at the next step with the area's
// sample; the player's punch as a table of gestures, the cooldown and a limb
// still striking; a part standing in a limb's area pushed away; the outputs
// with the operator's mask; the punch count and its award on a test
// profile; the record in both byte orders and a damaged one; and a level
// of figures run twice alike.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/modelinstance.h"
#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiikaratefigure.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/gameharness.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/soundcalls.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"

namespace zbwiikaratefiguretest {

using K = ZBWiiKarateFigure;
// The two ways to strike index this table differently. A player's punch on limb k plays entry k,
// while a contact strike plays the entry named by the target's SampleIndex: limbs 0 to 3 give 2,
// 0, 1 and 3.
const char* const kSamples[4] = {"KarateFigurePunch01Sample", "KarateFigurePunch02Sample", "KarateFigureKick01Sample",
                                 "KarateFigureKick02Sample"};

// The storages are loaded in the constructor, so they are in before a test can spawn a figure,
// which needs its description, samples and model. Tests that place bodies by hand pass
// GRAVITY_NONE to keep them from falling; the default is normal gravity.
struct KarateScene : PartScene {
    explicit KarateScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NORMAL) : PartScene(gravity) {
        UseDiscStorage("Parts/karatefigure.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // Spawn takes a cell, so the exact place is set afterwards. The result is null when the spawn
    // fails, which is why tests assert it before use.
    K* Figure(float x = 0.0f, float y = 0.75f) {
        auto* figure = static_cast<K*>(Spawn("ZBWiiKarateFigure", 32, 3));
        if (figure) figure->SetPosition(FVector3(x, y, 0.0f));
        return figure;
    }
};

// Counts sounds of whatever name on whatever speaker, so a result of 0 proves silence. The mark is
// the journal's length taken before the action under test; earlier calls are thereby left out.
int AllPlays(size_t mark) {
    int count = 0;
    for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) {
        // Searching backwards from position 0 can match at the start only, so this is a prefix
        // test; its true or false adds 1 or 0.
        count += TestJournal::Get().calls[i].rfind("PlaySound(", 0) == 0;
    }
    return count;
}

// The braces zero every field that is not set here. Punch takes the arguments by pointer, so
// callers keep the returned value in a local variable.
FInputMap::EventArgs Gesture(ZBWiiUserData* from, float x, float y) {
    FInputMap::EventArgs args{};
    args.User = from->GetUser();
    args.Vector[0] = x;
    args.Vector[1] = y;
    return args;
}

TEST(KarateFigureTest, IsBuiltWithItsAreasPosesAndOutputs) {
    KarateScene scene;
    K* figure = scene.Figure();
    ASSERT_NE(figure, nullptr);
    EXPECT_NE(figure->GetDescription(), nullptr);
    EXPECT_NE(figure->GetActionRumble(), nullptr);
    for (int i = 0; i < 4; i++) EXPECT_NE(figure->GetStrikeSample(i).Sound, nullptr) << i;
    // One area circle per quarter, each a sensor, in the limbs' order.
    for (int k = 0; k < K::LIMBS; k++) {
        // Index 0 is not accepted for an area, and the inner loop compares with the earlier limbs
        // only, which is enough to show that all the shapes differ.
        SCOPED_TRACE(k);
        EXPECT_GE(figure->GetAreaShape(k), 1);
        for (int j = 0; j < k; j++) EXPECT_NE(figure->GetAreaShape(k), figure->GetAreaShape(j));
        const int32_t bits[4] = {4, 1, 2, 8};
        // The bits are separate powers of two, so limbs striking together add up to one pose
        // index: upper left 1 and upper right 2 give pose 3.
        EXPECT_EQ(figure->GetTarget(k).PoseBit, bits[k]);
    }
    // Every pose found, only the resting one shown, the hats in colour 4.
    for (int m = 0; m < K::POSES; m++) {
        SCOPED_TRACE(m);
        ASSERT_GE(figure->GetBodyPart(m), 0);
        ASSERT_GE(figure->GetHatPart(m), 0);
        EXPECT_EQ(ModelPartDrawn(figure, figure->GetBodyPart(m)), m == 0);
        // Body and hat are separate model parts for each pose and have to be switched together, or
        // a figure would show a hat from another pose.
        EXPECT_EQ(ModelPartDrawn(figure, figure->GetHatPart(m)), m == 0);
        EXPECT_EQ(figure->GetModelInstance()->GetPart(0, figure->GetHatPart(m))->GetShader(),
                  figure->GetColorShader(4));
    }
    EXPECT_EQ(figure->GetPose(), 0);
    EXPECT_EQ(figure->GetLogicOutCount(), 1);
    EXPECT_EQ(figure->GetInfoOutCount(), 1);
    EXPECT_GE(figure->GetLogicOutTag(), 0);
    EXPECT_GE(figure->GetInfoOutTag(), 0);
    EXPECT_TRUE(figure->GetEntityPhysicsFlags() & FEntity::PHYSICS_TRIGGER);
    EXPECT_TRUE(figure->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_FALSE(figure->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(figure->GetRotationGridSize(), 0.0f);
    EXPECT_EQ(figure->GetLinearDamping(), 0.5f);
    EXPECT_EQ(figure->GetHighlight().Scale.y, 1.2f);

    // A colour outside the range is brought back into it: 8 reads back as 3, the remainder of 8
    // divided by 5.
    CustomizeKey(figure, "Color", 8);
    EXPECT_EQ(figure->GetCustomizeValue(FName("Color")), 3);
    // Pose 5 is hidden at this point. Checking its hat shows that a new colour reaches the poses
    // not on display, so a later pose change needs no recolouring.
    EXPECT_EQ(figure->GetModelInstance()->GetPart(0, figure->GetHatPart(5))->GetShader(), figure->GetColorShader(3));
    CustomizeKey(figure, "Color", -2);
    EXPECT_EQ(figure->GetCustomizeValue(FName("Color")), 3);
    CustomizeKey(figure, "InteractiveID", 9);
    EXPECT_EQ(figure->GetCustomizeValue(FName("InteractiveID")), 9);
    EXPECT_EQ(figure->GetCustomizeValue(FName("Flip")), 0);
}

// Each case hands Contact a hand-made contact, so the result depends on the table row and not on
// how the solver happens to bring two bodies together.
TEST(KarateFigureTest, AHitOnAFigureNobodyMayOperateOrdersTheAreasStrike) {
    // Contacts handed to a figure at (0, 3): where, how fast, what.
    const struct {
        const char* name;
        uint32_t players;
        // A world position, judged against the figure's centre at (0, 3). The sign of x picks the
        // side; a height equal to the centre counts as upper, so 3.0 gives limb 2 and 2.9 gives
        // limb 3.
        FVector2 at;
        // The square of the speed; the contact is given its root. A value of 4 means speed 2 and
        // strikes, a value of 1 means speed 1 and does not.
        float speedSq;
        bool staticOther;
        int limb;  // -1: no strike
        int sample;
    } cases[] = {
        {"lower left", 0, {-0.3f, 2.5f}, 4.0f, false, 0, 2},
        {"upper left", 0, {-0.3f, 3.5f}, 4.0f, false, 1, 0},
        {"upper right", 0, {0.3f, 3.0f}, 4.0f, false, 2, 1},
        {"lower right", 0, {0.3f, 2.9f}, 4.0f, false, 3, 3},
        {"too slow", 0, {0.3f, 3.5f}, 1.0f, false, -1, -1},
        {"a fixed part", 0, {0.3f, 3.5f}, 4.0f, true, -1, -1},
        {"operable", 2, {0.3f, 3.5f}, 4.0f, false, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so that no target state, pose or output is carried into the
        // next one.
        KarateScene scene(VURorAvuveDezi::GRAVITY_NONE);
        K* figure = scene.Figure(0.0f, 3.0f);
        // The other part stands three units to the right, clear of the figure, so the contact made
        // below is the one that counts.
        ZBWiiPart* other = c.staticOther ? scene.Block(FVector2(3.0f, 3.0f), FVector2(0.2f, 0.2f))
                                         : scene.LooseBall(FVector2(3.0f, 3.0f), 0.2f);
        ASSERT_TRUE(figure && other);
        CustomizeKey(figure, "InteractiveID", int32_t(c.players));
        scene.Start();
        scene.Step();
        // Taken after the start and the first step, so sounds they may cause are not counted.
        const size_t mark = TestJournal::Get().calls.size();
        FPhysicsDevice::Contact contact;
        contact.pOther = other;
        contact.Position = FVector3(c.at.x, c.at.y, 0.0f);
        // A normal of unit length with unequal components, so the expected force can be traced:
        // 0.8 times 250 gives the 200 checked in Force.y.
        contact.Normal = FVector3(0.6f, 0.8f, 0.0f);
        contact.RelativeVelocity = FVector3(std::sqrt(c.speedSq), 0.0f, 0.0f);
        figure->Contact(other, &contact);
        for (int k = 0; k < K::LIMBS; k++) {
            // Contact may only order a strike. The other limbs have to stay ready, and in the
            // cases without a limb (-1) that holds for all of them.
            EXPECT_EQ(figure->GetTarget(k).State, k == c.limb ? K::TARGET_ORDERED : K::TARGET_READY) << k;
        }
        if (c.limb >= 0) {
            EXPECT_EQ(figure->GetTarget(c.limb).StruckPart, other);
            EXPECT_FLOAT_EQ(figure->GetTarget(c.limb).Force.y, 200.0f);
            EXPECT_EQ(figure->GetTarget(c.limb).SampleIndex, c.sample);
        }
        EXPECT_EQ(AllPlays(mark), 0);
        // The step carries out the order: the target goes from ordered to striking, and the
        // sample, the pose and the output follow. Before it, no sound may have been played.
        scene.Step();
        if (c.limb >= 0) {
            EXPECT_EQ(figure->GetTarget(c.limb).State, K::TARGET_STRIKING);
            EXPECT_EQ(Plays(mark, kSamples[c.sample], -1), 1);
            EXPECT_EQ(figure->GetPose(), figure->GetTarget(c.limb).PoseBit);
            EXPECT_TRUE(ZBWiiSignalSteps::IsHigh(figure->GetLogicOut(0)));
            // The output is high but carries no player's bit, because nobody operates the figure.
            EXPECT_EQ(ZBWiiSignalSteps::MaskOf(figure->GetLogicOut(0)), 0u);
        } else {
            EXPECT_EQ(AllPlays(mark), 0);
            EXPECT_EQ(figure->GetPose(), 0);
        }
        scene.Stop();
    }
}

// Here the physics produces the contact itself. The ball flies left at height 3.55, above the
// centre at 3, and arrives from the right, so it has to meet limb 2.
TEST(KarateFigureTest, ABallThrownAtAnUnoperatedFigureIsStruckBackAlongTheNormal) {
    KarateScene scene(VURorAvuveDezi::GRAVITY_NONE);
    K* figure = scene.Figure(0.0f, 3.0f);
    ZBWiiPart* ball = scene.LooseBall(FVector2(3.0f, 3.55f), 0.2f, 1.0f, 0.0f);
    ASSERT_TRUE(figure && ball);
    scene.Start();
    scene.Physics()->SetLinearVelocity(ball, -1, FVector3(-6.0f, 0.0f, 0.0f));
    const size_t mark = TestJournal::Get().calls.size();
    int struckAt = -1;
    float fastestAway = 0.0f;
    for (int i = 0; i < 60; i++) {
        scene.Step();
        // Keeps the first step at which the limb is seen striking; later steps must not overwrite
        // it.
        if (struckAt < 0 && figure->GetTarget(2).State == K::TARGET_STRIKING) struckAt = i;
        // Positive x leads away from the figure. The ball came in at -6, so a positive value means
        // it has been turned round, and the maximum is kept because the push may show some steps
        // after the strike begins.
        if (struckAt >= 0) fastestAway = std::max(fastestAway, scene.Physics()->GetLinearVelocity(ball, -1).x);
    }
    // The upper right arm: its sample, its pose, then the ball flies off to
    // the right much faster than it would bounce.
    ASSERT_GE(struckAt, 0);
    EXPECT_EQ(Plays(mark, kSamples[1], -1), 1);
    EXPECT_GT(fastestAway, 3.0f);
    scene.Stop();
    // Stopping the scene has to leave the figure at rest, even if a strike was running at that
    // moment.
    EXPECT_EQ(figure->GetPose(), 0);
    EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(figure->GetLogicOut(0)));
}

// The signs of x and y choose the limb and the length does not matter: (0.1, 0.1) strikes limb 2
// as surely as (-2, -2) strikes limb 0. A gesture straight along an axis, a zero one and one that
// is not a number give -1.
TEST(KarateFigureTest, ThePlayersPunchStrikesTheLimbOfItsDiagonal) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float x, y;
        int limb;
    } cases[] = {
        {"left", -1.0f, 0.0f, -1},        {"up", 0.0f, 1.0f, -1},       {"right", 3.0f, 0.0f, -1},
        {"down", 0.0f, -0.5f, -1},        {"lower left", -2.0f, -2.0f, 0}, {"upper left", -0.5f, 0.6f, 1},
        {"upper right", 0.1f, 0.1f, 2},   {"lower right", 1.0f, -0.9f, 3}, {"nowhere", 0.0f, 0.0f, -1},
        {"no number", nan, 1.0f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(K::LimbOfPunch(c.x, c.y), c.limb);
        KarateScene scene(VURorAvuveDezi::GRAVITY_NONE);
        K* figure = scene.Figure(0.0f, 3.0f);
        ASSERT_NE(figure, nullptr);
        // The value is a mask with one bit per player: 0x2 is bit 1 and admits player 1, the index
        // the user data is attached under. The same mask is expected from the output further down.
        CustomizeKey(figure, "InteractiveID", 0x2);
        ZBWiiUserData* player = AttachUserData(scene.game, 1);
        player->SetPartCurrent(figure, -1);
        scene.Start();
        scene.Step();
        figure->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
        const size_t mark = TestJournal::Get().calls.size();
        FInputMap::EventArgs punch = Gesture(player, c.x, c.y);
        // Unlike a contact, a punch skips the ordered state: the limb strikes and the samples play
        // inside this call. Pose and output still wait for the next step.
        figure->Punch(nullptr, &punch);
        if (c.limb < 0) {
            EXPECT_EQ(AllPlays(mark), 0);
            // A gesture that picks no limb must not start the cooldown, or it would hold back the
            // next proper punch.
            EXPECT_EQ(figure->GetPunchCooldown(), 0.0f);
        } else {
            // Sample k on the player's remote and on the television.
            EXPECT_EQ(figure->GetTarget(c.limb).State, K::TARGET_STRIKING);
            EXPECT_EQ(Plays(mark, kSamples[c.limb], 1), 1);
            EXPECT_EQ(Plays(mark, kSamples[c.limb], -1), 1);
            EXPECT_EQ(figure->GetPunchCooldown(), 0.25f);
            scene.Step();
            EXPECT_EQ(figure->GetPose(), figure->GetTarget(c.limb).PoseBit);
            EXPECT_TRUE(ZBWiiSignalSteps::IsHigh(figure->GetLogicOut(0)));
            EXPECT_EQ(ZBWiiSignalSteps::MaskOf(figure->GetLogicOut(0)), 0x2u);
        }
        figure->InteractionStop();
        scene.Stop();
        // Undoes the attachment of this round, since the next case builds a new scene with its own
        // game and attaches a player to that.
        DetachUserData();
    }
}

// Steps of 0.1 s make the times easy to follow. One limb is set striking by a contact and another
// by a punch, so the test can tell apart the three reasons for refusing a punch: the wrong player,
// a limb still busy and the cooldown.
TEST(KarateFigureTest, PunchesWaitForTheCooldownAndALimbStillStrikingAndEndTogether) {
    KarateScene scene(VURorAvuveDezi::GRAVITY_NONE);
    K* figure = scene.Figure(0.0f, 3.0f);
    ZBWiiPart* ball = scene.LooseBall(FVector2(3.0f, 3.0f), 0.2f);
    ASSERT_TRUE(figure && ball);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    player->SetPartCurrent(figure, -1);
    scene.Start();
    scene.Step(0.1f);
    // A hit on the upper right while nobody may operate the figure.
    FPhysicsDevice::Contact contact;
    contact.pOther = ball;
    contact.Position = FVector3(0.3f, 3.4f, 0.0f);
    contact.Normal = FVector3(1.0f, 0.0f, 0.0f);
    contact.RelativeVelocity = FVector3(3.0f, 0.0f, 0.0f);
    figure->Contact(ball, &contact);
    scene.Step(0.1f);
    ASSERT_EQ(figure->GetTarget(2).State, K::TARGET_STRIKING);
    // Made operable only after the hit, because a figure that players may operate does not answer
    // contacts with a strike.
    CustomizeKey(figure, "InteractiveID", 1);
    figure->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    size_t mark = TestJournal::Get().calls.size();
    // Another player's punch, and one at the striking limb, do nothing.
    FInputMap::EventArgs punch = Gesture(other, -1.0f, 1.0f);
    // This gesture points at the upper left, which is ready, so the refusal can only come from who
    // is punching.
    figure->Punch(nullptr, &punch);
    punch = Gesture(player, 1.0f, 1.0f);
    figure->Punch(nullptr, &punch);
    EXPECT_EQ(AllPlays(mark), 0);
    // Refused punches leave the cooldown at zero; otherwise the valid punch that follows would be
    // refused as well.
    EXPECT_EQ(figure->GetPunchCooldown(), 0.0f);
    // The upper left strikes; a second punch within 0.25 s does not.
    punch = Gesture(player, -1.0f, 1.0f);
    figure->Punch(nullptr, &punch);
    EXPECT_EQ(figure->GetTarget(1).State, K::TARGET_STRIKING);
    punch = Gesture(player, -1.0f, -1.0f);
    // The lower left limb is ready and the player is the right one, so the cooldown is all that
    // stops this punch.
    figure->Punch(nullptr, &punch);
    EXPECT_EQ(figure->GetTarget(0).State, K::TARGET_READY);
    EXPECT_EQ(Plays(mark, kSamples[1], 0), 1);
    // Zero plays of entry 2 confirm the refusal, as a punch on limb 0 would have used that limb's
    // own entry, 0, and a contact strike entry 2.
    EXPECT_EQ(Plays(mark, kSamples[2], 0), 0);
    scene.Step(0.1f);
    // Both arms up: the pose of mask 3.
    EXPECT_EQ(figure->GetPose(), 3);
    EXPECT_TRUE(ModelPartDrawn(figure, figure->GetBodyPart(3)));
    EXPECT_FALSE(ModelPartDrawn(figure, figure->GetBodyPart(0)));
    // The right arm was set off by a contact without a player, yet the output now carries bit 0 of
    // the player whose punch joined it.
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(figure->GetLogicOut(0)), 0x1u);
    // The right arm's time ends the left arm's strike with it.
    scene.Step(0.1f);
    scene.Step(0.1f);
    EXPECT_EQ(figure->GetTarget(2).State, K::TARGET_READY);
    EXPECT_EQ(figure->GetTarget(1).State, K::TARGET_READY);
    scene.Step(0.1f);
    EXPECT_EQ(figure->GetPose(), 0);
    EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(figure->GetLogicOut(0)));
    // The cooldown is over: the lower left kicks.
    mark = TestJournal::Get().calls.size();
    punch = Gesture(player, -1.0f, -1.0f);
    // Four steps, 0.4 s, have passed since the left arm's punch, more than the 0.25 s of the
    // cooldown, and the limb refused earlier is accepted.
    figure->Punch(nullptr, &punch);
    EXPECT_EQ(figure->GetTarget(0).State, K::TARGET_STRIKING);
    EXPECT_EQ(Plays(mark, kSamples[0], 0), 1);
    figure->InteractionStop();
    scene.Stop();
    DetachUserData();
}

// With gravity off and nothing else touching the box, the speeds measured after the punch come
// from the punch itself.
TEST(KarateFigureTest, APunchPushesThePartStandingInTheLimbsAreaAndTheFigureBack) {
    KarateScene scene(VURorAvuveDezi::GRAVITY_NONE);
    K* figure = scene.Figure(0.0f, 3.0f);
    // A box in the upper left area.
    ZBWiiPart* box = scene.LooseBox(FVector2(-0.7f, 3.5f), FVector2(0.1f, 0.1f));
    ASSERT_TRUE(figure && box);
    CustomizeKey(figure, "InteractiveID", 1);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    player->SetPartCurrent(figure, -1);
    scene.Start();
    scene.Step();
    scene.Step();
    // The areas are sensors, so the part is known only once the physics has stepped; the punch
    // must come after that to find something to push.
    ASSERT_EQ(figure->GetTarget(1).PartInArea, box);
    EXPECT_EQ(figure->GetTarget(2).PartInArea, nullptr);
    figure->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    FInputMap::EventArgs punch = Gesture(player, -3.0f, 3.0f);
    figure->Punch(nullptr, &punch);
    scene.Step();
    const FVector3 boxSpeed = scene.Physics()->GetLinearVelocity(box, -1);
    const FVector3 figureSpeed = scene.Physics()->GetLinearVelocity(figure, -1);
    // The punch points up and to the left. The box goes that way, and the figure recoils the
    // opposite way, right and down.
    EXPECT_LT(boxSpeed.x, -1.0f);
    EXPECT_GT(boxSpeed.y, 1.0f);
    EXPECT_GT(figureSpeed.x, 0.0f);
    EXPECT_LT(figureSpeed.y, 0.0f);
    // Gone out of the area, it leaves the limb.
    for (int i = 0; i < 30; i++) scene.Step();
    EXPECT_EQ(figure->GetTarget(1).PartInArea, nullptr);
    figure->InteractionStop();
    scene.Stop();
    DetachUserData();
}

TEST(KarateFigureTest, OperatedPunchesCountForTheActiveProfileAndWinTheAward) {
    KarateScene scene(VURorAvuveDezi::GRAVITY_NONE);
    K* figure = scene.Figure(0.0f, 3.0f);
    ASSERT_NE(figure, nullptr);
    ZBWiiGame* game = scene.game;
    ZBWiiProfile* profile = FreshAwardsProfile(game);
    ZBWiiAwards* awards = game->GetAwards();
    ASSERT_TRUE(profile && awards);
    // Starting at 48 makes two counted punches reach 50, so the award can be checked on both sides
    // of the limit.
    profile->SetVariousProgressValue(K::PUNCH_PROGRESS, 48);
    CustomizeKey(figure, "InteractiveID", 1);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    player->SetPartCurrent(figure, -1);
    scene.Start();
    scene.Step();
    auto punchAfterCooldown = [&] {
        // The wait lets both the cooldown and the previous strike run out, since either would
        // refuse the next punch and spoil the count.
        for (int i = 0; i < 20; i++) scene.Step();
        FInputMap::EventArgs punch = Gesture(player, 1.0f, 1.0f);
        figure->Punch(nullptr, &punch);
    };
    // Struck without being operated: no count.
    punchAfterCooldown();
    EXPECT_EQ(figure->GetTarget(2).State, K::TARGET_STRIKING);
    // The strike itself needs no running interaction, but the count does, so the value stays at 48
    // until InteractionStart is called.
    EXPECT_EQ(profile->GetVariousProgressValue(K::PUNCH_PROGRESS), 48);
    figure->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    // Nothing in the area: it counts all the same; the fiftieth wins.
    punchAfterCooldown();
    EXPECT_EQ(profile->GetVariousProgressValue(K::PUNCH_PROGRESS), 49);
    EXPECT_FALSE(awards->IsAwardAchieved(K::PUNCH_AWARD));
    punchAfterCooldown();
    EXPECT_EQ(profile->GetVariousProgressValue(K::PUNCH_PROGRESS), 50);
    EXPECT_TRUE(awards->IsAwardAchieved(K::PUNCH_AWARD));
    // Without an active profile nothing is counted.
    game->SetActiveProfile(-1);
    punchAfterCooldown();
    // The punch still has to strike when there is no profile to count it for; the old profile
    // keeps its 50.
    EXPECT_EQ(figure->GetTarget(2).State, K::TARGET_STRIKING);
    EXPECT_EQ(profile->GetVariousProgressValue(K::PUNCH_PROGRESS), 50);
    // A profile is made active again before the interaction and the scene are ended.
    game->SetActiveProfile(0);
    figure->InteractionStop();
    scene.Stop();
    DetachUserData();
}

TEST(KarateFigureTest, RecordsKeepColourPlayersAndOutputsInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        KarateScene scene;
        K* figure = scene.Figure();
        CustomizeKey(figure, "Color", 2);
        CustomizeKey(figure, "InteractiveID", 0x5);
        const std::vector<uint8_t> bytes = RecordBytes(figure, !little);
        // Four bytes come before the figure's own three. Byte 4 packs the colour into its high
        // half and the players into its low half, so colour 2 and mask 5 give 0x25.
        ASSERT_EQ(bytes.size(), 7u);
        EXPECT_EQ(bytes[4], 0x25);
        EXPECT_EQ(bytes[5], 0);
        EXPECT_EQ(bytes[6], 0);
        K* copy = scene.Figure();
        ASSERT_EQ(ReadRecordBytes(copy, bytes, !little), 1);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0x5u);
        EXPECT_EQ(copy->GetModelInstance()->GetPart(0, copy->GetHatPart(0))->GetShader(), copy->GetColorShader(2));
        // Writing the copy again has to give the same bytes, so nothing read is lost or changed on
        // the way back.
        EXPECT_EQ(RecordBytes(copy, !little), bytes);
        // A second logic output kept through the record.
        const std::vector<uint8_t> more =
            little ? std::vector<uint8_t>{4, 4, 0, 0, 0x25, 0x01, 0x00, 0x01} : std::vector<uint8_t>{4, 4, 0, 0, 0x25, 0x00, 0x01, 0x01};
        // Bytes 5 and 6 are one 16-bit number, here 1, stored as 01 00 or 00 01. The zero in the
        // first record looks alike in both orders, so this one is needed to catch a wrong order.
        // One more byte follows, and the figure's own output plus one makes two.
        K* grown = scene.Figure();
        ASSERT_EQ(ReadRecordBytes(grown, more, !little), 1);
        EXPECT_EQ(grown->GetLogicOutCount(), 2);
        const std::vector<uint8_t> again = RecordBytes(grown, !little);
        // The first four bytes are left out because those in the expected record were written by
        // hand; the comparison covers the figure's own data.
        EXPECT_EQ(std::vector<uint8_t>(again.begin() + 4, again.end()), std::vector<uint8_t>(more.begin() + 4, more.end()));
        // A colour nibble of 13 reads as 3; a record cut short fails.
        K* reduced = scene.Figure();
        std::vector<uint8_t> odd = bytes;
        // Only the high half matters here: 0xD0 holds 13, and 13 less twice 5 is 3.
        odd[4] = 0xD0;
        ASSERT_EQ(ReadRecordBytes(reduced, odd, !little), 1);
        EXPECT_EQ(reduced->GetColor(), 3);
        K* damaged = scene.Figure();
        // Four bytes end just before the colour, so the read returns 0 and the figure keeps its
        // starting colour, 4.
        EXPECT_EQ(ReadRecordBytes(damaged, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), !little), 0);
        EXPECT_EQ(damaged->GetColor(), 4);
    }
}

// Neither figure has a player's bit in its record, so they answer contacts, and the loose balls
// dropped from above can set off strikes without an operator.
TEST(KarateFigureTest, ALevelOfFiguresReadThroughTheLevelReaderRunsAlikeTwiceAndInASecondProcess) {
    KarateScene scene;
    const std::string json =
        "{\"order\": \"little\", \"parts\": ["
        "{\"class\": \"ZBWiiKarateFigure\", \"cell\": [26, 3], \"flags\": 4, \"rest\": \"400000ffffffff\"},"
        "{\"class\": \"ZBWiiKarateFigure\", \"cell\": [40, 3], \"flags\": 4, \"rest\": \"100000ffffffff\"}]}";
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 2u);
    // The second record begins with 0x10, colour 1 and no players, which shows that the level
    // reader passed the bytes to the right figure.
    EXPECT_EQ(static_cast<K*>(scene.Parts()[1])->GetColor(), 1);
    scene.Box();
    scene.LooseBall(FVector2(-1.35f, 4.0f), 0.25f, 2.0f);
    scene.LooseBall(FVector2(2.2f, 5.0f), 0.25f, 2.0f);
    int strikes = 0;
    // Called for each traced step. Adding the poses to the row makes the comparison cover the
    // figures' poses besides what the trace already holds.
    scene.after = [&](PartTraceRow& row) {
        for (ZBWiiPart* part : scene.Parts()) {
            // Parts other than figures are skipped, as the cast below is valid only for this
            // class.
            if (!part->IsKindOf(K::StaticGetClass())) continue;
            auto* figure = static_cast<K*>(part);
            row.Add(figure->GetPose());
            // Counts figures seen out of the resting pose, once per step, so a single strike adds
            // several. It is there to prove that the run had strikes to compare at all.
            strikes += figure->GetPose() != 0;
        }
    };
    const PartTrace first = scene.Run(120);
    // The process that hands its trace to the parent ends the test here; the comparisons below
    // belong to the parent.
    if (PartScene::HandedToParent(first)) return;
    EXPECT_GT(strikes, 0);
    const PartTrace second = scene.Run(120);
    EXPECT_EQ(first.Difference(second), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiikaratefiguretest
