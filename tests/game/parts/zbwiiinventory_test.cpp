// The parts bin: the level's loose parts but cables, counted while hidden,
// and its sprite set's "InitComplete".
#include <gtest/gtest.h>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "game/parts/zbwiiinventory.h"
#include "support/game/cabledouble.h"
#include "support/game/catalogdouble.h"
#include "support/game/partdouble.h"

namespace zbwiiinventorytest {

class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        kit = new CableKit(world);
        bin = static_cast<ZBWiiInventory*>(FObject::StaticConstructObject(ZBWiiInventory::StaticGetClass(), nullptr,
                                                                          FName::NONE, FName::NONE, 1));
    }
    void TearDown() override {
        if (bin) bin->Release();
        delete kit;
        delete world;
        FTestEventReceiver::StaticUnregisterClass();
    }
    // A part as a single-player level holds it: loose and hidden, or fixed and shown.
    ZBWiiTestPart* Part(const char* name, bool loose) {
        ZBWiiTestPart* part = world->Spawn(name, FVector2(0, 0));
        if (loose) {
            part->RaisePartFlags(ZBWiiPart::PART_LOOSE);
            part->Show(0);
        }
        return part;
    }
    PartWorld* world = nullptr;
    CableKit* kit = nullptr;
    ZBWiiInventory* bin = nullptr;
};

TEST_F(InventoryTest, AnEmptyLevelGivesAnEmptyBin) {
    EXPECT_EQ(bin->GetBuildableCount(), 0);
    bin->Activate(world->level);
    EXPECT_EQ(bin->GetPartCount(), 0);
    EXPECT_EQ(bin->GetBuildableCount(), 0);
    Part("Fixed", false);
    bin->Activate(nullptr);
    bin->Activate(world->level);
    EXPECT_EQ(bin->GetPartCount(), 0);
    // Deactivate on an empty bin changes nothing.
    bin->Deactivate();
    EXPECT_EQ(bin->GetPartCount(), 0);
}

TEST_F(InventoryTest, ListsTheLoosePartsButCablesAndCountsThoseStillHidden) {
    ZBWiiTestPart* a = Part("A", true);
    Part("Fixed", false);
    ZBWiiCable* cable = kit->NewCable();
    cable->RaisePartFlags(ZBWiiPart::PART_LOOSE);
    cable->Show(0);
    ZBWiiTestPart* b = Part("B", true);
    ZBWiiTestPart* c = Part("C", true);

    bin->Activate(world->level);
    ASSERT_EQ(bin->GetPartCount(), 3);
    EXPECT_EQ(bin->GetPart(0), a);
    EXPECT_EQ(bin->GetPart(1), b);
    EXPECT_EQ(bin->GetPart(2), c);
    EXPECT_EQ(bin->GetPart(3), nullptr);
    EXPECT_EQ(bin->GetBuildableCount(), 3);

    // Placing shows a part, putting it back hides it: the list stays.
    b->Show(1);
    EXPECT_EQ(bin->GetBuildableCount(), 2);
    b->Show(0);
    EXPECT_EQ(bin->GetBuildableCount(), 3);
    a->Show(1);
    EXPECT_EQ(bin->GetBuildableCount(), 2);
    EXPECT_EQ(bin->GetPartCount(), 3);

    // A destroyed part no longer counts; it stays listed (and held) until Deactivate.
    c->Destroy(0);
    EXPECT_NE(c->GetEntityFlags() & FEntity::FLAG_DESTROYED, 0u);
    EXPECT_EQ(bin->GetBuildableCount(), 1);
    EXPECT_EQ(bin->GetPart(2), c);

    bin->Deactivate();
    EXPECT_EQ(bin->GetPartCount(), 0);
    EXPECT_EQ(bin->GetBuildableCount(), 0);
}

TEST_F(InventoryTest, ActivateTwiceListsEveryPartTwice) {
    ZBWiiTestPart* a = Part("A", true);
    Part("B", true);
    bin->Activate(world->level);
    bin->Activate(world->level);
    ASSERT_EQ(bin->GetPartCount(), 4);
    EXPECT_EQ(bin->GetPart(2), a);
    EXPECT_EQ(bin->GetBuildableCount(), 4);
    a->Show(1);
    EXPECT_EQ(bin->GetBuildableCount(), 2);
    // The bin holds a reference per entry: the level may let its parts go.
    bin->Deactivate();
    bin->Activate(world->level);
    EXPECT_EQ(bin->GetPartCount(), 2);
}

TEST_F(InventoryTest, InitCompleteComesOnceAfterTheSpriteSetsJobAndDeactivateKeepsIt) {
    FRecordingObjectLoader* loader = world->harness->InstallRecordingLoader();
    loader->hold = true;
    FTestEventReceiver::StaticGetClass();
    FTestEventReceiver* receiver = new (nullptr, FName::NONE, FName::NONE, 0) FTestEventReceiver();
    ASSERT_GE(ZBWiiInventory::EventIDInitComplete, 0);
    ASSERT_TRUE(bin->AddEventHandler(ZBWiiInventory::EventIDInitComplete, receiver, FTestEventReceiver::Handler()));
    receiver->check = [&](FObject* sender) {
        EXPECT_EQ(sender, bin);
        EXPECT_EQ(bin->IsInitComplete(), 0);
    };
    bin->Init();
    ASSERT_EQ(loader->jobs.size(), 1u);
    EXPECT_EQ(loader->jobs[0].flags & FObjectLoader::JOB_BACKGROUND, FObjectLoader::JOB_BACKGROUND);
    EXPECT_EQ(loader->jobs[0].parts,
              (std::vector<std::string>{"resource PartsSpriteSet/PartsSpriteSet", "call"}));
    EXPECT_EQ(receiver->calls, 0);
    EXPECT_EQ(bin->IsInitComplete(), 0);

    // The job's completion: the event with the arguments passed on, then the flag.
    int arguments = 0;
    bin->EventJobDone(nullptr, &arguments);
    EXPECT_EQ(receiver->calls, 1);
    EXPECT_EQ(receiver->lastArguments, &arguments);
    EXPECT_EQ(bin->IsInitComplete(), 1);
    // The parts' sprite set is not on the disc yet: none, and no fault.
    EXPECT_EQ(bin->GetSpriteSet(), nullptr);

    Part("A", true);
    bin->Activate(world->level);
    bin->Deactivate();
    EXPECT_EQ(bin->IsInitComplete(), 1);
    EXPECT_EQ(receiver->calls, 1);
    receiver->Release();
}

}  // namespace zbwiiinventorytest
