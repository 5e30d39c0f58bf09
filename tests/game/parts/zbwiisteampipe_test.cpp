// The three steam pipes from the disc's storages in the part scene: how each
// is built from its row of the family table (pipe ends, brackets, mount,
// the static-only shape in its own geometry, the shared steam puffs from
// "PartsCommon"); the static chain over joins, unjoins and mount changes with
// one bracket per joint; the pull and the contact sounds as tables; the
// record in both byte orders; hiding and destroying; loose and mounted
// pipes on the real device, alike in two runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiisteampipe.h"
#include "game/parts/zbwiisteampipecurved.h"
#include "game/parts/zbwiisteampipestraight.h"
#include "game/parts/zbwiisteampipetpiece.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiisteamvalue.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiisteampipetest {

using P = ZBWiiSteamPipe;

// The constructor hands over the storages before a pipe can be spawned, so the tests' bodies can
// spawn at once. Besides the pipes' own three it takes the shared puffs, the part descriptions and
// the rope, which the contact test spawns.
struct PipeScene : PartScene {
    PipeScene() {
        for (const char* path : {"Parts/steampipecurved.ovs", "Parts/steampipestraight.ovs",
                                 "Parts/steampipetpiece.ovs", "Parts/partscommon.ovs", "Parts/rope.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // Spawns at one fixed cell and then moves the pipe to x, y, so several pipes can be made in a
    // row. A mount other than 0 sets nothing: it relies on a new pipe being mounted already, which
    // the build test checks. The cast is unchecked, so className must name one of the steam pipes.
    // Null comes back when the spawn fails, and callers assert on it.
    P* Pipe(const char* className, float x, float y, int mount = 1) {
        P* pipe = static_cast<P*>(Spawn(className, 8, 8));
        if (!pipe) return nullptr;
        pipe->SetPosition(FVector3(x, y, 0.0f));
        if (!mount) pipe->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
        return pipe;
    }
};

// Takes pipe end indices and turns them into connect slots. Both pipes must record the joint, each
// with the other as partner; if the first refuses, the second is not asked and the result is 0.
// Positions are not touched: a curved pipe at x 0 has its end 0 at 0.5 and a straight one at x 2
// has its end 0 at 1.5, yet they can be joined across that gap.
int Join(P* one, int a, P* other, int b) {
    const int sa = one->GetPipeSlot(a), sb = other->GetPipeSlot(b);
    return one->Connect(sa, sb, other, ZBWiiPart::SLOT_CONNECTED) && other->Connect(sb, sa, one, ZBWiiPart::SLOT_CONNECTED)
               ? 1
               : 0;
}

// Undoes Join one side at a time, because each pipe holds its own record of the joint.
void Separate(P* one, int a, P* other, int b) {
    one->Disconnect(one->GetPipeSlot(a));
    other->Disconnect(other->GetPipeSlot(b));
}

// The geometry that belongs to the instance, not the one the model shares between its pipes. The
// kind check guards the cast; with no instance, or one of another kind, the result is null.
FGeometry* OwnGeometry(P* pipe) {
    FModelInstance* instance = pipe->GetModelInstance();
    return instance && instance->IsKindOf(FSimpleModelInstance::StaticGetClass())
               ? static_cast<FSimpleModelInstance*>(instance)->GetGeometry()
               : nullptr;
}

// The null test sits in the loop condition, so a missing geometry gives -1 just as an unknown name
// does. With equal names the first shape wins.
int ShapeNamed(FGeometry* geometry, const std::string& name) {
    for (int i = 0; geometry && i < geometry->GetShapeCount(); i++) {
        if (geometry->GetShape(i)->Name == FName(name.c_str())) return i;
    }
    return -1;
}

// Whether the pipe's static-only shape is left out of overlap tests.
bool StaticOnlyIgnored(P* pipe) {
    FGeometry* geometry = OwnGeometry(pipe);
    const int i = pipe->GetStaticOnlyShape();
    // A missing geometry or a negative index also gives false, the same answer as a shape that
    // takes part. That is why the build test checks the index by itself before it relies on this.
    return geometry && i >= 0 && (geometry->GetShape(i)->Flags & FGeometry::SHAPE_IGNORE) != 0;
}

// False for a pipe without a receiver too, so tests that expect an idle one check the pointer
// first where that matters.
bool ReceiverActive(P* pipe) {
    return pipe->GetWindReceiver() &&
           (pipe->GetWindReceiver()->GetShapeFlags() & ZBWiiSystemValue::SHAPE_ACTIVE) != 0;
}

// Looks at one bracket per pipe end, so a T-piece can show up to three and the others up to two.
int BracketsShown(P* pipe) {
    int shown = 0;
    for (int k = 0; k < pipe->GetPipeSlotCount(); k++) shown += pipe->IsModelPartShown(pipe->GetBracketPart(k));
    return shown;
}

// ---- build ----------------------------------------------------------------------------

TEST(SteamPipeTest, EachPipeIsBuiltFromItsRowOfTheFamilyTable) {
    // The ends are listed in slot order, since the index k below is used for both. Scale and
    // offset are those of the highlight.
    const struct {
        const char* className;
        const char* name;
        std::vector<FVector2> ends;  // at the origin, unturned
        FVector3 scale, offset;
    } kCases[] = {
        {"ZBWiiSteamPipeCurved", "SteamPipeCurved", {{0.5f, 0.0f}, {0.0f, 0.5f}}, {1.0f, 1.0f, 1.0f}, {0.2f, 0.2f, 0.0f}},
        {"ZBWiiSteamPipeStraight", "SteamPipeStraight", {{-0.5f, 0.0f}, {0.5f, 0.0f}}, {0.8f, 1.2f, 1.0f}, {0, 0, 0}},
        {"ZBWiiSteamPipeTPiece", "SteamPipeTPiece", {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, -0.5f}}, {1.1f, 0.9f, 1.0f},
         {0.0f, -0.2f, 0.0f}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.className);
        // A fresh scene per row, so no pipe of an earlier row can change what is checked here.
        PipeScene scene;
        P* pipe = scene.Pipe(c.className, 0.0f, 0.0f);
        ASSERT_NE(pipe, nullptr);
        FModel* model = pipe->GetModel();
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(pipe->GetPipeSlotCount(), int(c.ends.size()));
        ASSERT_EQ(pipe->GetConnectSlotCount(), int(c.ends.size()));
        for (int k = 0; k < pipe->GetPipeSlotCount(); k++) {
            // Names in the model count from 1 while slots count from 0: slot 0 goes with "Steam1"
            // and "SteamPipeBracket1".
            const std::string tag = "Steam" + std::to_string(k + 1);
            const std::string bracket = "SteamPipeBracket" + std::to_string(k + 1);
            EXPECT_EQ(pipe->GetPipeSlot(k), k);
            EXPECT_EQ(pipe->GetConnectSlotSystem(k), FName("SteamSystem"));
            EXPECT_EQ(pipe->GetConnectSlotType(k), uint32_t(ZBWiiPart::SLOT_JOINT));
            EXPECT_EQ(pipe->GetConnectSlotTagID(k), model->FindTag(FName(tag.c_str())));
            // The index is checked for being a real one besides being equal to the lookup, since
            // two failed lookups could agree with each other.
            EXPECT_GE(pipe->GetBracketPart(k), 0);
            EXPECT_EQ(pipe->GetBracketPart(k), model->FindPart(0, FName(bracket.c_str())));
            FVector3 end;
            // The pipe stands unturned at the origin, so the world point of an end can be compared
            // with the table directly.
            ASSERT_TRUE(pipe->GetPipeSlotWorldPoint(k, &end));
            EXPECT_NEAR(end.x, c.ends[k].x, 1e-5f) << k;
            EXPECT_NEAR(end.y, c.ends[k].y, 1e-5f) << k;
            // Each end has its puff emitter from the shared effect.
            EXPECT_NE(pipe->GetEmitter(k), nullptr) << k;
        }
        EXPECT_EQ(pipe->GetMountPart(), model->FindPart(0, FName((std::string(c.name) + "Mount").c_str())));
        EXPECT_GE(pipe->GetMountPart(), 0);
        ASSERT_NE(pipe->GetParticleSystem(), nullptr);
        EXPECT_STREQ(static_cast<const char*>(pipe->GetParticleSystem()->GetName()), "SteamPipeDefaultSteamPSys");
        ASSERT_NE(pipe->GetSteamValue(), nullptr);
        EXPECT_FLOAT_EQ(pipe->GetSteamValue()->Diameter, 0.2f);
        EXPECT_FLOAT_EQ(pipe->GetSteamValue()->Volume, 1.0f);
        // A new pipe is mounted: static, its mount shown, its receiver idle.
        EXPECT_EQ(pipe->GetMount(), 1);
        EXPECT_EQ(pipe->IsPipeStatic(), 1);
        EXPECT_TRUE(pipe->GetEntityFlags() & FEntity::FLAG_STATIC);
        ASSERT_NE(pipe->GetWindReceiver(), nullptr);
        EXPECT_FALSE(ReceiverActive(pipe));
        EXPECT_EQ(BracketsShown(pipe), 0);  // no joint, no bracket
        // The static-only shape is the wall box behind the plane, in the
        // pipe's own geometry, taking part while the pipe is static.
        FGeometry* own = OwnGeometry(pipe);
        // The model's geometry is the one its instances would have in common. A flag switched
        // there would change the wall box of other pipes as well, hence the check that the two
        // pointers differ.
        FGeometry* shared = static_cast<FSimpleModel*>(model)->GetGeometry();
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, shared);
        EXPECT_EQ(pipe->GetStaticOnlyShape(), ShapeNamed(own, std::string(c.name) + "Wall"));
        EXPECT_GE(pipe->GetStaticOnlyShape(), 0);
        EXPECT_FALSE(StaticOnlyIgnored(pipe));
        // Settings of the family.
        EXPECT_FLOAT_EQ(pipe->GetLinearDamping(), 0.5f);
        EXPECT_FLOAT_EQ(pipe->GetAngularDamping(), 0.5f);
        EXPECT_FLOAT_EQ(pipe->GetRotationGridSize(), 90.0f);
        EXPECT_TRUE(pipe->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
        EXPECT_FLOAT_EQ(pipe->GetHighlight().Scale.x, c.scale.x);
        EXPECT_FLOAT_EQ(pipe->GetHighlight().Scale.y, c.scale.y);
        EXPECT_FLOAT_EQ(pipe->GetHighlight().Offset.x, c.offset.x);
        EXPECT_FLOAT_EQ(pipe->GetHighlight().Offset.y, c.offset.y);
        EXPECT_NE(pipe->GetDescription(), nullptr);
        EXPECT_NE(pipe->GetBounceSample().Sound, nullptr);
    }
}

TEST(SteamPipeTest, EachPipeSwitchesTheStaticOnlyShapeInItsOwnGeometry) {
    PipeScene scene;
    P* mounted = scene.Pipe("ZBWiiSteamPipeStraight", -2.0f, 3.0f);
    P* loose = scene.Pipe("ZBWiiSteamPipeStraight", 2.0f, 3.0f, 0);
    ASSERT_TRUE(mounted && loose);
    EXPECT_FALSE(StaticOnlyIgnored(mounted));
    EXPECT_TRUE(StaticOnlyIgnored(loose));
    // The index found in the pipe's own geometry is used on the model's below, which needs both to
    // list their shapes in the same order. The model's flag must stay clear through all the
    // switching.
    FGeometry* shared = static_cast<FSimpleModel*>(mounted->GetModel())->GetGeometry();
    const int i = mounted->GetStaticOnlyShape();
    ASSERT_GE(i, 0);
    EXPECT_FALSE(shared->GetShape(i)->Flags & FGeometry::SHAPE_IGNORE);
    // Mounting the loose one again leaves the other as it was.
    loose->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{1});
    // The two pipes swap roles here, so a flag stored in one common place would show up as a wrong
    // answer for at least one of them.
    mounted->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
    EXPECT_FALSE(StaticOnlyIgnored(loose));
    EXPECT_TRUE(StaticOnlyIgnored(mounted));
    EXPECT_FALSE(shared->GetShape(i)->Flags & FGeometry::SHAPE_IGNORE);
}

// ---- the static chain -----------------------------------------------------------------

TEST(SteamPipeTest, AChainIsStaticWhileAMemberIsMountedWithOneBracketPerJoint) {
    PipeScene scene;
    // a (curved) - b (straight) - c (T-piece), all unmounted.
    P* a = scene.Pipe("ZBWiiSteamPipeCurved", 0.0f, 3.0f, 0);
    P* b = scene.Pipe("ZBWiiSteamPipeStraight", 2.0f, 3.0f, 0);
    P* c = scene.Pipe("ZBWiiSteamPipeTPiece", 4.0f, 3.0f, 0);
    ASSERT_TRUE(a && b && c);
    // Uses a's end 0 with b's end 0, then b's end 1 with c's end 0. That makes b the middle, so a
    // change of mount at one end must pass through it to reach the other.
    ASSERT_EQ(Join(a, 0, b, 0), 1);
    ASSERT_EQ(Join(b, 1, c, 0), 1);
    P* all[3] = {a, b, c};
    // Per pipe: static flag, receiver active, brackets shown, mount shown,
    // static-only shape ignored.
    struct State {
        // All five are numbers so that a row stays short; four are read as yes or no, and brackets
        // is a count where -1 means not compared.
        int stat, receiver, brackets, mount, ignored;
    };
    // Compares the three pipes with their rows and returns the brackets shown by all of them
    // together. The caller can then demand a total of 2 without saying which side of a joint shows
    // its bracket.
    auto check = [&](const char* step, const State (&want)[3]) {
        SCOPED_TRACE(step);
        int brackets = 0;
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ((all[i]->GetEntityFlags() & FEntity::FLAG_STATIC) != 0, want[i].stat != 0);
            EXPECT_EQ(ReceiverActive(all[i]), want[i].receiver != 0);
            if (want[i].brackets >= 0) {
                EXPECT_EQ(BracketsShown(all[i]), want[i].brackets);
            }
            EXPECT_EQ(all[i]->IsModelPartShown(all[i]->GetMountPart()), want[i].mount != 0);
            EXPECT_EQ(StaticOnlyIgnored(all[i]), want[i].ignored != 0);
            brackets += BracketsShown(all[i]);
        }
        return brackets;
    };
    // With nothing mounted the two joints show no bracket at all: brackets belong to static
    // chains. The returned sum is not needed because the rows give every count.
    check("nothing mounted", {{0, 1, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 1, 0, 0, 1}});
    // Mounting one end makes the whole chain static; each of the two joints
    // shows one bracket; the others' static-only shapes wait for their own
    // update.
    c->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{1});
    // (brackets -1: counted as a sum, since which side shows it is the order's)
    EXPECT_EQ(check("c mounted", {{1, 0, -1, 0, 1}, {1, 0, -1, 0, 1}, {1, 0, -1, 1, 0}}), 2);
    // Unjoining b from c leaves a and b loose with no bracket.
    Separate(b, 1, c, 0);
    // The cut splits the chain into two groups judged apart: a and b have no mounted member left,
    // while c stays static by its own mount and loses its bracket with the joint.
    check("b unjoined", {{0, 1, 0, 0, 1}, {0, 1, 0, 0, 1}, {1, 0, 0, 1, 0}});
    // A chain joined to a static part by its other end follows it again.
    ASSERT_EQ(Join(b, 1, c, 0), 1);
    c->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
    // All three are back in the state of the first check, though this time it was reached by
    // taking a mount away.
    check("c unmounted", {{0, 1, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 1, 0, 0, 1}});
    a->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{1});
    // The mount now sits at the other end, so static spreads from a to c. Here a takes its
    // static-only shape into use at once because its own setting changed; b and c are static too
    // but still have theirs ignored.
    EXPECT_EQ(check("a mounted", {{1, 0, -1, 1, 0}, {1, 0, -1, 0, 1}, {1, 0, -1, 0, 1}}), 2);
    // A mask change runs the pipe's own update: its static-only shape follows
    // the chain now.
    b->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{3});
    EXPECT_FALSE(StaticOnlyIgnored(b));
    // The chain makes b static, but its mount stays hidden, since that follows the pipe's own
    // setting and not the chain's.
    EXPECT_EQ(b->IsModelPartShown(b->GetMountPart()), false);
}

// ---- operation ------------------------------------------------------------------------

// The middle pipe of a mounted chain destroyed during a run: the run's end
// brings it back joined, with one bracket at each of the two joints.
TEST(SteamPipeTest, APipeDestroyedDuringARunIsBackWithABracketAtEachJointOnceTheRunEnds) {
    PipeScene scene;
    P* a = scene.Pipe("ZBWiiSteamPipeCurved", 0.0f, 3.0f);
    P* b = scene.Pipe("ZBWiiSteamPipeStraight", 2.0f, 3.0f);
    P* c = scene.Pipe("ZBWiiSteamPipeTPiece", 4.0f, 3.0f);
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(Join(a, 0, b, 0), 1);
    ASSERT_EQ(Join(b, 1, c, 0), 1);
    auto brackets = [&] { return BracketsShown(a) + BracketsShown(b) + BracketsShown(c); };
    // The count before the run is the reference: two joints, two brackets, although all three
    // pipes are mounted.
    ASSERT_EQ(brackets(), 2);
    scene.Start();
    scene.Step();
    // The object has to outlive this call: b is still read while the run goes on, and after Stop
    // the neighbours must point to the very same pipe.
    b->Destroy(0);
    scene.Step();
    // Both joints went with b, so a and c have nothing left to show a bracket for, though they are
    // still mounted.
    EXPECT_EQ(brackets(), 0);
    scene.Stop();
    EXPECT_EQ(a->GetConnectSlotPart(a->GetPipeSlot(0)), b);
    EXPECT_EQ(c->GetConnectSlotPart(c->GetPipeSlot(0)), b);
    EXPECT_EQ(brackets(), 2);
}

TEST(SteamPipeTest, APlayerPullsALoosePipeWithGainEightUpToNine) {
    PipeScene scene;
    scene.Box();
    P* pipe = scene.Pipe("ZBWiiSteamPipeStraight", 0.0f, 3.0f, 0);
    ASSERT_NE(pipe, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    // Makes the pipe this player's current part before it is operated, so the cursor checked below
    // is the one the pull acts on.
    player->SetPartCurrent(pipe, -1);
    scene.Start();
    scene.Step();
    FPhysicsDevice* device = scene.Physics();
    // The dampings are read before the pull so that the checks can be relative: 0.5 rises by 5 to
    // 5.5 while held and must come back to exactly this value.
    const float linear = device->GetLinearDamping(pipe, -1);
    const float angular = device->GetAngularDamping(pipe, -1);
    EXPECT_FLOAT_EQ(linear, 0.5f);
    pipe->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_TRUE(pipe->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    EXPECT_FLOAT_EQ(device->GetLinearDamping(pipe, -1), linear + 5.0f);
    EXPECT_FLOAT_EQ(device->GetAngularDamping(pipe, -1), angular + 5.0f);
    ASSERT_NE(player->GetMotionCursor(), nullptr);
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_MOVE));

    // The pointer sets the target; a position that is no number, another
    // event or another player's pointer changes nothing.
    FInputMap::EventArgs move{};
    move.Name = FName("IMMPointerPosition");
    move.User = player->GetUser();
    move.Vector[0] = 0.0f;
    move.Vector[1] = 0.0f;
    pipe->CursorChange(nullptr, &move);
    // The expected point goes through the game's own conversion, so the check holds whatever the
    // camera's view is.
    const FVector2 under = scene.game->GetWorldFromCursorPos(FVector2(0.0f, 0.0f), FVector3(0, 0, 0), 1, nullptr);
    EXPECT_FLOAT_EQ(pipe->GetDragTarget().x, under.x);
    EXPECT_FLOAT_EQ(pipe->GetDragTarget().y, under.y);
    EXPECT_EQ(pipe->GetDragTarget().z, 0.0f);
    FInputMap::EventArgs odd = move;
    // One bad coordinate is enough: y is still a good number here, yet the whole event must be
    // dropped.
    odd.Vector[0] = std::numeric_limits<float>::quiet_NaN();
    pipe->CursorChange(nullptr, &odd);
    // Starts again from the good event, so the NaN is gone and the name is the one reason left to
    // ignore it. The 100 would move the target visibly if it were taken.
    odd = move;
    odd.Name = FName("IMMPointerRotation");
    odd.Vector[0] = 100.0f;
    pipe->CursorChange(nullptr, &odd);
    EXPECT_FLOAT_EQ(pipe->GetDragTarget().x, under.x);
    EXPECT_FLOAT_EQ(pipe->GetDragTarget().y, under.y);

    // The pull towards a target d away: 8 × min(|d|², 9), nothing within 0.1.
    const struct {
        // Worked through: 0.05 lies within the dead zone and gives 0; 0.5 gives 8 × 0.25 = 2; 2
        // gives 8 × 4 = 32; 3 gives 8 × 9 = 72, and 6 stays at 72 because 36 is cut to 9.
        float distance, force;
    } kPulls[] = {{0.05f, 0.0f}, {0.5f, 2.0f}, {1.0f, 8.0f}, {2.0f, 32.0f}, {3.0f, 72.0f}, {6.0f, 72.0f}};
    for (const auto& c : kPulls) {
        SCOPED_TRACE(c.distance);
        const FVector3 at = pipe->GetPosition();
        // 0.6 and 0.8 form a vector of length 1, so the target is exactly the row's distance away,
        // in a slanted direction that would show x and y mixed up.
        const FVector3 target(at.x + c.distance * 0.6f, at.y + c.distance * 0.8f, 0.0f);
        const FVector3 force = ZBWiiPartBehaviours::DragPull(pipe, P::Constants(), target);
        // The tolerance grows with the force: about 0.001 at 0 and 0.073 at 72.
        EXPECT_NEAR(std::sqrt(force.x * force.x + force.y * force.y), c.force, 1e-3f * (1.0f + c.force));
        // A zero force has no direction, and the ratio would divide by zero.
        if (c.force > 0.0f) {
            EXPECT_NEAR(force.y / force.x, 0.8f / 0.6f, 1e-4f);
        }
    }
    // Held, the pipe comes towards the point under the pointer.
    auto away = [&] { return std::hypot(under.x - pipe->GetPosition().x, under.y - pipe->GetPosition().y); };
    // Measured before the steps, since what counts is the distance gained: more than half a unit
    // in 30 steps.
    const float start = away();
    for (int i = 0; i < 30; i++) scene.Step();
    EXPECT_LT(away(), start - 0.5f);

    // Letting go lowers the dampings and clears the target, and leaves the
    // player's cursor and the pipe's highlight as they are.
    pipe->SetPartInteractiveFlags(0xF);
    // Colour and start time are noted just before letting go; a highlight restarted with the same
    // colour would still be caught by its start time.
    const int32_t highlightColor = pipe->GetHighlight().ColorIndex;
    const uint64_t highlightStart = pipe->GetHighlight().StartTime;
    pipe->InteractionStop();
    EXPECT_FALSE(pipe->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    EXPECT_FLOAT_EQ(device->GetLinearDamping(pipe, -1), linear);
    EXPECT_FLOAT_EQ(device->GetAngularDamping(pipe, -1), angular);
    // Cleared means back to zero in x and y, not left at the last point under the pointer.
    EXPECT_EQ(pipe->GetDragTarget().x, 0.0f);
    EXPECT_EQ(pipe->GetDragTarget().y, 0.0f);
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_MOVE));
    EXPECT_EQ(pipe->GetHighlight().ColorIndex, highlightColor);
    EXPECT_EQ(pipe->GetHighlight().StartTime, highlightStart);
    scene.Stop();
}

TEST(SteamPipeTest, ContactsSoundByTheRuleWithTheCapOf1200) {
    const struct {
        // Strength is the square of the blow's speed. The volume is strength / 1200, at most 1:
        // 600 gives 0.5 and 1500 gives 1. At 7.9 nothing plays, nor does it against a rope,
        // however strong the blow. An operated pipe is heard from the remote as well.
        float strength;
        bool operated, rope;
        float remote, television;  // volume factors; -1 none played
    } kCases[] = {
        {600.0f, false, false, -1.0f, 0.5f},
        {600.0f, true, false, 0.5f, 0.5f},
        {1500.0f, false, false, -1.0f, 1.0f},
        {7.9f, false, false, -1.0f, -1.0f},
        {1500.0f, false, true, -1.0f, -1.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.strength) + (c.operated ? " operated" : "") + (c.rope ? " rope" : ""));
        PipeScene scene;
        P* pipe = scene.Pipe("ZBWiiSteamPipeCurved", 0.0f, 6.0f, 0);
        ASSERT_NE(pipe, nullptr);
        ZBWiiPart* rope = c.rope ? scene.Spawn("ZBWiiRope", 2, 2) : nullptr;
        if (c.rope) {
            ASSERT_NE(rope, nullptr);
        }
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        if (c.operated) player->SetPartCurrent(pipe, -1);
        scene.Start();
        // Ten steps of free fall give the pipe a downward speed. The blow's normal points straight
        // up against it, so the next line makes sure the pipe is really falling.
        for (int i = 0; i < 10; i++) scene.Step();
        ASSERT_LT(scene.Physics()->GetLinearVelocity(pipe, -1).y, -1.0f);
        // Comes after the fall because operating raises the damping by 5 and would slow the pipe
        // down.
        if (c.operated) pipe->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        FTestSoundDevice* sound = scene.Sound();
        // A copy, not a reference: it is what tells voices started by the blow from those that
        // were playing already.
        std::vector<FTestSoundDevice::Channel> before = sound->m_Channels;
        FPhysicsDevice::Contact blow;
        blow.Position = pipe->GetPosition();
        blow.OwnBody = -1;
        blow.Normal = FVector3(0.0f, 1.0f, 0.0f);  // against the fall: cosine -1
        // The root turns the table's strength back into a speed: 600 becomes about 24.5, whose
        // square is 600 again.
        blow.RelativeVelocity = FVector3(0.0f, std::sqrt(c.strength), 0.0f);
        // Null in the rows without a rope, so those blows have no other part.
        blow.pOther = rope;
        pipe->Contact(nullptr, &blow);
        const float fx = scene.game->GetEffectsVolume();
        // -1 stands for nothing played, as in the table, so silence is compared like any other
        // value.
        float remote = -1.0f, television = -1.0f;
        for (int ch = 0; ch < FTestSoundDevice::kChannelCount; ch++) {
            const FTestSoundDevice::Channel& now = sound->m_Channels[ch];
            // Counts a channel when it plays now, did not before, and carries the pipe's bounce
            // sample. The television's volume is then divided by the effects volume to get the
            // bare factor; the remote's is taken as it is.
            if (!now.playing || before[ch].playing || now.sample != pipe->GetBounceSample().Sound) continue;
            (now.remote < 0 ? television : remote) = now.remote < 0 ? now.volume / fx : now.volume;
        }
        EXPECT_NEAR(remote, c.remote, 1e-4f);
        EXPECT_NEAR(television, c.television, 1e-4f);
        if (c.television > 0.0f) {
            // The television's voice is the pipe's: a second blow while it
            // plays starts nothing.
            EXPECT_GE(pipe->GetBounceSample().Voice, 0);
            before = sound->m_Channels;
            pipe->Contact(nullptr, &blow);
            int started = 0;
            for (int ch = 0; ch < FTestSoundDevice::kChannelCount; ch++) {
                started += sound->m_Channels[ch].playing && !before[ch].playing;
            }
            EXPECT_EQ(started, 0);
        }
        scene.Stop();
    }
}

// ---- record ---------------------------------------------------------------------------

TEST(SteamPipeTest, TheRecordKeepsRotationColourPlayersAndMountInBothByteOrders) {
    PipeScene scene;
    P* source = static_cast<P*>(scene.Spawn("ZBWiiSteamPipeTPiece", 8, 8));
    ASSERT_NE(source, nullptr);
    // The pipes turn on a grid of 90 degrees, so step 3 is 270 degrees.
    source->RotateToGrid(3);
    source->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x1D});  // the record keeps 0xD
    source->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
    source->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});  // no colour setting
    // The setting itself keeps all of 0x1D; cutting it to the low four bits happens in the record
    // alone. The colour reads 0 as a setting, while the colour index stays at 4.
    EXPECT_EQ(source->GetCustomizeValue(FName("InteractiveID")), 0x1D);
    EXPECT_EQ(source->GetCustomizeValue(FName("Color")), 0);
    EXPECT_EQ(source->GetColorIndex(), 4);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive base(little);
        base.OpenForSaving();
        // The qualified call writes the base part's record alone. Its length shows where the
        // pipe's own tail begins, so the test need not know what the base writes.
        source->ZBWiiPart::Export(&base);
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(source->Export(&out), 1);
        const size_t at = base.bytes.size();
        // The tail is four bytes: two for the rotation, one for colour and players, one for the
        // mount.
        ASSERT_EQ(out.bytes.size(), at + 4);
        // Put together by hand so the check does not lean on the archive: step 3 is 03 00 in
        // little order and 00 03 in big.
        const uint32_t rotation = little ? uint32_t(out.bytes[at]) | uint32_t(out.bytes[at + 1]) << 8
                                         : uint32_t(out.bytes[at]) << 8 | uint32_t(out.bytes[at + 1]);
        EXPECT_EQ(rotation, 3u);
        // Colour in the high half and players in the low: 4 and 0xD make 0x4D.
        EXPECT_EQ(out.bytes[at + 2], 0x4D);
        EXPECT_EQ(out.bytes[at + 3], 0);
        // Read back: a mounted pipe takes the unmounted record.
        P* copy = static_cast<P*>(scene.Spawn("ZBWiiSteamPipeTPiece", 12, 8));
        ByteArchive in(little);
        in.bytes = out.bytes;
        // Differs from both the source and a new pipe in colour and players, so values left over
        // from either cannot pass for values read.
        in.bytes[at + 2] = 0xB7;  // colour 11, players 7
        in.OpenForLoading();
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_EQ(copy->GetColorIndex(), 11);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0x7u);
        EXPECT_EQ(copy->GetMount(), 0);
        EXPECT_EQ(copy->IsPipeStatic(), 0);
        EXPECT_FALSE(copy->GetEntityFlags() & FEntity::FLAG_STATIC);
        EXPECT_TRUE(StaticOnlyIgnored(copy));
        ByteArchive again(little);
        again.OpenForSaving();
        copy->Export(&again);
        // Compared with the changed bytes, not with the source's, so colour 11 and players 7 must
        // survive the way in and out.
        EXPECT_EQ(again.bytes, in.bytes);
        // Cut short anywhere in the tail: the archive fails, nothing changes.
        for (size_t cut = at; cut < at + 4; cut++) {
            SCOPED_TRACE(cut);
            P* fresh = static_cast<P*>(scene.Spawn("ZBWiiSteamPipeTPiece", 16, 8));
            ByteArchive shortIn(little);
            shortIn.bytes.assign(out.bytes.begin(), out.bytes.begin() + long(cut));
            shortIn.OpenForLoading();
            fresh->Import(&shortIn);
            EXPECT_TRUE(shortIn.IsFailed());
            // The values of a new pipe: unturned, mounted, colour 4. The source has step 3 and no
            // mount, so a half-applied record would show.
            EXPECT_EQ(fresh->GetRotationStep(), 0u);
            EXPECT_EQ(fresh->GetMount(), 1);
            EXPECT_EQ(fresh->GetColorIndex(), 4);
            EXPECT_EQ(fresh->IsPipeStatic(), 1);
            // Takes the pipe away before the next cut spawns another at the same cell.
            fresh->Destroy(1);
        }
        copy->Destroy(1);
    }
}

// ---- hiding and destroying ------------------------------------------------------------

TEST(SteamPipeTest, HidingLetsTheEndsGoAndDestroyingLeavesTheNeighbours) {
    PipeScene scene;
    P* a = scene.Pipe("ZBWiiSteamPipeStraight", 0.0f, 3.0f, 0);
    P* b = scene.Pipe("ZBWiiSteamPipeTPiece", 2.0f, 3.0f, 1);
    P* c = scene.Pipe("ZBWiiSteamPipeCurved", 4.0f, 3.0f, 0);
    ASSERT_TRUE(a && b && c);
    // The T-piece is the middle and the one mounted member, so a and c are static through it
    // alone.
    ASSERT_EQ(Join(a, 1, b, 0), 1);
    ASSERT_EQ(Join(b, 1, c, 0), 1);
    EXPECT_TRUE(a->GetEntityFlags() & FEntity::FLAG_STATIC);
    a->Show(0);
    EXPECT_EQ(a->GetConnectSlotState(a->GetPipeSlot(1)), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(a->GetConnectSlotPart(a->GetPipeSlot(1)), nullptr);
    // Hiding a must clear b's side too, or b would keep a partner that no longer knows about the
    // joint.
    EXPECT_EQ(b->GetConnectSlotState(b->GetPipeSlot(0)), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(b->GetConnectSlotPart(b->GetPipeSlot(0)), nullptr);
    // Without the joint a has no mounted neighbour left and falls back to its own setting, which
    // is unmounted.
    EXPECT_FALSE(a->GetEntityFlags() & FEntity::FLAG_STATIC);
    // Destroying the mounted T-piece frees c, which becomes loose and stays.
    b->Destroy(1);
    // No run is going on, so the T-piece is gone for good and b may not be used from here on; the
    // checks go through c and the scene.
    EXPECT_EQ(c->GetConnectSlotState(c->GetPipeSlot(0)), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(c->GetConnectSlotPart(c->GetPipeSlot(0)), nullptr);
    EXPECT_FALSE(c->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(ReceiverActive(c));
    EXPECT_EQ(scene.Find("ZBWiiSteamPipeCurved"), c);
    EXPECT_EQ(scene.Find("ZBWiiSteamPipeTPiece"), nullptr);
}

// ---- on the device --------------------------------------------------------------------

TEST(SteamPipeTest, MountedChainsStayLoosePipesFallAndTwoRunsAreAlike) {
    PipeScene scene;
    scene.Box();
    P* mounted = scene.Pipe("ZBWiiSteamPipeStraight", -3.0f, 5.0f, 1);
    P* held = scene.Pipe("ZBWiiSteamPipeCurved", -2.0f, 5.0f, 0);  // joined to the mounted one
    P* loose = scene.Pipe("ZBWiiSteamPipeTPiece", 3.0f, 5.0f, 0);
    ASSERT_TRUE(mounted && held && loose);
    ASSERT_EQ(Join(mounted, 1, held, 0), 1);
    // The trace of the first run is kept to compare with the last one.
    const PartTrace first = scene.Run(90);
    // A run stepped by hand, because the positions have to be read before Stop puts the parts
    // back.
    scene.Start();
    for (int i = 0; i < 90; i++) scene.Step();
    EXPECT_FLOAT_EQ(mounted->GetPosition().y, 5.0f);
    // This pipe is unmounted itself; it stays up for all 90 steps through its joint with the
    // mounted one.
    EXPECT_FLOAT_EQ(held->GetPosition().y, 5.0f);
    EXPECT_LT(loose->GetPosition().y, 1.0f);  // on the floor
    scene.Stop();
    // The fallen pipe is back at its start height. The next run depends on this, since the traces
    // can match only from equal starting states.
    EXPECT_FLOAT_EQ(loose->GetPosition().y, 5.0f);
    const PartTrace second = scene.Run(90);
    EXPECT_EQ(first, second) << first.Difference(second);
}

}  // namespace zbwiisteampipetest
