/*
 * Checks the name table behind FName. Equal texts share one entry, and a name is the index of that
 * entry plus one counted reference on it. The fixture starts the table before a test and ends it
 * afterwards. Tests reach the table from two sides: through FName objects, which adjust the counts
 * as they are made, assigned and destroyed, and through the raw static calls, where the caller
 * does the releasing. Freed entries, shared hash buckets, refused texts and concurrent use get the
 * closest look.
 */
#include "engine/core/name.h"

#include <gtest/gtest.h>

#include "engine/core/map.h"
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "engine/system/str.h"
#include "engine/system/strfn.h"

namespace nametest {

class NameTest : public ::testing::Test {
protected:
    void SetUp() override { FName::StaticInit(); }
    void TearDown() override { FName::StaticExit(); }

    // Gives 0 for an index without entry, so a test can ask about a freed name too.
    static int32_t References(FName::NAME index) {
        const FName::Name* entry = FName::StaticGetEntry(index);
        return entry ? entry->References : 0;
    }
};

TEST(NameHash, IsTheStringHashOfTheText) {
    // 'a' is 97 and 'b' is 98, and 97 * 31 + 98 = 3105.
    EXPECT_EQ(FtStrHash("ab"), 3105u);
    // Equal hashes put two different texts into one bucket.
    EXPECT_EQ(FtStrHash("Aa"), FtStrHash("BB"));
}

TEST_F(NameTest, SameTextTwiceSharesOneEntryWithTwoReferences) {
    FName first("Level");
    FName second("Level");
    EXPECT_EQ(first.GetIndex(), second.GetIndex());
    EXPECT_TRUE(first == second);
    // Each of the two objects holds its own reference.
    EXPECT_EQ(References(first.GetIndex()), 2);
    EXPECT_STREQ(first, "Level");

    // Names are case-sensitive.
    FName lower("level");
    EXPECT_NE(lower.GetIndex(), first.GetIndex());
    EXPECT_TRUE(lower != first);
}

TEST_F(NameTest, FreedIndicesAreReusedOldestFirst) {
    FName::NAME a = FName::StaticAddName("A");
    FName::NAME b = FName::StaticAddName("B");
    FName::NAME c = FName::StaticAddName("C");
    EXPECT_EQ(FName::StaticRelease(b), FName::NAME_NONE);
    EXPECT_EQ(FName::StaticRelease(a), FName::NAME_NONE);

    // b was freed before a, so it is handed out first and a second. With no freed index left, F
    // extends the table by one past c.
    EXPECT_EQ(FName::StaticAddName("D"), b);
    EXPECT_EQ(FName::StaticAddName("E"), a);
    EXPECT_EQ(FName::StaticAddName("F"), c + 1);
    EXPECT_STREQ(FName(b), "D");
    // The released texts are gone from their buckets.
    EXPECT_EQ(FName::StaticFindName("A"), FName::NONE);
    EXPECT_EQ(FName::StaticFindName("B"), FName::NONE);
}

TEST_F(NameTest, NoneReadsUnnamed) {
    const FName none;
    EXPECT_EQ(none.GetIndex(), FName::NAME_NONE);
    EXPECT_STREQ(none, "<unnamed>");
    EXPECT_STREQ(FName::NONE, "<unnamed>");
    EXPECT_EQ(wcscmp(none.GetString(), L"<unnamed>"), 0);
    EXPECT_EQ(FName(""), FName::NONE);

    FName named("Camera");
    EXPECT_EQ(wcscmp(named.GetString(), L"Camera"), 0);
}

TEST_F(NameTest, FindNameNeverAdds) {
    FName known("Known");
    // Taken after Known is in, so growth seen below could only come from the lookups.
    int32_t size = FName::StaticGetTableSize();

    EXPECT_EQ(FName::StaticFindName("Unknown"), FName::NONE);
    EXPECT_EQ(FName::StaticFindName(""), FName::NONE);
    EXPECT_EQ(FName::StaticFindName(nullptr), FName::NONE);
    EXPECT_EQ(FName::StaticGetTableSize(), size);

    FName found = FName::StaticFindName("Known");
    EXPECT_EQ(found, known);
    // known and found hold one reference each.
    EXPECT_EQ(References(known.GetIndex()), 2);
}

TEST_F(NameTest, AssignmentCountsReferences) {
    FName a("Self");
    FName& same = a;
    // The entry has a single reference here. Dropping the old one before taking the new one would
    // free the entry in the middle of the assignment.
    a = same;
    EXPECT_EQ(References(a.GetIndex()), 1);

    FName b("Other");
    FName::NAME other = b.GetIndex();
    b = a;
    EXPECT_EQ(References(a.GetIndex()), 2);
    // The old text lost its only reference.
    EXPECT_EQ(FName::StaticGetEntry(other), nullptr);

    b = FName::NONE;
    EXPECT_EQ(References(a.GetIndex()), 1);
}

TEST_F(NameTest, TextsInOneBucketAreDistinguished) {
    FName aa("Aa");
    FName bb("BB");
    EXPECT_NE(aa, bb);
    EXPECT_EQ(FName::StaticFindName("Aa"), aa);
    EXPECT_EQ(FName::StaticFindName("BB"), bb);

    // Unlinking one leaves the other in the chain.
    aa = FName::NONE;
    EXPECT_EQ(FName::StaticFindName("Aa"), FName::NONE);
    EXPECT_EQ(FName::StaticFindName("BB"), bb);
}

TEST_F(NameTest, ABucketKeepsItsOtherTextsWhicheverOneLeaves) {
    // Four texts of one hash, added in this order, so the last is the bucket's head.
    const char* texts[] = {"AaAa", "AaBB", "BBAa", "BBBB"};
    ASSERT_EQ(FtStrHash(texts[0]), FtStrHash(texts[3]));
    // Each order lists positions in texts. With the chain running 3, 2, 1, 0, the first order
    // removes the head, then the tail, then the new head 2, then the one left over, while {0, 1,
    // 2, 3} takes the tail every time.
    const std::vector<int> orders[] = {{3, 0, 2, 1}, {0, 1, 2, 3}, {1, 2, 3, 0}, {2, 3, 1, 0}};
    for (const std::vector<int>& order : orders) {
        std::vector<FName> names;
        for (const char* text : texts) names.emplace_back(text);
        std::vector<bool> gone(4, false);
        for (int leaving : order) {
            names[leaving] = FName::NONE;
            gone[leaving] = true;
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(FName::StaticFindName(texts[i]), gone[i] ? FName::NONE : names[i])
                    << texts[i] << " after " << texts[leaving] << " left";
            }
        }
        // The bucket takes texts again, in a reused slot.
        FName again(texts[order[0]]);
        // again and names end with this pass, so the next order starts with all four texts gone.
        EXPECT_EQ(FName::StaticFindName(texts[order[0]]), again);
    }
}

TEST_F(NameTest, RefusesNameLongerThan63) {
    std::string longest(63, 'x');
    FName fits(longest.c_str());
    ASSERT_NE(fits, FName::NONE);
    EXPECT_EQ(std::string(static_cast<const char*>(fits)), longest);

    int32_t size = FName::StaticGetTableSize();
    // 64 is the first length refused, one above the 63 that fits.
    for (size_t length : {size_t(64), size_t(65), size_t(300)}) {
        std::string text(length, 'y');
        EXPECT_EQ(FName::StaticAddName(text.c_str()), FName::NAME_NONE) << length;
        EXPECT_EQ(FName(text.c_str()), FName::NONE) << length;
        EXPECT_EQ(FName::StaticFindName(text.c_str()), FName::NONE) << length;
    }
    EXPECT_EQ(FName::StaticGetTableSize(), size);
}

TEST_F(NameTest, FreedIndexTurnsIntoNone) {
    FName::NAME index = FName::StaticAddName("Gone");
    EXPECT_EQ(FName::StaticRelease(index), FName::NAME_NONE);

    EXPECT_EQ(FName(index), FName::NONE);
    EXPECT_EQ(FName::StaticAddRef(index), FName::NAME_NONE);
    // Releasing a slot without entry changes nothing.
    EXPECT_EQ(FName::StaticRelease(index), index);
    EXPECT_EQ(FName::StaticFindName("Gone"), FName::NONE);
}

TEST_F(NameTest, ExitEmptiesTheTable) {
    FName held("Held");
    // TearDown calls StaticExit once more, so a second call must do no harm.
    FName::StaticExit();
    EXPECT_EQ(FName::StaticGetTableSize(), 0);
    EXPECT_STREQ(held, "<unnamed>");
    // held is destroyed on an empty table and changes nothing.
}

TEST_F(NameTest, ThreadsAddAndReleaseNamesSafely) {
    FName shared("Shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t] {
            char text[32];
            for (int i = 0; i < 500; i++) {
                FName copy("Shared");
                // i % 50 brings a text back ten times per thread, and own and again release it at
                // the end of each pass, so its entry is freed and added anew. The t in the text
                // keeps the threads from sharing these names; they meet only on Shared.
                snprintf(text, sizeof(text), "T%d_%d", t, i % 50);
                FName own(text);
                FName again = FName::StaticFindName(text);
                EXPECT_EQ(own, again);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // 2000 copies came and went; the reference left is that of shared.
    EXPECT_EQ(References(shared.GetIndex()), 1);
    EXPECT_EQ(FName::StaticFindName("T0_0"), FName::NONE);
}

TEST_F(NameTest, NamesAreMapKeysByIndex) {
    FTMap<FName, int> map;
    FName door("Door");
    map.Insert(door, 1);
    map.Insert(FName("Window"), 2);
    // A new FName with the same text has door's index, so this overwrites the 1 and the count
    // stays 2.
    map[FName("Door")] = 3;
    EXPECT_EQ(map.GetCount(), 2);
    ASSERT_TRUE(map.Find(door).IsValid());
    EXPECT_EQ(map.Find(door)->Value, 3);
    EXPECT_EQ(FtGetMapHash(door), static_cast<uint32_t>(door.GetIndex()));
    EXPECT_FALSE(map.Find(FName("Roof")).IsValid());
}

}  // namespace nametest
