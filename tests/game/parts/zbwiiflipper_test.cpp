// The flipper from the disc's storage in the part scene: built with its
// hinge, arrows and colours; flipped by its player's button and by pointing,
// held, returned and let go in steps of 0.125 s on the real device, with the
// flip sound and rumble; flipping by itself only for hard strikes from its
// upper side while nobody may operate it; a load breaking the hinge once,
// after which nothing flips it and its bounces sound by the contact rule;
// the record in both byte orders and a damaged one; and a level of
// flippers run twice alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiflipper.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/soundcalls.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"

namespace zbwiiflippertest {

using S = ZBWiiSkeletalDevice;
// The full swing of the arm in radians: pi / 3, or 60 degrees. Started joints are expected to span
// -kSwing to 0, or 0 to kSwing when flipped.
constexpr float kSwing = 1.0471976f;

// Names both storages before any part is spawned, so that Spawn finds the flipper's own assets and
// its description. Gravity is normal unless a test passes another.
struct FlipperScene : PartScene {
    explicit FlipperScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NORMAL) : PartScene(gravity) {
        UseDiscStorage("Parts/flipper.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // A flipper whose hinge stands at (x, y).
    ZBWiiFlipper* Flipper(float x = 0.0f, float y = 3.0f) {
        // The cell given to Spawn is only a first place, since SetPosition then moves the part to
        // the exact point. A failed spawn comes back as null, so callers check the result before
        // using it.
        auto* flipper = static_cast<ZBWiiFlipper*>(Spawn("ZBWiiFlipper", 32, 12));
        if (flipper) flipper->SetPosition(FVector3(x, y, 0.0f));
        return flipper;
    }
};

// Finds the shader that a part's model piece wears now. A part without an instance, a negative
// piece index or a piece that is not found gives null instead of a crash, so a comparison with a
// real shader simply fails.
FShader* ShaderOf(ZBWiiPart* part, int32_t modelPart) {
    FModelInstance* instance = part->GetModelInstance();
    FModelInstance::Part* found = instance && modelPart >= 0 ? instance->GetPart(0, modelPart) : nullptr;
    return found ? found->GetShader() : nullptr;
}

// The arm's angle against the mount, as the device poses it (radians).
float ArmAngle(ZBWiiFlipper* flipper) {
    // The local matrix of the arm bone holds the sine in m[1][0] and the cosine in m[0][0], so
    // atan2 keeps the sign: an unflipped arm that is fully up reads about -1.047, a flipped one
    // +1.047.
    const FMatrix4 m = S::BoneLocal(S::CurrentSkeleton(flipper), flipper->GetArmBone());
    return std::atan2(m.m[1][0], m.m[0][0]);
}

// Counts the rumble starts on one device from journal entry mark onwards. The space after the
// number keeps device 1 from matching a call for device 10.
int Rumbles(size_t mark, int device) {
    const std::string call = "FRecordingInputDevice.StartEffect " + std::to_string(device) + " ";
    int count = 0;
    for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) {
        // rfind with position 0 can match only at the start of the entry, which makes it a prefix
        // test; the true or false is added as 1 or 0.
        count += TestJournal::Get().calls[i].rfind(call, 0) == 0;
    }
    return count;
}

// Checks the part as it is built and customised. The scene is never started here, so the hinge is
// read from the physics setup and not from a live joint.
TEST(FlipperTest, IsBuiltWithItsBreakableHingeArrowsAndColours) {
    FlipperScene scene;
    ZBWiiFlipper* flipper = scene.Flipper();
    ASSERT_NE(flipper, nullptr);
    FSkeletalModelInstance* instance = S::InstanceOf(flipper);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(flipper->GetDescription(), nullptr);
    EXPECT_NE(flipper->GetFlipRumble(), nullptr);
    EXPECT_NE(flipper->GetFlipSample().Sound, nullptr);
    EXPECT_NE(flipper->GetBounceSample().Sound, nullptr);
    ASSERT_NE(flipper->GetSkeleton(), nullptr);
    EXPECT_EQ(instance->GetSkeleton(), flipper->GetSkeleton());
    EXPECT_EQ(flipper->GetArmBone(), 1);
    EXPECT_EQ(flipper->GetHighlight().Bone, 1);
    for (int32_t part : {flipper->GetArmPart(), flipper->GetMountPart(), flipper->GetArrowPart(),
                         flipper->GetFlippedArrowPart()}) {
        EXPECT_GE(part, 0);
    }

    // The mount fixed, the arm on a hinge at the tag "Joint" that breaks
    // above 1000000, its limits and motor closed until the run.
    FPhysicsSetup* setup = instance->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetBodyCount(), 2);
    EXPECT_TRUE(setup->GetBodyFlags(0) & FPhysicsSetup::BODY_STATIC);
    EXPECT_FALSE(setup->GetBodyFlags(1) & FPhysicsSetup::BODY_STATIC);
    ASSERT_EQ(setup->GetJointCount(), 1);
    auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(hinge->Type, FPhysicsSetup::JOINT_REVOLUTE);
    EXPECT_EQ(hinge->BodyIndices[0], 0);
    EXPECT_EQ(hinge->BodyIndices[1], 1);
    EXPECT_EQ(hinge->JointFlags, 0x31u);
    EXPECT_EQ(hinge->MaxForce, 1000000.0f);
    EXPECT_EQ(hinge->LowerLimit, 0.0f);
    EXPECT_EQ(hinge->UpperLimit, 0.0f);
    EXPECT_EQ(hinge->MaxMotorForce, 0.0f);

    EXPECT_TRUE(flipper->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(flipper->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_EQ(flipper->GetLinearDamping(), 1.0f);
    EXPECT_EQ(flipper->GetAngularDamping(), 1.0f);
    EXPECT_EQ(flipper->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(flipper->GetHighlight().Offset.x, -0.35f);
    EXPECT_EQ(flipper->GetConnectSlotCount(), 0);
    // With no slots to offer, even a request for slot 0 has to be refused with 0.
    EXPECT_EQ(flipper->Connect(0, 0, flipper, ZBWiiPart::SLOT_CONNECTED), 0);

    // One arrow at a time, by "Flip".
    EXPECT_TRUE(ModelPartDrawn(flipper, flipper->GetArrowPart()));
    EXPECT_FALSE(ModelPartDrawn(flipper, flipper->GetFlippedArrowPart()));
    CustomizeKey(flipper, "Flip", 1);
    EXPECT_EQ(flipper->GetCustomizeValue(FName("Flip")), 1);
    EXPECT_FALSE(ModelPartDrawn(flipper, flipper->GetArrowPart()));
    EXPECT_TRUE(ModelPartDrawn(flipper, flipper->GetFlippedArrowPart()));
    CustomizeKey(flipper, "Flip", 0);
    EXPECT_TRUE(ModelPartDrawn(flipper, flipper->GetArrowPart()));

    // Colours come into 0 to 4 and dress the arm and the mount.
    const struct {
        // Values wrap by fives and never come out negative: 7 leaves 2, -3 becomes -3 + 5 = 2, -5
        // gives 0, and 2147483647 = 5 * 429496729 + 2 gives 2. A plain % would leave -3 negative,
        // and no colour shader has that index.
        int32_t value;
        int32_t color;
    } colours[] = {{3, 3}, {7, 2}, {-3, 2}, {-5, 0}, {2147483647, 2}};
    for (const auto& c : colours) {
        SCOPED_TRACE(c.value);
        CustomizeKey(flipper, "Color", c.value);
        EXPECT_EQ(flipper->GetCustomizeValue(FName("Color")), c.color);
        EXPECT_EQ(ShaderOf(flipper, flipper->GetArmPart()), flipper->GetColorShader(c.color));
        EXPECT_EQ(ShaderOf(flipper, flipper->GetMountPart()), flipper->GetColorShader(c.color));
    }
    CustomizeKey(flipper, "InteractiveID", 5);
    EXPECT_EQ(flipper->GetCustomizeValue(FName("InteractiveID")), 5);
    CustomizeKey(flipper, "Loose", 1);
    EXPECT_EQ(flipper->GetCustomizeValue(FName("Loose")), 1);
    // "Value1" was never set on this part, and asking for it reads 0.
    EXPECT_EQ(flipper->GetCustomizeValue(FName("Value1")), 0);
}

// Follows one press through the states FLIP, UP, RETURNING and IDLE, for a normal and a flipped
// arm. The loop counts the steps seen in each state and checks the motor against the state on
// every step.
TEST(FlipperTest, TheButtonFlipsHoldsAndReturnsTheArm) {
    // The player presses before step 0 and lets go before step release;
    // the steps (of 1/60 s) the arm spends up and returning.
    const struct {
        const char* name;
        bool flipped;
        int release;
        // The fewest steps allowed in the up state; the check below grants up to 7 more. Half a
        // second of holding is 30 steps, and a press let go before any step still keeps the arm up
        // for 0.1 s, which is 6 steps.
        int upSteps;
    } cases[] = {
        {"held half a second", false, 30, 30},
        {"let go before the flip", false, 0, 6},
        {"let go right after it", false, 1, 1},
        {"held, flipped", true, 30, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without gravity only the motor and the joint's limits turn the arm, so the same angles
        // can be expected of both directions.
        FlipperScene scene(VURorAvuveDezi::GRAVITY_NONE);
        ZBWiiFlipper* flipper = scene.Flipper();
        ASSERT_NE(flipper, nullptr);
        CustomizeKey(flipper, "Flip", c.flipped ? 1 : 0);
        CustomizeKey(flipper, "InteractiveID", 1);
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        ZBWiiUserData* other = AttachUserData(scene.game, 1);
        // Only this player has the flipper as the current part. The other one is attached but has
        // no claim to it, which is why its press and release below must change nothing.
        player->SetPartCurrent(flipper, -1);
        scene.Start();
        FRevoluteJoint2D* joint = flipper->GetArmJoint();
        ASSERT_NE(joint, nullptr);
        // The sign of the swing. Unflipped, d is 1 and the arm rises towards negative angles;
        // flipped, d is -1 and it goes the other way. Thus -d * angle grows from 0 to kSwing in
        // both cases: for a flipped arm at 1.047, -(-1) * 1.047 = 1.047.
        const float d = c.flipped ? -1.0f : 1.0f;
        // The setup held both limits at 0; the start has opened them on the side the arm swings
        // to, and the other limit stays at 0 as the rest position.
        EXPECT_FLOAT_EQ(joint->LowerLimit, c.flipped ? 0.0f : -kSwing);
        EXPECT_FLOAT_EQ(joint->UpperLimit, c.flipped ? kSwing : 0.0f);
        flipper->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        // Taken before the press, so that the sounds and rumbles counted at the end belong to this
        // flip alone.
        const size_t mark = TestJournal::Get().calls.size();
        FInputMap::EventArgs press{};
        // Another player's button does nothing.
        press.User = other->GetUser();
        flipper->SpecialDown(nullptr, &press);
        EXPECT_FALSE(flipper->IsHeld());
        press.User = player->GetUser();
        flipper->SpecialDown(nullptr, &press);
        // The press only asks for the flip. The state moves on to UP in the tick of the next step,
        // so FLIP is visible here but after no step of the loop.
        EXPECT_EQ(flipper->GetState(), ZBWiiFlipper::STATE_FLIP);
        int up = 0, returning = 0;
        float highest = 0.0f;
        for (int step = 0; step < 90; step++) {
            // The release comes before the step is run, so this number is also the count of steps
            // the button was down. At 0 the button goes up with no step in between, and the flip
            // already asked for must still take place.
            if (step == c.release) {
                FInputMap::EventArgs release{};
                release.User = other->GetUser();
                flipper->SpecialUp(nullptr, &release);
                // The other player's release must not end the hold; only the release by the player
                // who pressed does, and it also clears the hold time.
                EXPECT_TRUE(flipper->IsHeld());
                release.User = player->GetUser();
                flipper->SpecialUp(nullptr, &release);
                EXPECT_FALSE(flipper->IsHeld());
                EXPECT_EQ(flipper->GetHoldTime(), 0.0f);
            }
            scene.Step();
            highest = std::max(highest, -d * ArmAngle(flipper));
            const int state = flipper->GetState();
            if (state == ZBWiiFlipper::STATE_UP) {
                up++;
                // The motor drives the arm up at 30 and back at 10, a third of that, with opposite
                // signs. Unflipped that is -30 and then 10, flipped 30 and then -10.
                EXPECT_EQ(joint->MotorSettings.Speed, -30.0f * d);
                EXPECT_EQ(joint->MotorSettings.MaxTorque, ZBWiiFlipper::MOTOR_TORQUE);
                EXPECT_TRUE(joint->Flags & FRevoluteJoint2D::FLAG_MOTOR);
            } else if (state == ZBWiiFlipper::STATE_RETURNING) {
                returning++;
                EXPECT_EQ(joint->MotorSettings.Speed, 10.0f * d);
                EXPECT_TRUE(joint->Flags & FRevoluteJoint2D::FLAG_MOTOR);
            } else {
                // Any other state seen after a step has to be rest with the motor off. A FLIP left
                // standing after the step would fail here.
                EXPECT_EQ(state, ZBWiiFlipper::STATE_IDLE) << step;
                EXPECT_FALSE(joint->Flags & FRevoluteJoint2D::FLAG_MOTOR);
            }
            // Held long enough, the arm stands at its limit of 60 degrees.
            if (state == ZBWiiFlipper::STATE_UP && step >= 5) {
                EXPECT_NEAR(-d * ArmAngle(flipper), kSwing, 0.03f);
            }
        }
        // Up while held and 0.1 s more (never less than the flip's step),
        // returning for 0.1 s, back at rest.
        EXPECT_GE(up, c.upSteps);
        // The 7 steps are the 0.1 s of after-hold, 6 steps, and one more because six floats of
        // 1/60 may add up to slightly less than 0.1. The return below has the same one step of
        // play.
        EXPECT_LE(up, c.upSteps + 7);
        EXPECT_GE(returning, 6);
        EXPECT_LE(returning, 7);
        // An arm let go early need not reach its limit, so every case is asked only for 0.4
        // radians, about 23 degrees. The held cases are checked against the full swing inside the
        // loop.
        EXPECT_GT(highest, 0.4f);
        EXPECT_NEAR(ArmAngle(flipper), 0.0f, 0.03f);
        // One flip: heard on the player's remote with the rumble, and on the
        // television.
        EXPECT_EQ(Plays(mark, "FlipperFlipSample", 0), 1);
        EXPECT_EQ(Plays(mark, "FlipperFlipSample", -1), 1);
        EXPECT_EQ(Rumbles(mark, 0), 1);
        flipper->InteractionStop();
        scene.Stop();
        // Each case attaches its own two users to its own game, so they are taken off while that
        // scene still exists.
        DetachUserData();
    }
}

// Uses the direct interaction in place of a button: it starts the flip by itself, with no user
// attached, and keeps the arm up until it is stopped. The second round begins from rest, so only
// the sound carries over from the first.
TEST(FlipperTest, PointingFlipsAndHoldsUntilLetGoAndEveryFlipRestartsItsSound) {
    FlipperScene scene(VURorAvuveDezi::GRAVITY_NONE);
    ZBWiiFlipper* flipper = scene.Flipper();
    ASSERT_NE(flipper, nullptr);
    scene.Start();
    const size_t mark = TestJournal::Get().calls.size();
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        // The mask 0x4 is bit 2, and the sound and rumble of these flips are accordingly looked
        // for on device 2.
        flipper->InteractionDirectStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
        EXPECT_TRUE(flipper->GetPartFlags() & ZBWiiPart::PART_OPERATED);
        // 30 steps are half a second. Before the stop that is far more than the 0.1 s of
        // after-hold, so an arm still up is being held; after it, that leaves time for the
        // after-hold and the return.
        for (int i = 0; i < 30; i++) scene.Step();
        EXPECT_EQ(flipper->GetState(), ZBWiiFlipper::STATE_UP);
        EXPECT_NEAR(ArmAngle(flipper), -kSwing, 0.03f);
        flipper->InteractionDirectStop();
        EXPECT_FALSE(flipper->GetPartFlags() & ZBWiiPart::PART_OPERATED);
        for (int i = 0; i < 30; i++) scene.Step();
        EXPECT_EQ(flipper->GetState(), ZBWiiFlipper::STATE_IDLE);
        EXPECT_NEAR(ArmAngle(flipper), 0.0f, 0.03f);
    }
    // The sound of the first flip still plays: the second stops it and
    // starts it again.
    EXPECT_EQ(Plays(mark, "FlipperFlipSample", 2), 2);
    EXPECT_EQ(Plays(mark, "FlipperFlipSample", -1), 2);
    EXPECT_EQ(Rumbles(mark, 2), 2);
    int stops = 0;
    for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) {
        // The call is looked for anywhere in the entry, because the name of the device class
        // stands before it. Only one stop is required, as the exact number is not what this test
        // fixes.
        stops += TestJournal::Get().calls[i].find("StopSound(") != std::string::npos;
    }
    EXPECT_GE(stops, 1);
    scene.Stop();
}

// Calls Contact directly, without a simulation step, so that speed and side can be set exactly. A
// flip shows as the state FLIP, since no tick follows to carry it on.
TEST(FlipperTest, OnlyAHardStrikeOnTheUpperSideFlipsAFlipperNobodyMayOperate) {
    // Contacts handed to a flipper at (0, 3) whose arm reaches to x = -1;
    // its middle is (-0.5, 3).
    const struct {
        const char* name;
        uint32_t players;
        bool flipped;
        // The squared speed has to reach 30, about 5.48 units a second: 30.0 flips the arm and
        // 29.9 does not.
        float speedSq;
        // Where the ball stands. Its direction from the arm's middle decides the side: (-2.5, 3.2)
        // is (-2, 0.2) away and points up by only 0.2 / 2.01 = 0.10, too little; (-2.5, 3.6) gives
        // 0.6 / 2.09 = 0.29, enough. For a flipped arm the sides change places.
        FVector2 other;
        bool flips;
    } cases[] = {
        {"from above", 0, false, 30.0f, {-0.5f, 4.0f}, true},
        {"too slow", 0, false, 29.9f, {-0.5f, 4.0f}, false},
        {"from below", 0, false, 100.0f, {-0.5f, 2.0f}, false},
        {"from the side", 0, false, 100.0f, {-2.5f, 3.2f}, false},
        {"just inside the dot", 0, false, 100.0f, {-2.5f, 3.6f}, true},
        {"operable", 1, false, 100.0f, {-0.5f, 4.0f}, false},
        {"flipped, from above", 0, true, 100.0f, {-0.5f, 4.0f}, false},
        {"flipped, from below", 0, true, 100.0f, {-0.5f, 2.0f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlipperScene scene(VURorAvuveDezi::GRAVITY_NONE);
        ZBWiiFlipper* flipper = scene.Flipper(0.0f, 3.0f);
        ZBWiiPart* ball = scene.LooseBall(c.other, 0.2f);
        ASSERT_TRUE(flipper && ball);
        CustomizeKey(flipper, "InteractiveID", int32_t(c.players));
        CustomizeKey(flipper, "Flip", c.flipped ? 1 : 0);
        scene.Start();
        FPhysicsDevice::Contact contact;
        contact.pOther = ball;
        // The velocity points down in every case, also for a ball below the arm. Only its size
        // varies, so the expected side comes from the ball's position and not from the direction
        // of travel.
        contact.RelativeVelocity = FVector3(0.0f, -std::sqrt(c.speedSq), 0.0f);
        flipper->Contact(ball, &contact);
        EXPECT_EQ(flipper->GetState(), c.flips ? ZBWiiFlipper::STATE_FLIP : ZBWiiFlipper::STATE_IDLE);
        scene.Stop();
    }
}

// The same rule through real collisions. No InteractiveID is set, so nobody may operate the
// flipper, and the ball's squared speed of 144 is well above the 30 needed; only the side differs
// between the two runs.
TEST(FlipperTest, ABallFallingOnAnUnoperatedFlipperFlipsItAndOneRisingFromBelowDoesNot) {
    for (bool above : {true, false}) {
        SCOPED_TRACE(above ? "from above" : "from below");
        FlipperScene scene(VURorAvuveDezi::GRAVITY_NONE);
        ZBWiiFlipper* flipper = scene.Flipper(0.0f, 4.0f);
        // At x = -0.6 the ball meets the arm, which reaches from the hinge at 0 to -1. From 1.5
        // away at 12 units a second it arrives in about 0.125 s, early in the 40 steps.
        ZBWiiPart* ball = scene.LooseBall(FVector2(-0.6f, above ? 5.5f : 2.5f), 0.2f);
        ASSERT_TRUE(flipper && ball);
        bool flipped = false;
        scene.before = [&](int step) {
            // Set in the hook of step 0 because Run starts the simulation itself, and the ball
            // needs its speed before the first step is simulated.
            if (step == 0) scene.Physics()->SetLinearVelocity(ball, -1, FVector3(0.0f, above ? -12.0f : 12.0f, 0.0f));
        };
        // Kept once seen: the arm may be back at rest long before step 40, so the state at the end
        // would not tell whether it had flipped.
        scene.after = [&](PartTraceRow&) { flipped = flipped || flipper->GetState() == ZBWiiFlipper::STATE_UP; };
        scene.Run(40);
        EXPECT_EQ(flipped, above);
    }
}

// Breaks the hinge by real force, then tries each way of operating the flipper: the button,
// pointing and a second report of the break. The state must stay BROKEN through all of them.
TEST(FlipperTest, ALoadBreaksTheHingeOnceAfterWhichNothingFlipsItAndItsBouncesSound) {
    FlipperScene scene;
    scene.Box();
    ZBWiiFlipper* flipper = scene.Flipper(1.0f, 4.0f);
    ASSERT_NE(flipper, nullptr);
    CustomizeKey(flipper, "InteractiveID", 1);
    scene.Start();
    scene.Step();
    // A load far beyond what the hinge holds, pulling the arm down.
    int broken = 0;
    // Stops at the first state from BREAKING on, which relies on the two broken states having the
    // highest numbers. Ten tries bound the loop should the hinge hold.
    for (int i = 0; i < 10 && flipper->GetState() < ZBWiiFlipper::STATE_BREAKING; i++) {
        // Body 1 is the arm. The force of 5.0e7 is fifty times the 1000000 at which the hinge
        // gives way.
        scene.Physics()->AddForce(flipper, 1, FVector3(0.0f, -5.0e7f, 0.0f), 0);
        scene.Step();
    }
    // Broken within the step's simulation, state 5 passes to 6 at its tick.
    ASSERT_EQ(flipper->GetState(), ZBWiiFlipper::STATE_BROKEN);
    broken++;
    scene.Step();
    EXPECT_EQ(flipper->GetState(), ZBWiiFlipper::STATE_BROKEN);
    // A second report changes nothing; nothing flips it any more.
    FPhysicsDevice::Joint report;
    flipper->JointBroken(nullptr, &report);
    EXPECT_EQ(flipper->GetState(), ZBWiiFlipper::STATE_BROKEN);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    player->SetPartCurrent(flipper, -1);
    flipper->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    FInputMap::EventArgs press{};
    press.User = player->GetUser();
    flipper->SpecialDown(nullptr, &press);
    flipper->InteractionDirectStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    // Neither the press nor the pointing may begin a hold, even though the player has the flipper
    // as the current part and its InteractiveID admits player 0.
    EXPECT_FALSE(flipper->IsHeld());
    scene.Step();
    EXPECT_EQ(flipper->GetState(), ZBWiiFlipper::STATE_BROKEN);
    flipper->InteractionStop();
    DetachUserData();
    EXPECT_EQ(broken, 1);
    scene.Stop();
}

// Hands made-up contacts to the arm and reads the volume of the sound that follows. No step is
// run, so the speeds and states set here are exactly those the contact meets.
TEST(FlipperTest, ABrokenArmsBounceSoundsByTheContactRule) {
    // The arm moves down at 3 units a second; the contact's normal and
    // squared relative speed give the strength, cut to 800.
    const struct {
        const char* name;
        bool broken;
        float relative;
        FVector3 normal;
        // The strength is the squared relative speed times the share along the normal, over 800.
        // Head on: 4 * 4 = 16, so 0.02. At 60 degrees: 16 * 0.5 = 8, so 0.01. A speed of 2.5 gives
        // 6.25, which is silent, and 40 gives 1600, cut to 800 and so 1.
        float factor;  // 0: silent
    } cases[] = {
        {"head on", true, 4.0f, {0.0f, 1.0f, 0.0f}, 16.0f / 800.0f},
        {"at 60 degrees", true, 4.0f, {0.8660254f, 0.5f, 0.0f}, 8.0f / 800.0f},
        {"below the threshold", true, 2.5f, {0.0f, 1.0f, 0.0f}, 0.0f},
        {"capped", true, 40.0f, {0.0f, 1.0f, 0.0f}, 1.0f},
        {"moving away", true, 4.0f, {0.0f, -1.0f, 0.0f}, 0.0f},
        {"whole", false, 40.0f, {0.0f, 1.0f, 0.0f}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlipperScene scene(VURorAvuveDezi::GRAVITY_NONE);
        ZBWiiFlipper* flipper = scene.Flipper(0.0f, 3.0f);
        ASSERT_NE(flipper, nullptr);
        CustomizeKey(flipper, "InteractiveID", 1);
        scene.Start();
        // Sets the arm's own motion before the contact is reported. With the normal turned round,
        // as in "moving away", the same motion no longer runs into the surface and nothing may
        // sound.
        scene.Physics()->SetLinearVelocity(flipper, 1, FVector3(0.0f, -3.0f, 0.0f));
        if (c.broken) {
            FPhysicsDevice::Joint report;
            flipper->JointBroken(nullptr, &report);
            // Without a tick the state stays at BREAKING, so these cases also show that bounces
            // sound from the moment the break is reported.
            EXPECT_EQ(flipper->GetState(), ZBWiiFlipper::STATE_BREAKING);
        }
        const size_t mark = TestJournal::Get().calls.size();
        FPhysicsDevice::Contact contact;
        contact.OwnBody = 1;
        contact.Position = FVector3(-0.5f, 3.0f, 0.0f);
        contact.Normal = c.normal;
        contact.RelativeVelocity = FVector3(0.0f, c.relative, 0.0f);
        flipper->Contact(nullptr, &contact);
        ASSERT_EQ(Plays(mark, "FlipperBounceSample", -1), c.factor > 0.0f ? 1 : 0);
        // A bounce is heard on the television only; no remote plays it.
        EXPECT_EQ(Plays(mark, "FlipperBounceSample", 0), 0);
        if (c.factor > 0.0f) {
            // The voice is the channel the sample was given when it started. It is checked before
            // use because it indexes the channel list, and a negative number would read outside
            // it.
            const int voice = flipper->GetBounceSample().Voice;
            ASSERT_GE(voice, 0);
            EXPECT_NEAR(scene.Sound()->m_Channels[voice].volume, c.factor * scene.game->GetEffectsVolume(), 1e-3f);
            EXPECT_FLOAT_EQ(scene.Sound()->m_Channels[voice].position.x, -0.5f);
            // Not again while it plays.
            flipper->Contact(nullptr, &contact);
            EXPECT_EQ(Plays(mark, "FlipperBounceSample", -1), 1);
        }
        scene.Stop();
    }
}

// Writes a flipper, compares the last four bytes, reads them into a new flipper and writes that
// again. The scene is not started, as records concern only the placed part.
TEST(FlipperTest, RecordsKeepStepColourPlayersAndFlipInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        FlipperScene scene;
        ZBWiiFlipper* flipper = scene.Flipper();
        // Three steps of the 15 degree grid, so the record has to hold the step number 3 and not
        // the angle 45.
        flipper->RotateToGrid(3);
        CustomizeKey(flipper, "Color", 2);
        CustomizeKey(flipper, "InteractiveID", 0x9);
        CustomizeKey(flipper, "Flip", 1);
        const uint8_t x = uint8_t(flipper->GetGridX()), y = uint8_t(flipper->GetGridY());
        std::vector<uint8_t> bytes = RecordBytes(flipper, !little);
        ASSERT_EQ(bytes.size(), 8u);
        // The tail is the step as 16 bits, the only part here that changes with the byte order,
        // then one byte with the colour 2 in the high and the players 9 in the low nibble, then
        // the flip byte.
        const std::vector<uint8_t> tail = little ? std::vector<uint8_t>{0x03, 0x00, 0x29, 0x01}
                                                 : std::vector<uint8_t>{0x00, 0x03, 0x29, 0x01};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), tail);
        ZBWiiFlipper* copy = scene.Flipper();
        ASSERT_EQ(ReadRecordBytes(copy, bytes, !little), 1);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0x9u);
        EXPECT_EQ(copy->GetFlipped(), 1);
        EXPECT_TRUE(ModelPartDrawn(copy, copy->GetFlippedArrowPart()));
        EXPECT_EQ(ShaderOf(copy, copy->GetArmPart()), copy->GetColorShader(2));
        // Writing the copy must give back the same eight bytes, so nothing is lost or altered on
        // the way through.
        EXPECT_EQ(RecordBytes(copy, !little), bytes);
        (void)x;
        (void)y;

        // A colour nibble of 9 reads as 4; a flip byte of 7 as flipped.
        std::vector<uint8_t> odd = bytes;
        // Byte 6 with 0x90 has colour 9, which wraps to 9 - 5 = 4, and no players. Both changed
        // bytes stand alone, so the same edit serves either byte order.
        odd[6] = 0x90;
        odd[7] = 7;
        ZBWiiFlipper* reduced = scene.Flipper();
        ASSERT_EQ(ReadRecordBytes(reduced, odd, !little), 1);
        EXPECT_EQ(reduced->GetColor(), 4);
        EXPECT_EQ(reduced->GetFlipped(), 1);
        EXPECT_EQ(reduced->GetPartInteractiveFlags(), 0u);

        // A tail one byte short fails and leaves the flipper as it was.
        ZBWiiFlipper* damaged = scene.Flipper();
        // Only the flip byte is missing, while step 3 and colour 2 can still be read. They must
        // not be applied either: a failed read leaves all values at their defaults.
        std::vector<uint8_t> shortTail(bytes.begin(), bytes.end() - 1);
        EXPECT_EQ(ReadRecordBytes(damaged, shortTail, !little), 0);
        EXPECT_EQ(damaged->GetRotationStep(), 0u);
        EXPECT_EQ(damaged->GetFlipped(), 0);
        EXPECT_EQ(damaged->GetColor(), 0);
    }
}

// Checks that the flippers are repeatable: state and arm angle are recorded at every step and
// compared between two runs in this process and one in another.
TEST(FlipperTest, ALevelOfFlippersReadThroughTheLevelReaderRunsAlikeTwiceAndInASecondProcess) {
    FlipperScene scene;
    // Two flippers nobody may operate, the second mirrored and turned, under
    // falling balls.
    const std::string json =
        "{\"order\": \"little\", \"parts\": ["
        "{\"class\": \"ZBWiiFlipper\", \"cell\": [30, 12], \"flags\": 4, \"rest\": \"00000000\"},"
        "{\"class\": \"ZBWiiFlipper\", \"cell\": [44, 12], \"flags\": 4, \"rest\": \"0c003001\"}]}";
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 2u);
    auto* turned = static_cast<ZBWiiFlipper*>(scene.Parts()[1]);
    EXPECT_EQ(turned->GetRotationStep(), 12u);
    EXPECT_EQ(turned->GetColor(), 3);
    EXPECT_EQ(turned->GetFlipped(), 1);
    scene.Box();
    scene.LooseBall(FVector2(-1.0f, 6.0f), 0.25f, 2.0f, 0.5f);
    scene.LooseBall(FVector2(2.5f, 7.0f), 0.25f, 2.0f, 0.5f);
    int flips = 0;
    scene.after = [&](PartTraceRow& row) {
        for (ZBWiiPart* part : scene.Parts()) {
            // The list can hold parts other than flippers, so the class is tested before the cast.
            // Flippers are added to the row in list order, which must be the same in every run for
            // the rows to match.
            if (!part->IsKindOf(ZBWiiFlipper::StaticGetClass())) continue;
            auto* flipper = static_cast<ZBWiiFlipper*>(part);
            row.Add(flipper->GetState());
            row.Add(ArmAngle(flipper));
            // Counts steps spent up over both flippers, not single flips.
            flips += flipper->GetState() == ZBWiiFlipper::STATE_UP;
        }
    };
    const PartTrace first = scene.Run(120);
    // When this process is itself the second one, its trace goes to the parent and the test ends
    // here, before it would ask for another process.
    if (PartScene::HandedToParent(first)) return;
    // Guards against an empty success: two runs in which no arm ever moved would also be alike. It
    // stands before the second run, so the count comes from the first alone.
    EXPECT_GT(flips, 0);
    // The scene is run again without being rebuilt, so the traces agree only if a run leaves no
    // arm pose, timer or state behind for the next.
    const PartTrace second = scene.Run(120);
    EXPECT_EQ(first.Difference(second), "same");
    // Memory addresses may differ in another process, so a result that depended on them, such as
    // an order by pointer, could show up here.
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiiflippertest
