// The editor's catalogue: its categories and entries in the picker's order
// with their limits and descriptions, the lookup by exact class, the locks
// of the active profile, its one build and its "InitComplete".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiiinventoryeditor.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiipartsinfo.h"
#include "support/game/catalogdouble.h"
#include "support/game/gameharness.h"
#include "support/storagebuilder.h"

namespace zbwiiinventoryeditortest {

using Editor = ZBWiiInventoryEditor;

class InventoryEditorTest : public ::testing::Test {
protected:
    void SetUp() override { harness = new GameHarness(); }
    void TearDown() override {
        delete doubles;
        FTestEventReceiver::StaticUnregisterClass();
        delete harness;
    }
    // The description storage: a description costing 10 + n for each class
    // given, a text under a description's name for "ZBWiiVase".
    void AddDescriptions(const std::vector<const char*>& classes) {
        std::vector<uint8_t> bytes;
        {
            StorageBuilder builder("PartDescriptions");
            int n = 0;
            for (const char* cls : classes) {
                char name[64];
                ASSERT_TRUE(ZBWiiPartsInfo::StaticDescriptionName(cls, name, sizeof name));
                ZBWiiPartDescription* d = builder.Add<ZBWiiPartDescription>(name);
                ASSERT_NE(d, nullptr);
                d->Cost = 10 + n++;
            }
            ASSERT_NE(builder.Add<FText>("VaseDesc"), nullptr);
            bytes = builder.Build();
        }
        harness->files->Add(L"Parts/partdesc.ovs", bytes);
        ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/partdesc.ovs", 0, 0), nullptr);
    }
    static Editor* NewEditor() {
        return static_cast<Editor*>(
            FObject::StaticConstructObject(Editor::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
    }
    static std::string NameOf(const Editor::Part& entry) {
        return entry.Class ? static_cast<const char*>(entry.Class->GetName()) : "";
    }
    GameHarness* harness = nullptr;
    CatalogClassDoubles* doubles = nullptr;
};

TEST_F(InventoryEditorTest, BuildsTheFourteenCategoriesInOrderWithLimitsAndDescriptions) {
    doubles = new CatalogClassDoubles();
    const std::vector<const char*> described = {"ZBWiiBasketball", "ZBWiiGravityMachine", "ZBWiiLogicProducerBoard",
                                                "ZBWiiSpacePlank", "ZBWiiLogicWire"};
    AddDescriptions(described);
    FTestEventReceiver::StaticGetClass();
    FTestEventReceiver* receiver = new (nullptr, FName::NONE, FName::NONE, 0) FTestEventReceiver();
    Editor* editor = NewEditor();
    ASSERT_GE(Editor::EventIDInitComplete, 0);
    ASSERT_TRUE(editor->AddEventHandler(Editor::EventIDInitComplete, receiver, FTestEventReceiver::Handler()));
    // Subscribers hear of it before the flag is set, once every load is in.
    receiver->check = [&](FObject* sender) {
        EXPECT_EQ(sender, editor);
        EXPECT_EQ(editor->IsInitComplete(), 0);
        const Editor::Part* basketball = editor->GetPart(FClass::StaticFindClass("ZBWiiBasketball"));
        EXPECT_TRUE(basketball && basketball->Description);
    };
    EXPECT_EQ(editor->GetCategoryCount(), 0);
    editor->Init();
    EXPECT_EQ(receiver->calls, 1);
    EXPECT_EQ(editor->IsInitComplete(), 1);
    // The parts' sprite set is not on the disc yet: none, and no fault.
    EXPECT_EQ(editor->GetSpriteSet(), nullptr);

    ASSERT_EQ(editor->GetCategoryCount(), Editor::CATEGORY_COUNT);
    const int sizes[Editor::CATEGORY_COUNT] = {9, 9, 9, 9, 9, 9, 9, 9, 7, 7, 5, 9, 9, 9};
    int total = 0;
    for (int c = 0; c < Editor::CATEGORY_COUNT; c++) {
        const Editor::Category* category = editor->GetCategory(c);
        ASSERT_NE(category, nullptr);
        ASSERT_EQ(category->GetCount(), sizes[c]) << c;
        int count = 0;
        const char* const* classes = Editor::StaticCategoryClasses(c, &count);
        ASSERT_EQ(count, sizes[c]);
        for (int e = 0; e < category->GetCount(); e++) {
            const Editor::Part& entry = (*category)[e];
            EXPECT_EQ(NameOf(entry), classes[e]) << c << "/" << e;
            EXPECT_EQ(entry.Maximum, NameOf(entry) == "ZBWiiGravityMachine" ? 1 : -1) << NameOf(entry);
            EXPECT_EQ(entry.Locked, 0);
            total++;
        }
    }
    EXPECT_EQ(total, Editor::ENTRY_COUNT);
    EXPECT_EQ(editor->GetCategory(Editor::CATEGORY_COUNT), nullptr);
    EXPECT_EQ(editor->GetCategory(-1), nullptr);
    // A few places checked by name: the first, the last, the odd limits.
    EXPECT_EQ(NameOf((*editor->GetCategory(0))[0]), "ZBWiiBasketball");
    EXPECT_EQ(NameOf((*editor->GetCategory(7))[0]), "ZBWiiGravityMachine");
    EXPECT_EQ(NameOf((*editor->GetCategory(12))[2]), "ZBWiiLogicProducerBoard");
    EXPECT_EQ(NameOf((*editor->GetCategory(13))[8]), "ZBWiiSpacePlank");

    // Descriptions by the shared name table; the text under "VaseDesc" is dropped.
    int n = 0;
    for (const char* cls : described) {
        const Editor::Part* entry = editor->GetPart(FClass::StaticFindClass(cls));
        ASSERT_NE(entry, nullptr) << cls;
        ASSERT_NE(entry->Description, nullptr) << cls;
        EXPECT_EQ(entry->Description->Cost, 10 + n++) << cls;
    }
    const Editor::Part* vase = editor->GetPart(FClass::StaticFindClass("ZBWiiVase"));
    ASSERT_NE(vase, nullptr);
    EXPECT_EQ(vase->Description, nullptr);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the description of ZBWiiVase is not a part description"), 1);
    Editor::Part* crate = editor->GetPart(FClass::StaticFindClass("ZBWiiCrate"));
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->Description, nullptr);
    EXPECT_EQ(crate->GetDescriptionHandle(), &crate->Description);

    // Once complete, a second Init builds and loads nothing.
    editor->Init();
    EXPECT_EQ(editor->GetCategoryCount(), Editor::CATEGORY_COUNT);
    EXPECT_EQ(receiver->calls, 1);
    editor->Exit();
    editor->Release();
    receiver->Release();
}

TEST_F(InventoryEditorTest, UnregisteredClassesAreLeftOutAndTheRestKeepTheirOrder) {
    // Only the classes the game registers today and two doubles.
    doubles = new CatalogClassDoubles(CatalogClassDoubles::NONE);
    doubles->Add("ZBWiiVase");
    doubles->Add("ZBWiiBasketball");
    Editor* editor = NewEditor();
    editor->Init();
    ASSERT_EQ(editor->GetCategoryCount(), Editor::CATEGORY_COUNT);
    int total = 0;
    for (int c = 0; c < Editor::CATEGORY_COUNT; c++) {
        const Editor::Category* category = editor->GetCategory(c);
        int count = 0;
        const char* const* classes = Editor::StaticCategoryClasses(c, &count);
        std::vector<std::string> expected;
        for (int i = 0; i < count; i++) {
            if (FClass::StaticFindClass(classes[i])) expected.push_back(classes[i]);
        }
        std::vector<std::string> got;
        for (int e = 0; e < category->GetCount(); e++) got.push_back(NameOf((*category)[e]));
        EXPECT_EQ(got, expected) << c;
        total += category->GetCount();
    }
    EXPECT_LE(total, Editor::ENTRY_COUNT);
    ASSERT_GE(editor->GetCategory(0)->GetCount(), 2);
    EXPECT_EQ(NameOf((*editor->GetCategory(0))[0]), "ZBWiiBasketball");
    EXPECT_EQ(NameOf((*editor->GetCategory(0))[editor->GetCategory(0)->GetCount() - 1]), "ZBWiiVase");
    // The logic wire is the game's own class: listed in category 12.
    EXPECT_NE(editor->GetPart(FClass::StaticFindClass("ZBWiiLogicWire")), nullptr);
    editor->Release();
}

TEST_F(InventoryEditorTest, GetPartFindsExactClassesOnly) {
    doubles = new CatalogClassDoubles();
    FClass* rope = FClass::StaticFindClass("ZBWiiRope");
    ASSERT_NE(rope, nullptr);
    // A class derived from a listed one is not that one.
    FClass* longRope = doubles->Add("ZBWiiTestLongRope", rope);
    Editor* editor = NewEditor();
    EXPECT_EQ(editor->GetPart(rope), nullptr);
    editor->Init();
    const struct {
        FClass* cls;
        bool found;
    } cases[] = {
        {rope, true},
        {FClass::StaticFindClass("ZBWiiHint"), true},
        {longRope, false},
        {ZBWiiCable::StaticGetClass(), false},
        {ZBWiiPart::StaticGetClass(), false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        Editor::Part* entry = editor->GetPart(c.cls);
        EXPECT_EQ(entry != nullptr, c.found) << (c.cls ? static_cast<const char*>(c.cls->GetName()) : "null");
        if (entry) {
            EXPECT_EQ(entry->Class, c.cls);
        }
    }
    editor->Release();
}

TEST_F(InventoryEditorTest, SyncLocksTheProfilesClassesAndUnlocksTheRest) {
    doubles = new CatalogClassDoubles();
    FClass* arm = FClass::StaticFindClass("ZBWiiArm");
    FClass* seesaw = FClass::StaticFindClass("ZBWiiSeesaw");
    FClass* outside = doubles->Add("ZBWiiTestNotInTheCatalogue");
    Editor* editor = NewEditor();
    editor->Init();
    ZBWiiProfile* profile = static_cast<ZBWiiProfile*>(
        FObject::StaticConstructObject(ZBWiiProfile::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(profile, nullptr);
    auto locked = [&]() {
        std::vector<std::string> names;
        for (int c = 0; c < editor->GetCategoryCount(); c++) {
            const Editor::Category& category = *editor->GetCategory(c);
            for (int e = 0; e < category.GetCount(); e++) {
                if (category[e].Locked) names.push_back(NameOf(category[e]));
            }
        }
        return names;
    };
    // Only the class counts: the scores differ, a record without a class
    // (a class this program lacks) and one outside the catalogue match nothing.
    profile->EditData().LockedParts = {{seesaw, FName("ZBWiiSeesaw"), 520},
                                       {nullptr, FName("ZBWiiNotInThisProgram"), 77},
                                       {outside, FName("ZBWiiTestNotInTheCatalogue"), 1},
                                       {arm, FName("ZBWiiArm"), 0}};
    editor->Sync(profile);
    // Category 3 holds the seesaw, 4 the arm.
    EXPECT_EQ(locked(), (std::vector<std::string>{"ZBWiiSeesaw", "ZBWiiArm"}));
    EXPECT_EQ(editor->GetPart(outside), nullptr);
    // No profile: the flags stay as they were.
    editor->Sync(nullptr);
    EXPECT_EQ(locked(), (std::vector<std::string>{"ZBWiiSeesaw", "ZBWiiArm"}));
    // An unlocked part leaves the list; an empty list unlocks every entry.
    profile->EditData().LockedParts = {{arm, FName("ZBWiiArm"), 680}};
    editor->Sync(profile);
    EXPECT_EQ(locked(), (std::vector<std::string>{"ZBWiiArm"}));
    profile->EditData().LockedParts.clear();
    editor->Sync(profile);
    EXPECT_TRUE(locked().empty());
    profile->Release();
    editor->Release();
}

}  // namespace zbwiiinventoryeditortest
