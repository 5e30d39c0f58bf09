/*
 * Puts a template's element list through an archive in both directions and checks what a damaged
 * record leaves behind. Record supplies the exact bytes, so the layout is pinned word by word: two
 * object words, a count, then one reference per element. References are one-based places in the
 * archive's object table, and 0 stands for null.
 */
#include "engine/ui/uitemplate.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/archive.h"
#include "support/modules/bytearchive.h"
#include "support/modules/uikit.h"

namespace uitemplatetest {

class UITemplateTest : public ::testing::Test {
protected:
    FUITemplate* Make() {
        FUITemplate* result = new (nullptr, FName::NONE, FName::NONE, 0) FUITemplate();
        kit.owned.push_back(result);
        return result;
    }
    // The object part (language 0, flags 0) and the words, in the byte order.
    static std::vector<uint8_t> Record(const std::vector<uint32_t>& words, bool little) {
        std::vector<uint32_t> all = {0, 0};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<uint8_t> bytes;
        for (uint32_t w : all) {
            // Little order takes the low byte first: the word 2 becomes 02 00 00 00, while big
            // order gives 00 00 00 02.
            for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(w >> (little ? 8 * i : 24 - 8 * i)));
        }
        return bytes;
    }

    UIKit kit;
};

TEST_F(UITemplateTest, StoresItsElementsInOrderInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        FUITemplate* source = Make();
        FTestUILeaf* first = kit.Leaf("First", 1, 1, nullptr);
        FTestUILeaf* second = kit.Leaf("Second", 1, 1, nullptr);
        source->AddChild(first);
        source->AddChild(nullptr);  // ignored
        source->AddChild(second);
        EXPECT_EQ(source->GetCount(), 2);
        ByteArchive out(little);
        out.OpenForSaving();
        source->Serialize(out);
        EXPECT_EQ(out.bytes, Record({2, 1, 2}, little));

        // Read back with a null reference among them, which is skipped.
        ByteArchive in(little);
        in.Add(second);
        in.Add(first);
        // The table was filled with second before first, so 2, 0, 1 reads as first, null, second,
        // and the copy keeps the record's order, not the table's.
        in.bytes = Record({3, 2, 0, 1}, little);
        in.OpenForLoading();
        FUITemplate* copy = Make();
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        ASSERT_EQ(copy->GetCount(), 2);
        EXPECT_EQ(*copy->GetElements().Begin(), first);
        EXPECT_EQ(*copy->GetElements().Last(), second);
        EXPECT_EQ(first->GetRefCount(), 5);  // kit, source, in's table, copy; out's table
    }
}

TEST_F(UITemplateTest, EmptyTemplateStoresCountZeroOnly) {
    ByteArchive out(true);
    out.OpenForSaving();
    Make()->Serialize(out);
    EXPECT_EQ(out.bytes, Record({0}, true));
}

TEST_F(UITemplateTest, DamagedRecordsFailAndKeepTheList) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
    } cases[] = {
        {"negative count", {0xFFFFFFFFu}},
        {"more elements than bytes", {1000, 1}},
        {"cut short", {2, 1}},
        {"a reference that is no element", {2, 1, 2}},
        {"an unknown reference", {1, 9}},
    };
    // The table has two entries, so 9 names nothing, while 2 names the target itself, which has
    // the wrong class. In that case and in the one cut short, the first element resolves before
    // the failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FUITemplate* target = Make();
        FTestUILeaf* kept = kit.Leaf("Kept", 1, 1, nullptr);
        target->AddChild(kept);
        FTestUILeaf* element = kit.Leaf("Element", 1, 1, nullptr);
        ByteArchive in(true);
        in.Add(element);
        in.Add(target);  // a template is no UI element
        in.bytes = Record(c.words, true);
        in.OpenForLoading();
        // Cleared for each case, so the one format error counted below comes from this record.
        kit.log.lines.clear();
        target->Serialize(in);
        EXPECT_TRUE(in.IsFailed());
        EXPECT_EQ(kit.log.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 1);
        ASSERT_EQ(target->GetCount(), 1);
        EXPECT_EQ(*target->GetElements().Begin(), kept);
        // A third reference here would mean that a half-read list still held the element.
        EXPECT_EQ(element->GetRefCount(), 2);  // the kit's and the table's
    }
}

}  // namespace uitemplatetest
