// The boxing glove from the disc's storage in the part scene: built with its
// slider and one active button of three; the settings; a ball dropped on the
// active button firing it and on another button not; the operator's special
// button, cancelled by letting go before the next step and ignored from
// another player; one punch per run, the spring's morph following the
// glove's travel, the glove at rest ending the punch; contacts at the
// threshold; records in both byte orders; a level of gloves run twice alike
// and in a second process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/sliderjoint2d.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiboxingglove.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"

namespace zbwiiboxinglovetest {

using S = ZBWiiSkeletalDevice;

// Both storages are set up in the constructor, before any spawn, so every glove a test makes
// through this scene is completed from the disc's data and not from bare defaults.
struct GloveScene : PartScene {
    GloveScene() {
        UseDiscStorage("Parts/boxingglove.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // Spawns at cell (0, 0) and then moves the glove to the exact place asked for, off the grid if
    // need be. Null when the spawn fails, so callers check before use.
    ZBWiiBoxingGlove* Glove(const FVector2& at) {
        auto* glove = static_cast<ZBWiiBoxingGlove*>(Spawn("ZBWiiBoxingGlove", 0, 0));
        if (glove) glove->SetPosition(FVector3(at.x, at.y, 0.0f));
        return glove;
    }
};

// Goes through the game's event path and not straight to the glove, so which player may fire it is
// decided by the code under test.
void Special(ZBWiiGame* game, ZBWiiUserData* player, bool down) {
    SendPlayerEvent(game, player, down ? "IMCSpecialDown" : "IMCSpecialUp");
}

// Counts journal entries that name both the call and the sample. The journal is shared by the
// whole process and keeps growing, so clear it before the stretch to be counted. One punch is two
// entries when an operator fires it.
int Punches() {
    int found = 0;
    for (const std::string& call : TestJournal::Get().calls) {
        found += call.find("PlaySound(") != std::string::npos && call.find("BoxingGlovePunchSample") != std::string::npos;
    }
    return found;
}

// With no output the answer is false and the mask stays as the caller set it. With an output the
// mask is written even while the signal is low, so a test can check both.
bool OutputHigh(ZBWiiBoxingGlove* glove, uint32_t* mask = nullptr) {
    ZBWiiLogicValue::Logic* out = glove->GetLogicOut(0);
    if (!out) return false;
    if (mask) *mask = out->GetPlayerMask();
    return (out->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) != 0;
}

FPhysicsSetup* SetupOf(ZBWiiBoxingGlove* glove) {
    FSkeletalModelInstance* instance = S::InstanceOf(glove);
    return instance ? instance->GetPhysicsSetup() : nullptr;
}

// A part the model lacks counts as hidden, but the glove must have an instance: it is not checked
// here.
bool PartShown(ZBWiiBoxingGlove* glove, int32_t part) {
    FModelInstance::Part* found = S::InstanceOf(glove)->GetPart(0, part);
    return found && (found->GetPartFlags() & FModel::PART_VISIBLE);
}

// The glove's travel out of its rest in the current skeleton.
float Travel(ZBWiiBoxingGlove* glove) {
    // Element [0][3] is the x translation of the bone relative to its parent. The absolute value
    // is taken because the glove rests at a negative x and slides further along its axis, so the
    // sign carries nothing the tests need.
    return std::fabs(S::BoneLocal(S::CurrentSkeleton(glove), glove->GetGloveBone()).m[0][3] - glove->GetGloveRestX());
}

// Gives -1 when the part or its palette is missing. No real weight is negative here, so a
// comparison with 0 fails on a missing palette instead of passing as a relaxed spring.
float SpringWeight(ZBWiiBoxingGlove* glove) {
    auto* spring = static_cast<FSkeletalModelInstance::SkeletalPart*>(S::InstanceOf(glove)->GetPart(0, glove->GetSpringPart()));
    return spring && spring->GetMorphPalettePtr() ? spring->GetMorphPalettePtr()[0] : -1.0f;
}

TEST(BoxingGloveTest, IsBuiltWithItsSliderAndTheFirstButtonActive) {
    GloveScene scene;
    ZBWiiBoxingGlove* glove = scene.Glove(FVector2(0.0f, 2.0f));
    ASSERT_NE(glove, nullptr);
    ASSERT_NE(S::InstanceOf(glove), nullptr);
    EXPECT_NE(glove->GetDescription(), nullptr);
    EXPECT_NE(glove->GetPunchRumble(), nullptr);
    EXPECT_NE(glove->GetPunchSample().Sound, nullptr);
    for (int i = 0; i < 5; i++) EXPECT_NE(glove->GetColorShader(i), nullptr) << i;
    EXPECT_EQ(glove->GetPunchState(), 0);
    EXPECT_FALSE(glove->IsBroken());
    EXPECT_EQ(glove->GetColor(), 1);
    EXPECT_EQ(glove->GetActiveButton(), 0);
    // The one connect slot is the logic output that OutputHigh reads; its tag must exist in the
    // model, hence the index of at least 0 below.
    ASSERT_EQ(glove->GetConnectSlotCount(), 1);
    EXPECT_EQ(glove->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_GE(glove->GetLogicOutTag(), 0);
    // The spring's own animation: one target, exactly a second long.
    ASSERT_NE(glove->GetSpringAnimation(), nullptr);
    // With a length of exactly 1 the spring position, which runs from 0 to 1, can serve directly
    // as a time in the animation.
    EXPECT_EQ(glove->GetSpringAnimation()->GetDuration(), 1.0f);
    EXPECT_EQ(glove->GetSpringAnimation()->GetMorphCount(), 1);
    ASSERT_GE(glove->GetSpringPart(), 0);
    EXPECT_EQ(SpringWeight(glove), 0.0f);
    ZBWiiBoxingGlove* second = scene.Glove(FVector2(4.0f, 2.0f));
    // Each glove needs an animation of its own, since two gloves can be at different points of
    // their punch at the same time.
    EXPECT_NE(second->GetSpringAnimation(), glove->GetSpringAnimation());

    FPhysicsSetup* setup = SetupOf(glove);
    ASSERT_NE(setup, nullptr);
    // Before a run starts nothing may move, so all bodies are static, the glove's included; the
    // glove's body is checked to be static again after a run is stopped.
    for (int i = 0; i < setup->GetBodyCount(); i++) {
        EXPECT_TRUE(setup->GetBodyFlags(i) & FPhysicsSetup::BODY_STATIC) << i;
    }
    ASSERT_EQ(setup->GetJointCount(), 1);
    ASSERT_EQ(setup->GetJoint(0)->Type, FPhysicsSetup::JOINT_SLIDER);
    auto* slider = static_cast<FPhysicsSetup::SliderJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(slider->BodyIndices[0], 0);
    // Bone numbers double as body numbers in this setup, which is why a bone index is compared
    // with a body index here and handed to body calls further down.
    EXPECT_EQ(slider->BodyIndices[1], glove->GetGloveBone());
    EXPECT_LT(glove->GetGloveRestX(), 0.0f);
    EXPECT_EQ(slider->Anchors[0].x, glove->GetGloveRestX());
    EXPECT_EQ(slider->Anchors[0].y, 0.0f);
    // The two axes point opposite ways, and the base's points to negative x. The glove therefore
    // punches left, which is where the tests put the ball to be hit.
    EXPECT_EQ(slider->Axes[0].x, -1.0f);
    EXPECT_EQ(slider->Axes[1].x, 1.0f);
    // Limits and motor are both enabled from the start, but the motor velocity is 0, so the joint
    // drives nothing until the glove fires.
    EXPECT_EQ(slider->JointFlags, uint32_t(FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR));
    EXPECT_EQ(slider->LowerLimit, 0.0f);
    // The upper limit is the full punch: the drop test expects a travel of 0.4 and divides by it
    // to get the spring position.
    EXPECT_FLOAT_EQ(slider->UpperLimit, 0.4f);
    EXPECT_EQ(slider->MotorVelocity, 0.0f);

    EXPECT_TRUE(glove->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(glove->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_TRUE(glove->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x400);
    EXPECT_EQ(glove->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(glove->GetHighlight().Scale.x, 0.8f);
}

TEST(BoxingGloveTest, TypeAndColourAreReducedAndTheActiveButtonAloneIsThere) {
    GloveScene scene;
    ZBWiiBoxingGlove* glove = scene.Glove(FVector2(0.0f, 2.0f));
    ASSERT_NE(glove, nullptr);
    FPhysicsSetup* setup = SetupOf(glove);
    const struct {
        int32_t value;
        int32_t button;
    } types[] = {{5, 2}, {1, 1}, {-1, 2}, {3, 0}, {-4, 2}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.value);
        // The type wraps into 0 to 2 for negative values too: 5 leaves 2, 3 leaves 0, and -4
        // leaves -1 in C++, which becomes 2 after adding 3.
        glove->Customize(FName("Type"), ZBWiiPart::CustomizeValue{t.value});
        EXPECT_EQ(glove->GetCustomizeValue(FName("Type")), t.button);
        for (int i = 0; i < 3; i++) {
            const bool active = i == t.button;
            EXPECT_EQ(PartShown(glove, glove->GetButtonPart(i)), active) << i;
            // Hiding a button is not enough: its body has to be disabled as well, or an invisible
            // button would still stop balls. Both are checked for every button after each change,
            // so a former active button must be switched off again.
            EXPECT_EQ((setup->GetBodyFlags(glove->GetButtonBone(i)) & FPhysicsSetup::BODY_DISABLED) == 0, active) << i;
        }
    }
    const int32_t mesh = glove->GetModel()->FindPart(0, FName("BoxingGloveMesh"));
    for (int32_t value : {7, -3, 4}) {
        glove->Customize(FName("Color"), ZBWiiPart::CustomizeValue{value});
        // The second remainder brings negatives into range: -3 % 5 is -3, plus 5 is 2. 7 also
        // gives 2, while 4 stays 4.
        const int32_t expected = ((value % 5) + 5) % 5;
        EXPECT_EQ(glove->GetCustomizeValue(FName("Color")), expected);
        // Asks the instance's mesh part for its shader, so the colour must reach what is drawn and
        // not only the stored setting.
        EXPECT_EQ(S::InstanceOf(glove)->GetPart(0, mesh)->GetShader(), glove->GetColorShader(expected));
    }
    glove->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{9});
    EXPECT_EQ(glove->GetCustomizeValue(FName("InteractiveID")), 9);
    EXPECT_EQ(glove->GetCustomizeValue(FName("Flip")), 0);
}

// A glove standing on the floor, a ball dropped on one of its button places,
// a light ball left of the glove.
struct DropResult {
    std::vector<int32_t> states;
    // These lists and the states get one entry per step, so the same index in each means the same
    // moment.
    std::vector<float> travel, spring, weight;
    bool highEver = false;
    // Starts far to the right so that the first step's minimum takes the ball's real position.
    float ballLeftmost = 1e9f;
    // The active button's height at the first step and at the last.
    float buttonFirst = 0.0f, buttonLast = 0.0f;
};

// The type picks the active button and dropOn picks the place the ball falls on, so unequal
// arguments make a miss. Only plain values are returned, because the scene and its parts are gone
// when the function ends.
DropResult Drop(int32_t type, int32_t dropOn, int steps = 120) {
    DropResult result;
    GloveScene scene;
    scene.Box();
    ZBWiiBoxingGlove* glove = scene.Glove(FVector2(0.0f, 0.25f));
    // ASSERT_NE cannot be used in a function that returns a value. The early return leaves the
    // lists empty instead, and the caller's check for 120 states then fails.
    EXPECT_NE(glove, nullptr);
    if (!glove) return result;
    glove->Customize(FName("Type"), ZBWiiPart::CustomizeValue{type});
    // World places above button 0 and button 1. They hold only because the glove stands at x = 0,
    // unrotated.
    const FVector2 places[] = {FVector2(0.0f, 0.6f), FVector2(0.4f, 0.6f)};
    scene.LooseBall(FVector2(places[dropOn].x, places[dropOn].y + 3.0f), 0.08f, 1.0f, 0.0f);
    // This ball lies on the side the glove punches towards, so its leftmost position tells whether
    // the punch really hits something.
    ZBWiiPart* target = scene.LooseBall(FVector2(-1.0f, 0.15f), 0.15f, 0.5f, 0.1f);
    // The callback holds references to locals of this function, so it may run only within the
    // scene.Run call below.
    scene.after = [&](PartTraceRow&) {
        result.states.push_back(glove->GetPunchState());
        result.highEver = result.highEver || OutputHigh(glove);
        result.travel.push_back(Travel(glove));
        result.spring.push_back(glove->GetSpringPosition());
        // The weight is read after PreDraw, which brings the morph up to the spring position
        // recorded just above; read earlier it could lag behind.
        glove->PreDraw(1);
        result.weight.push_back(SpringWeight(glove));
        result.ballLeftmost = std::min(result.ballLeftmost, target->GetPosition().x);
        const float y = scene.Physics()->GetPosition(glove, glove->GetButtonBone(glove->GetActiveButton())).y;
        // The state was pushed above in this same call, so a size of 1 means the first step.
        if (result.states.size() == 1) result.buttonFirst = y;
        result.buttonLast = y;
    };
    scene.Run(steps);
    return result;
}

TEST(BoxingGloveTest, ABallOnTheActiveButtonFiresTheGloveAndOnAnotherButtonNothing) {
    const struct {
        int32_t type;
        int32_t dropOn;
        bool fires;
    } cases[] = {{0, 0, true}, {1, 1, true}, {1, 0, false}, {0, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " hit at " + std::to_string(c.dropOn));
        const DropResult r = Drop(c.type, c.dropOn);
        ASSERT_EQ(r.states.size(), 120u);
        // After its first step an untouched glove is in state 1, waiting. A fired one goes through
        // 2 and 3 and ends in 4, so the last state alone tells whether it fired.
        EXPECT_EQ(r.states[0], 1);
        EXPECT_EQ(r.highEver, c.fires);
        EXPECT_EQ(r.states.back(), c.fires ? 4 : 1);
        // The pressed button sinks 0.1 into the base.
        EXPECT_NEAR(r.buttonFirst - r.buttonLast, c.fires ? 0.1f : 0.0f, 1e-3f);
        if (!c.fires) {
            EXPECT_LT(r.travel.back(), 1e-3f);
            // The light ball starts at x = -1 and may roll a little by itself; staying right of
            // -1.2 means that no punch reached it.
            EXPECT_GT(r.ballLeftmost, -1.2f);
            continue;
        }
        // Out by its travel, the spring's position and weight following it.
        EXPECT_NEAR(r.travel.back(), 0.4f, 0.02f);
        for (size_t i = 0; i < r.travel.size(); i++) {
            // Before state 3 the glove has not been let go, so the spring has no travel to follow.
            if (r.states[i] < 3) continue;
            // Half the travel, 0.2, must give a position of 0.5. The clamp is needed because the
            // solver may carry the glove slightly past its limit, which the tolerance of 0.02
            // above allows.
            EXPECT_NEAR(r.spring[i], std::min(r.travel[i] / 0.4f, 1.0f), 1e-4f) << i;
            EXPECT_NEAR(r.weight[i], r.spring[i], 1e-4f) << i;
        }
        // The light ball in front of the glove is knocked away.
        EXPECT_LT(r.ballLeftmost, -2.0f);
    }
}

TEST(BoxingGloveTest, TheOperatorsSpecialButtonFiresOncePerRunAndLettingGoFirstCancels) {
    GloveScene scene;
    scene.Box();
    ZBWiiBoxingGlove* glove = scene.Glove(FVector2(0.0f, 0.25f));
    ASSERT_NE(glove, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    ASSERT_TRUE(player && other);
    std::vector<int32_t> states;
    std::vector<uint32_t> masks;
    // This hook acts before the numbered step and the after hook records its outcome, so a press
    // made at step n first shows in states[n].
    scene.before = [&](int step) {
        if (step == 0) {
            // Player 0 becomes the operator inside the first step, not before the run, so the
            // second run below sets it up again in just the same way.
            player->SetPartCurrent(glove, -1);
            glove->InteractionStart(PlayerRecord(0));
        }
        // Another player's button, and a press let go before the next step.
        if (step == 10) Special(scene.game, other, true);
        if (step == 20) {
            // The request is set at once but acted on only in the next step. A release within the
            // same hook therefore withdraws it, and the states must stay 1 up to step 30.
            Special(scene.game, player, true);
            EXPECT_TRUE(glove->IsTriggerRequested());
            Special(scene.game, player, false);
            EXPECT_FALSE(glove->IsTriggerRequested());
        }
        if (step == 30) {
            // Drops sounds logged so far, so that the count after the run covers only the press
            // that fires.
            TestJournal::Get().Clear();
            Special(scene.game, player, true);
        }
        // Pressed again once fired: nothing more.
        if (step == 80) Special(scene.game, player, true);
    };
    scene.after = [&](PartTraceRow&) {
        states.push_back(glove->GetPunchState());
        uint32_t mask = 0;
        // 0xFF stands for a low output. It differs from the operator's mask of 1 and from the 0 of
        // a punch without a player, so the three cases cannot be confused.
        masks.push_back(OutputHigh(glove, &mask) ? mask : 0xFFu);
    };
    const PartTrace first = scene.Run(150);
    ASSERT_EQ(states.size(), 150u);
    for (int i = 0; i < 30; i++) EXPECT_EQ(states[i], 1) << i;
    // Pressed before step 30, the glove is in state 2 after that step and in state 3 one step
    // later. The output rises only with state 3, so mask 30 is still low and mask 31 is the first
    // one high.
    EXPECT_EQ(states[30], 2);
    EXPECT_EQ(states[31], 3);
    EXPECT_EQ(states[149], 4);
    EXPECT_EQ(masks[30], 0xFFu);
    for (int i = 31; i < 150; i++) EXPECT_EQ(masks[i], 1u) << i;
    // On the operator's remote and on the television, once.
    EXPECT_EQ(Punches(), 2);
    glove->InteractionStop();
    // Armed again from the snapshot, low, at rest, the spring relaxed.
    EXPECT_EQ(glove->GetPunchState(), 0);
    EXPECT_FALSE(glove->IsBroken());
    EXPECT_FALSE(OutputHigh(glove));
    EXPECT_EQ(glove->GetSpringPosition(), 0.0f);
    // A run may leave the instance showing a simulated pose; at rest it must be back on the
    // glove's own skeleton, or it would stay drawn as punched out.
    EXPECT_EQ(S::CurrentSkeleton(glove), glove->GetOwnSkeleton());
    EXPECT_TRUE(SetupOf(glove)->GetBodyFlags(glove->GetGloveBone()) & FPhysicsSetup::BODY_STATIC);
    // The after hook is still installed and goes on appending, so the lists are emptied before the
    // second run.
    states.clear();
    masks.clear();
    const PartTrace second = scene.Run(150);
    glove->InteractionStop();
    // The second run repeats the same presses from the restored state. Anything the first run left
    // behind, such as a fired flag or a moved body, would show up as a difference.
    EXPECT_EQ(first.Difference(second), "same");
    // The player lets go of the glove before the user data is detached, while both are still
    // alive.
    player->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

TEST(BoxingGloveTest, OnlyAHardEnoughHitOnTheActiveButtonByAnotherPartFires) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The threshold is on the squared speed, and 30 itself is enough. The second case has 9 + 21 =
    // 30 while its downward part alone gives only 21, so the whole vector counts. A speed that is
    // no number must not pass the comparison either.
    const struct {
        const char* name;
        int button;  // -1 the glove's body
        bool self;
        FVector3 velocity;
        bool fires;
    } cases[] = {
        {"active at 29.9", 0, false, FVector3(0.0f, -std::sqrt(29.9f), 0.0f), false},
        {"active at 30", 0, false, FVector3(3.0f, -std::sqrt(21.0f), 0.0f), true},
        {"inactive button", 2, false, FVector3(0.0f, -20.0f, 0.0f), false},
        {"the glove's body", -1, false, FVector3(0.0f, -20.0f, 0.0f), false},
        {"by itself", 0, true, FVector3(0.0f, -20.0f, 0.0f), false},
        {"no number", 0, false, FVector3(0.0f, nan, 0.0f), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GloveScene scene;
        ZBWiiBoxingGlove* glove = scene.Glove(FVector2(0.0f, 2.0f));
        // Stands three units aside, so it never touches the glove and serves only as the other
        // part in the contact built by hand.
        ZBWiiPart* ball = scene.LooseBall(FVector2(3.0f, 2.0f), 0.1f);
        ASSERT_TRUE(glove && ball);
        scene.Start();
        // One step takes the glove to state 1. Contacts are meant to count only from there on.
        scene.Step();
        FPhysicsDevice::Contact contact;
        contact.OwnBody = c.button < 0 ? glove->GetGloveBone() : glove->GetButtonBone(c.button);
        contact.pOther = c.self ? static_cast<FEntity*>(glove) : static_cast<FEntity*>(ball);
        contact.RelativeVelocity = c.velocity;
        glove->Contact(nullptr, &contact);
        // The contact only marks the glove as released; the state moves on in the steps that
        // follow, to 2 and then to 3.
        EXPECT_EQ(glove->IsReleased(), c.fires);
        scene.Step();
        EXPECT_EQ(glove->GetPunchState(), c.fires ? 2 : 1);
        scene.Step();
        EXPECT_EQ(glove->GetPunchState(), c.fires ? 3 : 1);
        // Fired by a hit: high, with no player.
        uint32_t mask = 5;
        EXPECT_EQ(OutputHigh(glove, &mask), c.fires);
        EXPECT_EQ(mask, 0u);
        scene.Stop();
    }
}

TEST(BoxingGloveTest, AFiredGloveTakesNoGrab) {
    GloveScene scene;
    ZBWiiBoxingGlove* glove = scene.Glove(FVector2(0.0f, 2.0f));
    ASSERT_NE(glove, nullptr);
    // While editing a grab asks nothing.
    glove->InteractionDirectStart(PlayerRecord(0));
    EXPECT_FALSE(glove->IsTriggerRequested());
    scene.Start();
    scene.Step();
    glove->InteractionDirectStart(PlayerRecord(0));
    EXPECT_TRUE(glove->IsTriggerRequested());
    // Letting go of a direct grab withdraws the request just as releasing the special button does,
    // as long as no step has come between.
    glove->InteractionDirectStop();
    EXPECT_FALSE(glove->IsTriggerRequested());
    glove->InteractionDirectStart(PlayerRecord(0));
    // Two steps are needed: the first takes up the request and the second fires, after which the
    // glove counts as broken.
    scene.Step();
    scene.Step();
    EXPECT_TRUE(glove->IsBroken());
    // The first grab is ended before the next one starts, so the refusal below comes from the
    // glove being spent and not from a grab still held.
    glove->InteractionDirectStop();
    glove->InteractionDirectStart(PlayerRecord(0));
    EXPECT_FALSE(glove->IsTriggerRequested());
    glove->InteractionStart(PlayerRecord(0));
    // Operating is refused too: without the flag the player is not bound to a glove that can do
    // nothing more in this run.
    EXPECT_FALSE(glove->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    scene.Stop();
}

TEST(BoxingGloveTest, RecordsKeepStepColourPlayersAndButtonInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        GloveScene scene;
        ZBWiiBoxingGlove* glove = scene.Glove(FVector2(0.0f, 2.0f));
        ASSERT_NE(glove, nullptr);
        glove->RotateToGrid(3);
        glove->Customize(FName("Type"), ZBWiiPart::CustomizeValue{2});
        glove->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
        glove->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{6});
        const std::vector<uint8_t> bytes = RecordBytes(glove, !little);
        ASSERT_GE(bytes.size(), 6u);
        // The glove's own data is the last 6 bytes, three 16-bit values; what comes before is the
        // common part record, whose length the test leaves open.
        const size_t tail = bytes.size() - 6;
        // The first value is the rotation step, 3. The second, 0x0236, packs the settings: the
        // lowest nibble is the interactive ID 6, the next is colour 3, and the bits from 8 up are
        // button 2. Only the bytes within each value swap with the order.
        const std::vector<uint8_t> expected =
            little ? std::vector<uint8_t>{3, 0, 0x36, 0x02, 0, 0} : std::vector<uint8_t>{0, 3, 0x02, 0x36, 0, 0};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(tail), bytes.end()), expected);

        ZBWiiBoxingGlove* copy = scene.Glove(FVector2(4.0f, 2.0f));
        ASSERT_EQ(ReadRecordBytes(copy, bytes, !little), 1);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_EQ(copy->GetActiveButton(), 2);
        EXPECT_EQ(copy->GetColor(), 3);
        EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 6);
        // Writing the copy again must give the whole record back, so nothing is lost or altered by
        // loading.
        EXPECT_EQ(RecordBytes(copy, !little), bytes);

        // Button bits 3 and a colour nibble above 4 land in range.
        std::vector<uint8_t> odd = bytes;
        // The low byte sits at offset 2 or 3 depending on the order. Together the bytes make
        // 0xFFF1: ID 1, colour 15, which wraps to 0 modulo 5, and button 3, which wraps to 0
        // modulo 3.
        odd[tail + (little ? 2 : 3)] = 0xF1;
        odd[tail + (little ? 3 : 2)] = 0xFF;
        ZBWiiBoxingGlove* third = scene.Glove(FVector2(8.0f, 2.0f));
        ASSERT_EQ(ReadRecordBytes(third, odd, !little), 1);
        EXPECT_EQ(third->GetActiveButton(), 0);
        EXPECT_EQ(third->GetColor(), 0);
        EXPECT_EQ(third->GetCustomizeValue(FName("InteractiveID")), 1);
        EXPECT_TRUE(PartShown(third, third->GetButtonPart(0)));

        ZBWiiBoxingGlove* damaged = scene.Glove(FVector2(12.0f, 2.0f));
        // The cut falls in the middle of the settings value. The read must report 0 and leave
        // button 0 and colour 1, the values of a fresh glove, with nothing half applied.
        EXPECT_EQ(ReadRecordBytes(damaged, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(tail) + 3), !little), 0);
        EXPECT_EQ(damaged->GetActiveButton(), 0);
        EXPECT_EQ(damaged->GetColor(), 1);
    }
}

TEST(BoxingGloveTest, ALevelOfGlovesRunsAlikeTwiceAndInASecondProcess) {
    GloveScene scene;
    // Two gloves, the second with its side button, each hit by a ball.
    const std::string json =
        "{\"order\": \"little\", \"parts\": ["
        "{\"class\": \"ZBWiiBoxingGlove\", \"cell\": [20, 2], \"flags\": 4, \"rest\": \"000010000000ffff\"},"
        "{\"class\": \"ZBWiiBoxingGlove\", \"cell\": [40, 2], \"flags\": 4, \"rest\": \"000010010000ffff\"}]}";
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 2u);
    auto* first = static_cast<ZBWiiBoxingGlove*>(scene.Parts()[0]);
    auto* second = static_cast<ZBWiiBoxingGlove*>(scene.Parts()[1]);
    // A fresh glove has button 0, so a 1 here shows that the record was applied. Colour 1 is also
    // the default and proves less.
    EXPECT_EQ(second->GetActiveButton(), 1);
    EXPECT_EQ(second->GetColor(), 1);
    scene.Box();
    const FVector3 a = first->GetPosition(), b = second->GetPosition();
    scene.LooseBall(FVector2(a.x, a.y + 3.5f), 0.08f);
    // Dropped 0.4 to the right of the second glove, over its side button; a ball over the middle
    // would not fire this one.
    scene.LooseBall(FVector2(b.x + 0.4f, b.y + 3.5f), 0.08f);
    scene.LooseBall(FVector2(a.x - 1.0f, a.y), 0.15f, 0.5f);
    // Adds three values at the end of each row, in this order. The checks on the last row count
    // back from its end and must change with it.
    scene.after = [&](PartTraceRow& row) {
        row.Add(first->GetPunchState());
        row.Add(second->GetPunchState());
        row.Add(first->GetSpringPosition());
    };
    const PartTrace one = scene.Run(120);
    // In the second process the trace has now been passed on and the work is done; going further
    // would make that process ask for a second one itself.
    if (PartScene::HandedToParent(one)) return;
    const std::vector<uint32_t>& last = one.rows.back();
    EXPECT_EQ(last[last.size() - 3], 4u);
    EXPECT_EQ(last[last.size() - 2], 4u);
    const PartTrace two = scene.Run(120);
    EXPECT_EQ(one.Difference(two), "same");
    EXPECT_EQ(one.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiiboxinglovetest
