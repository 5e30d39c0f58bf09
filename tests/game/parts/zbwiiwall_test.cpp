// The brick wall from the disc's storage in the part scene: built with its
// bricks, receivers, logic output and placement geometry; its size steered
// step by step and by a held direction in the editor mode; damage by hard
// contacts (a heavy ball, and contacts at the threshold), by a real blast at
// each stage's strength and by the operating player's hammer; the collision
// rectangles the physics device takes as bricks shatter; the logic output;
// the restore at Stop; its record in both byte orders, damaged records; and
// a level of walls run twice alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "engine/math/ray.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/user.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/parts/zbwiiwall.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiisystem.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/soundcalls.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"

namespace zbwiiwalltest {

using V = ZBWiiSystemValue;
// The length of one scene step in seconds, needed where a count of steps is compared with a time.
constexpr float kStep = 1.0f / 60.0f;

// Both storages are named in the constructor, so they are in place before a test spawns its first
// wall.
struct WallScene : PartScene {
    WallScene() {
        UseDiscStorage("Parts/wall.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // The cast is unchecked, and a null answer from Spawn stays null, which the first test asserts
    // against.
    ZBWiiWall* Wall(uint32_t x, uint32_t y) { return static_cast<ZBWiiWall*>(Spawn("ZBWiiWall", x, y)); }
};

// The positions in use, "0 1 10".
std::string InUse(const ZBWiiWall* wall) {
    // Shattered and gone bricks still count as in use here, because the one state skipped is
    // BRICK_UNUSED. The result thus describes the size of the wall and not its damage.
    std::string out;
    for (int k = 0; k < ZBWiiWall::BRICK_COUNT; k++) {
        if (wall->GetBrickState(k) == ZBWiiWall::BRICK_UNUSED) continue;
        out += (out.empty() ? "" : " ") + std::to_string(k);
    }
    return out;
}

// One character per position, so a substring from 0 covers the first bricks: four intact bricks
// give "0000" and then dashes, since any negative state prints as '-'. A digit is the damage
// stage, with 3 for shattered.
std::string States(const ZBWiiWall* wall) {
    std::string out;
    for (int k = 0; k < ZBWiiWall::BRICK_COUNT; k++) {
        const int32_t s = wall->GetBrickState(k);
        out += s < 0 ? '-' : char('0' + s);
    }
    return out;
}

FGeometry* GeometryOf(ZBWiiWall* wall) {
    FModelInstance* instance = wall->GetModelInstance();
    return instance ? static_cast<FSimpleModelInstance*>(instance)->GetGeometry() : nullptr;
}

// The geometry's rectangles without flags: "x,y/hx,hy" each.
std::vector<std::string> Rectangles(ZBWiiWall* wall) {
    // The order is that of the geometry, and the tests compare it as a list. Shapes with flags are
    // left out, which drops the editor's overlap box and probe; without a geometry the list is
    // empty.
    std::vector<std::string> out;
    FGeometry* geometry = GeometryOf(wall);
    for (int i = 0; geometry && i < geometry->GetShapeCount(); i++) {
        FGeometry::Shape* shape = geometry->GetShape(i);
        if (shape->Type != FGeometry::TYPE_RECTANGLE || shape->Flags) continue;
        auto* r = static_cast<FGeometry::RectangleShape*>(shape);
        char text[96];
        // %g prints six significant digits, so a float such as 2.2f reads "2.2" and small rounding
        // in the sums does not break the text comparison.
        std::snprintf(text, sizeof text, "%g,%g/%g,%g", r->Position.x, r->Position.y, r->HalfSize.x, r->HalfSize.y);
        out.push_back(text);
    }
    return out;
}

// A missing instance, a negative index and a null part all answer false, so callers may pass the
// -1 of an unset part.
bool Shown(ZBWiiWall* wall, int32_t part) {
    FModelInstance* instance = wall->GetModelInstance();
    FModelInstance::Part* found = instance && part >= 0 ? instance->GetPart(0, part) : nullptr;
    return found && (found->GetPartFlags() & ZBWiiSignalSteps::MODEL_PART_DRAWN);
}

// "none" takes the place of a null pointer, so EXPECT_STREQ has a readable text to print when a
// part or its shader is missing.
const char* ShaderName(ZBWiiWall* wall, int32_t part) {
    FModelInstance* instance = wall->GetModelInstance();
    FModelInstance::Part* found = instance && part >= 0 ? instance->GetPart(0, part) : nullptr;
    return found && found->GetShader() ? static_cast<const char*>(found->GetShader()->GetName()) : "none";
}

// Sends one size step per letter straight to UpdateSize, without the editor mode, the player check
// or the repeat that EventSteer brings in.
void Steer(ZBWiiWall* wall, const std::string& moves) {
    for (char c : moves) {
        // Directions run clockwise from up at 9000 per quarter turn. Any other letter, such as
        // '?', becomes 4500, the diagonal between up and right.
        wall->UpdateSize(c == 'u' ? 0 : c == 'r' ? 9000 : c == 'd' ? 18000 : c == 'l' ? 27000 : 4500);
    }
}

// A contact on the wall at a level point with a normal force of that size.
void Hit(ZBWiiWall* wall, ZBWiiPart* other, const FVector2& at, float force) {
    // The contact is made by hand, without the physics device, so its force is exact. The wall
    // only notes it; the damage shows after the next scene step.
    FPhysicsDevice::Contact contact;
    contact.Position = FVector3(at.x, at.y, 0.0f);
    contact.NormalForce = FVector3(0.0f, force, 0.0f);
    contact.pOther = other;
    wall->Contact(other, &contact);
}

// The nearest wall point a horizontal ray from x meets at height y, going
// right (dir 1) or left (-1); NaN when it meets none of the wall.
float RayX(PartScene& scene, ZBWiiWall* wall, float x, float y, float dir) {
    // The ray may also meet balls or blocks, so hits on entities other than this wall are skipped.
    FTArray<FPhysicsDevice::Hit> hits;
    scene.Physics()->Raycast(FRay(FVector3(x, y, 0.0f), FVector3(dir, 0.0f, 0.0f)), hits);
    float best = NAN;
    for (int i = 0; i < hits.GetCount(); i++) {
        if (hits[i].pEntity != wall) continue;
        // The NaN test has to come first: a comparison with NaN is false, so without it the first
        // hit would never be taken.
        if (std::isnan(best) || std::fabs(hits[i].Point.x - x) < std::fabs(best - x)) best = hits[i].Point.x;
    }
    return best;
}

TEST(WallTest, IsBuiltWithItsBricksReceiversLogicOutputAndPlacementGeometry) {
    WallScene scene;
    ZBWiiWall* wall = scene.Wall(20, 8);
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(wall->GetModelInstance(), nullptr);
    EXPECT_NE(wall->GetDescription(), nullptr);
    for (int k = 0; k < ZBWiiWall::BRICK_COUNT; k++) {
        SCOPED_TRACE(k);
        // The part indices are asserted before Shown is asked, since Shown answers false for a
        // missing part too and would hide it from the checks below.
        const ZBWiiWall::SWallBrick& brick = wall->GetBrick(k);
        ASSERT_GE(brick.BrickPart, 0);
        ASSERT_GE(brick.RemainsPart, 0);
        // The model's bricks and blast points lie where the layouts put them.
        const FVector2 centre = ZBWiiWall::BrickCentre(k);
        // The translation sits in the fourth column of the matrix: x in row 0, y in row 1.
        EXPECT_NEAR(brick.RestTransform.m[0][3], centre.x, 1e-5f);
        EXPECT_NEAR(brick.RestTransform.m[1][3], centre.y, 1e-5f);
        EXPECT_NEAR(brick.ExplosionPoint.m[0][3], centre.x, 1e-5f);
        EXPECT_NEAR(brick.ExplosionPoint.m[1][3], centre.y, 1e-5f);
        ASSERT_NE(brick.ReceiverShape, nullptr);
        EXPECT_EQ(brick.ReceiverShape->GetShapeData(), brick.ReceiverData);
        EXPECT_NE(brick.DustEmitter, nullptr);
        EXPECT_FALSE(brick.DustEmitter->IsEnabled());
        // A new wall uses brick 0 alone; the other seventeen have their parts and receivers but
        // stay undrawn and inactive.
        EXPECT_EQ(brick.State, k == 0 ? 0 : -1);
        EXPECT_EQ(Shown(wall, brick.BrickPart), k == 0);
        EXPECT_FALSE(Shown(wall, brick.RemainsPart));
        EXPECT_EQ(bool(brick.ReceiverShape->GetShapeFlags() & V::SHAPE_ACTIVE), k == 0);
    }
    // Odd bricks up to 9 form the upper course, shifted by 0.2: brick 9 is the fifth of them, at
    // 0.2 + 4 = 4.2.
    EXPECT_NEAR(ZBWiiWall::BrickCentre(9).x, 4.2f, 1e-6f);
    // The tall layout goes on from bricks 0 and 1 with 10 to 17, each 0.375 higher. Brick 17 is
    // nine courses up, 9 * 0.375 = 3.375, which a float holds exactly, hence the exact comparison.
    EXPECT_EQ(ZBWiiWall::BrickCentre(17).y, 3.375f);
    ZBWiiSystemValue* blast = wall->GetSystemValue(FName("ExplosionSystem"));
    ASSERT_NE(blast, nullptr);
    EXPECT_TRUE(blast->IsKindOf(ZBWiiExplosionValue::StaticGetClass()));
    // One receiver for each of the 18 positions, used or not: ten for the wide layout and eight
    // more for the tall one, which shares bricks 0 and 1.
    EXPECT_EQ(blast->GetReceiverShapeCount(), 18);
    EXPECT_EQ(blast->GetSourceShapeCount(), 0);
    ASSERT_EQ(wall->GetConnectSlotCount(), 1);
    EXPECT_EQ(wall->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(wall->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(wall->GetConnectSlotTagID(0), wall->GetModel()->FindTag(FName("LogicOut")));
    EXPECT_GE(wall->GetLogicTag(), 0);
    EXPECT_EQ(wall->GetLogicOutCount(), 1);
    EXPECT_FALSE(Shown(wall, wall->GetHammerPart()));
    EXPECT_NE(wall->GetIntactMesh(), nullptr);
    EXPECT_NE(wall->GetCrackMesh(1), nullptr);
    EXPECT_NE(wall->GetCrackMesh(2), wall->GetCrackMesh(1));
    // Ticked in every state, fixed, contacts reported.
    const uint32_t tick = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
    EXPECT_EQ(wall->GetEntityFlags() & tick, tick);
    EXPECT_TRUE(wall->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(wall->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    EXPECT_EQ(wall->GetRotationGridSize(), 15.0f);

    // One brick while editing: its rectangle, overlap box and probe.
    FGeometry* geometry = GeometryOf(wall);
    ASSERT_NE(geometry, nullptr);
    // The casts below rely on this order of shapes: rectangle, box, probe.
    ASSERT_EQ(geometry->GetShapeCount(), 3);
    auto* rect = static_cast<FGeometry::RectangleShape*>(geometry->GetShape(0));
    EXPECT_EQ(rect->Flags, 0);
    EXPECT_EQ(rect->HalfSize.y, 0.1875f);
    ASSERT_EQ(geometry->GetShape(1)->Type, FGeometry::TYPE_BOX);
    auto* box = static_cast<FGeometry::BoxShape*>(geometry->GetShape(1));
    EXPECT_EQ(box->Flags, FGeometry::SHAPE_OVERLAP);
    // Centre 0.625 with half depth 1.25 makes the box reach from -0.625 to 1.875 in z.
    EXPECT_EQ(box->Position.z, 0.625f);
    EXPECT_EQ(box->HalfSize.x, 0.5f);
    EXPECT_EQ(box->HalfSize.z, 1.25f);
    auto* probe = static_cast<FGeometry::RectangleShape*>(geometry->GetShape(2));
    EXPECT_EQ(probe->Flags, FGeometry::SHAPE_NOT_PHYSICS);
    // The probe has half the brick's size both ways: 0.25 against 0.5 across and 0.09375 against
    // 0.1875 in height.
    EXPECT_EQ(probe->HalfSize.x, 0.25f);
    EXPECT_EQ(probe->HalfSize.y, 0.09375f);

    // Colours (reduced) and the hammer variant for players.
    EXPECT_STREQ(ShaderName(wall, wall->GetBrick(0).BrickPart), "Wall5Shader");
    // The rows build on each other, as they go to the same wall. Colours wrap within five: 7
    // becomes 2 and -1 becomes 4. A player setting other than 0 chooses the hammer shader and
    // stays in force, so the row that sets colour 0 still expects WallHammer1Shader.
    const struct {
        const char* key;
        int32_t value;
        int32_t color;
        const char* shader;
    } settings[] = {
        {"Color", 2, 2, "Wall3Shader"},
        {"Color", 7, 2, "Wall3Shader"},
        {"Color", -1, 4, "Wall5Shader"},
        {"InteractiveID", 3, 4, "WallHammer5Shader"},
        {"Color", 0, 0, "WallHammer1Shader"},
        {"InteractiveID", 0, 0, "Wall1Shader"},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(std::string(s.key) + " " + std::to_string(s.value));
        wall->Customize(FName(s.key), ZBWiiPart::CustomizeValue{s.value});
        EXPECT_EQ(wall->GetColor(), s.color);
        EXPECT_STREQ(ShaderName(wall, wall->GetBrick(0).BrickPart), s.shader);
    }
    EXPECT_EQ(wall->GetCustomizeValue(FName("Flip")), 0);
}

TEST(WallTest, SteeringGrowsAndShrinksEachLayoutAndSwitchesBetweenThem) {
    // Each row starts from a new one-brick wall. Layout 0 is wide and 1 is tall, and the count
    // stays between 1 and 10, so twelve moves up still give ten bricks. A change of layout keeps
    // at most bricks 0 and 1, then adds one. Two bricks or fewer count as wide: "uuudd" goes 4, 3,
    // 2 and ends in layout 0.
    const struct {
        const char* moves;
        const char* used;
        uint8_t layout, count;
    } cases[] = {
        {"", "0", 0, 1},
        {"u", "0 1", 0, 2},
        {"uuu", "0 1 10 11", 1, 4},
        {"uuuuuuuuuuuu", "0 1 10 11 12 13 14 15 16 17", 1, 10},
        {"rrrrrrrrrrrr", "0 1 2 3 4 5 6 7 8 9", 0, 10},
        {"dddllll", "0", 0, 1},
        {"rrrrru", "0 1 10", 1, 3},   // six wide, then up: two, then taller
        {"uuuur", "0 1 2", 0, 3},     // five high, then right
        {"uuud", "0 1 10", 1, 3},
        {"uuudd", "0 1", 0, 2},
        {"uuuddd", "0", 0, 1},
        {"uuuuuuuuuud", "0 1 10 11 12 13 14 15 16", 1, 9},
        {"rrrl", "0 1 2", 0, 3},
        {"rrrrrrrrrl", "0 1 2 3 4 5 6 7 8", 0, 9},
        {"rr?u", "0 1 10", 1, 3},     // a diagonal changes nothing
    };
    WallScene scene;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moves);
        ZBWiiWall* wall = scene.Wall(20, 8);
        Steer(wall, c.moves);
        EXPECT_EQ(InUse(wall), c.used);
        EXPECT_EQ(wall->IsTall(), c.layout == 1);
        const std::vector<uint8_t> record = RecordBytes(wall, false);
        // The layout and the count are single bytes at 7 and 8, so the byte order asked for does
        // not matter to the two checks below.
        ASSERT_EQ(record.size(), 11u);
        EXPECT_EQ(record[7], c.layout);
        EXPECT_EQ(record[8], c.count);
        // While editing every brick in use is intact and shown.
        for (int k = 0; k < ZBWiiWall::BRICK_COUNT; k++) {
            const bool used = wall->GetBrickState(k) != ZBWiiWall::BRICK_UNUSED;
            EXPECT_EQ(Shown(wall, wall->GetBrick(k).BrickPart), used) << k;
        }
        // The wall is removed because the next row spawns its own at the same cell.
        wall->Destroy(1);
    }
}

TEST(WallTest, TheHoldingPlayerSteersInTheEditorAndAHeldDirectionRepeats) {
    WallScene scene;
    ZBWiiWall* wall = scene.Wall(20, 8);
    ZBWiiUserData* holder = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    ASSERT_TRUE(holder && other);
    ZBWiiWall* elsewhere = scene.Wall(40, 8);
    // The second player holds another wall, which makes the steering event sent in that player's
    // name below one that this wall has to ignore.
    other->SetPartCurrent(elsewhere, -1);
    FInputMap::EventArgs args{};
    args.IntValue = 0;
    // Without the editor mode nothing happens.
    holder->SetPartCurrent(wall, -1);
    // EventSteer tells the players apart by args.User, and IntValue carries the direction, here 0
    // for up.
    args.User = holder->GetUser();
    wall->EventSteer(nullptr, &args);
    EXPECT_EQ(InUse(wall), "0");
    ZBWiiMode* editor = static_cast<ZBWiiMode*>(FObject::StaticConstructObject(
        ZBWiiEditorMode::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(editor, nullptr);
    // From here on steering can work: the same event from the holder was ignored above for want of
    // this mode.
    scene.game->InstallCurrentMode(editor);
    // Another player's steering is not this wall's.
    args.User = other->GetUser();
    wall->EventSteer(nullptr, &args);
    EXPECT_EQ(InUse(wall), "0");
    // Held up: one brick at once, then at 0.75 s and every 0.25 s after
    // (ticks of 0.125 s, the first in the event's step).
    args.User = holder->GetUser();
    wall->EventSteer(nullptr, &args);
    std::string counts;
    for (int t = 0; t < 12; t++) {
        wall->Tick(0.125f, nullptr, 0);
        counts += char('0' + wall->GetBricksInUse());
    }
    // The event itself made two bricks. Tick 1 belongs to the event's step, so tick 7 lies 0.75 s
    // later and adds the third; ticks 9 and 11 follow at 0.25 s each.
    EXPECT_EQ(counts, "222222334455");
    // Switching to right: at once to a wide wall, the wait starts again.
    args.IntValue = 9000;
    wall->EventSteer(nullptr, &args);
    // The tall five is cut to the shared bricks 0 and 1, and the step to the right adds brick 2.
    EXPECT_EQ(InUse(wall), "0 1 2");
    counts.clear();
    for (int t = 0; t < 9; t++) {
        wall->Tick(0.125f, nullptr, 0);
        counts += char('0' + wall->GetBricksInUse());
    }
    // The full wait runs again after the change of direction: the fourth brick comes at tick 7 and
    // the fifth at tick 9.
    EXPECT_EQ(counts, "333333445");
    // Picked up for moving: the repeat ends.
    wall->RaisePartFlags(ZBWiiPart::PART_PRECISE_MOVE);
    // Eight ticks are a whole second, time for several repeats at 0.25 s if the direction were
    // still held.
    for (int t = 0; t < 8; t++) wall->Tick(0.125f, nullptr, 0);
    EXPECT_EQ(wall->GetBricksInUse(), 5);
    wall->ClearPartFlags(ZBWiiPart::PART_PRECISE_MOVE);
    // Let go by the player: the same.
    args.IntValue = 18000;
    wall->EventSteer(nullptr, &args);
    // Down also shortens a wide wall by one brick.
    EXPECT_EQ(wall->GetBricksInUse(), 4);
    holder->SetPartCurrent(nullptr, -1);
    // Twelve ticks make 1.5 s, well past the first wait of 0.75 s, so a repeat still running would
    // show in the count.
    for (int t = 0; t < 12; t++) wall->Tick(0.125f, nullptr, 0);
    EXPECT_EQ(wall->GetBricksInUse(), 4);
    EXPECT_FALSE(wall->GetSteer().IsHeld());
    // A hidden wall does not repeat.
    holder->SetPartCurrent(wall, -1);
    args.IntValue = 27000;
    wall->EventSteer(nullptr, &args);
    // The step to the left was made while the wall was visible, giving three bricks; hiding it
    // must stop just the repeats.
    wall->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    for (int t = 0; t < 12; t++) wall->Tick(0.125f, nullptr, 0);
    EXPECT_EQ(wall->GetBricksInUse(), 3);
    wall->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    // The mode is taken out of the game before the test gives up its reference, and the players'
    // current parts are cleared before their data is detached.
    scene.game->InstallCurrentMode(nullptr);
    editor->Release();
    holder->SetPartCurrent(nullptr, -1);
    other->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

TEST(WallTest, HardContactsCrackTheNearestStandingBrickAtTheNextStep) {
    WallScene scene;
    ZBWiiWall* wall = scene.Wall(20, 8);
    Steer(wall, "rrr");  // bricks 0 to 3
    // The ball is the other party named in the contacts made by hand; the wall ignores a contact
    // that names itself.
    ZBWiiPart* ball = scene.LooseBall(FVector2(-4.0f, 8.0f), 0.2f);
    scene.Start();
    const FVector2 at(wall->GetPosition().x, wall->GetPosition().y);
    const float threshold = 500.0f;
    // The stages are the squared ratio of force to threshold, rounded down, and the force must
    // exceed the threshold: 1.2 squared is 1.44, one stage; 1.7321 squared is just over 3, three
    // stages. Offset (1.1, 0) is nearest to brick 2 at (1, 0), and (0.2, 0.4) to brick 1 at (0.2,
    // 0.375). Damage carries over from row to row.
    const struct {
        const char* what;
        float force;
        FVector2 offset;
        ZBWiiPart* other;
        const char* after;  // states of bricks 0 to 3 one step later
    } cases[] = {
        {"at the threshold", threshold, {0.0f, 0.0f}, ball, "0000"},
        {"just over it: one stage", threshold * 1.001f, {0.0f, 0.0f}, ball, "1000"},
        {"the nearest brick", threshold * 1.2f, {1.1f, 0.0f}, ball, "1010"},
        {"three times the squared force shatters", threshold * 1.7321f, {0.2f, 0.4f}, ball, "1310"},
        {"from the wall itself: nothing", threshold * 4.0f, {1.0f, 0.0f}, nullptr, "1310"},
        {"damage adds up", threshold * 1.2f, {0.0f, 0.0f}, ball, "2310"},
    };
    std::string before = "0000";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null in the table means that the wall itself is the other part.
        Hit(wall, c.other ? c.other : wall, at + c.offset, c.force);
        EXPECT_EQ(States(wall).substr(0, 4), before) << "applied only at the next step";
        scene.Step();
        EXPECT_EQ(States(wall).substr(0, 4), c.after);
        before = c.after;
    }
    // Two hard contacts in one step: the second goes to the next nearest.
    Hit(wall, ball, at, threshold * 1.2f);
    Hit(wall, ball, at, threshold * 1.2f);
    scene.Step();
    // The first contact takes brick 0 from 2 to 3. Brick 1 is already shattered, so the second
    // passes it over and takes brick 2 from 1 to 2.
    EXPECT_EQ(States(wall).substr(0, 4), "3320");
    scene.Stop();
    EXPECT_EQ(States(wall).substr(0, 4), "0000");
}

TEST(WallTest, AHeavyBallDroppedOnTheWallCracksItAndALightOneDoesNot) {
    // The two runs differ only in the ball's density, so the drop is the same and the mass decides
    // whether the force passes the threshold.
    for (float density : {0.2f, 60.0f}) {
        SCOPED_TRACE(density);
        WallScene scene;
        scene.Box();
        ZBWiiWall* wall = scene.Wall(28, 4);  // x -0.5, y 1
        scene.LooseBall(FVector2(-0.5f, 9.0f), 0.4f, density, 0.1f);
        int damaged = 0;
        scene.after = [&](PartTraceRow& row) {
            row.Add(int32_t(wall->GetBrickState(0)));
            // The worst stage is caught during the run, because brick 0 is back at 0 once Run has
            // returned.
            damaged = std::max(damaged, int(wall->GetBrickState(0)));
        };
        const PartTrace first = scene.Run(90);
        if (density < 1.0f) {
            EXPECT_EQ(damaged, 0);
        } else {
            EXPECT_GE(damaged, 1);
        }
        // Stop restores every brick; the run comes back alike.
        EXPECT_EQ(wall->GetBrickState(0), 0);
        // The second run starts from the restored wall, so any damage or geometry left over from
        // the first would show as a difference.
        EXPECT_EQ(first.Difference(scene.Run(90)), "same");
    }
}

TEST(WallTest, ABlastDamagesABrickOneStagePer300OfItsStrength) {
    // The state is the strength divided by 300, rounded down and held at 3: 599 gives 1, 900.5
    // gives 3, and 5000 gives 3 as well. The values just above a multiple leave room for rounding
    // when the strength is divided by the overlap share and multiplied again.
    const struct {
        float strength;
        int32_t state;
    } cases[] = {{299.0f, 0}, {300.5f, 1}, {599.0f, 1}, {600.5f, 2}, {899.0f, 2}, {900.5f, 3}, {5000.0f, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strength);
        WallScene scene;
        ZBWiiWall* wall = scene.Wall(20, 8);
        const FVector2 at(wall->GetPosition().x, wall->GetPosition().y);
        // The bomb: a fixed block with a source circle over brick 0.
        ZBWiiPart* bomb = scene.Block(at + FVector2(0.0f, 3.0f), FVector2(0.2f, 0.2f));
        ZBWiiExplosionValue* value = new (bomb, FName::NONE, FName::NONE, 0) ZBWiiExplosionValue();
        value->SetSystemName(FName("ExplosionSystem"));
        bomb->AddSystemValue(FName("ExplosionSystem"), value);
        // The part holds the value from here on, so the test drops its own reference and may still
        // use the pointer while the part lives. The source data and the circle are handed over in
        // the same way.
        value->Release();
        auto* circle = new V::CircleShape();
        FMatrix4 m;
        // The circle is set 0.1 off the brick's centre; how much of the blast arrives is measured
        // below and not assumed.
        FtMatrixTranslation(&m, at.x + 0.1f, at.y, 0.0f);
        circle->SetTransform(m);
        circle->SetRadius(0.6f);
        auto* data = new ZBWiiExplosionValue::ExplosionSourceData();
        circle->SetShapeData(data);
        data->Release();
        value->AddSourceShape(circle);
        circle->Release();
        scene.Start();
        const float share = ZBWiiSystem::StaticOverlapTest(circle, wall->GetBrick(0).ReceiverShape);
        ASSERT_GT(share, 0.0f);
        // The brick receives the strength times the overlap share. Dividing by the share first
        // makes exactly the row's strength arrive: with a share of 0.5, a row of 600.5 needs a
        // source of 1201.
        data->Strength = c.strength / share;
        // The reached flag is up for one step only, and the expected states count a single blast.
        circle->SetShapeFlags(V::SHAPE_ACTIVE | V::SHAPE_REACHED);
        scene.Step();
        circle->SetShapeFlags(V::SHAPE_ACTIVE);
        for (int i = 0; i < 3; i++) scene.Step();
        EXPECT_EQ(wall->GetBrickState(0), c.state);
        // The impact is used up once it has become damage, so it cannot count again in a later
        // step.
        EXPECT_EQ(wall->GetBrick(0).ReceiverData->Impact, 0.0f);
        scene.Stop();
    }
}

TEST(WallTest, ShatteredBricksLeaveTheRectanglesTheDeviceCollidesWith) {
    WallScene scene;
    ZBWiiWall* wall = scene.Wall(20, 8);
    // Nine steps to the right make the full ten bricks, five in each course.
    Steer(wall, "rrrrrrrrr");
    ZBWiiPart* ball = scene.LooseBall(FVector2(-6.0f, 9.0f), 0.2f);
    scene.Start();
    const float x0 = wall->GetPosition().x, y0 = wall->GetPosition().y;
    // Running: only the rectangles of the two courses.
    EXPECT_EQ(Rectangles(wall), (std::vector<std::string>{"2,0/2.5,0.1875", "2.2,0.375/2.5,0.1875"}));
    EXPECT_EQ(GeometryOf(wall)->GetShapeCount(), 2);
    // This height crosses the lower course alone, which reaches 0.1875 above and below y0, where
    // the upper one begins.
    const float y = y0 - 0.05f;
    EXPECT_NEAR(RayX(scene, wall, x0 + 6.0f, y, -1.0f), x0 + 4.5f, 1e-3f);
    // A ray that starts inside a rectangle meets nothing, so NaN here means that the wall is solid
    // at x0 + 2. The same ray finds an edge further down, once brick 4 is gone.
    EXPECT_TRUE(std::isnan(RayX(scene, wall, x0 + 2.0f, y, 1.0f)));
    // Brick 8 at the end of the lower course, shattered by a hard knock:
    // still two rectangles, the device's shapes updated in place.
    Hit(wall, ball, FVector2(x0 + 4.0f, y0), 900.0f);
    scene.Step();
    // Without brick 8 the lower course runs from -0.5 to 3.5, which is centre 1.5 and half width
    // 2.
    EXPECT_EQ(Rectangles(wall), (std::vector<std::string>{"1.5,0/2,0.1875", "2.2,0.375/2.5,0.1875"}));
    EXPECT_NEAR(RayX(scene, wall, x0 + 6.0f, y, -1.0f), x0 + 3.5f, 1e-3f);
    // Brick 4 in its middle: three rectangles, the wall taken out of the
    // device and added again.
    Hit(wall, ball, FVector2(x0 + 2.0f, y0), 900.0f);
    scene.Step();
    // The gap splits the lower course: bricks 0 and 2 span -0.5 to 1.5, and brick 6 spans 2.5 to
    // 3.5.
    EXPECT_EQ(Rectangles(wall),
              (std::vector<std::string>{"0.5,0/1,0.1875", "3,0/0.5,0.1875", "2.2,0.375/2.5,0.1875"}));
    // The ray now starts in the gap and meets the left edge of brick 6, which shows that the
    // device itself has the new shapes and not just the geometry.
    EXPECT_NEAR(RayX(scene, wall, x0 + 2.0f, y, 1.0f), x0 + 2.5f, 1e-3f);
    // The remains show, the dust puffs for half a second, then it is gone.
    EXPECT_TRUE(Shown(wall, wall->GetBrick(4).RemainsPart));
    EXPECT_FALSE(Shown(wall, wall->GetBrick(4).BrickPart));
    EXPECT_TRUE(wall->GetBrick(4).DustEmitter->IsEnabled());
    int steps = 0;
    // The limit of 60 steps ends the loop if the brick never goes; the state check after it then
    // fails.
    while (wall->GetBrickState(4) == ZBWiiWall::BRICK_SHATTERED && steps < 60) {
        scene.Step();
        steps++;
    }
    EXPECT_EQ(wall->GetBrickState(4), ZBWiiWall::BRICK_GONE);
    // The step that shattered the brick is counted too. Half a second is 30 steps, with two steps
    // allowed either way.
    EXPECT_NEAR(float(steps + 1) * kStep, 0.5f, 2.0f * kStep);
    EXPECT_FALSE(wall->GetBrick(4).DustEmitter->IsEnabled());
    // Stop: every brick back, with the editor's placement shapes.
    scene.Stop();
    EXPECT_EQ(States(wall), "0000000000--------");
    // Two courses have six shapes while editing, as one brick has three; while running there were
    // just the rectangles.
    EXPECT_EQ(GeometryOf(wall)->GetShapeCount(), 6);
    EXPECT_TRUE(Shown(wall, wall->GetBrick(4).BrickPart));
    EXPECT_FALSE(Shown(wall, wall->GetBrick(4).RemainsPart));
}

TEST(WallTest, TheLogicOutputGoesHighOneStepAfterTheLastBrickShattersAndLowAtStop) {
    WallScene scene;
    ZBWiiWall* wall = scene.Wall(20, 8);
    Steer(wall, "u");
    ZBWiiPart* ball = scene.LooseBall(FVector2(-5.0f, 8.0f), 0.2f);
    // Cleared so that Plays counts the sounds of this run alone.
    TestJournal::Get().Clear();
    scene.Start();
    // A state set from outside shatters the brick without its sound. Brick 1 still stands, so the
    // output must stay low.
    wall->SetBrickState(0, ZBWiiWall::BRICK_SHATTERED);
    scene.Step();
    EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(wall->GetLogicOut(0)));
    EXPECT_EQ(Plays("WallDestroySample"), 0) << "set outside the step";
    // Brick 1 shattered by a hard contact in the step: the sound, and the
    // output one step later.
    Hit(wall, ball, FVector2(wall->GetPosition().x + 0.2f, wall->GetPosition().y + 0.375f), 900.0f);
    scene.Step();
    EXPECT_EQ(wall->GetBrickState(1), ZBWiiWall::BRICK_SHATTERED);
    EXPECT_EQ(Plays("WallDestroySample"), 1);
    // Being broken comes later than the output: with both bricks shattered the wall is not broken
    // yet, and the next check waits until the dust time is over.
    EXPECT_FALSE(wall->IsBroken());
    EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(wall->GetLogicOut(0)));
    scene.Step();
    EXPECT_TRUE(ZBWiiSignalSteps::IsHigh(wall->GetLogicOut(0)));
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(wall->GetLogicOut(0)), 0u);
    // 40 steps are about 0.67 s, longer than the half second a shattered brick takes to be gone.
    for (int i = 0; i < 40; i++) scene.Step();
    EXPECT_TRUE(wall->IsBroken());
    EXPECT_TRUE(ZBWiiSignalSteps::IsHigh(wall->GetLogicOut(0)));
    scene.Stop();
    EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(wall->GetLogicOut(0)));
    EXPECT_FALSE(wall->IsBroken());
    EXPECT_EQ(InUse(wall), "0 1");
}

TEST(WallTest, TheHammerLandsAThirdOfASecondAfterASwingAndMovesOnFromAShatteredBrick) {
    WallScene scene;
    ZBWiiWall* wall = scene.Wall(20, 8);
    Steer(wall, "rrr");  // bricks 0 to 3
    wall->SetPartInteractiveFlags(0x2);
    ZBWiiUserData* player = AttachUserData(scene.game, 1);
    ASSERT_NE(player, nullptr);
    scene.Start();
    TestJournal::Get().Clear();
    // A swing counts only from a player whose current part is this wall, so this has to be set
    // before the first one.
    player->SetPartCurrent(wall, -1);
    wall->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, wall->GetBrick(2).BrickPart});
    EXPECT_EQ(wall->GetTargetPart(), wall->GetBrick(2).BrickPart);
    EXPECT_TRUE(Shown(wall, wall->GetHammerPart()));
    // The hammer starts raised at 65 degrees, the angle that fixes the time of the blow below.
    EXPECT_EQ(wall->GetHammerAngle(), 65.0f);
    FInputMap::EventArgs args{};
    args.User = player->GetUser();
    // Swings once and returns the steps until brick 2 changes. The state is read after the swing,
    // so a blow that landed at once would run to the limit of 60 and fail the range checks.
    auto swingAndCount = [&]() {
        wall->Swing(nullptr, &args);
        int steps = 0;
        const int32_t before = wall->GetBrickState(2);
        while (wall->GetBrickState(2) == before && steps < 60) {
            scene.Step();
            steps++;
        }
        return steps;
    };
    // 65 degrees at 195 a second: the blow lands a third of a second later.
    int steps = swingAndCount();
    // 65 / 195 is a third of a second, 20 steps; rounding in the summed angle may take one more.
    EXPECT_TRUE(steps == 20 || steps == 21) << steps;
    EXPECT_EQ(States(wall).substr(0, 4), "0010");
    EXPECT_EQ(Plays("WallHammerSample"), 2) << "the player's remote and the television";
    steps = swingAndCount();
    EXPECT_TRUE(steps == 20 || steps == 21) << steps;
    // A swing of a player whose current part is another changes nothing.
    ZBWiiUserData* stranger = AttachUserData(scene.game, 2);
    FInputMap::EventArgs foreign{};
    foreign.User = stranger->GetUser();
    wall->Swing(nullptr, &foreign);
    for (int i = 0; i < 30; i++) scene.Step();
    EXPECT_EQ(wall->GetBrickState(2), 2);
    // The shattering blow: the hammer aims at the nearest standing brick.
    steps = swingAndCount();
    EXPECT_TRUE(steps == 20 || steps == 21) << steps;
    EXPECT_EQ(wall->GetBrickState(2), 3);
    // Two plays for one shattered brick, where a contact that shatters a brick in the test above
    // plays it once.
    EXPECT_EQ(Plays("WallDestroySample"), 2);
    // From brick 2 at (1, 0), brick 3 at (1.2, 0.375) is about 0.43 away, brick 1 about 0.88 and
    // brick 0 a full 1, so the hammer moves to brick 3.
    EXPECT_EQ(wall->GetTargetPart(), wall->GetBrick(3).BrickPart);
    EXPECT_TRUE(Shown(wall, wall->GetHammerPart()));
    wall->InteractionStop();
    EXPECT_FALSE(Shown(wall, wall->GetHammerPart()));
    // Stopping clears the target to -1 as well as hiding the hammer.
    EXPECT_EQ(wall->GetTargetPart(), -1);
    player->SetPartCurrent(nullptr, -1);
    scene.Stop();
    EXPECT_EQ(States(wall).substr(0, 4), "0000");
    DetachUserData();
}

TEST(WallTest, RecordsKeepRotationColourPlayersLayoutAndCountInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        WallScene scene;
        ZBWiiWall* wall = scene.Wall(10, 11);
        Steer(wall, "uuu");
        wall->RotateToGrid(3);
        wall->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
        wall->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
        // After the two cell bytes come two 16-bit words, the flags and the rotation step 3; these
        // are what the byte order changes. 0x15 holds colour 1 in the high half and players 5 in
        // the low half, followed by layout 1 and count 4.
        const std::vector<uint8_t> bytes = little ? std::vector<uint8_t>{10, 11, 0x04, 0x00, 0x03, 0x00, 0x15, 1, 4, 0, 0}
                                                  : std::vector<uint8_t>{10, 11, 0x00, 0x04, 0x00, 0x03, 0x15, 1, 4, 0, 0};
        EXPECT_EQ(RecordBytes(wall, !little), bytes);
        ZBWiiWall* copy = scene.Wall(2, 2);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, !little), 1);
        EXPECT_EQ(InUse(copy), "0 1 10 11");
        EXPECT_EQ(copy->GetColor(), 1);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 5u);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        // The copy was spawned at cell (2, 2), so equal bytes also show that the cell was taken
        // from the record.
        EXPECT_EQ(RecordBytes(copy, !little), bytes);
    }
    // Damaged records: clamped counts, any layout byte, a short tail.
    WallScene scene;
    ZBWiiWall* wall = scene.Wall(10, 11);
    // All rows are read into the same wall. The colour half wraps within five, so 0xF0 gives 15
    // and then 0, and a layout byte other than 0 means tall. The short record answers 0 and
    // changes nothing: its 0x10 would be colour 1, yet colour 3 and the single brick of the row
    // before remain.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int answer;
        const char* used;
        int32_t color;
    } cases[] = {
        {"count 200, wide: ten", {1, 1, 4, 0, 0, 0, 0x20, 0, 200, 0, 0}, 1, "0 1 2 3 4 5 6 7 8 9", 2},
        {"count 255, layout 7: a full column", {1, 1, 4, 0, 0, 0, 0xF0, 7, 255, 0, 0}, 1,
         "0 1 10 11 12 13 14 15 16 17", 0},
        {"count 0: one brick", {1, 1, 4, 0, 0, 0, 0x30, 1, 0, 0, 0}, 1, "0", 3},
        {"tall, count 1: brick 0 alone", {1, 1, 4, 0, 0, 0, 0x30, 1, 1, 0, 0}, 1, "0", 3},
        {"tail one byte short", {1, 1, 4, 0, 0, 0, 0x10, 0}, 0, "0", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadRecordBytes(wall, c.bytes, false), c.answer);
        EXPECT_EQ(InUse(wall), c.used);
        EXPECT_EQ(wall->GetColor(), c.color);
    }
}

TEST(WallTest, ALevelOfWallsReadThroughTheLevelReaderRunsAlikeTwiceAndInASecondProcess) {
    WallScene scene;
    // A wide wall of six and a tall one of four (each record ends with the
    // connection word of its free output) under two heavy balls.
    const std::string json =
        "{\"order\": \"little\", \"parts\": ["
        "{\"class\": \"ZBWiiWall\", \"cell\": [16, 4], \"flags\": 4, \"rest\": \"00004000060000ffff\"},"
        "{\"class\": \"ZBWiiWall\", \"cell\": [44, 4], \"flags\": 4, \"rest\": \"00001001040000ffff\"}]}";
    // The rest bytes read as rotation 0000, colour and players 40, layout 00, count 06, then a
    // zero word and the connection word ffff. The second wall has 10, 01 and 04 in those places:
    // colour 1, tall, four bricks.
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 2u);
    // The parts are cast by index here, before the box and the balls are added to the scene.
    EXPECT_EQ(InUse(static_cast<ZBWiiWall*>(scene.Parts()[0])), "0 1 2 3 4 5");
    EXPECT_EQ(InUse(static_cast<ZBWiiWall*>(scene.Parts()[1])), "0 1 10 11");
    scene.Box();
    scene.LooseBall(FVector2(-3.0f, 9.0f), 0.4f, 60.0f);
    scene.LooseBall(FVector2(3.5f, 10.0f), 0.4f, 60.0f);
    scene.after = [&](PartTraceRow& row) {
        for (ZBWiiPart* part : scene.Parts()) {
            // The list may hold parts of other classes, and the cast below is valid for walls
            // alone.
            if (!part->IsKindOf(ZBWiiWall::StaticGetClass())) continue;
            auto* wall = static_cast<ZBWiiWall*>(part);
            for (int k = 0; k < ZBWiiWall::BRICK_COUNT; k++) row.Add(int32_t(wall->GetBrickState(k)));
            // The shape count is traced beside the states, so a run whose bricks agree but whose
            // collision geometry was rebuilt differently would still show.
            row.Add(uint32_t(GeometryOf(wall)->GetShapeCount()));
        }
    };
    const PartTrace first = scene.Run(120);
    // In the second process the trace goes to the parent and the test ends here; the comparisons
    // belong to the first process.
    if (PartScene::HandedToParent(first)) return;
    EXPECT_EQ(first.Difference(scene.Run(120)), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiiwalltest
