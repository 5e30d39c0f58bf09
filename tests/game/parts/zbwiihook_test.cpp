// The hook from the disc's storage in the part scene: its slot, bend and
// colours; letting go of a crate's rope by the operating player's special
// button (once per run, held again after Stop) and by a direct grab; a hook
// without a rope released at the start; hiding, destroying and loosening a
// hook with its rope; its colour-and-players byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/core/name.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiihook.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiihooktest {

// Every test builds its own scene, so no state passes between tests. The three pointers at the end
// stay null until Hang fills them; tests that need only a bare hook call Hook instead and must not
// touch them.
struct HookScene : PartScene {
    HookScene() {
        UseDiscStorage("Parts/rope.ovs");
        UseDiscStorage("Parts/hook.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // Spawned at cell (0, 0) and then moved, so a test can give level coordinates that need not
    // fall on a cell. A failed spawn comes back as null.
    ZBWiiHook* Hook(const FVector2& at) {
        ZBWiiHook* hook = static_cast<ZBWiiHook*>(Spawn("ZBWiiHook", 0, 0));
        if (hook) hook->SetPosition(FVector3(at.x, at.y, 0.0f));
        return hook;
    }
    // Each side keeps its own record of the connection, so both must be told: each call names the
    // part's own slot first and the partner's slot second. With one call left out,
    // GetConnectSlotPart would answer on one side only.
    static void Join(ZBWiiRope* rope, int ropeSlot, ZBWiiPart* part, int partSlot) {
        EXPECT_EQ(part->Connect(partSlot, ropeSlot, rope, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(rope->Connect(ropeSlot, partSlot, part, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A crate hanging 2.7 below a hook, above the floor.
    void Hang() {
        Box();
        // The distance follows from the numbers: hook at 7.0, crate at 4.0, less the crate's 0.3,
        // leaves 2.7.
        hook = Hook(FVector2(0.0f, 7.0f));
        crate = LooseBox(FVector2(0.0f, 4.0f), FVector2(0.3f, 0.3f));
        // This has to be the crate's first slot, because the second Join below and the later
        // checks address it as slot 0. Its system name is the one the hook's own slot carries.
        crate->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        rope = static_cast<ZBWiiRope*>(Spawn("ZBWiiRope", 0, 0));
        Join(rope, rope->GetSlotA(), hook, hook->GetRopeSlot());
        Join(rope, rope->GetSlotB(), crate, 0);
    }
    ZBWiiHook* hook = nullptr;
    ZBWiiPart* crate = nullptr;
    ZBWiiRope* rope = nullptr;
};

bool Shown(ZBWiiPart* part, int32_t modelPart) {
    // A part without a model instance, or an index with no part behind it, counts as not shown.
    FModelInstance::Part* found = part->GetModelInstance() ? part->GetModelInstance()->GetPart(0, modelPart) : nullptr;
    return found && (found->GetPartFlags() & FModel::PART_VISIBLE);
}

// The special button of the user's remote as the input maps deliver it.
void PressSpecial(ZBWiiGame* game, ZBWiiUserData* player) {
    // The event names no hook. Which one reacts depends on the player's current part and on
    // InteractionStart, so a test has to set up both before pressing.
    SendPlayerEvent(game, player, "IMCSpecialDown");
}

TEST(HookTest, IsBuiltFixedWithItsRopeSlotAtTheModelsTagAndTheBendShown) {
    HookScene scene;
    ZBWiiHook* hook = scene.Hook(FVector2(0.0f, 6.0f));
    ASSERT_NE(hook, nullptr);
    ASSERT_NE(hook->GetModel(), nullptr);
    ASSERT_NE(hook->GetModelInstance(), nullptr);
    EXPECT_NE(hook->GetDescription(), nullptr);
    // One shader for each of the five colours, 0 to 4; a new hook starts with the last.
    for (int i = 0; i < 5; i++) EXPECT_NE(hook->GetColorShader(i), nullptr) << i;
    // An assertion rather than an expectation, since the checks below read slot 0.
    ASSERT_EQ(hook->GetConnectSlotCount(), 1);
    EXPECT_EQ(hook->GetRopeSlot(), 0);
    EXPECT_EQ(hook->GetConnectSlotSystem(0), FName("Rope"));
    EXPECT_EQ(hook->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(hook->GetConnectSlotTagID(0), hook->GetModel()->FindTag(FName("Rope")));
    // Rules out that the comparison above held only because both lookups failed with the same
    // negative index. The bend part gets the same pair of checks.
    EXPECT_GE(hook->GetConnectSlotTagID(0), 0);
    EXPECT_EQ(hook->GetConnectSlotExtra(0), -1);
    EXPECT_EQ(hook->GetBendPart(), hook->GetModel()->FindPart(0, FName("HookBendMesh")));
    EXPECT_GE(hook->GetBendPart(), 0);
    EXPECT_TRUE(hook->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(hook->GetColor(), 4);
    const int32_t mesh = hook->GetModel()->FindPart(0, FName("HookMesh"));
    ASSERT_GE(mesh, 0);
    // The colour shows as the shader on this mesh, so the drawn result is checked as well as the
    // stored number.
    EXPECT_EQ(hook->GetModelInstance()->GetPart(0, mesh)->GetShader(), hook->GetColorShader(4));
    EXPECT_EQ(hook->GetHighlight().Scale.x, 0.7f);
    EXPECT_EQ(hook->GetHighlight().Scale.z, 1.0f);
    EXPECT_EQ(hook->GetInflateFactor(), 0.5f);
    EXPECT_FALSE(hook->IsBroken());
}

TEST(HookTest, TheSpecialButtonDropsTheCrateOnceAndAfterStopTheHookHoldsAgain) {
    HookScene scene;
    scene.Hang();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    std::vector<float> heights;
    // The operator is set at step 0, inside the run, so that the second Run goes through the same
    // sequence from its own start.
    scene.before = [&](int step) {
        if (step == 0) {
            player->SetPartCurrent(scene.hook, -1);
            scene.hook->InteractionStart(PlayerRecord(0));
        }
        // The press comes before step 120 is simulated, so heights[119] is the last height with
        // the crate still held, and the checks at 121 see the state one full step after the
        // release.
        if (step == 120 || step == 150) PressSpecial(scene.game, player);
        if (step == 121) {
            // Let go: the end joint at the hook and both sides of the slot;
            // the rope still counts both ends and is drawn whole.
            EXPECT_TRUE(scene.hook->IsBroken());
            EXPECT_EQ(scene.hook->GetConnectSlotPart(scene.hook->GetRopeSlot()), nullptr);
            EXPECT_EQ(scene.rope->GetConnectSlotPart(scene.rope->GetSlotA()), nullptr);
            EXPECT_EQ(scene.rope->GetFirstEndJoint(), nullptr);
            EXPECT_NE(scene.rope->GetSecondEndJoint(), nullptr);
            EXPECT_EQ(scene.rope->GetConnectedEnds(), 2u);
            EXPECT_TRUE(scene.rope->GetPiece(0).Shown);
            EXPECT_FALSE(Shown(scene.hook, scene.hook->GetBendPart()));
        }
    };
    // One height per step, taken after it, so the index into heights is the step number.
    scene.after = [&](PartTraceRow&) { heights.push_back(scene.crate->GetPosition().y); };
    const PartTrace first = scene.Run(300);
    scene.hook->InteractionStop();
    ASSERT_EQ(heights.size(), 300u);
    // Held up to the press, then down on the floor; the second press finds
    // no rope and changes nothing.
    EXPECT_GT(heights[119], 3.0f);
    // The crate began at 4.0: staying above 3.0 leaves some play for the rope, while below 0.5 can
    // only be reached by falling.
    EXPECT_LT(heights[299], 0.5f);
    // Holding again: the level's snapshot brought the rope back on.
    EXPECT_FALSE(scene.hook->IsBroken());
    EXPECT_EQ(scene.hook->GetConnectSlotPart(scene.hook->GetRopeSlot()), scene.rope);
    EXPECT_EQ(scene.rope->GetConnectSlotPart(scene.rope->GetSlotA()), scene.hook);
    EXPECT_TRUE(Shown(scene.hook, scene.hook->GetBendPart()));

    // Both callbacks are still installed and write to the same vector, so it is emptied before
    // they run again.
    heights.clear();
    const PartTrace second = scene.Run(300);
    scene.hook->InteractionStop();
    // Equal traces show that Stop put back everything that influences the motion. A hook still
    // released, or a rope end not rejoined, would make the second run differ.
    EXPECT_EQ(first, second) << first.Difference(second);
    player->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

TEST(HookTest, AnotherPlayersButtonIsIgnored) {
    HookScene scene;
    scene.Hang();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    ASSERT_TRUE(player && other);
    scene.Start();
    player->SetPartCurrent(scene.hook, -1);
    scene.hook->InteractionStart(PlayerRecord(0));
    // The other player has user data but no current part, and never started an interaction with
    // this hook.
    PressSpecial(scene.game, other);
    EXPECT_FALSE(scene.hook->IsBroken());
    EXPECT_NE(scene.rope->GetFirstEndJoint(), nullptr);
    // The counterpart to the check above: the same event from the operating player does release
    // the hook, so the first press was ignored because of its sender and not because events fail
    // to arrive.
    PressSpecial(scene.game, player);
    EXPECT_TRUE(scene.hook->IsBroken());
    scene.hook->InteractionStop();
    scene.Stop();
    player->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

TEST(HookTest, ADirectGrabLetsGoAtOnceButNotTwice) {
    HookScene scene;
    scene.Hang();
    scene.Start();
    scene.Step();
    // No user data and no button are involved here, and the checks follow without a step in
    // between: the release happens within the call itself.
    scene.hook->InteractionDirectStart(PlayerRecord(0));
    EXPECT_TRUE(scene.hook->IsBroken());
    EXPECT_EQ(scene.rope->GetFirstEndJoint(), nullptr);
    EXPECT_EQ(scene.rope->GetConnectSlotPart(scene.rope->GetSlotA()), nullptr);
    // A released hook takes no more grabs, nor an operator.
    scene.hook->InteractionDirectStart(PlayerRecord(0));
    scene.hook->InteractionStart(PlayerRecord(0));
    EXPECT_FALSE(scene.hook->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    for (int i = 0; i < 60; i++) scene.Step();
    // Half a unit below the starting height of 4.0 is enough to show that the crate is falling.
    EXPECT_LT(scene.crate->GetPosition().y, 3.5f);
    scene.Stop();
    EXPECT_FALSE(scene.hook->IsBroken());
}

TEST(HookTest, AHookWithoutARopeIsReleasedAtTheStartAndCannotBeOperated) {
    HookScene scene;
    ZBWiiHook* hook = scene.Hook(FVector2(1.0f, 6.0f));
    scene.Start();
    // Already true straight after Start, before any step. Stop clears it again although there is
    // still no rope, so the released state belongs to the run and not to the empty slot.
    EXPECT_TRUE(hook->IsBroken());
    hook->InteractionStart(PlayerRecord(0));
    EXPECT_FALSE(hook->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    scene.Stop();
    EXPECT_FALSE(hook->IsBroken());
}

TEST(HookTest, DestroyingOrHidingTheHookTakesItsRopeAlong) {
    {
        HookScene scene;
        scene.Hang();
        // Only the hook is destroyed; the crate's slot becomes free because the rope goes too and
        // lets go of its other end.
        scene.hook->Destroy(0);
        EXPECT_TRUE(scene.rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
        EXPECT_EQ(scene.crate->GetConnectSlotPart(0), nullptr);
    }
    {
        HookScene scene;
        scene.Hang();
        scene.hook->Show(0);
        EXPECT_FALSE(scene.rope->IsVisible());
        EXPECT_EQ(scene.hook->GetConnectSlotPart(scene.hook->GetRopeSlot()), nullptr);
        EXPECT_EQ(scene.crate->GetConnectSlotPart(0), nullptr);
        // Unlike a release during a run, where the rope goes on counting two ends, hiding the hook
        // disconnects the rope at both.
        EXPECT_EQ(scene.rope->GetConnectedEnds(), 0u);
    }
}

// A hook destroyed during a run (with its rope) comes back with the run's
// end holding its rope, drawn as Stop leaves every hook: bent.
TEST(HookTest, AHookDestroyedDuringARunIsBackWithItsRopeAndBentOnceTheRunEnds) {
    HookScene scene;
    scene.Hang();
    scene.Start();
    for (int i = 0; i < 10; i++) scene.Step();
    scene.hook->Destroy(0);
    // Destroyed after ten steps and stepped once more, so the run really continues without the
    // hook before Stop restores it.
    scene.Step();
    EXPECT_FALSE(Shown(scene.hook, scene.hook->GetBendPart()));
    scene.Stop();
    EXPECT_EQ(scene.hook->GetConnectSlotPart(scene.hook->GetRopeSlot()), scene.rope);
    EXPECT_TRUE(Shown(scene.hook, scene.hook->GetBendPart()));
    EXPECT_FALSE(scene.hook->IsBroken());
}

TEST(HookTest, ALooseHookLoosensItsRope) {
    HookScene scene;
    scene.Hang();
    scene.hook->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    EXPECT_TRUE(scene.hook->IsLoose());
    EXPECT_TRUE(scene.rope->IsLoose());
    EXPECT_EQ(scene.hook->GetCustomizeValue(FName("Loose")), 1);
    // A rope on a loose part stays loose whatever it is asked.
    scene.rope->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    EXPECT_TRUE(scene.rope->IsLoose());
    // The order matters: the hook has to be tightened first, because the same request to the rope
    // was refused above while the hook was still loose.
    scene.hook->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    EXPECT_FALSE(scene.hook->IsLoose());
    scene.rope->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    EXPECT_FALSE(scene.rope->IsLoose());
}

TEST(HookTest, ColourAndPlayersTravelInOneTailByte) {
    HookScene scene;
    ZBWiiHook* hook = scene.Hook(FVector2(0.0f, 6.0f));
    hook->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    hook->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    // Colours wrap round the five: 7 leaves 2.
    EXPECT_EQ(hook->GetCustomizeValue(FName("Color")), 2);
    EXPECT_EQ(hook->GetCustomizeValue(FName("InteractiveID")), 5);
    const int32_t mesh = hook->GetModel()->FindPart(0, FName("HookMesh"));
    EXPECT_EQ(hook->GetModelInstance()->GetPart(0, mesh)->GetShader(), hook->GetColorShader(2));

    ByteArchive out(true);
    out.OpenForSaving();
    EXPECT_EQ(hook->Export(&out), 1);
    ASSERT_FALSE(out.bytes.empty());
    // The colour sits in the upper four bits and the players in the lower four: 2 and 5 give 0x25.
    EXPECT_EQ(out.bytes.back(), 0x25);

    const struct {
        uint8_t tail;
        int32_t color;
        // The upper half wraps on reading as well: 0xF1 holds colour 15, which becomes 0, and 0x70
        // holds 7, which becomes 2. The lower half is taken as it is, up to 15.
        int32_t players;
    } cases[] = {{0x25, 2, 5}, {0x0F, 0, 15}, {0x43, 4, 3}, {0xF1, 0, 1}, {0x70, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.tail));
        ZBWiiHook* read = scene.Hook(FVector2(2.0f, 6.0f));
        ByteArchive in(true);
        in.bytes = out.bytes;
        // Only the last byte differs between the cases; the rest is the record exported above.
        in.bytes.back() = c.tail;
        in.OpenForLoading();
        EXPECT_EQ(read->Import(&in), 1);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(read->GetColor(), c.color);
        EXPECT_EQ(int32_t(read->GetPartInteractiveFlags()), c.players);
        EXPECT_EQ(read->GetModelInstance()->GetPart(0, mesh)->GetShader(), read->GetColorShader(c.color));
    }
    // A record without its tail fails and leaves the hook as it was.
    ZBWiiHook* cut = scene.Hook(FVector2(3.0f, 6.0f));
    ByteArchive shortTail(true);
    shortTail.bytes.assign(out.bytes.begin(), out.bytes.end() - 1);
    shortTail.OpenForLoading();
    cut->Import(&shortTail);
    EXPECT_TRUE(shortTail.IsFailed());
    // Colour 4 and no players are a new hook's values, not the 2 and 5 of the record, so nothing
    // of the look was applied before the failure.
    EXPECT_EQ(cut->GetColor(), 4);
    EXPECT_EQ(cut->GetPartInteractiveFlags(), 0u);
}

}  // namespace zbwiihooktest
