// The trapdoor from the disc's storage in the part scene: both models with
// their hinges and the "Rope" slot at the lever; the lever turned exactly 15
// degrees against a little more; a falling crate pulling the lever by a rope;
// the operator's pull gesture releasing at once and pushing the lever for
// 0.17 s; flipping there and back, destroying the ropes; loosening with the
// ropes; records in both byte orders; a level of trapdoors run twice alike and
// in a second process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiitrapdoor.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"

namespace zbwiitrapdoortest {

using S = ZBWiiSkeletalDevice;
// Multiplying degrees by this gives radians: 14 degrees become about 0.2443. The case at the
// boundary uses the trapdoor's own RELEASE_ANGLE instead, so no second rounding gets between the
// turn and the limit.
constexpr float kDeg = 3.14159265f / 180.0f;

// The scene for all tests of the trapdoor. The storages are named in the constructor, so they are
// in place before Trapdoor or Tie spawns anything from them.
struct TrapdoorScene : PartScene {
    TrapdoorScene() {
        UseDiscStorage("Parts/trapdoor.ovs");
        UseDiscStorage("Parts/rope.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // Spawns at cell 0, 0 and then overrides the place with world coordinates. A failed spawn
    // comes back as null, which the tests assert against before going on.
    ZBWiiTrapdoor* Trapdoor(const FVector2& at) {
        auto* trapdoor = static_cast<ZBWiiTrapdoor*>(Spawn("ZBWiiTrapdoor", 0, 0));
        if (trapdoor) trapdoor->SetPosition(FVector3(at.x, at.y, 0.0f));
        return trapdoor;
    }
    // A connection has two sides and each must be told: the part's slot names the rope's, then the
    // rope's slot names the part's. Each call gives the caller's own slot first, and 1 means it
    // was accepted.
    static void Join(ZBWiiRope* rope, int ropeSlot, ZBWiiPart* part, int partSlot) {
        EXPECT_EQ(part->Connect(partSlot, ropeSlot, rope, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(rope->Connect(ropeSlot, partSlot, part, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A rope from the lever's slot to a crate.
    ZBWiiRope* Tie(ZBWiiTrapdoor* trapdoor, ZBWiiPart* crate) {
        // The crate has no place for a rope until this adds one. The new slot comes last, which is
        // why its index below is the slot count less one.
        crate->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        auto* rope = static_cast<ZBWiiRope*>(Spawn("ZBWiiRope", 0, 0));
        // End A goes to the lever and end B to the crate, so the falling crate pulls on the lever.
        Join(rope, rope->GetSlotA(), trapdoor, trapdoor->GetRopeSlot());
        Join(rope, rope->GetSlotB(), crate, crate->GetConnectSlotCount() - 1);
        return rope;
    }
};

// A pull as the gesture map raises it: its velocity along y in the vector.
void Pull(ZBWiiGame* game, ZBWiiUserData* player, float velocity) {
    // The empty braces zero the whole record, so everything except the name, the user and the y
    // velocity is 0.
    FInputMap::EventArgs args{};
    args.Name = FName("IMWMMotionPullY");
    args.User = player->GetUser();
    // Negative is downwards: the gesture test gets a release from -0.3 and nothing from 0.5 or 0.
    args.Vector[1] = velocity;
    // The event goes through the game's event manager and not straight to the trapdoor, so the
    // test also covers which player's pull reaches it.
    game->GetEventManager()->InputMapEvent(nullptr, &args);
}

// Reads the first logic output. The mask is written only when that output exists; otherwise the
// caller's value stays, so a caller can tell a written 0 by starting from another number.
bool OutputHigh(ZBWiiTrapdoor* trapdoor, uint32_t* mask = nullptr) {
    ZBWiiLogicValue::Logic* out = trapdoor->GetLogicOut(0);
    if (!out) return false;
    if (mask) *mask = out->GetPlayerMask();
    return (out->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) != 0;
}

// Joint i as the physics setup holds it: 0 is the lever's hinge, 1 the door's. The joint of a
// running instance is another object, reached by GetJointSlot. The cast is unchecked, so i must
// name a revolute joint.
FPhysicsSetup::RevoluteJoint2D* Hinge(FSkeletalModelInstance* instance, int i) {
    return static_cast<FPhysicsSetup::RevoluteJoint2D*>(instance->GetPhysicsSetup()->GetJoint(i));
}

// Turns the lever of the skeleton in use from its rest (radians).
void TurnLever(ZBWiiTrapdoor* trapdoor, FSkeleton* rest, float radians) {
    // The turn is built on the rest transform and not on the current one, so calling this twice
    // sets the angle and does not add it up.
    FMatrix4 turn, posed;
    FtMatrixRotationZ(&turn, radians);
    // The order of the factors matters: matrix products do not commute, and swapping them would
    // give another pose as soon as the rest transform has an offset.
    FtMatrixMultiply(&posed, &turn, &rest->GetBone(trapdoor->GetLeverBone())->Transform);
    // Writes to whichever skeleton is current. Between Start and Stop that is the run skeleton, so
    // the model's rest pose stays as it was for the next turn.
    S::SetBoneLocal(S::CurrentSkeleton(trapdoor), trapdoor->GetLeverBone(), posed);
}

// Checks a trapdoor that was spawned but neither run nor flipped, so the hinge values are those it
// is built with. The tests that flip or release it measure their changes against these.
TEST(TrapdoorTest, IsBuiltArmedWithBothModelsTheirHingesAndTheRopeSlot) {
    TrapdoorScene scene;
    ZBWiiTrapdoor* trapdoor = scene.Trapdoor(FVector2(0.0f, 3.0f));
    ASSERT_NE(trapdoor, nullptr);
    EXPECT_NE(trapdoor->GetDescription(), nullptr);
    EXPECT_NE(trapdoor->GetReleaseSample().Sound, nullptr);
    // Five shaders, indices 0 to 4; the colour a new trapdoor starts with is the last of them.
    for (int i = 0; i < 5; i++) EXPECT_NE(trapdoor->GetColorShader(i), nullptr) << i;
    // State 1 is armed. A pull gesture moves it to 2 at once, and a lever turned too far moves it
    // to 3 within one tick.
    EXPECT_EQ(trapdoor->GetState(), 1);
    EXPECT_FALSE(trapdoor->IsBroken());
    EXPECT_EQ(trapdoor->GetColor(), 4);
    ASSERT_TRUE(trapdoor->GetNormalInstance() && trapdoor->GetMirrorInstance());
    EXPECT_EQ(trapdoor->GetModel(), trapdoor->GetNormalModel());
    EXPECT_EQ(trapdoor->GetModelInstance(), trapdoor->GetNormalInstance());
    // Outside a run the current skeleton is the model's own; Start puts the run skeleton in its
    // place.
    EXPECT_EQ(S::CurrentSkeleton(trapdoor), trapdoor->GetNormalSkeleton());
    // The bones of the normal side; the mirror lists them at the same indices.
    FSkeleton* normal = trapdoor->GetNormalSkeleton();
    // The names are spelled as the model spells them, "DoorBoone" included, since the lookup goes
    // by name.
    EXPECT_EQ(trapdoor->GetBaseBone(), normal->FindBone(FName("BaseBone")));
    EXPECT_EQ(trapdoor->GetLeverBone(), normal->FindBone(FName("LeverBone")));
    EXPECT_EQ(trapdoor->GetDoorBone(), normal->FindBone(FName("DoorBoone")));
    EXPECT_EQ(trapdoor->GetDoorBone(), trapdoor->GetMirrorSkeleton()->FindBone(FName("DoorMirrorBoone")));
    // One set of numbers serves both sides because nothing has been flipped yet. After a flip the
    // mirrored lever has limits and a motor of its own, with the signs turned round.
    for (FSkeletalModelInstance* instance : {trapdoor->GetNormalInstance(), trapdoor->GetMirrorInstance()}) {
        FPhysicsSetup* setup = instance->GetPhysicsSetup();
        ASSERT_NE(setup, nullptr);
        ASSERT_EQ(setup->GetJointCount(), 2);
        // The base must have the static flag and no other, while door and lever are tested for
        // that one bit. The door is static only while it is held shut; releasing clears the bit.
        EXPECT_EQ(setup->GetBodyFlags(trapdoor->GetBaseBone()), uint32_t(FPhysicsSetup::BODY_STATIC));
        EXPECT_TRUE(setup->GetBodyFlags(trapdoor->GetDoorBone()) & FPhysicsSetup::BODY_STATIC);
        EXPECT_FALSE(setup->GetBodyFlags(trapdoor->GetLeverBone()) & FPhysicsSetup::BODY_STATIC);
        FPhysicsSetup::RevoluteJoint2D* lever = Hinge(instance, 0);
        EXPECT_EQ(lever->BodyIndices[1], trapdoor->GetLeverBone());
        EXPECT_EQ(lever->JointFlags, uint32_t(FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR));
        EXPECT_EQ(lever->LowerLimit, 0.0f);
        // 45 degrees in radians. The comparison is exact, so the stored value must be this very
        // float.
        EXPECT_EQ(lever->UpperLimit, 0.7853982f);
        // The lever is turned down by a positive angle on this side, so a negative motor drives it
        // back to its rest at 0. The force limit of 10 is what a load on the lever has to
        // overcome.
        EXPECT_EQ(lever->MotorVelocity, -4.0f);
        EXPECT_EQ(lever->MaxMotorForce, 10.0f);
        FPhysicsSetup::RevoluteJoint2D* door = Hinge(instance, 1);
        EXPECT_EQ(door->BodyIndices[1], trapdoor->GetDoorBone());
        EXPECT_EQ(door->JointFlags, uint32_t(FPhysicsSetup::JOINT_LIMITS));
        // Both limits at 0 leave the door no angle to move through. Releasing opens one of them to
        // a quarter turn.
        EXPECT_EQ(door->LowerLimit, 0.0f);
        EXPECT_EQ(door->UpperLimit, 0.0f);
    }
    // The "Rope" socket at the lever's tag, tying to the lever's body; one "Logic" output.
    ASSERT_GE(trapdoor->GetRopeSlot(), 0);
    EXPECT_EQ(trapdoor->GetConnectSlotSystem(trapdoor->GetRopeSlot()), FName("Rope"));
    EXPECT_EQ(trapdoor->GetConnectSlotType(trapdoor->GetRopeSlot()), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(trapdoor->GetConnectSlotExtra(trapdoor->GetRopeSlot()), trapdoor->GetLeverBone());
    EXPECT_GE(trapdoor->GetConnectSlotTagID(trapdoor->GetRopeSlot()), 0);
    EXPECT_EQ(trapdoor->GetConnectSlotCount(), 2);
    EXPECT_EQ(trapdoor->GetRotationGridSize(), 10.0f);
    EXPECT_TRUE(trapdoor->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    // Colour on both doors; reduced.
    trapdoor->Customize(FName("Color"), ZBWiiPart::CustomizeValue{-3});
    // The colour is reduced modulo 5 to a remainder that is not negative: -3 + 5 = 2. The plain
    // C++ remainder of -3 by 5 would be -3 and index no shader.
    EXPECT_EQ(trapdoor->GetCustomizeValue(FName("Color")), 2);
    // The colour has to reach the model that is not in use as well; otherwise a later flip would
    // show the old one.
    const int32_t door = trapdoor->GetNormalModel()->FindPart(0, FName("TrapdoorDoorMesh"));
    const int32_t mirror = trapdoor->GetMirrorModel()->FindPart(0, FName("TrapdoorDoorMirror"));
    ASSERT_TRUE(door >= 0 && mirror >= 0);
    EXPECT_EQ(trapdoor->GetNormalInstance()->GetPart(0, door)->GetShader(), trapdoor->GetColorShader(2));
    EXPECT_EQ(trapdoor->GetMirrorInstance()->GetPart(0, mirror)->GetShader(), trapdoor->GetColorShader(2));
}

// Eight runs, four angles on each side, each with one tick and the lever posed by hand. Every case
// also checks that Stop arms the trapdoor again.
TEST(TrapdoorTest, TheLeverTurnedExactly15DegreesHoldsTheDoorAndALittleMoreReleasesIt) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "mirrored" : "normal");
        // The limit itself still holds: the release angle exactly gives no release, while 15.1
        // degrees (about 0.2635 against 0.2618) does. A comparison with "or equal" would fail the
        // second case.
        const struct {
            float radians;
            bool released;
        } cases[] = {{14.0f * kDeg, false}, {ZBWiiTrapdoor::RELEASE_ANGLE, false}, {15.1f * kDeg, true}, {40.0f * kDeg, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.radians);
            TrapdoorScene scene;
            ZBWiiTrapdoor* trapdoor = scene.Trapdoor(FVector2(0.0f, 3.0f));
            ASSERT_NE(trapdoor, nullptr);
            trapdoor->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{flipped ? 1 : 0});
            // The skeleton of the side in use serves twice: as the pose the lever is turned from,
            // and as the one that must be current again after Stop.
            FSkeleton* rest = flipped ? trapdoor->GetMirrorSkeleton() : trapdoor->GetNormalSkeleton();
            scene.Start();
            ASSERT_NE(trapdoor->GetRunSkeleton(), nullptr);
            EXPECT_EQ(S::CurrentSkeleton(trapdoor), trapdoor->GetRunSkeleton());
            // Turned downwards: anticlockwise on the normal side, clockwise mirrored.
            EXPECT_NEAR(trapdoor->LeverAngle(), 0.0f, 1e-6f);
            TurnLever(trapdoor, rest, flipped ? -c.radians : c.radians);
            // Emptied after Start and right before the tick, so the sounds counted below come from
            // this tick alone.
            TestJournal::Get().Clear();
            // The trapdoor is ticked directly and not by a scene step, so the angle it reads is
            // the one just posed.
            trapdoor->Tick(1.0f / 60.0f, nullptr, 0);
            EXPECT_EQ(trapdoor->GetState(), c.released ? 3 : 1);
            EXPECT_EQ(OutputHigh(trapdoor), c.released);
            FSkeletalModelInstance* instance = S::InstanceOf(trapdoor);
            FPhysicsSetup* setup = instance->GetPhysicsSetup();
            EXPECT_EQ((setup->GetBodyFlags(trapdoor->GetDoorBone()) & FPhysicsSetup::BODY_STATIC) == 0, c.released);
            // The joint of the running instance, which carries the new limits. Hinge reads the one
            // in the setup, whose limits are checked again after Stop.
            auto* door = static_cast<FRevoluteJoint2D*>(instance->GetJointSlot(1));
            ASSERT_NE(door, nullptr);
            if (c.released) {
                // The door opens against the lever's direction: a quarter turn to the negative
                // side on the normal model, where the lever turns positive, and the reverse on the
                // mirrored one.
                EXPECT_EQ(door->LowerLimit, flipped ? 0.0f : -1.5707964f);
                EXPECT_EQ(door->UpperLimit, flipped ? 1.5707964f : 0.0f);
                // New limits must come with their change flag; the numbers alone do not satisfy
                // the test.
                EXPECT_TRUE(door->Changed & FRevoluteJoint2D::CHANGED_LIMITS);
                int plays = 0;
                for (const std::string& call : TestJournal::Get().calls) {
                    // Adds 1 only when a single call names both the play function and the release
                    // sample, so other sounds in the same tick do not count.
                    plays += call.find("PlaySound(") != std::string::npos && call.find("TrapdoorReleaseSample") != std::string::npos;
                }
                EXPECT_EQ(plays, 1);
                // Released by the lever: nothing pushes it.
                EXPECT_FALSE(trapdoor->IsPulling());
            } else {
                EXPECT_EQ(door->LowerLimit, 0.0f);
                EXPECT_EQ(door->UpperLimit, 0.0f);
            }
            // Stop undoes the release: armed, output low, door static and shut, and the run
            // skeleton gone. The instance and setup taken during the run are read again here, so
            // they must outlive it.
            scene.Stop();
            EXPECT_EQ(trapdoor->GetState(), 1);
            EXPECT_FALSE(OutputHigh(trapdoor));
            EXPECT_TRUE(setup->GetBodyFlags(trapdoor->GetDoorBone()) & FPhysicsSetup::BODY_STATIC);
            EXPECT_EQ(Hinge(instance, 1)->UpperLimit, 0.0f);
            EXPECT_EQ(trapdoor->GetRunSkeleton(), nullptr);
            EXPECT_EQ(S::CurrentSkeleton(trapdoor), rest);
        }
    }
}

// The whole chain with real physics: the crate falls, the rope tightens, the lever turns past its
// limit, and the door drops what lies on it.
TEST(TrapdoorTest, ACrateFallingOnARopePullsTheLeverAndTheDoorSwingsOpen) {
    TrapdoorScene scene;
    scene.Box();
    ZBWiiTrapdoor* trapdoor = scene.Trapdoor(FVector2(0.0f, 5.0f));
    ASSERT_NE(trapdoor, nullptr);
    // A heavy crate under the lever's end, the rope slack until it falls.
    ZBWiiPart* crate = scene.LooseBox(FVector2(-0.7f, 4.0f), FVector2(0.25f, 0.25f), 10.0f);
    // Placed over the door on the side away from the lever, so its height shows whether the door
    // really gave way.
    ZBWiiPart* resting = scene.LooseBox(FVector2(0.9f, 5.5f), FVector2(0.15f, 0.15f), 1.0f);
    scene.Tie(trapdoor, crate);
    int releasedAt = -1;
    // The start value lies above any height in the scene, so the first step replaces it.
    float restingLowest = 1e9f, doorAngle = 0.0f;
    // Called during the run. It keeps the first step in state 3 and the lowest height of the box,
    // while the door angle is overwritten each time and ends as the last one seen.
    scene.after = [&](PartTraceRow&) {
        if (releasedAt < 0 && trapdoor->GetState() == 3) releasedAt = scene.StepNumber();
        restingLowest = std::min(restingLowest, resting->GetPosition().y);
        doorAngle = scene.Physics()->GetAngle(trapdoor, trapdoor->GetDoorBone()).z;
    };
    const PartTrace first = scene.Run(180);
    ASSERT_GE(releasedAt, 0);
    // The trapdoor hangs at 5 and must still be there: the crate's weight may move the lever but
    // not the part.
    EXPECT_GT(trapdoor->GetPosition().y, 4.9f);
    // The door swung down by up to a quarter turn; what lay on it fell.
    EXPECT_LT(doorAngle, -0.5f);
    // A quarter turn is -1.5708; the bound of -1.6 leaves about 0.03 for the joint giving a little
    // at its limit.
    EXPECT_GT(doorAngle, -1.6f);
    EXPECT_LT(restingLowest, 3.0f);
    // Running the same scene again only matches if the first run's end restored everything.
    // Difference gives the text "same" for equal traces, so a failure prints what it returned
    // instead.
    const PartTrace second = scene.Run(180);
    EXPECT_EQ(first.Difference(second), "same");
}

TEST(TrapdoorTest, ThePullGestureReleasesAtOnceAndPushesTheLeverFor017Seconds) {
    TrapdoorScene scene;
    ZBWiiTrapdoor* trapdoor = scene.Trapdoor(FVector2(0.0f, 5.0f));
    ASSERT_NE(trapdoor, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    ASSERT_TRUE(player && other);
    scene.Start();
    // The trapdoor is made the player's current part before the interaction starts, and the
    // current part is cleared again before the users are detached.
    player->SetPartCurrent(trapdoor, -1);
    trapdoor->InteractionStart(PlayerRecord(0));
    // Upwards, no movement, or another player's pull: nothing.
    Pull(scene.game, player, 0.5f);
    Pull(scene.game, player, 0.0f);
    Pull(scene.game, other, -1.0f);
    EXPECT_EQ(trapdoor->GetState(), 1);
    // State, broken flag and push are all set inside the event itself, since no step lies between
    // this pull and the checks.
    Pull(scene.game, player, -0.3f);
    EXPECT_EQ(trapdoor->GetState(), 2);
    EXPECT_TRUE(trapdoor->IsBroken());
    EXPECT_TRUE(trapdoor->IsPulling());
    const float dt = 1.0f / 60.0f;
    int pushed = 0;
    // Twenty steps, about a third of a second, outlast the push. Ten sixtieths are 0.1667 s and
    // still under 0.17; eleven are 0.1833 s and over, so IsPulling is true after ten of the steps.
    for (int i = 0; i < 20; i++) {
        scene.Step(dt);
        if (trapdoor->IsPulling()) pushed++;
        // Cleared in each round so a mask left from the step before cannot pass. The expected 1 is
        // the bit of player 0, who operates the trapdoor.
        uint32_t mask = 0;
        EXPECT_TRUE(OutputHigh(trapdoor, &mask));
        EXPECT_EQ(mask, 1u);
    }
    // Steps of a sixtieth: pushed in ten, the eleventh passes 0.17 s.
    EXPECT_EQ(pushed, 10);
    EXPECT_GT(scene.Physics()->GetAngle(trapdoor, trapdoor->GetLeverBone()).z, 0.1f);
    // Released: a second pull and a new operator are refused.
    Pull(scene.game, player, -1.0f);
    EXPECT_EQ(trapdoor->GetState(), 3);
    // The first operator has to leave, or the flag checked below would still be set from the
    // earlier start.
    trapdoor->InteractionStop();
    trapdoor->InteractionStart(PlayerRecord(0));
    EXPECT_FALSE(trapdoor->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    // Without an operator the outputs carry no player.
    scene.Step(dt);
    // Starts from 7 so that the 0 expected below must have been written by the output.
    uint32_t mask = 7;
    EXPECT_TRUE(OutputHigh(trapdoor, &mask));
    EXPECT_EQ(mask, 0u);
    scene.Stop();
    // Stop must clear the push and its time, or the next run would start with a stale clock.
    EXPECT_FALSE(trapdoor->IsPulling());
    EXPECT_EQ(trapdoor->GetPullTime(), 0.0f);
    player->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

// Starts with a tied rope because flipping changes the side the lever is on; the old connection is
// given up, not carried over.
TEST(TrapdoorTest, FlippingSwapsTheModelsSetsTheLimitsAndDestroysTheRopes) {
    TrapdoorScene scene;
    ZBWiiTrapdoor* trapdoor = scene.Trapdoor(FVector2(0.0f, 5.0f));
    ASSERT_NE(trapdoor, nullptr);
    ZBWiiPart* crate = scene.LooseBox(FVector2(-0.7f, 4.0f), FVector2(0.25f, 0.25f));
    ZBWiiRope* rope = scene.Tie(trapdoor, crate);
    ASSERT_EQ(trapdoor->GetConnectSlotPart(trapdoor->GetRopeSlot()), rope);
    // Flipping destroys the rope, and its flags are read afterwards. This reference keeps the
    // object alive until the matching Release.
    rope->AddRef();
    trapdoor->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(trapdoor->GetCustomizeValue(FName("Flip")), 1);
    EXPECT_EQ(trapdoor->GetModel(), trapdoor->GetMirrorModel());
    EXPECT_EQ(trapdoor->GetModelInstance(), trapdoor->GetMirrorInstance());
    EXPECT_EQ(trapdoor->GetLeverBone(), trapdoor->GetMirrorSkeleton()->FindBone(FName("LeverMirrorBone")));
    EXPECT_TRUE(rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_EQ(trapdoor->GetConnectSlotPart(trapdoor->GetRopeSlot()), nullptr);
    // Both the part and the state of the slot are cleared, so another rope can be tied to the
    // flipped trapdoor.
    EXPECT_EQ(trapdoor->GetConnectSlotState(trapdoor->GetRopeSlot()), uint32_t(ZBWiiPart::SLOT_FREE));
    rope->Release();
    FPhysicsSetup::RevoluteJoint2D* mirrorLever = Hinge(trapdoor->GetMirrorInstance(), 0);
    // The mirrored lever turns the other way, from 0 down to minus a quarter turn, and its motor
    // changes sign with it so that it still drives towards 0.
    EXPECT_EQ(mirrorLever->LowerLimit, -1.5707964f);
    EXPECT_EQ(mirrorLever->UpperLimit, 0.0f);
    EXPECT_EQ(mirrorLever->MotorVelocity, 4.0f);
    // Back: the normal lever's limits are now a quarter turn.
    trapdoor->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{0});
    EXPECT_EQ(trapdoor->GetModel(), trapdoor->GetNormalModel());
    FPhysicsSetup::RevoluteJoint2D* lever = Hinge(trapdoor->GetNormalInstance(), 0);
    EXPECT_EQ(lever->LowerLimit, 0.0f);
    // Twice the 45 degrees the lever was built with, so flipping there and back does not restore
    // the first limit. The motor's speed and force do come back as they were.
    EXPECT_EQ(lever->UpperLimit, 1.5707964f);
    EXPECT_EQ(lever->MotorVelocity, -4.0f);
    EXPECT_EQ(lever->MaxMotorForce, 10.0f);
}

TEST(TrapdoorTest, LooseTakesTheRopesAlongAndRevertsWhenARopeStaysFixed) {
    TrapdoorScene scene;
    ZBWiiTrapdoor* trapdoor = scene.Trapdoor(FVector2(0.0f, 5.0f));
    ASSERT_NE(trapdoor, nullptr);
    // With no rope tied, loosening has nothing to wait for. It is undone before the rope is
    // attached so that the second try starts from a fixed trapdoor.
    trapdoor->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    EXPECT_TRUE(trapdoor->IsLoose());
    trapdoor->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    ZBWiiPart* crate = scene.LooseBox(FVector2(-0.7f, 4.0f), FVector2(0.25f, 0.25f));
    ZBWiiRope* rope = scene.Tie(trapdoor, crate);
    // The request may be turned down, so the check compares the two parts and not a fixed answer:
    // both loose or both fixed will pass, one of each will not.
    trapdoor->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    // The rope follows when it can; a rope that stays fixed keeps the trapdoor fixed.
    EXPECT_EQ(trapdoor->IsLoose(), rope->IsLoose());
}

// Writes a changed trapdoor, compares its last bytes, reads them into a fresh one and writes that
// again. Two more trapdoors then take an odd record and a short one.
TEST(TrapdoorTest, RecordsKeepStepFlipColourAndPlayersInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        TrapdoorScene scene;
        ZBWiiTrapdoor* trapdoor = scene.Trapdoor(FVector2(0.0f, 5.0f));
        ASSERT_NE(trapdoor, nullptr);
        trapdoor->RotateToGrid(7);
        trapdoor->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
        trapdoor->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
        trapdoor->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{9});
        const std::vector<uint8_t> bytes = RecordBytes(trapdoor, !little);
        // Guards the subtraction below: the size is unsigned, and a record of fewer than six bytes
        // would wrap round to a huge offset.
        ASSERT_GE(bytes.size(), 6u);
        const size_t tail = bytes.size() - 6;
        // The rotation step takes two bytes and is the part that changes with the byte order. The
        // flip is one byte, and 0x19 packs colour 1 in the high half and the players' 9 in the low
        // half.
        const std::vector<uint8_t> expected =
            little ? std::vector<uint8_t>{7, 0, 1, 0x19, 0, 0} : std::vector<uint8_t>{0, 7, 1, 0x19, 0, 0};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(tail), bytes.end()), expected);
        ZBWiiTrapdoor* copy = scene.Trapdoor(FVector2(4.0f, 5.0f));
        ASSERT_EQ(ReadRecordBytes(copy, bytes, !little), 1);
        EXPECT_EQ(copy->GetRotationStep(), 7u);
        EXPECT_EQ(copy->GetCustomizeValue(FName("Flip")), 1);
        EXPECT_EQ(copy->GetModel(), copy->GetMirrorModel());
        EXPECT_EQ(copy->GetColor(), 1);
        EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 9);
        // The whole record must come out alike, not just the tail, so a field that was written but
        // not read back shows up here.
        EXPECT_EQ(RecordBytes(copy, !little), bytes);
        // Any flip byte but 0 mirrors; a colour nibble above 4 is reduced.
        std::vector<uint8_t> odd = bytes;
        odd[tail + 2] = 0x80;
        // The high half is 11, and 11 modulo 5 gives colour 1; the low half gives the players' 2.
        odd[tail + 3] = 0xB2;
        ZBWiiTrapdoor* third = scene.Trapdoor(FVector2(8.0f, 5.0f));
        ASSERT_EQ(ReadRecordBytes(third, odd, !little), 1);
        EXPECT_EQ(third->GetCustomizeValue(FName("Flip")), 1);
        EXPECT_EQ(third->GetColor(), 1);
        EXPECT_EQ(third->GetCustomizeValue(FName("InteractiveID")), 2);
        ZBWiiTrapdoor* damaged = scene.Trapdoor(FVector2(12.0f, 5.0f));
        // Cut right after the flip byte, with the colour missing. The flip of 1 is there to be
        // read, yet the trapdoor must stay unflipped, so the fields are taken over only once the
        // whole tail has been read.
        EXPECT_EQ(ReadRecordBytes(damaged, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(tail) + 3), !little), 0);
        EXPECT_EQ(damaged->GetCustomizeValue(FName("Flip")), 0);
        EXPECT_EQ(damaged->GetColor(), 4);
    }
}

TEST(TrapdoorTest, ALevelOfTrapdoorsRunsAlikeTwiceAndInASecondProcess) {
    TrapdoorScene scene;
    // Two trapdoors, the second mirrored; a crate dropped on each lever.
    const std::string json =
        "{\"order\": \"little\", \"parts\": ["
        "{\"class\": \"ZBWiiTrapdoor\", \"cell\": [24, 16], \"flags\": 4, \"rest\": \"000000400000ffff\"},"
        "{\"class\": \"ZBWiiTrapdoor\", \"cell\": [40, 16], \"flags\": 4, \"rest\": \"000001400000ffff\"}]}";
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 2u);
    auto* first = static_cast<ZBWiiTrapdoor*>(scene.Parts()[0]);
    auto* second = static_cast<ZBWiiTrapdoor*>(scene.Parts()[1]);
    // The flip came in with the record and not through Customize, so loading a level has to mirror
    // the trapdoor as well.
    EXPECT_EQ(second->GetCustomizeValue(FName("Flip")), 1);
    scene.Box();
    const FVector3 a = first->GetPosition(), b = second->GetPosition();
    // Placed from the loaded positions, not from fixed numbers. The lever is on the left of the
    // normal trapdoor and on the right of the mirrored one, hence the opposite signs.
    scene.LooseBox(FVector2(a.x - 0.65f, a.y + 1.5f), FVector2(0.1f, 0.1f), 20.0f);
    scene.LooseBox(FVector2(b.x + 0.65f, b.y + 1.5f), FVector2(0.1f, 0.1f), 20.0f);
    // The two states are appended to each row, so they are part of what the traces compare and
    // stand last, where they are picked out below.
    scene.after = [&](PartTraceRow& row) {
        row.Add(first->GetState());
        row.Add(second->GetState());
    };
    const PartTrace one = scene.Run(120);
    // In the second process the trace is handed over and the test ends here, before it would ask
    // for another process.
    if (PartScene::HandedToParent(one)) return;
    const std::vector<uint32_t>& last = one.rows.back();
    EXPECT_EQ(last[last.size() - 2], 3u);
    EXPECT_EQ(last[last.size() - 1], 3u);
    const PartTrace two = scene.Run(120);
    EXPECT_EQ(one.Difference(two), "same");
    // A fresh process also catches results that depend on what an earlier run left in memory,
    // which two runs in one process could share.
    EXPECT_EQ(one.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiitrapdoortest
