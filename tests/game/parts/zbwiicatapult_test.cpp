// The catapult from the disc's storage in the part scene: built cocked with
// its hinge; a ball on the arm thrown by the operator's special button, the
// other way when flipped, the swing ending frozen with the hinge gone, the
// outputs high with the operator's mask until the run stops and the
// catapult cocked again after it; release by contacts on the button at the
// threshold and never by other bodies, a ball dropped on the button; a
// released catapult ignoring the button and grabs; settings, records in both
// byte orders, the snapshot's state; and a level of catapults read through
// the level reader, run twice alike and in a second process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiicatapult.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/soundcalls.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiicatapulttest {

using S = ZBWiiSkeletalDevice;

// Both storages are named in the constructor, so they are in use before a test can spawn its first
// catapult.
struct CatapultScene : PartScene {
    CatapultScene() {
        UseDiscStorage("Parts/catapult.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // Spawns at cell 0, 0 and then moves the part to a free world position, so tests needn't think
    // in grid cells. Returns null when the spawn fails, which callers check before using the
    // pointer.
    ZBWiiCatapult* Catapult(const FVector2& at) {
        auto* catapult = static_cast<ZBWiiCatapult*>(Spawn("ZBWiiCatapult", 0, 0));
        if (catapult) catapult->SetPosition(FVector3(at.x, at.y, 0.0f));
        return catapult;
    }
};

// Sends the event to the player and not to a part. A catapult reacts when it is both the player's
// current part and operated, so tests call SetPartCurrent and InteractionStart first.
void PressSpecial(ZBWiiGame* game, ZBWiiUserData* player) {
    SendPlayerEvent(game, player, "IMCSpecialDown");
}

// False means either a low output or no output at all. The mask is written whenever the output
// exists, even when it is low, and left alone otherwise, so a preset mask shows whether the output
// was found.
bool OutputHigh(ZBWiiCatapult* catapult, uint32_t* mask = nullptr) {
    ZBWiiLogicValue::Logic* out = catapult->GetLogicOut(0);
    if (!out) return false;
    if (mask) *mask = out->GetPlayerMask();
    return (out->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) != 0;
}

// The setup is the description of bodies and joints that the hinge and fixed-body checks read. It
// is null when the catapult has no skeletal instance.
FPhysicsSetup* SetupOf(ZBWiiCatapult* catapult) {
    FSkeletalModelInstance* instance = S::InstanceOf(catapult);
    return instance ? instance->GetPhysicsSetup() : nullptr;
}

// Looks at the joint in the instance's slot 0, unlike the setup's joint 0, which is a description.
// Null covers a missing instance, no slots and an empty slot, the last being what a spent catapult
// may show.
FJoint* RunningHinge(ZBWiiCatapult* catapult) {
    FSkeletalModelInstance* instance = S::InstanceOf(catapult);
    return instance && instance->GetJointSlotCount() > 0 ? instance->GetJointSlot(0) : nullptr;
}

TEST(CatapultTest, IsBuiltCockedWithItsHingeAndOneFreeOutput) {
    CatapultScene scene;
    ZBWiiCatapult* catapult = scene.Catapult(FVector2(0.0f, 2.0f));
    ASSERT_NE(catapult, nullptr);
    ASSERT_NE(S::InstanceOf(catapult), nullptr);
    EXPECT_NE(catapult->GetDescription(), nullptr);
    EXPECT_NE(catapult->GetReleaseRumble(), nullptr);
    EXPECT_NE(catapult->GetReleaseSample().Sound, nullptr);
    for (int i = 0; i < 5; i++) EXPECT_NE(catapult->GetColorShader(i), nullptr) << i;
    // The tests read four states: 1 is cocked, 2 is triggered but not yet ticked, 3 is swinging
    // and 4 is spent with the arm frozen. IsBroken is already true in state 2.
    EXPECT_EQ(catapult->GetState(), 1u);
    EXPECT_FALSE(catapult->IsBroken());
    EXPECT_EQ(catapult->GetColor(), 4);
    EXPECT_EQ(catapult->GetCustomizeValue(FName("Flip")), 0);
    EXPECT_EQ(catapult->GetCustomizeValue(FName("InteractiveID")), 0);
    ASSERT_EQ(catapult->GetConnectSlotCount(), 1);
    EXPECT_EQ(catapult->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(catapult->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_GE(catapult->GetLogicOutTag(), 0);
    EXPECT_EQ(catapult->GetConnectSlotTagID(0), catapult->GetLogicOutTag());
    EXPECT_FALSE(OutputHigh(catapult));
    // The colour is checked where it is drawn: the base mesh must carry the very shader that the
    // colour index selects, not merely report the index.
    const int32_t mesh = catapult->GetModel()->FindPart(0, FName("KatapultBaseMesh"));
    ASSERT_GE(mesh, 0);
    EXPECT_EQ(S::InstanceOf(catapult)->GetPart(0, mesh)->GetShader(), catapult->GetColorShader(4));

    // Bones, the own skeleton drawn, every body fixed, the hinge from base to arm.
    EXPECT_GE(catapult->GetArmBone(), 0);
    EXPECT_GE(catapult->GetBaseBone(), 0);
    EXPECT_GE(catapult->GetButtonBone(), 0);
    EXPECT_GE(catapult->GetButtonBaseBone(), 0);
    EXPECT_EQ(S::CurrentSkeleton(catapult), catapult->GetOwnSkeleton());
    FPhysicsSetup* setup = SetupOf(catapult);
    ASSERT_NE(setup, nullptr);
    // While cocked, the arm is fixed like the rest, so nothing resting on it can move it before a
    // release.
    for (int i = 0; i < setup->GetBodyCount(); i++) {
        EXPECT_TRUE(setup->GetBodyFlags(i) & FPhysicsSetup::BODY_STATIC) << i;
    }
    ASSERT_EQ(setup->GetJointCount(), 1);
    ASSERT_EQ(setup->GetJoint(0)->Type, FPhysicsSetup::JOINT_REVOLUTE);
    // The cast is valid because the joint type was asserted just above; keep that order.
    auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(hinge->BodyIndices[0], catapult->GetBaseBone());
    EXPECT_EQ(hinge->BodyIndices[1], catapult->GetArmBone());
    // The hinge sits at the skeleton's "Joint" tag. Column 3 of the tag's matrix holds its
    // translation, so rows 0 and 1 give the x and y of the anchor on the base.
    const FMatrix4 joint = catapult->GetOwnSkeleton()->GetBoneTagTransform(
        catapult->GetOwnSkeleton()->FindBoneTag(FName("Joint")));
    EXPECT_FLOAT_EQ(hinge->Anchors[0].x, joint.m[0][3]);
    EXPECT_FLOAT_EQ(hinge->Anchors[0].y, joint.m[1][3]);
    EXPECT_EQ(hinge->Anchors[1].x, 0.0f);
    EXPECT_EQ(hinge->JointFlags, uint32_t(FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR));
    // The limits leave the arm a quarter turn in the negative direction, from 0 to minus half pi.
    // Flipping moves this range to the positive side.
    EXPECT_EQ(hinge->LowerLimit, -1.5707964f);
    EXPECT_EQ(hinge->UpperLimit, 0.0f);
    EXPECT_EQ(hinge->MotorVelocity, 0.0f);
    // This is the largest finite float, so the motor has in effect no force limit.
    EXPECT_EQ(hinge->MaxMotorForce, 3.4028235e38f);

    EXPECT_TRUE(catapult->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(catapult->GetEntityFlags() & FEntity::FLAG_LOCK_TICK);
    EXPECT_TRUE(catapult->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_TRUE(catapult->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x100);
    EXPECT_EQ(catapult->GetRotationGridSize(), 180.0f);
    EXPECT_EQ(catapult->GetLinearDamping(), 0.5f);
    EXPECT_EQ(catapult->GetAngularDamping(), 0.5f);
    EXPECT_EQ(catapult->GetHighlight().Offset.y, 0.35f);
    EXPECT_EQ(catapult->GetHighlight().Scale.x, 1.2f);
    // Free turning does nothing.
    catapult->RotateTo(1.0f);
    EXPECT_EQ(catapult->GetRotation().z, 0.0f);
}

TEST(CatapultTest, SettingsReduceTheColourAndTheFlipMirrorsAndComesBack) {
    CatapultScene scene;
    ZBWiiCatapult* catapult = scene.Catapult(FVector2(0.0f, 2.0f));
    ASSERT_NE(catapult, nullptr);
    const int32_t mesh = catapult->GetModel()->FindPart(0, FName("KatapultBaseMesh"));
    // Colours wrap into 0 to 4: 7 becomes 2 and 5 becomes 0. The case -1 giving 4 matters because
    // a plain C++ remainder, -1 % 5, would be -1 and no valid shader index.
    const struct {
        int32_t value;
        int32_t color;
    } colors[] = {{7, 2}, {-1, 4}, {0, 0}, {5, 0}};
    for (const auto& c : colors) {
        catapult->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c.value});
        EXPECT_EQ(catapult->GetCustomizeValue(FName("Color")), c.color) << c.value;
        EXPECT_EQ(S::InstanceOf(catapult)->GetPart(0, mesh)->GetShader(), catapult->GetColorShader(c.color));
    }
    catapult->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    EXPECT_EQ(catapult->GetCustomizeValue(FName("InteractiveID")), 5);
    EXPECT_EQ(catapult->GetCustomizeValue(FName("Unknown")), 0);

    auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(SetupOf(catapult)->GetJoint(0));
    FSkeleton* own = catapult->GetOwnSkeleton();
    const FMatrix4 rest = catapult->GetBoneOneRest();
    // The value 3 is deliberately not 1: any flip but zero is kept as 1, which the next line reads
    // back.
    catapult->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{3});
    EXPECT_EQ(catapult->GetCustomizeValue(FName("Flip")), 1);
    EXPECT_EQ(hinge->LowerLimit, 0.0f);
    EXPECT_EQ(hinge->UpperLimit, 1.5707964f);
    // The z here is a quaternion component, so a size of 1 is a half turn about z; both signs mean
    // the same rotation, hence fabs. Together with bone 1's half turn about x, a point (x, y, z)
    // goes to (x, -y, -z) and then to (-x, y, -z): left and right swap while up stays up.
    EXPECT_NEAR(std::fabs(catapult->GetRotation().z), 1.0f, 1e-6f);
    EXPECT_EQ(catapult->GetHighlight().Offset.y, -0.35f);
    // Bone 1 turned by a half turn about x: its y and z axes reversed.
    EXPECT_NEAR(own->GetBone(1)->Transform.m[1][1], -rest.m[1][1], 1e-6f);
    EXPECT_NEAR(own->GetBone(1)->Transform.m[2][2], -rest.m[2][2], 1e-6f);
    // The same flip again changes nothing; hidden and shown, the mirror is kept.
    hinge->SetLowerLimit(0.25f);
    // The 0.25 just planted in the limit is a marker. If the repeated flip were applied again, the
    // limit would go back to 0 and the marker would be lost.
    catapult->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(hinge->LowerLimit, 0.25f);
    // Hiding and showing sets the limits up afresh, so the marker gives way to 0. The rotation
    // must still be one half turn; a mirror applied on top of the old one would cancel it.
    catapult->Show(0);
    catapult->Show(1);
    EXPECT_EQ(catapult->GetCustomizeValue(FName("Flip")), 1);
    EXPECT_EQ(hinge->LowerLimit, 0.0f);
    EXPECT_NEAR(std::fabs(catapult->GetRotation().z), 1.0f, 1e-6f);
    // Straight again: the limits, the rotation and bone 1 back as built.
    catapult->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{0});
    EXPECT_EQ(hinge->LowerLimit, -1.5707964f);
    EXPECT_EQ(hinge->UpperLimit, 0.0f);
    EXPECT_EQ(catapult->GetRotation().z, 0.0f);
    EXPECT_EQ(catapult->GetRotation().w, 1.0f);
    EXPECT_EQ(catapult->GetHighlight().Offset.y, 0.35f);
    // The comparison is exact, so bone 1 has to come back to its stored rest values; turning it
    // back by another half turn could leave rounding errors.
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_EQ(own->GetBone(1)->Transform.m[r][c], rest.m[r][c]);
    }
}

// A ball in the arm's cup, thrown by the operator's special button.
struct Throw {
    float startX = 0.0f;
    // The extremes start far outside the scene, so the first sampled position replaces them. They
    // are sampled after step 30 and describe the throw, not the ball settling in the cup.
    float lowestX = 1e9f, highestX = -1e9f, highestY = -1e9f;
    // The three vectors get one entry per step of the first run, so an index is also a step
    // number.
    std::vector<uint32_t> states;
    std::vector<bool> high;
    std::vector<uint32_t> masks;
};

// Runs the whole throw in a scene of its own and returns what was recorded. Passing a trace also
// asks for a second run, which must match the first.
Throw ThrowBall(int flip, PartTrace* trace = nullptr) {
    Throw result;
    CatapultScene scene;
    scene.Box();
    ZBWiiCatapult* catapult = scene.Catapult(FVector2(0.0f, 0.0f));
    // A gtest ASSERT can't be used in a function that returns a value, so a failed spawn is
    // reported here and left by the explicit return below.
    EXPECT_NE(catapult, nullptr);
    if (!catapult) return result;
    catapult->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{flip});
    // The cup lies 0.9 left of the entity's origin (right when mirrored).
    result.startX = flip ? 0.9f : -0.9f;
    ZBWiiPart* ball = scene.LooseBall(FVector2(result.startX, 0.62f), 0.15f, 1.0f, 0.1f);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    EXPECT_NE(player, nullptr);
    // The hooks capture locals by reference, so they are valid only while this function runs. The
    // press waits until step 30, which gives the ball time to come to rest in the cup.
    scene.before = [&](int step) {
        if (step == 0) {
            player->SetPartCurrent(catapult, -1);
            catapult->InteractionStart(PlayerRecord(0));
        }
        if (step == 30) {
            // Clearing the journal just before the press means the later count of two plays holds
            // only sounds made from the release on.
            TestJournal::Get().Clear();
            PressSpecial(scene.game, player);
            // The press takes effect at once as state 2, before the step's tick. The after hook of
            // the same step already sees state 3.
            EXPECT_EQ(catapult->GetState(), 2u);
            EXPECT_TRUE(catapult->IsBroken());
        }
    };
    scene.after = [&](PartTraceRow&) {
        result.states.push_back(catapult->GetState());
        uint32_t mask = 0;
        result.high.push_back(OutputHigh(catapult, &mask));
        result.masks.push_back(mask);
        if (scene.StepNumber() > 30) {
            result.lowestX = std::min(result.lowestX, ball->GetPosition().x);
            result.highestX = std::max(result.highestX, ball->GetPosition().x);
            result.highestY = std::max(result.highestY, ball->GetPosition().y);
        }
        if (catapult->GetState() == 4 && scene.StepNumber() < 200) {
            // Spent: the arm stopped at a quarter turn, fixed, the hinge gone;
            // drawn in the frozen pose.
            const float angle = scene.Physics()->GetAngle(catapult, catapult->GetArmBone()).z;
            // The straight arm ends near minus half pi and the mirrored one near plus half pi, so
            // the size is compared. The tolerance of 0.1 is a little under six degrees.
            EXPECT_NEAR(std::fabs(angle), 1.5707964f, 0.1f);
            EXPECT_TRUE(SetupOf(catapult)->GetBodyFlags(catapult->GetArmBone()) & FPhysicsSetup::BODY_STATIC);
            EXPECT_EQ(RunningHinge(catapult), nullptr);
            // The current skeleton is read after PreDraw, since the check is about the pose to be
            // drawn. The arm must equal the frozen matrix element by element, without a tolerance.
            catapult->PreDraw(1);
            const FMatrix4& drawn = S::CurrentSkeleton(catapult)->GetBone(catapult->GetArmBone())->Transform;
            for (int r = 0; r < 4; r++) {
                for (int c = 0; c < 4; c++) EXPECT_EQ(drawn.m[r][c], catapult->GetFrozenArm().m[r][c]);
            }
        }
    };
    const PartTrace run = scene.Run(240);
    if (trace) *trace = run;
    // The release sounds on the operator's remote and on the television.
    EXPECT_EQ(Plays("CatapultReleaseSample"), 2);
    catapult->InteractionStop();
    // Cocked again after the run, drawn with its own skeleton, outputs low.
    EXPECT_EQ(catapult->GetState(), 1u);
    EXPECT_EQ(S::CurrentSkeleton(catapult), catapult->GetOwnSkeleton());
    EXPECT_FALSE(OutputHigh(catapult));
    if (trace) {
        // The after hook is dropped so the second run adds nothing to the vectors, which must stay
        // at 240 entries. The before hook stays, so the press comes at the same step and the two
        // traces can be compared.
        scene.after = nullptr;
        const PartTrace again = scene.Run(240);
        catapult->InteractionStop();
        EXPECT_EQ(run.Difference(again), "same");
    }
    // The player lets go of the catapult while it still exists; the scene that holds it goes away
    // when this function returns.
    player->SetPartCurrent(nullptr, -1);
    DetachUserData();
    return result;
}

TEST(CatapultTest, TheSpecialButtonThrowsABallOffTheArmAndTheSwingEndsFrozen) {
    PartTrace trace;
    const Throw t = ThrowBall(0, &trace);
    ASSERT_EQ(t.states.size(), 240u);
    // Cocked and low until the press; released in the next tick, swinging,
    // then spent for the rest of the run with the outputs high and player 1's mask.
    for (int i = 0; i < 30; i++) {
        EXPECT_EQ(t.states[i], 1u) << i;
        EXPECT_FALSE(t.high[i]) << i;
    }
    EXPECT_EQ(t.states[30], 3u);
    // Stays -1 until state 4 is first seen. From that step on each later step must also be 4, so
    // the catapult can't swing a second time in the run.
    int spentAt = -1;
    for (int i = 30; i < 240; i++) {
        EXPECT_TRUE(t.high[i]) << i;
        EXPECT_EQ(t.masks[i], 1u) << i;
        if (spentAt < 0 && t.states[i] == 4u) spentAt = i;
        if (spentAt >= 0) {
            EXPECT_EQ(t.states[i], 4u) << i;
        }
    }
    // At least one swinging step must come between the press and the frozen end, and the swing
    // must finish within 30 steps.
    ASSERT_GT(spentAt, 30);
    EXPECT_LT(spentAt, 60);
    // Thrown up and to the right.
    EXPECT_GT(t.highestY, 2.0f);
    // The ball starts at -0.9, so it has to get past 0.6, well beyond the pivot and not just out
    // of the cup.
    EXPECT_GT(t.highestX, t.startX + 1.5f);
}

TEST(CatapultTest, MirroredItThrowsTheOtherWay) {
    const Throw t = ThrowBall(1);
    EXPECT_GT(t.highestY, 2.0f);
    // The mirror of the straight throw: from 0.9 the ball has to get past -0.6.
    EXPECT_LT(t.lowestX, t.startX - 1.5f);
    EXPECT_EQ(t.states.back(), 4u);
}

// The threshold of 30 is compared with the squared relative speed. The case at 30 uses 3 sideways
// and the root of 21 down, 9 + 21 = 30, so it shows that the whole velocity counts and that the
// threshold itself releases. The arm case has 20 * 20 = 400 and still does nothing, and a velocity
// that is not a number fails the comparison.
TEST(CatapultTest, OnlyAHardEnoughContactOnTheButtonReleases) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        bool button;
        FVector3 velocity;
        bool released;
    } cases[] = {
        {"button at 29.9", true, FVector3(0.0f, -std::sqrt(29.9f), 0.0f), false},
        {"button at 30", true, FVector3(3.0f, -std::sqrt(21.0f), 0.0f), true},
        {"button far above", true, FVector3(0.0f, -20.0f, 0.0f), true},
        {"arm at 400", false, FVector3(0.0f, -20.0f, 0.0f), false},
        {"button, no number", true, FVector3(nan, -20.0f, 0.0f), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatapultScene scene;
        ZBWiiCatapult* catapult = scene.Catapult(FVector2(0.0f, 2.0f));
        ASSERT_NE(catapult, nullptr);
        FPhysicsDevice::Contact contact;
        // The contact's own body tells button from arm; the other object is passed as null, so the
        // decision rests on body and velocity alone.
        contact.OwnBody = c.button ? catapult->GetButtonBone() : catapult->GetArmBone();
        contact.RelativeVelocity = c.velocity;
        // While editing nothing releases it.
        catapult->Contact(nullptr, &contact);
        EXPECT_EQ(catapult->GetState(), 1u);
        scene.Start();
        catapult->Contact(nullptr, &contact);
        // The contact itself leads to state 2, and the step after it to state 3, the same path as
        // with the special button.
        EXPECT_EQ(catapult->GetState(), c.released ? 2u : 1u);
        scene.Step();
        EXPECT_EQ(catapult->GetState(), c.released ? 3u : 1u);
        // Released without an operator: outputs high with no player.
        uint32_t mask = 7;
        // The mask starts at 7, so reading 0 afterwards proves that the output exists and carries
        // no player, released or not.
        EXPECT_EQ(OutputHigh(catapult, &mask), c.released);
        EXPECT_EQ(mask, 0u);
        scene.Stop();
    }
}

TEST(CatapultTest, ABallDroppedHardOnTheButtonReleasesItAndAGentleOneDoesNot) {
    // With 2 g = 78.48, a squared speed of 30 needs a drop of about 0.38. The two heights lie
    // clearly on either side of it. The start adds the button's height, 0.38, and the ball's
    // radius, 0.1, so the height is the free fall of the ball's lowest point.
    for (float height : {0.2f, 1.5f}) {
        SCOPED_TRACE(height);
        CatapultScene scene;
        scene.Box();
        ZBWiiCatapult* catapult = scene.Catapult(FVector2(0.0f, 0.0f));
        ASSERT_NE(catapult, nullptr);
        // Above the button, right of the pivot.
        scene.LooseBall(FVector2(0.3f, 0.38f + 0.1f + height), 0.1f, 1.0f, 0.0f);
        uint32_t state = 0;
        // The highest state is kept because the catapult is cocked again, back in state 1, once
        // the run is over.
        scene.after = [&](PartTraceRow&) { state = std::max(state, catapult->GetState()); };
        scene.Run(90);
        // Squared speeds at the button: 2 g h with g 39.24, about 15.7 and 118.
        EXPECT_EQ(state >= 3u, height > 1.0f);
    }
}

TEST(CatapultTest, AReleasedCatapultIgnoresTheButtonGrabsAndOperators) {
    CatapultScene scene;
    ZBWiiCatapult* catapult = scene.Catapult(FVector2(0.0f, 2.0f));
    ASSERT_NE(catapult, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    // While editing a grab does nothing.
    catapult->InteractionDirectStart(PlayerRecord(0));
    EXPECT_EQ(catapult->GetState(), 1u);
    scene.Start();
    // During a run a grab releases the catapult directly, with no button press, and the grabbing
    // player's bit goes to the output: player index 0 gives mask 1.
    catapult->InteractionDirectStart(PlayerRecord(0));
    EXPECT_EQ(catapult->GetState(), 2u);
    scene.Step();
    EXPECT_EQ(catapult->GetState(), 3u);
    uint32_t mask = 0;
    EXPECT_TRUE(OutputHigh(catapult, &mask));
    EXPECT_EQ(mask, 1u);
    // Broken: no operator is taken, so its special button never arrives.
    catapult->InteractionStart(PlayerRecord(0));
    EXPECT_FALSE(catapult->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    // The current part is set by hand, so the press fails because the catapult took no operator
    // and not because the player points elsewhere.
    player->SetPartCurrent(catapult, -1);
    PressSpecial(scene.game, player);
    catapult->InteractionDirectStart(PlayerRecord(0));
    FPhysicsDevice::Contact contact;
    contact.OwnBody = catapult->GetButtonBone();
    // Its squared speed is 100, far above 30, and it is on the button: this contact would release
    // a cocked catapult. Staying in state 3 shows that the release doesn't start over at 2.
    contact.RelativeVelocity = FVector3(0.0f, -10.0f, 0.0f);
    catapult->Contact(nullptr, &contact);
    EXPECT_EQ(catapult->GetState(), 3u);
    scene.Stop();
    EXPECT_EQ(catapult->GetState(), 1u);
    EXPECT_FALSE(catapult->IsBroken());
    player->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

TEST(CatapultTest, ASpecialButtonOfAnotherPartsOperatorIsIgnored) {
    CatapultScene scene;
    ZBWiiCatapult* catapult = scene.Catapult(FVector2(0.0f, 2.0f));
    ZBWiiCatapult* other = scene.Catapult(FVector2(4.0f, 2.0f));
    ASSERT_TRUE(catapult && other);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    scene.Start();
    // The catapult has an operator whose current part is the other one, so the first press reaches
    // neither: one is not current, and the other was never started. Once the current part is put
    // right, the same press releases it.
    catapult->InteractionStart(PlayerRecord(0));
    player->SetPartCurrent(other, -1);
    PressSpecial(scene.game, player);
    EXPECT_EQ(catapult->GetState(), 1u);
    player->SetPartCurrent(catapult, -1);
    PressSpecial(scene.game, player);
    EXPECT_EQ(catapult->GetState(), 2u);
    EXPECT_EQ(other->GetState(), 1u);
    catapult->InteractionStop();
    scene.Stop();
    player->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

TEST(CatapultTest, RecordsKeepFlipColourAndPlayersInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        CatapultScene scene;
        ZBWiiCatapult* catapult = scene.Catapult(FVector2(0.0f, 2.0f));
        ASSERT_NE(catapult, nullptr);
        catapult->SetGridCell(10, 11);
        catapult->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
        catapult->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
        catapult->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{3});
        const std::vector<uint8_t> bytes = RecordBytes(catapult, !little);
        ASSERT_GE(bytes.size(), 7u);
        // The catapult's own data are the last 7 bytes: a 4-byte flip word, one byte of colour and
        // players, and two zero bytes. Counting from the end keeps the test independent of the
        // length of the data before them.
        const size_t tail = bytes.size() - 7;
        const std::vector<uint8_t> flip = little ? std::vector<uint8_t>{1, 0, 0, 0} : std::vector<uint8_t>{0, 0, 0, 1};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(tail), bytes.begin() + long(tail) + 4), flip);
        // The upper nibble is the colour and the lower one the InteractiveID, so colour 2 and ID 3
        // give 0x23. Being a single byte, it is the same in both byte orders.
        EXPECT_EQ(bytes[tail + 4], 0x23);
        EXPECT_EQ(bytes[tail + 5], 0);
        EXPECT_EQ(bytes[tail + 6], 0);

        ZBWiiCatapult* copy = scene.Catapult(FVector2(4.0f, 2.0f));
        ASSERT_EQ(ReadRecordBytes(copy, bytes, !little), 1);
        EXPECT_EQ(copy->GetCustomizeValue(FName("Flip")), 1);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 3);
        EXPECT_NEAR(std::fabs(copy->GetRotation().z), 1.0f, 1e-6f);
        // Writing the copy must give the same bytes again, although it was spawned at another
        // place, so the record as a whole survives reading.
        EXPECT_EQ(RecordBytes(copy, !little), bytes);

        // Any flip word but 0 mirrors; a colour nibble above 4 is reduced.
        std::vector<uint8_t> odd = bytes;
        // The index differs by byte order so that the word becomes 0x8001 either way. It must
        // still read back as 1, not as the raw word.
        odd[tail + (little ? 1 : 2)] = 0x80;
        // The upper nibble 15 wraps to colour 0, as 15 % 5 = 0, and the lower nibble gives ID 1.
        odd[tail + 4] = 0xF1;
        ZBWiiCatapult* third = scene.Catapult(FVector2(8.0f, 2.0f));
        ASSERT_EQ(ReadRecordBytes(third, odd, !little), 1);
        EXPECT_EQ(third->GetCustomizeValue(FName("Flip")), 1);
        EXPECT_EQ(third->GetColor(), 0);
        EXPECT_EQ(third->GetCustomizeValue(FName("InteractiveID")), 1);

        // A tail cut short fails and leaves the catapult as it was.
        ZBWiiCatapult* damaged = scene.Catapult(FVector2(12.0f, 2.0f));
        // The cut keeps the complete flip word of 1 but loses the colour byte. That the flip stays
        // 0 shows that settings are applied after the whole tail has been read, not one by one.
        EXPECT_EQ(ReadRecordBytes(damaged, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(tail) + 4), !little), 0);
        EXPECT_EQ(damaged->GetCustomizeValue(FName("Flip")), 0);
        EXPECT_EQ(damaged->GetColor(), 4);
    }
}

TEST(CatapultTest, TheSnapshotCarriesTheStateAndIgnoresAStateItDoesNotKnow) {
    CatapultScene scene;
    ZBWiiCatapult* catapult = scene.Catapult(FVector2(0.0f, 2.0f));
    ZBWiiCatapult* copy = scene.Catapult(FVector2(4.0f, 2.0f));
    ASSERT_TRUE(catapult && copy);
    scene.Start();
    catapult->InteractionDirectStart(PlayerRecord(0));
    scene.Step();
    ASSERT_EQ(catapult->GetState(), 3u);
    ByteArchive out(true);
    out.OpenForSaving();
    catapult->Serialize(out);
    ASSERT_GE(out.bytes.size(), 4u);
    // The state is the last thing written, as a 4-byte little-endian word; the patch below relies
    // on both.
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.end() - 4, out.bytes.end()), (std::vector<uint8_t>{3, 0, 0, 0}));
    scene.Stop();
    // The order matters: 3 first brings the copy out of state 1, and then 9 must leave that 3 in
    // place. An unknown state is not a read failure either.
    for (uint8_t state : {uint8_t(3), uint8_t(9)}) {
        ByteArchive archive(true);
        archive.OpenForSaving();
        catapult->Serialize(archive);
        // The catapult was cocked again by Stop and no longer has state 3 to save, so the word's
        // low byte is overwritten by hand.
        archive.bytes[archive.bytes.size() - 4] = state;
        archive.OpenForLoading();
        copy->Serialize(archive);
        EXPECT_FALSE(archive.IsFailed());
        // A state it does not know leaves the one it had.
        EXPECT_EQ(copy->GetState(), 3u);
    }
}

TEST(CatapultTest, ALevelOfCatapultsRunsAlikeTwiceAndInASecondProcess) {
    CatapultScene scene;
    // Two catapults, the second mirrored; a ball dropped on each button.
    const std::string json =
        "{\"order\": \"little\", \"parts\": ["
        "{\"class\": \"ZBWiiCatapult\", \"cell\": [20, 0], \"flags\": 4, \"rest\": \"00000000400000ffff\"},"
        "{\"class\": \"ZBWiiCatapult\", \"cell\": [44, 0], \"flags\": 4, \"rest\": \"01000000210000ffff\"}]}";
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 2u);
    auto* first = static_cast<ZBWiiCatapult*>(scene.Parts()[0]);
    auto* second = static_cast<ZBWiiCatapult*>(scene.Parts()[1]);
    // In the second record the flip word 01000000 is little-endian 1, and the upper nibble of 21
    // is colour 2.
    EXPECT_EQ(second->GetCustomizeValue(FName("Flip")), 1);
    EXPECT_EQ(second->GetColor(), 2);
    scene.Box();
    const FVector3 a = first->GetPosition(), b = second->GetPosition();
    // The ball's lowest point falls from 3.4 to the button at 0.38, so the squared speed is about
    // 78.48 * 3.02 = 237, enough to release. The mirrored catapult has button and cup on the
    // opposite sides, hence the changed signs.
    scene.LooseBall(FVector2(a.x + 0.3f, a.y + 3.5f), 0.1f);
    scene.LooseBall(FVector2(b.x - 0.3f, b.y + 3.5f), 0.1f);
    scene.LooseBall(FVector2(a.x - 0.9f, a.y + 0.62f), 0.15f);
    scene.LooseBall(FVector2(b.x + 0.9f, b.y + 0.62f), 0.15f);
    // The states are added to each row, so the trace comparisons cover them too. As the last two
    // values they can be read from the end of the row below.
    scene.after = [&](PartTraceRow& row) {
        row.Add(first->GetState());
        row.Add(second->GetState());
    };
    const PartTrace one = scene.Run(150);
    // When the trace has been handed to a parent process, the test ends here, before the request
    // for a second process's trace.
    if (PartScene::HandedToParent(one)) return;
    EXPECT_EQ(one.rows.back()[one.rows.back().size() - 2], 4u);
    EXPECT_EQ(one.rows.back().back(), 4u);
    // The second run uses the same scene, so it matches only if stopping puts the catapults and
    // the balls back as they were.
    const PartTrace two = scene.Run(150);
    EXPECT_EQ(one.Difference(two), "same");
    EXPECT_EQ(one.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiicatapulttest
