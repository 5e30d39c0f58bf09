// The turtle from the disc's storage in the part scene, with real salads:
// its build (own skeletons and clip copies, wheel shapes, slot, outputs);
// the colour on the shell only; the record in both byte orders and a short
// one; the salad search (nearest seen, one behind a crate or eaten passed
// over, one at the head itself); the wheel speed at the dead band and the
// cap; walking to a salad and eating it in four cycles with a pulse each;
// turning at its first goal from facing 0; idle pauses counted in steps;
// hiding from a hard knock; snapping at a pointer in an action level and
// biting it at the half; walking to its player's pointer and eating
// nothing; the award in the editor mode only; two runs alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/graphics/camera.h"
#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiisalad.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiturtle.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/gameharness.h"
#include "support/game/editorpointer.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiiturtletest {

using T = ZBWiiTurtle;
using S = ZBWiiSalad;

struct TurtleScene : PartScene {
    TurtleScene() : PartScene(VURorAvuveDezi::GRAVITY_NORMAL) {
        for (const char* path : {"Parts/turtle.ovs", "Parts/salad.ovs", "Parts/crate.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // A turtle standing on the floor (its wheels' bottom 0.45 below its origin).
    ZBWiiTurtle* Turtle(float x, float facing = -1.0f) {
        auto* turtle = static_cast<ZBWiiTurtle*>(Spawn("ZBWiiTurtle", 32, 8));
        if (!turtle) return nullptr;
        turtle->SetPosition(FVector3(x, 0.46f, 0.0f));
        if (facing != 0.0f) turtle->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{facing > 0.0f ? 1 : 0});
        return turtle;
    }
    ZBWiiSalad* Salad(float x, float y = 0.34f) {
        auto* salad = static_cast<ZBWiiSalad*>(Spawn("ZBWiiSalad", 32, 8));
        if (salad) salad->SetPosition(FVector3(x, y, 0.0f));
        return salad;
    }
    // A crate (0.8 high) standing on the floor: it reaches above the head's
    // height (0.65).
    ZBWiiPart* Crate(float x) {
        ZBWiiPart* crate = Spawn("ZBWiiCrate", 32, 8);
        if (crate) crate->SetPosition(FVector3(x, 0.4f, 0.0f));
        return crate;
    }
};

bool High(ZBWiiTurtle* turtle) { return ZBWiiSignalSteps::IsHigh(turtle->GetLogicOut(0)); }
bool Drawn(ZBWiiPart* part, int32_t modelPart) {
    FModelInstance::Part* found = part->GetModelInstance()->GetPart(0, modelPart);
    return found && (found->GetPartFlags() & FModel::PART_VISIBLE);
}

TEST(TurtleTest, IsBuiltWithItsOwnSkeletonsClipsWheelsSlotAndOutputsAndColoursOnlyItsShell) {
    TurtleScene scene;
    ZBWiiTurtle* turtle = scene.Turtle(0.0f, 0.0f);
    ZBWiiTurtle* other = scene.Turtle(4.0f, 0.0f);
    ASSERT_TRUE(turtle && other);
    EXPECT_EQ(turtle->GetFacing(), 0.0f) << "nothing has set it yet";
    ASSERT_NE(turtle->GetOwnSkeleton(), nullptr);
    ASSERT_NE(turtle->GetPoseSkeleton(), nullptr);
    EXPECT_NE(turtle->GetOwnSkeleton(), turtle->GetPoseSkeleton());
    EXPECT_EQ(static_cast<FSkeletalModelInstance*>(turtle->GetModelInstance())->GetSkeleton(),
              turtle->GetOwnSkeleton());
    for (int c = 0; c < T::CLIP_COUNT; c++) {
        SCOPED_TRACE(c);
        FSkeletalAnimation* clip = turtle->GetClip(c);
        ASSERT_NE(clip, nullptr);
        EXPECT_NE(clip, other->GetClip(c)) << "each turtle poses its own copy";
        EXPECT_EQ(clip->GetSkeleton(), turtle->GetPoseSkeleton());
        EXPECT_TRUE(clip->ClipFlags & 2u);
        EXPECT_GT(clip->GetDuration(), 0.0f);
    }
    std::vector<int32_t> wheels;
    for (int i = 0; i < T::WHEEL_COUNT; i++) wheels.push_back(turtle->GetWheelShape(i));
    EXPECT_EQ(wheels, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(turtle->GetConnectSlotSystem(turtle->GetRopeSlot()), FName("Rope"));
    ASSERT_GT(turtle->GetLogicOutCount(), 0);
    // The head point: the snout, 0.65 to the -x side and 0.19 above the
    // origin (the head bone 0.5 out, the tag 0.15 beyond it), 0.64 above the
    // floor: outside a whole salad's circle and within 0.5 of an eaten-down
    // one's centre when it stands 0.2 from it, and so little ahead of the
    // shell that no salad comes under it.
    const FVector3 head = turtle->HeadPoint();
    EXPECT_NEAR(head.x, turtle->GetPosition().x - 0.65f, 1e-4f);
    EXPECT_NEAR(head.y, turtle->GetPosition().y + 0.19f, 1e-4f);
    // "Color" 7 is variant 2, on the shell alone.
    const int32_t shell = turtle->GetArmorPart();
    ASSERT_GE(shell, 0);
    const int32_t body = turtle->GetModel()->FindPart(0, FName("TurtleBodyMesh"));
    FShader* bodyShader = turtle->GetModelInstance()->GetPart(0, body)->GetShader();
    turtle->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    EXPECT_EQ(turtle->GetColor(), 2);
    EXPECT_EQ(turtle->GetModelInstance()->GetPart(0, shell)->GetShader(), turtle->GetColorShader(2));
    EXPECT_EQ(turtle->GetModelInstance()->GetPart(0, body)->GetShader(), bodyShader);
    turtle->Customize(FName("Color"), ZBWiiPart::CustomizeValue{-1});
    EXPECT_EQ(turtle->GetColor(), 4);
}

// rotation step 3, colour 4, players 5, flip 1: u16 3, u16 0x45, u8 1.
TEST(TurtleTest, TheRecordIsTheStepTheColourAndPlayersWordAndTheFlipByte) {
    TurtleScene scene;
    ZBWiiTurtle* turtle = scene.Turtle(0.0f);
    ZBWiiTurtle* loaded = scene.Turtle(3.0f);
    ASSERT_TRUE(turtle && loaded);
    turtle->Customize(FName("Color"), ZBWiiPart::CustomizeValue{4});
    turtle->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    turtle->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    turtle->RotateToGrid(3);
    EXPECT_EQ(turtle->GetFacing(), 1.0f);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(turtle->Export(&out), 1);
        ASSERT_GE(out.bytes.size(), 9u);
        const std::vector<uint8_t> tail(out.bytes.begin() + 4, out.bytes.begin() + 9);
        EXPECT_EQ(tail, big ? (std::vector<uint8_t>{0, 3, 0, 0x45, 1}) : (std::vector<uint8_t>{3, 0, 0x45, 0, 1}));
        loaded->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{0});
        loaded->Customize(FName("Color"), ZBWiiPart::CustomizeValue{0});
        ByteArchive in(!big);
        in.bytes = out.bytes;
        in.OpenForLoading();
        ASSERT_EQ(loaded->Import(&in), 1);
        EXPECT_EQ(loaded->GetRotationStep(), 3u);
        EXPECT_EQ(loaded->GetColor(), 4);
        EXPECT_EQ(loaded->GetPartInteractiveFlags(), 5u);
        EXPECT_EQ(loaded->GetCustomizeValue(FName("Flip")), 1);
        EXPECT_EQ(loaded->GetFacing(), 1.0f);
        // The model is drawn turned by pi about y: its x axis points to -x.
        EXPECT_NEAR(loaded->GetModelOffset().m[0][0], -1.0f, 1e-6f);
        // A flip byte of 7 reads as 1; a tail cut before it changes nothing.
        in.bytes[8] = 7;
        in.OpenForLoading();
        ASSERT_EQ(loaded->Import(&in), 1);
        EXPECT_EQ(loaded->GetCustomizeValue(FName("Flip")), 1);
        loaded->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{0});
        in.bytes.resize(8);
        in.OpenForLoading();
        EXPECT_EQ(loaded->Import(&in), 0);
        EXPECT_EQ(loaded->GetCustomizeValue(FName("Flip")), 0);
        EXPECT_EQ(loaded->GetFacing(), -1.0f);
        EXPECT_NEAR(loaded->GetModelOffset().m[0][0], 1.0f, 1e-6f);
    }
}

// Salads on blocks at the head's height, seen from the head of a turtle
// that faces -x: the nearer of two, unless a crate standing on the floor
// between hides it or it is eaten; a crate beyond the near salad hides
// nothing; one at the head itself is passed over. The search is asked
// directly and through the turtle's own step, and again once the crate has
// stood on the floor for ten steps.
TEST(TurtleTest, ItSeeksTheNearestSaladItSeesAndNeverAnEatenOne) {
    const struct {
        const char* what;
        float crate;  // the crate's distance from the head towards the near salad, 0 none
        bool eaten;
        bool atHead;
        bool farFirst;  // the far salad comes first in the level
        int found;      // 0 the near salad, 1 the far one
    } cases[] = {
        {"two in view", 0.0f, false, false, false, 0},
        {"two in view, the far one first in the level", 0.0f, false, false, true, 0},
        {"the near one behind a crate", 1.0f, false, false, false, 1},
        {"a crate beyond the near one", 3.0f, false, false, false, 0},
        {"the near one eaten", 0.0f, true, false, false, 1},
        {"a third one at the head", 0.0f, false, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TurtleScene scene;
        scene.Box();
        ZBWiiTurtle* turtle = scene.Turtle(0.0f);
        ASSERT_NE(turtle, nullptr);
        const FVector3 head = turtle->HeadPoint();
        scene.Block(FVector2(head.x - 2.0f, head.y - 0.45f), FVector2(0.3f, 0.1f));
        scene.Block(FVector2(head.x + 4.5f, head.y - 0.45f), FVector2(0.3f, 0.1f));
        ZBWiiSalad* far = c.farFirst ? scene.Salad(head.x + 4.5f, head.y) : nullptr;
        ZBWiiSalad* near = scene.Salad(head.x - 2.0f, head.y);
        if (!far) far = scene.Salad(head.x + 4.5f, head.y);
        ASSERT_TRUE(near && far);
        ZBWiiPart* crate = c.crate > 0.0f ? scene.Crate(head.x - c.crate) : nullptr;
        if (c.crate > 0.0f) {
            ASSERT_NE(crate, nullptr);
        }
        if (c.eaten) {
            for (int i = 0; i < 4; i++) near->BiteOff();
        }
        if (c.atHead) {
            ASSERT_NE(scene.Salad(head.x, head.y), nullptr);
        }
        ZBWiiSalad* const expected = c.found == 0 ? near : far;
        scene.Start();
        EXPECT_EQ(turtle->FindSalad(head), expected);
        scene.Step();
        EXPECT_EQ(turtle->GetTargetSalad(), expected);
        if (crate) {
            // The crate stood where it was put: a body in the way, not a wall.
            for (int i = 0; i < 10; i++) scene.Step();
            EXPECT_NEAR(crate->GetPosition().x, head.x - c.crate, 0.05f);
            EXPECT_EQ(turtle->FindSalad(turtle->HeadPoint()), expected);
        }
        scene.Stop();
    }
}

// The surface speed is 1.25 x s beyond the dead band of 0.2, capped at 1.25
// (the goal's distance from the head is measured in the scene, so the band's
// edge is taken just inside it).
TEST(TurtleTest, TheWheelsStandWithinADistanceOf0_2AndRunAt0_375At0_3And1_25At2) {
    const struct {
        float s;
        float speed;
    } cases[] = {{0.199f, 0.0f}, {0.3f, 0.375f}, {2.0f, 1.25f}, {-2.0f, -1.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        TurtleScene scene;
        scene.Box();
        ZBWiiTurtle* turtle = scene.Turtle(0.0f);
        ASSERT_NE(turtle, nullptr);
        // Half a unit below the head: out of reach to eat, its centre seen.
        const FVector3 head = turtle->HeadPoint();
        scene.Block(FVector2(head.x - c.s, head.y - 0.95f), FVector2(0.3f, 0.1f));
        ASSERT_NE(scene.Salad(head.x - c.s, head.y - 0.5f), nullptr);
        scene.Start();
        scene.Step();
        EXPECT_NEAR(turtle->GetWheelSpeed(), c.speed, 1e-3f);
        for (int i = 0; i < T::WHEEL_COUNT; i++) {
            // The device moves a body on its own wheels against their surface speed.
            EXPECT_NEAR(scene.Physics()->GetSurfaceVelocity(turtle, 0, turtle->GetWheelShape(i)).z, -c.speed, 1e-3f);
        }
        scene.Stop();
    }
}

// A salad two units ahead on the floor: the turtle walks to it (the salad
// on its -x side) and eats it in four cycles, each ending with one bite and
// a one-step pulse with the mask of the player who last operated it in the
// run (0 when none has; the record stays after the operation ends).
TEST(TurtleTest, ItWalksToASaladAndEatsItInFourCyclesWithAPulseEach) {
    for (uint32_t operatorBit : {0u, 0x4u}) {
        SCOPED_TRACE(operatorBit);
        TurtleScene scene;
        scene.Box();
        ZBWiiTurtle* turtle = scene.Turtle(2.0f);
        ZBWiiSalad* salad = scene.Salad(-0.5f);
        ASSERT_TRUE(turtle && salad);
        scene.Start();
        if (operatorBit) {
            turtle->InteractionStart(ZBWiiPart::Interactive{operatorBit, 2, 2, -1});
            scene.Step();
            turtle->InteractionStop();
        }
        std::vector<int> pulses, bites;
        bool walked = false;
        int32_t lastState = salad->GetState();
        int gone = -1;
        for (int i = 0; i < 900 && gone < 0; i++) {
            scene.Step();
            walked = walked || turtle->GetState() == T::STATE_WALK;
            if (High(turtle)) {
                pulses.push_back(i);
                EXPECT_EQ(ZBWiiSignalSteps::MaskOf(turtle->GetLogicOut(0)), operatorBit);
            }
            if (salad->GetState() != lastState) {
                lastState = salad->GetState();
                if (lastState <= S::STATE_EATEN) bites.push_back(i);
            }
            if (salad->GetState() == S::STATE_GONE) gone = i;
        }
        EXPECT_TRUE(walked);
        EXPECT_LT(turtle->GetPosition().x, 1.0f) << "it came to the salad";
        ASSERT_GE(gone, 0) << "turtle at " << turtle->GetPosition().x << "," << turtle->GetPosition().y << " state "
                           << turtle->GetState() << " facing " << turtle->GetFacing() << "; salad at "
                           << salad->GetPosition().x << "," << salad->GetPosition().y << " state "
                           << salad->GetState() << "; head " << turtle->HeadPoint().x << ","
                           << turtle->HeadPoint().y;
        ASSERT_EQ(bites.size(), 4u);
        EXPECT_EQ(pulses, bites) << "a pulse in each step a bite is taken";
        // Eaten, it is no goal: the turtle stands.
        EXPECT_EQ(turtle->GetTargetSalad(), nullptr);
        EXPECT_EQ(turtle->GetWheelSpeed(), 0.0f);
        scene.Stop();
        EXPECT_EQ(salad->GetState(), S::STATE_WHOLE);
    }
}

// A turtle whose facing nobody set turns at its first goal, on either side;
// one facing away from its goal turns too; the turn ends with the facing
// on the goal's side and the model turned to it.
TEST(TurtleTest, ItTurnsWhenItsGoalLiesBehindAlsoFromFacing0) {
    const struct {
        const char* what;
        float facing;
        float saladSide;  // -1 left, +1 right
    } cases[] = {
        {"facing 0, salad left", 0.0f, -1.0f},
        {"facing 0, salad right", 0.0f, 1.0f},
        {"facing left, salad right", -1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TurtleScene scene;
        scene.Box();
        ZBWiiTurtle* turtle = scene.Turtle(0.0f, c.facing);
        ASSERT_NE(scene.Salad(3.0f * c.saladSide), nullptr);
        scene.Start();
        scene.Step();
        EXPECT_EQ(turtle->GetState(), T::STATE_TURN);
        scene.Step();
        EXPECT_EQ(turtle->GetWheelSpeed(), 0.0f) << "the wheels stand while it turns";
        int turnBack = -1;
        for (int i = 0; i < 120 && turtle->GetState() != T::STATE_READY && turtle->GetState() != T::STATE_WALK; i++) {
            scene.Step();
            if (turnBack < 0 && turtle->GetState() == T::STATE_TURN_BACK) turnBack = i;
        }
        EXPECT_GE(turnBack, 0);
        EXPECT_EQ(turtle->GetFacing(), c.saladSide);
        EXPECT_NEAR(turtle->GetModelOffset().m[0][0], -c.saladSide, 1e-6f);
        scene.Stop();
    }
}

// With nothing to do it waits 1.5 s, then plays an idle clip; the pauses
// after each clip are 2.1, 1.4, 1.9, 1.7 and 1.5 s, counted in steps.
TEST(TurtleTest, IdleClipsComeAfterPausesOf1_5_2_1_1_4_1_9_1_7AndAgain1_5Seconds) {
    TurtleScene scene;
    scene.Box();
    ZBWiiTurtle* turtle = scene.Turtle(0.0f);
    ASSERT_NE(turtle, nullptr);
    scene.Start();
    std::vector<int> pauses;
    int ready = 0;
    int32_t last = turtle->GetState();
    for (int i = 0; i < 1200 && pauses.size() < 6; i++) {
        scene.Step();
        if (turtle->GetState() == T::STATE_READY) ready++;
        if (turtle->GetState() == T::STATE_IDLE && last == T::STATE_READY) {
            pauses.push_back(ready);
            ready = 0;
        }
        last = turtle->GetState();
    }
    // Ready steps before each idle clip: the pause x 60, the clip starting
    // in the step that takes the countdown to 0 or below; after the first,
    // the step in which a clip ends counts as Ready too.
    const float expected[] = {1.5f, 2.1f, 1.4f, 1.9f, 1.7f, 1.5f};
    ASSERT_EQ(pauses.size(), 6u);
    for (int k = 0; k < 6; k++) {
        EXPECT_NEAR(pauses[k], expected[k] * 60.0f + (k > 0 ? 1.0f : 0.0f), 1.0f) << k;
    }
    scene.Stop();
}

// A knock faster than 10 during a bite: into the shell (no bite), out after
// the scared clip and two seconds; a knock of exactly 10 does nothing; a
// knock while hidden starts the two seconds again.
TEST(TurtleTest, AHardKnockHidesItForTwoSecondsAfterTheScaredClip) {
    TurtleScene scene;
    scene.Box();
    ZBWiiTurtle* turtle = scene.Turtle(0.0f);
    const FVector3 head = turtle->HeadPoint();
    ZBWiiSalad* salad = scene.Salad(head.x - 0.3f);
    ASSERT_TRUE(turtle && salad);
    scene.Start();
    for (int i = 0; i < 10 && turtle->GetState() != T::STATE_EAT; i++) scene.Step();
    ASSERT_EQ(turtle->GetState(), T::STATE_EAT);
    auto knock = [&](float speed) {
        FPhysicsDevice::Contact contact;
        contact.RelativeVelocity = FVector3(0.0f, speed, 0.0f);
        turtle->Contact(nullptr, &contact);
    };
    knock(10.0f);
    EXPECT_EQ(turtle->GetState(), T::STATE_EAT);
    knock(10.01f);
    EXPECT_EQ(turtle->GetState(), T::STATE_HIDE);
    EXPECT_EQ(turtle->GetCurrentAnimation(), turtle->GetClip(T::CLIP_SCARED));
    const float scared = turtle->GetClip(T::CLIP_SCARED)->GetDuration();
    int hidden = -1, emerge = -1, ready = -1;
    for (int i = 1; i <= 400 && ready < 0; i++) {
        scene.Step();
        if (hidden < 0 && turtle->GetState() == T::STATE_HIDDEN) hidden = i;
        // Knocked again one second into hiding.
        if (hidden > 0 && i == hidden + 60) knock(12.0f);
        if (emerge < 0 && turtle->GetState() == T::STATE_EMERGE) emerge = i;
        if (emerge > 0 && turtle->GetState() != T::STATE_EMERGE) ready = i;
    }
    EXPECT_NEAR(hidden, scared * 60.0f, 1.5f);
    // 60 steps, then 2 s (120 steps) from the second knock.
    EXPECT_NEAR(emerge - hidden, 180, 1);
    EXPECT_NEAR(ready - emerge, scared * 60.0f, 1.5f);
    EXPECT_EQ(salad->GetState(), S::STATE_WHOLE) << "no bite was taken";
    scene.Stop();
}

// A player's pointer at the head, in a level where a part is operable:
// a snap with its sound; the pointer still there at the half is bitten
// (user state 42, cursor type 8); one gone by then is not; in a level
// without operable parts nothing happens.
TEST(TurtleTest, ItSnapsAtAPointerNearItsHeadInActionLevelsAndBitesItAtTheHalf) {
    const struct {
        const char* what;
        bool action;
        bool stays;
    } cases[] = {
        {"stays", true, true},
        {"leaves", true, false},
        {"no operable part", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TurtleScene scene;
        EditorPointer pointer(scene);
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        ASSERT_NE(player, nullptr);
        ZBWiiMotionCursor* cursor = player->GetMotionCursor();
        ASSERT_NE(cursor, nullptr);
        const FVector2 screen(320.0f, 240.0f);
        cursor->SetPosition(screen);
        const FVector2 at = scene.game->GetWorldFromCursorPos(screen, FVector3(0.0f, 0.0f, 0.0f), 0, nullptr);
        // On a board, its head 0.3 beside the pointer at the pointer's height.
        const float floor = at.y - 0.1f - 0.45f;
        scene.Block(FVector2(at.x, floor - 0.05f), FVector2(2.0f, 0.05f));
        ZBWiiTurtle* turtle = scene.Turtle(at.x + 0.65f + 0.3f);
        ASSERT_NE(turtle, nullptr);
        turtle->SetPosition(FVector3(turtle->GetPosition().x, floor + 0.46f, 0.0f));
        if (c.action) turtle->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{2});
        scene.Start();
        EXPECT_EQ(turtle->IsActionLevel(), c.action ? 1 : 0);
        scene.Step();
        if (!c.action) {
            for (int i = 0; i < 40; i++) scene.Step();
            EXPECT_NE(turtle->GetState(), T::STATE_SNAP);
            EXPECT_EQ(player->GetUserState() == T::BITTEN_USER_STATE, false);
            scene.Stop();
            DetachUserData();
            continue;
        }
        ASSERT_EQ(turtle->GetState(), T::STATE_SNAP);
        EXPECT_EQ(turtle->GetSnappedUser(), player->GetUser());
        EXPECT_GE(turtle->GetSnapSample().Voice, 0);
        if (!c.stays) cursor->SetPosition(FVector2(20.0f, 20.0f));
        const float half = 0.5f * turtle->GetClip(T::CLIP_SNAP)->GetDuration();
        int released = -1;
        for (int i = 1; i <= 60 && released < 0; i++) {
            scene.Step();
            if (!turtle->GetSnappedUser()) released = i;
        }
        EXPECT_NEAR(released, half * 60.0f, 1.0f);
        EXPECT_EQ(player->GetUserState() == T::BITTEN_USER_STATE, c.stays);
        EXPECT_EQ(cursor->GetMotionCursorType() == ZBWiiMotionCursor::TYPE_BITE, c.stays);
        scene.Stop();
        DetachUserData();
    }
}

// Its player steers it to the pointer, high above the floor so the head
// never comes near it; a salad on the way is passed by.
TEST(TurtleTest, ItsPlayerWalksItToThePointerAndItEatsNothing) {
    TurtleScene scene;
    EditorPointer pointer(scene);
    scene.Box();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    const FVector2 screen(320.0f, 60.0f);
    player->GetMotionCursor()->SetPosition(screen);
    const FVector2 at = scene.game->GetWorldFromCursorPos(screen, FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    ZBWiiTurtle* turtle = scene.Turtle(at.x + 3.0f);
    ZBWiiSalad* salad = scene.Salad(at.x + 1.5f);
    ASSERT_TRUE(turtle && salad);
    turtle->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
    player->SetPartCurrent(turtle, -1);
    ASSERT_GT(at.y, 3.0f);
    scene.Start();
    turtle->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), ZBWiiMotionCursor::TYPE_MOVE);
    FInputMap::EventArgs move{};
    move.Name = FName("IMMPointerPosition");
    move.User = player->GetUser();
    move.Vector[0] = screen.x;
    move.Vector[1] = screen.y;
    turtle->GetEventManager()->InputMapEvent(nullptr, &move);
    EXPECT_FLOAT_EQ(turtle->GetWalkTarget().x, at.x);
    const float start = turtle->GetPosition().x;
    for (int i = 0; i < 300; i++) scene.Step();
    EXPECT_LT(turtle->GetPosition().x, start - 1.0f);
    EXPECT_EQ(turtle->GetTargetSalad(), nullptr);
    EXPECT_EQ(salad->GetState(), S::STATE_WHOLE);
    turtle->InteractionStop();
    EXPECT_EQ(turtle->GetWalkTarget().x, at.x) << "the target stays";
    scene.Stop();
    DetachUserData();
}

// Ten salads in a row: in the editor mode the tenth eaten tests award 21
// (always won with a profile); in another mode the counter never counts.
TEST(TurtleTest, TheTenthSaladEatenInTheEditorModeWinsTheAwardAndNeverInOtherModes) {
    for (bool editor : {true, false}) {
        SCOPED_TRACE(editor ? "editor mode" : "no editor");
        TurtleScene scene;
        ZBWiiGame* game = scene.game;
        ZBWiiProfile* profile = FreshAwardsProfile(game);
        ZBWiiAwards* awards = game->GetAwards();
        ASSERT_TRUE(profile && awards);
        ZBWiiMode* mode = editor ? static_cast<ZBWiiMode*>(FObject::StaticConstructObject(
                                       ZBWiiEditorMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0))
                                 : nullptr;
        ZBWiiMode* before = game->GetCurrentMode();
        if (mode) game->InstallCurrentMode(mode);
        scene.Box();
        ZBWiiTurtle* turtle = scene.Turtle(6.0f);
        std::vector<ZBWiiSalad*> salads;
        for (int i = 0; i < 10; i++) salads.push_back(scene.Salad(4.0f - 0.9f * float(i)));
        scene.Start();
        int ninth = -1;
        for (int i = 0; i < 3600 && salads[9]->GetState() < S::STATE_EATEN; i++) {
            scene.Step();
            if (ninth < 0 && salads[8]->GetState() >= S::STATE_EATEN) ninth = i;
            if (ninth >= 0) {
                EXPECT_FALSE(awards->IsAwardAchieved(21) && salads[9]->GetState() < S::STATE_EATEN) << i;
            }
        }
        ASSERT_GE(salads[9]->GetState(), S::STATE_EATEN) << "it ate all ten";
        scene.Step();
        EXPECT_EQ(turtle->GetAwardCounter(), editor ? 10 : 0);
        EXPECT_EQ(awards->IsAwardAchieved(21), editor);
        scene.Stop();
        EXPECT_EQ(turtle->GetAwardCounter(), 0);
        if (mode) {
            game->InstallCurrentMode(before);
            mode->Release();
        }
    }
}

// A salad to eat and a pointer-less level: the same rows in both runs, and
// the facing it started with after each.
TEST(TurtleTest, TwoRunsOfATurtleEatingAreBitIdenticalAndStopRestoresItsFacing) {
    TurtleScene scene;
    scene.Box();
    ZBWiiTurtle* turtle = scene.Turtle(1.0f);
    ZBWiiSalad* salad = scene.Salad(3.5f);
    ASSERT_TRUE(turtle && salad);
    scene.after = [&](PartTraceRow& row) {
        row.Add(turtle->GetState());
        row.Add(turtle->GetFacing());
        row.Add(turtle->GetWheelSpeed());
        row.Add(salad->GetState());
    };
    const PartTrace first = scene.Run(600);
    EXPECT_EQ(turtle->GetFacing(), -1.0f);
    const PartTrace second = scene.Run(600);
    EXPECT_EQ(first, second) << first.Difference(second);
    EXPECT_EQ(turtle->GetFacing(), -1.0f);
    ASSERT_FALSE(first.rows.empty());
    // It turned to the salad on its right and ate it.
    const std::vector<uint32_t>& last = first.rows.back();
    EXPECT_EQ(last.back(), uint32_t(S::STATE_GONE));
    float facing = 0.0f;
    std::memcpy(&facing, &last[last.size() - 3], sizeof facing);
    EXPECT_EQ(facing, 1.0f);
}

}  // namespace zbwiiturtletest
