// The loose parts that hold a rope on their "Rope" slots, in the part
// scene with the disc's storages and the real rope: a part made loose makes
// its rope loose and is kept fixed by a rope partner that stays fixed;
// hiding the part hides the rope and frees the slot; destroying it takes the
// rope along and frees the far end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/name.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiirope.h"
#include "support/game/partscene.h"

namespace zbwiiropeholderstest {

struct RopeScene : PartScene {
    RopeScene() {
        for (const char* path : {"Parts/rope.ovs", "Parts/weight.ovs", "Parts/cage.ovs", "Parts/cart.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // The holder of the class hanging on a rope from a fixed block.
    void Hang(const char* className) {
        holder = Spawn(className, 32, 16);
        ASSERT_NE(holder, nullptr);
        ropeSlot = -1;
        for (int i = 0; i < holder->GetConnectSlotCount() && ropeSlot < 0; i++) {
            if (holder->GetConnectSlotSystem(i) == FName("Rope")) ropeSlot = i;
        }
        ASSERT_GE(ropeSlot, 0);
        anchor = Block(FVector2(0.0f, 8.0f), FVector2(0.2f, 0.2f));
        anchor->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        rope = static_cast<ZBWiiRope*>(Spawn("ZBWiiRope", 0, 0));
        ASSERT_NE(rope, nullptr);
        Join(rope, rope->GetSlotA(), anchor, 0);
        Join(rope, rope->GetSlotB(), holder, ropeSlot);
    }
    ZBWiiPart* holder = nullptr;
    ZBWiiPart* anchor = nullptr;
    ZBWiiRope* rope = nullptr;
    int ropeSlot = -1;
};

const char* const kHolders[] = {"ZBWiiWeight", "ZBWiiCage", "ZBWiiCart"};

TEST(RopeHoldersTest, ALooseHolderMakesItsRopeLooseAndAFixedRopePartnerKeepsItFixed) {
    for (const char* className : kHolders) {
        SCOPED_TRACE(className);
        {
            RopeScene scene;
            scene.Hang(className);
            ZBWiiPart* holder = scene.holder;
            holder->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
            EXPECT_TRUE(holder->IsLoose());
            EXPECT_TRUE(scene.rope->IsLoose());
            EXPECT_EQ(holder->GetCustomizeValue(FName("Loose")), 1);
            holder->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
            EXPECT_FALSE(holder->IsLoose());
        }
        {
            // A partner on the rope slot that cannot be loose: a part with a wired output.
            RopeScene scene;
            ZBWiiPart* holder = scene.Spawn(className, 32, 16);
            ASSERT_NE(holder, nullptr);
            int ropeSlot = -1;
            for (int i = 0; i < holder->GetConnectSlotCount() && ropeSlot < 0; i++) {
                if (holder->GetConnectSlotSystem(i) == FName("Rope")) ropeSlot = i;
            }
            ZBWiiPart* stiff = scene.Block(FVector2(4.0f, 8.0f), FVector2(0.2f, 0.2f));
            const int plug = stiff->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);
            const int out = stiff->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Info"), -1);
            ZBWiiPart* watcher = scene.Block(FVector2(6.0f, 8.0f), FVector2(0.2f, 0.2f));
            watcher->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Info"), -1);
            RopeScene::Join(stiff, out, watcher, 0);
            RopeScene::Join(stiff, plug, holder, ropeSlot);
            stiff->Loose(1);
            ASSERT_FALSE(stiff->IsLoose());
            holder->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
            EXPECT_FALSE(holder->IsLoose());
            EXPECT_EQ(holder->GetCustomizeValue(FName("Loose")), 0);
        }
    }
}

TEST(RopeHoldersTest, HidingTheHolderHidesItsRopeAndFreesTheSlotAndDestroyingItTakesTheRopeAlong) {
    for (const char* className : kHolders) {
        SCOPED_TRACE(className);
        {
            RopeScene scene;
            scene.Hang(className);
            scene.holder->Show(0);
            EXPECT_FALSE(scene.rope->IsVisible());
            EXPECT_EQ(scene.holder->GetConnectSlotPart(scene.ropeSlot), nullptr);
            EXPECT_EQ(scene.holder->GetConnectSlotState(scene.ropeSlot), uint32_t(ZBWiiPart::SLOT_FREE));
            EXPECT_EQ(scene.holder->GetConnectSlotPartTag(scene.ropeSlot), -1);
            EXPECT_EQ(scene.anchor->GetConnectSlotPart(0), nullptr);
        }
        {
            RopeScene scene;
            scene.Hang(className);
            scene.holder->Destroy(0);
            EXPECT_TRUE(scene.rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
            EXPECT_EQ(scene.anchor->GetConnectSlotPart(0), nullptr);
            EXPECT_EQ(scene.holder->GetConnectSlotPart(scene.ropeSlot), nullptr);
        }
    }
}

TEST(RopeHoldersTest, AHolderHangsFromItsRopeWhileTheSimulationRuns) {
    for (const char* className : kHolders) {
        SCOPED_TRACE(className);
        RopeScene scene;
        scene.Hang(className);
        scene.holder->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
        const FVector3 from = scene.holder->GetPosition();
        scene.Start();
        for (int i = 0; i < 120; i++) scene.Step();
        const FVector3 to = scene.holder->GetPosition();
        scene.Stop();
        // Held by the rope: it swings below the anchor instead of falling away.
        EXPECT_GT(to.y, 0.5f);
        EXPECT_LT(to.y, 8.0f);
        EXPECT_NE(to.x, from.x);
    }
}

}  // namespace zbwiiropeholderstest
