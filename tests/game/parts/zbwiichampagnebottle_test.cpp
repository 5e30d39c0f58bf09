// The champagne bottle from the disc's storage in the part scene, on the
// real device: drops below and above the breaking force, falls onto a board
// from a level file (the impact over in one step), the shatter with
// the cork still in (four pieces released with the last whole motion, the
// break sound at once), the shake count in 32-bit floats (wobbling on the
// tenth jolt, fizzing on the twentieth within the second, popping two
// seconds later with a one-step pulse, calming down otherwise), the pop's
// cork and foam, the operated bottle's pull and turn, the pointer in the
// editor, a storage without the morph animation, colour and record, and a
// run twice alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/graphics/camera.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiichampagnebottle.h"
#include "game/parts/zbwiidebrisbase.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/gameharness.h"
#include "support/game/editorpointer.h"
#include "support/game/fragilesteps.h"
#include "support/game/partscene.h"
#include "support/game/soundcalls.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiichampagnebottletest {

using C = ZBWiiChampagneBottle;

struct BottleScene : PartScene {
    BottleScene() {
        UseDiscStorage("Parts/champagnebottle.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    C* Bottle(const FVector2& at) {
        auto* bottle = static_cast<C*>(Spawn("ZBWiiChampagneBottle", 32, 8));
        if (bottle) bottle->SetPosition(FVector3(at.x, at.y, 0.0f));
        return bottle;
    }
};

// Rumbles started on the remote, by their length (the pop's 0.2 s, the
// jiggle's 0.1 s).
int Rumbles(int remote, const char* duration) {
    return int(TestJournal::Get()
                   .With("StartEffect " + std::to_string(remote) + " FRumbleInputEffect " + duration)
                   .size());
}

bool MeshShown(C* bottle, int32_t part) {
    FModelInstance::Part* p = part >= 0 ? bottle->GetModelInstance()->GetPart(0, part) : nullptr;
    return p && (p->GetPartFlags() & FModel::PART_VISIBLE);
}

std::vector<ZBWiiChampagneBottleDebris*> Pieces(const C* bottle) {
    std::vector<ZBWiiChampagneBottleDebris*> pieces;
    for (int i = 0; i < C::SHARD_COUNT; i++) pieces.push_back(bottle->GetShard(i));
    pieces.push_back(bottle->GetCork());
    return pieces;
}

float Dist(const FVector3& a, const FVector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

FInputMap::EventArgs PointerEvent(ZBWiiUserData* player, const char* name, float x, float y, float rotation) {
    FInputMap::EventArgs args{};
    args.Name = FName(name);
    args.User = player->GetUser();
    args.Vector[0] = x;
    args.Vector[1] = y;
    args.Vector[2] = rotation;
    return args;
}

// ---- breaking -----------------------------------------------------------------------------

// A heavy ball dropped on the standing bottle: from just above it the
// bottle stays whole; from high up it shatters in the tick after the
// contact, the break sound having played at the contact. The three shards
// and the cork (still in) come out at the bottle's origin with the motion
// of its last whole step; the bottle's body stops colliding and falling.
TEST(ChampagneBottleTest, ADropShattersItOnlyFromHighUpIntoFourPiecesWithItsLastMotion) {
    for (float height : {2.2f, 9.0f}) {
        SCOPED_TRACE(height);
        BottleScene scene;
        scene.Box();
        C* bottle = scene.Bottle(FVector2(0.0f, 0.6f));
        ASSERT_NE(bottle, nullptr);
        scene.LooseBall(FVector2(0.0f, height), 0.4f, height < 3.0f ? 3.0f : 12.0f, 0.1f);
        scene.Start();
        for (ZBWiiChampagneBottleDebris* piece : Pieces(bottle)) {
            ASSERT_NE(piece, nullptr);
            EXPECT_FALSE(piece->IsVisible());
        }
        int struck = -1;
        const BreakWatch watch = StepUntilBroken(
            scene, bottle, 150, [&] { return bottle->GetBreakTimer() > 0.0f; },
            [&](int step) {
                if (struck < 0 && (bottle->GetBottleState() & C::STATE_SHATTERED)) {
                    struck = step;
                    EXPECT_EQ(Plays("ChampagneBottleBreakSample"), 1) << "at the contact";
                }
            });
        if (height < 3.0f) {
            EXPECT_EQ(struck, -1);
            EXPECT_FALSE(bottle->IsBroken());
            EXPECT_TRUE(MeshShown(bottle, bottle->GetBottleMeshPart()));
            scene.Stop();
            continue;
        }
        ASSERT_GE(struck, 0);
        // The contact comes in the device's part of a step, the break in the
        // level's tick that follows it.
        EXPECT_EQ(watch.broke, struck);
        EXPECT_TRUE(bottle->IsBroken());
        EXPECT_FALSE(MeshShown(bottle, bottle->GetBottleMeshPart()));
        EXPECT_FALSE(MeshShown(bottle, bottle->GetCorkMeshPart()));
        ASSERT_NE(bottle->GetBreakEmitter(), nullptr);
        EXPECT_TRUE(bottle->GetBreakEmitter()->IsEnabled());
        for (ZBWiiChampagneBottleDebris* piece : Pieces(bottle)) {
            EXPECT_TRUE(piece->IsVisible());
            EXPECT_TRUE(scene.Physics()->IsPhysics(piece));
        }
        for (int i = 0; i < C::SHARD_COUNT; i++) ExpectLeftWithLastMotion(scene, bottle->GetShard(i), watch);
        // The cork leaves at the origin too.
        EXPECT_NEAR(bottle->GetCork()->GetPosition().x, watch.origin.x, 1e-4f);
        EXPECT_NEAR(bottle->GetCork()->GetPosition().y, watch.origin.y, 1e-4f);
        // The pieces fall; the bottle's body stays where it broke; the burst
        // lasts a second.
        for (int i = 0; i < 65; i++) scene.Step();
        EXPECT_NEAR(bottle->GetPosition().y, watch.origin.y, 1e-4f);
        EXPECT_LT(bottle->GetShard(2)->GetPosition().y, watch.origin.y - 0.05f);
        EXPECT_FALSE(bottle->GetBreakEmitter()->IsEnabled());
        // A shattered bottle cannot be taken.
        bottle->InteractionStart(ZBWiiPart::Interactive{0x1, -1, 0, -1});
        EXPECT_EQ(bottle->GetMouseJoint(), nullptr);
        EXPECT_FALSE(bottle->GetPartFlags() & ZBWiiPart::PART_OPERATED);
        scene.Stop();
        // Whole and corked again, the pieces gone.
        EXPECT_FALSE(bottle->IsBroken());
        EXPECT_TRUE(MeshShown(bottle, bottle->GetBottleMeshPart()));
        EXPECT_TRUE(MeshShown(bottle, bottle->GetCorkMeshPart()));
        for (ZBWiiChampagneBottleDebris* piece : Pieces(bottle)) EXPECT_EQ(piece, nullptr);
    }
}

// Exactly at the threshold nothing breaks; just above, the break sound
// plays at once and the break follows in the next step. A popped cork flies
// on unchanged by a later shatter: only the shards are released.
// A bottle let fall onto a board from a level file: the impact is over in
// the step it lands in, yet a fall from high up shatters it; one let go
// just above the board comes to rest whole.
TEST(ChampagneBottleTest, ABottleFallingOntoABoardShattersFromHighUpAndNotWhenSetDown) {
    struct Case {
        int cell;  // the bottle's row; the board lies in row 2
        bool shatters;
    };
    const Case cases[] = {{42, true}, {6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        BottleScene scene;
        const BoardFall fall = FallOntoBoard(scene, "ZBWiiChampagneBottle", c.cell, "000040000000ffffffff");
        ASSERT_NE(fall.part, nullptr);
        EXPECT_EQ(fall.broke >= 0, c.shatters);
        // It came down to the board either way.
        EXPECT_LT(fall.lowest, 1.3f);
        scene.Stop();
        EXPECT_FALSE(fall.part->IsBroken());
    }
}

TEST(ChampagneBottleTest, TheForceThresholdAndAPoppedCorkLeftAloneByTheShatter) {
    BottleScene scene;
    C* bottle = scene.Bottle(FVector2(0.0f, 4.0f));
    ASSERT_NE(bottle, nullptr);
    scene.Start();
    scene.Physics()->EnableGravity(bottle, -1, 0);
    const FPhysicsDevice::Contact at = UpwardPress(bottle->GetPosition(), std::sqrt(C::BREAK_FORCE_SQ), 0);
    bottle->Contact(nullptr, &at);
    EXPECT_EQ(bottle->GetBottleState(), 0u);
    TestJournal::Get().Clear();
    const FPhysicsDevice::Contact hard = UpwardPress(bottle->GetPosition(), 548.0f, 0);
    bottle->Contact(nullptr, &hard);
    EXPECT_EQ(bottle->GetBottleState(), uint32_t(C::STATE_SHATTERED));
    EXPECT_EQ(Plays("ChampagneBottleBreakSample"), 1);
    EXPECT_FALSE(bottle->GetShard(0)->IsVisible());
    scene.Step();
    EXPECT_TRUE(bottle->GetShard(0)->IsVisible());
    EXPECT_TRUE(bottle->GetCork()->IsVisible());
    scene.Stop();

    // Popped first (by a fizz run out), then shattered.
    scene.Start();
    scene.Physics()->EnableGravity(bottle, -1, 0);
    int popped = -1;
    for (int step = 0; step < 200 && popped < 0; step++) {
        const float v = step < 20 ? (step % 2 ? -36.0f : 36.0f) : 0.0f;
        if (step <= 20) scene.Physics()->SetLinearVelocity(bottle, 0, FVector3(v, 0.0f, 0.0f));
        scene.Step();
        if (bottle->GetBottleState() & C::STATE_UNCORKED) popped = step;
    }
    ASSERT_GE(popped, 0);
    ZBWiiChampagneBottleDebris* cork = bottle->GetCork();
    for (int i = 0; i < 3; i++) scene.Step();
    const FVector3 corkSpeed = scene.Physics()->GetLinearVelocity(cork, -1);
    bottle->Contact(nullptr, &hard);
    scene.Step();
    EXPECT_TRUE(bottle->IsBroken());
    // The cork flies on, pulled by gravity alone.
    const FVector3 after = scene.Physics()->GetLinearVelocity(cork, -1);
    const float fall = scene.Physics()->GetGravity().y / 60.0f;
    EXPECT_NEAR(after.x, corkSpeed.x, 0.01f);
    EXPECT_NEAR(after.y, corkSpeed.y + fall, 0.01f);
    scene.Stop();
    EXPECT_EQ(bottle->GetCork(), nullptr);
    EXPECT_TRUE(MeshShown(bottle, bottle->GetCorkMeshPart()));
}

// ---- shaking ------------------------------------------------------------------------------

// The shake count in the bottle's own floats: a jolt is a step whose move
// of the body lies above the square root of 0.1, and the test counts them
// from the device's positions. Held by player 1 (mask 2), shaken without
// a pause: Shaken on the tenth jolt, Fizzing on the twentieth, within the
// second; two seconds later the cork pops: pushed along the axis, the pop
// sound and rumble, foam for half a second, the outputs high for exactly
// that step with the player's mask. Shaking after the pop counts nothing.
// Without the player the pulse carries mask 0. A pause after ten jolts lets
// the bottle calm down after its second, and the count starts again.
TEST(ChampagneBottleTest, TenJoltsWobbleTwentyFizzAndTwoSecondsLaterTheCorkPops) {
    BottleScene scene;
    C* bottle = scene.Bottle(FVector2(0.0f, 4.0f));
    ASSERT_NE(bottle, nullptr);
    for (uint32_t mask : {0x2u, 0u}) {
        SCOPED_TRACE(mask);
        scene.Start();
        FPhysicsDevice* device = scene.Physics();
        device->EnableGravity(bottle, -1, 0);
        if (mask) bottle->InteractionStart(ZBWiiPart::Interactive{mask, 1, 1, -1});
        FVector3 last = device->GetPosition(bottle, 0);
        int jolts = 0, shakenAt = -1, fizzingAt = -1, poppedAt = -1, fizzStep = -1;
        std::vector<std::string> outputs;
        TestJournal::Get().Clear();
        for (int step = 0; step < 200 && poppedAt < 0; step++) {
            // The shake: 36 units a second one way, then the other, for 30 steps.
            const float v = step < 30 ? (step % 2 ? -36.0f : 36.0f) : 0.0f;
            device->SetLinearVelocity(bottle, 0, FVector3(v, 0.0f, 0.0f));
            scene.Step();
            const FVector3 now = device->GetPosition(bottle, 0);
            if ((now.x - last.x) * (now.x - last.x) + (now.y - last.y) * (now.y - last.y) > 0.1f) jolts++;
            last = now;
            const uint32_t state = bottle->GetBottleState();
            if (shakenAt < 0 && (state & C::STATE_SHAKEN)) shakenAt = jolts;
            if (fizzingAt < 0 && (state & C::STATE_FIZZING)) {
                fizzingAt = jolts;
                fizzStep = step;
            }
            if (state & C::STATE_UNCORKED) poppedAt = step;
            outputs.push_back(OutputWords(bottle));
        }
        EXPECT_EQ(shakenAt, 10);
        EXPECT_EQ(fizzingAt, 20);
        ASSERT_GE(poppedAt, 0);
        // 2 s counted down in float steps of 1/60 fall below 0 in the 120th.
        EXPECT_EQ(poppedAt - fizzStep, 120);
        const std::string high = "H" + std::to_string(mask);
        EXPECT_EQ(outputs.back(), high + high);
        EXPECT_EQ(outputs[outputs.size() - 2], "--");
        EXPECT_EQ(Plays("ChampagneBottlePopSample"), mask ? 2 : 1);  // the remote's and the television's
        EXPECT_EQ(Rumbles(1, "0.2"), mask ? 1 : 0);
        // The jiggle in the first wobbling step and every 0.4 s (25 steps)
        // after it, in the 130 steps of wobbling.
        EXPECT_EQ(Rumbles(1, "0.1"), mask ? 6 : 0);
        ZBWiiChampagneBottleDebris* cork = bottle->GetCork();
        EXPECT_TRUE(cork->IsVisible());
        EXPECT_FALSE(MeshShown(bottle, bottle->GetCorkMeshPart()));
        ASSERT_NE(bottle->GetFoamJetEmitter(), nullptr);
        EXPECT_TRUE(bottle->GetFoamEmitter()->IsEnabled());
        EXPECT_TRUE(bottle->GetFoamJetEmitter()->IsEnabled());
        scene.Step();
        EXPECT_EQ(OutputWords(bottle), "--");
        // Out along the bottle's axis.
        const FVector3 corkSpeed = device->GetLinearVelocity(cork, -1);
        const float angle = device->GetAngle(bottle, 0).z;
        const float along = -std::sin(angle) * corkSpeed.x + std::cos(angle) * corkSpeed.y;
        EXPECT_GT(along, 5.0f);
        EXPECT_GT(along, 0.99f * std::hypot(corkSpeed.x, corkSpeed.y));
        // The foam runs half a second; shaking no longer counts.
        const float level = bottle->GetShakeLevel();
        for (int step = 0; step < 31; step++) {
            device->SetLinearVelocity(bottle, 0, FVector3(step % 2 ? -36.0f : 36.0f, 0.0f, 0.0f));
            scene.Step();
        }
        EXPECT_EQ(bottle->GetShakeLevel(), level);
        EXPECT_FALSE(bottle->GetFoamJetEmitter()->IsEnabled());
        EXPECT_EQ(bottle->GetBottleState(), uint32_t(C::STATE_UNCORKED));
        if (mask) bottle->InteractionStop();
        scene.Stop();
        EXPECT_EQ(bottle->GetBottleState(), 0u);
        EXPECT_TRUE(MeshShown(bottle, bottle->GetCorkMeshPart()));
        EXPECT_EQ(bottle->GetCork(), nullptr);
    }
    // Ten jolts, then a pause: Shaken for its second, then calm and 0.
    scene.Start();
    scene.Physics()->EnableGravity(bottle, -1, 0);
    int calmAt = -1;
    for (int step = 0; step < 120; step++) {
        const float v = step < 10 ? (step % 2 ? -36.0f : 36.0f) : 0.0f;
        scene.Physics()->SetLinearVelocity(bottle, 0, FVector3(v, 0.0f, 0.0f));
        scene.Step();
        if (step == 9) {
            EXPECT_EQ(bottle->GetBottleState(), uint32_t(C::STATE_SHAKEN));
        }
        if (step > 9 && calmAt < 0 && bottle->GetBottleState() == 0) calmAt = step;
    }
    EXPECT_EQ(calmAt, 9 + 60);
    EXPECT_EQ(bottle->GetShakeLevel(), 0.0f);
    scene.Stop();
}

// ---- operation ----------------------------------------------------------------------------

// Held by player 0: a mouse joint of force 400 pulls the bottle to the
// world point under the pointer; twisting the remote by 45 degrees turns it
// towards 90; aligned there is no torque, opposite the torque is 500, and
// the angular damping is 30 while held and the stored one after. In the
// editor the pointer moves the bottle to the world point under it.
TEST(ChampagneBottleTest, HeldItIsPulledToThePointerAndTurnedTwiceTheRemotesTwist) {
    BottleScene scene;
    EditorPointer pointer(scene);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    const FVector2 screen(420.0f, 200.0f);
    const FVector2 at = scene.game->GetWorldFromCursorPos(screen, FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    C* bottle = scene.Bottle(FVector2(at.x - 2.0f, at.y));
    ASSERT_NE(bottle, nullptr);
    player->SetPartCurrent(bottle, -1);
    scene.Start();
    FPhysicsDevice* device = scene.Physics();
    const float stored = device->GetAngularDamping(bottle, 0);
    device->EnableGravity(bottle, -1, 0);
    bottle->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    ASSERT_NE(bottle->GetMouseJoint(), nullptr);
    EXPECT_EQ(bottle->GetMouseJoint()->MaxForce, 400.0f);
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_GRAB_TOO));
    // Held still, it stays where it was taken.
    for (int i = 0; i < 10; i++) scene.Step();
    EXPECT_NEAR(bottle->GetPosition().x, at.x - 2.0f, 0.05f);
    // Aligned: no torque.
    EXPECT_EQ(bottle->GetLastTurnTorque(), 0.0f);
    EXPECT_EQ(device->GetAngularDamping(bottle, 0), C::HELD_ANGULAR_DAMPING);
    FInputMap::EventArgs move = PointerEvent(player, "IMMPointerPosition", screen.x, screen.y, 0.0f);
    bottle->EventCursorChanged(nullptr, &move);
    EXPECT_NEAR(bottle->GetDragTarget().x, at.x, 1e-4f);
    // Opposite (the remote twisted by 90 degrees: the target 180 away).
    const float quarter = 1.5707963f;
    FInputMap::EventArgs twist = PointerEvent(player, "IMMPointerRotation", 0.0f, 0.0f, quarter);
    bottle->EventCursorChanged(nullptr, &twist);
    EXPECT_NEAR(bottle->GetPointerAngle(), 2.0f * quarter, 1e-5f);
    scene.Step();
    EXPECT_NEAR(std::fabs(bottle->GetLastTurnTorque()), 500.0f, 1.0f);
    // 45 degrees: the bottle ends up turned by 90.
    FInputMap::EventArgs half = PointerEvent(player, "IMMPointerRotation", 0.0f, 0.0f, quarter / 2.0f);
    bottle->EventCursorChanged(nullptr, &half);
    for (int i = 0; i < 180; i++) scene.Step();
    const FVector2 up(-std::sin(device->GetAngle(bottle, 0).z), std::cos(device->GetAngle(bottle, 0).z));
    const FVector2 wanted(std::sin(quarter), std::cos(quarter));  // (0, 1) turned by minus 90 degrees
    EXPECT_NEAR(up.x * wanted.x + up.y * wanted.y, 1.0f, 0.01f);
    EXPECT_NEAR(bottle->GetPosition().x, at.x, 0.1f) << "pulled to the pointer";
    EXPECT_NEAR(bottle->GetPosition().y, at.y, 0.1f);
    bottle->InteractionStop();
    EXPECT_EQ(bottle->GetMouseJoint(), nullptr);
    scene.Step();
    EXPECT_EQ(device->GetAngularDamping(bottle, 0), stored);
    scene.Stop();
    // In the editor the pointer moves it (not to the screen's numbers).
    const FVector2 editScreen(200.0f, 300.0f);
    const FVector2 there = scene.game->GetWorldFromCursorPos(editScreen, FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    FInputMap::EventArgs edit = PointerEvent(player, "IMMPointerPosition", editScreen.x, editScreen.y, 0.0f);
    bottle->EventCursorChanged(nullptr, &edit);
    EXPECT_NEAR(bottle->GetPosition().x, there.x, 0.13f);
    EXPECT_NEAR(bottle->GetPosition().y, there.y, 0.13f);
    DetachUserData();
}

// ---- drawing ------------------------------------------------------------------------------

// The bottle's storage with the entry of its morph animation renamed, as a
// storage built without it reads to the loader.
std::vector<uint8_t> StorageWithoutMorph() {
    std::ifstream in(std::string(ORVIX_DISC_DIR) + "/Parts/champagnebottle.ovs", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = "ChampagneBottleMorphAnimation";
    const std::string entry = std::string("\0\0\0\x1d\0\0\0\x01", 8) + name;
    int renamed = 0;
    for (size_t at = 0; at + entry.size() <= bytes.size(); at++) {
        if (std::memcmp(bytes.data() + at, entry.data(), entry.size()) == 0) {
            bytes[at + entry.size() - 1] = 'X';
            renamed++;
        }
    }
    EXPECT_EQ(renamed, 1);
    return bytes;
}

// Wobbling, the first morph target takes the swing's weight while Shaken
// and the second while Fizzing. A bottle whose storage lacks the morph
// animation has no morph palette, draws, and still shakes, fizzes and pops.
TEST(ChampagneBottleTest, TheWobbleDrivesTheMorphTargetsAndABottleWithoutThemStillPops) {
    for (bool withMorph : {true, false}) {
        SCOPED_TRACE(withMorph);
        BottleScene scene;
        if (!withMorph) {
            const std::wstring path = L"Parts/champagnebottle.ovs";
            std::vector<uint8_t> bytes = StorageWithoutMorph();
            ASSERT_FALSE(bytes.empty());
            scene.harness->files->Add(path, std::move(bytes));
            ASSERT_NE(FStorage::StaticLoadStorage(path.c_str(), 1, 0), nullptr);
        }
        C* bottle = scene.Bottle(FVector2(0.0f, 4.0f));
        ASSERT_NE(bottle, nullptr);
        auto* instance = static_cast<FSkeletalModelInstance*>(bottle->GetModelInstance());
        ASSERT_TRUE(instance && instance->IsKindOf(FSkeletalModelInstance::StaticGetClass()));
        auto* mesh = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, bottle->GetBottleMeshPart()));
        ASSERT_NE(mesh, nullptr);
        FMorphAnimation* morph = bottle->GetMorphAnimation();
        EXPECT_EQ(morph != nullptr, withMorph);
        EXPECT_EQ(mesh->GetMorphPaletteCount(), withMorph ? 2u : 0u);
        scene.Start();
        scene.Physics()->EnableGravity(bottle, -1, 0);
        bool sawShaken = false, sawFizzing = false;
        int popped = -1;
        for (int step = 0; step < 200 && popped < 0; step++) {
            const float v = step < 30 ? (step % 2 ? -36.0f : 36.0f) : 0.0f;
            scene.Physics()->SetLinearVelocity(bottle, 0, FVector3(v, 0.0f, 0.0f));
            scene.Step();
            bottle->PreDraw(0ull);
            const uint32_t state = bottle->GetBottleState();
            if (state & C::STATE_UNCORKED) popped = step;
            if (!withMorph) continue;
            const float* palette = mesh->GetMorphPalettePtr();
            ASSERT_NE(palette, nullptr);
            const float weight = bottle->GetMorphWeight();
            EXPECT_EQ(palette[0], (state & C::STATE_SHAKEN) ? weight : 0.0f);
            EXPECT_EQ(palette[1], (state & C::STATE_FIZZING) ? weight : 0.0f);
            sawShaken = sawShaken || ((state & C::STATE_SHAKEN) && palette[0] > 0.0f && palette[0] < 1.0f);
            sawFizzing = sawFizzing || ((state & C::STATE_FIZZING) && palette[1] > 0.0f);
        }
        EXPECT_GE(popped, 0);
        EXPECT_EQ(sawShaken, withMorph);
        EXPECT_EQ(sawFizzing, withMorph);
        scene.Stop();
    }
}

// ---- settings and the record --------------------------------------------------------------

// "Color" reaches the glass and the shards during the run, never the cork;
// the record keeps the step, colour and players in both byte orders, and a
// tail cut short changes nothing.
TEST(ChampagneBottleTest, ColourReachesTheGlassAndShardsAndTheRecordKeepsIt) {
    BottleScene scene;
    C* bottle = scene.Bottle(FVector2(0.0f, 3.0f));
    ASSERT_NE(bottle, nullptr);
    EXPECT_EQ(bottle->GetColorIndex(), 4);
    auto shaderOf = [](ZBWiiPart* part, int32_t index) {
        FModelInstance::Part* p = part->GetModelInstance()->GetPart(0, index);
        return p && p->GetShader() ? std::string(static_cast<const char*>(p->GetShader()->GetName())) : std::string();
    };
    EXPECT_EQ(shaderOf(bottle, bottle->GetBottleMeshPart()), "ChampagneBottle5Shader");
    scene.Start();
    for (int i = 0; i < 3; i++) EXPECT_EQ(shaderOf(bottle->GetShard(i), 0), "ChampagneBottle5Shader");
    const std::string cork = shaderOf(bottle->GetCork(), 0);
    bottle->Customize(FName("Color"), ZBWiiPart::CustomizeValue{-4});  // -4 is colour 1
    EXPECT_EQ(bottle->GetColorIndex(), 1);
    EXPECT_EQ(shaderOf(bottle, bottle->GetBottleMeshPart()), "ChampagneBottle2Shader");
    for (int i = 0; i < 3; i++) EXPECT_EQ(shaderOf(bottle->GetShard(i), 0), "ChampagneBottle2Shader");
    EXPECT_EQ(shaderOf(bottle->GetCork(), 0), cork);
    EXPECT_NE(shaderOf(bottle, bottle->GetCorkMeshPart()), "ChampagneBottle2Shader");
    scene.Stop();
    bottle->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x5});
    bottle->RotateToGrid(3);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive head(little);
        head.OpenForSaving();
        bottle->ZBWiiPart::Export(&head);
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(bottle->Export(&out), 1);
        const size_t at = head.bytes.size();
        ASSERT_EQ(out.bytes.size(), at + 6);
        const std::vector<uint8_t> tail(out.bytes.begin() + long(at), out.bytes.begin() + long(at) + 4);
        EXPECT_EQ(tail, little ? (std::vector<uint8_t>{3, 0, 0x15, 0}) : (std::vector<uint8_t>{0, 3, 0, 0x15}));
        C* copy = scene.Bottle(FVector2(3.0f, 3.0f));
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->GetColorIndex(), 1);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0x5u);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_EQ(shaderOf(copy, copy->GetBottleMeshPart()), "ChampagneBottle2Shader");
        ByteArchive cut(little);
        cut.bytes.assign(out.bytes.begin(), out.bytes.end() - 3);
        cut.OpenForLoading();
        C* other = scene.Bottle(FVector2(6.0f, 3.0f));
        other->Import(&cut);
        EXPECT_EQ(other->GetColorIndex(), 4);
        copy->Destroy(1);
        other->Destroy(1);
    }
}

// Dropped on its side from high up next to a wall, shattering and
// scattering: the same rows twice in one process and in a second one.
TEST(ChampagneBottleTest, AShatteringRunIsAlikeTwiceAndInASecondProcess) {
    BottleScene scene;
    scene.Box();
    C* bottle = scene.Bottle(FVector2(0.3f, 2.0f));
    ASSERT_NE(bottle, nullptr);
    bottle->RotateToGrid(5);
    scene.LooseBall(FVector2(0.2f, 10.0f), 0.4f, 12.0f, 0.1f);
    scene.after = [&](PartTraceRow& row) {
        row.Add(bottle->GetBottleState());
        for (ZBWiiChampagneBottleDebris* piece : Pieces(bottle)) {
            row.Add(piece ? piece->GetPosition().x : 0.0f);
            row.Add(piece ? piece->GetPosition().y : 0.0f);
        }
    };
    const PartTrace first = scene.Run(150);
    if (PartScene::HandedToParent(first)) return;
    EXPECT_EQ(first.Difference(scene.Run(150)), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiichampagnebottletest
