/*
 * Exercises a hash map that keeps its pairs in insertion order and chains those of one bucket
 * through the index of the next pair. Iterators are positions in that order, and removal closes
 * the gap, so later pairs move down and the chains must follow. The tests choose keys that meet in
 * one bucket, then compare indices and chain links as well as values. They also watch the
 * modification count, which keeps step with the number of pairs throughout.
 */
#include "engine/core/map.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Records pairs by position and not by bucket, so the result shows the order of insertion.
std::vector<std::pair<int, int>> Walk(FTMap<int, int>& map) {
    std::vector<std::pair<int, int>> pairs;
    for (FTMap<int, int>::Iterator it = map.Begin(); it; ++it) pairs.emplace_back(it->Key, it->Value);
    return pairs;
}

TEST(MapTest, ConstructsWithEightBucketsAndNoPairs) {
    FTMap<int, int> map;
    EXPECT_EQ(map.GetHashSize(), 8);
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetModifications(), 0);
    FTMap<int, int>::Iterator begin = map.Begin();
    EXPECT_FALSE(begin);
    EXPECT_EQ(begin.GetIndex(), -1);

    FTMap<int, int>::Iterator none = map.Find(3);
    EXPECT_FALSE(none);
    // A failed lookup returns an iterator tied to no map, not merely one past the end.
    EXPECT_EQ(none.GetMap(), nullptr);
    EXPECT_EQ(none.GetIndex(), -1);
}

TEST(MapTest, HashSizeDoublesWhenChainsAverageMoreThanTwo) {
    // Pairs present before an insertion -> hash size after it.
    struct Case {
        int pairs;
        int hashSize;
    };
    // The steps fit a limit of 2 * hash size + 8 on the pairs already there when another is added.
    // The 26th addition finds 25, above 24, and doubles 8 to 16; the 42nd finds 41, above 40; the
    // 74th finds 73, above 72.
    const Case cases[] = {{1, 8}, {25, 8}, {26, 16}, {41, 16}, {42, 32}, {73, 32}, {74, 64}};
    FTMap<int, int> map;
    int added = 0;
    for (const Case& c : cases) {
        while (added < c.pairs) {
            // The factor 7 is odd, so the keys spread over all buckets whatever power of two the
            // hash size is.
            map.Add(added * 7, added);
            added++;
        }
        EXPECT_EQ(map.GetHashSize(), c.hashSize) << c.pairs << " pairs";
    }
    // Every pair is still reachable through the rebuilt buckets.
    for (int i = 0; i < added; i++) {
        FTMap<int, int>::Iterator it = map.Find(i * 7);
        ASSERT_TRUE(it) << i;
        EXPECT_EQ(it->Value, i);
    }
    // Rebuilding the buckets does not count as a modification.
    EXPECT_EQ(map.GetModifications(), added);
}

TEST(MapTest, WalksPairsInInsertionOrder) {
    FTMap<int, int> map;
    // With 8 buckets, 40, 8, 0, 1000, 16 and 24 all share bucket 0, so a walk that went by bucket
    // would give another order.
    const int keys[] = {40, 3, 17, -5, 8, 0, 1000, 16, 24, 11};
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 10; i++) {
        map.Insert(keys[i], i * i);
        expected.emplace_back(keys[i], i * i);
    }
    EXPECT_EQ(Walk(map), expected);
}

TEST(MapTest, InsertReplacesButAddKeepsBoth) {
    FTMap<int, int> map;
    map.Insert(5, 50);
    // The key is present, so its pair is overwritten in place: index 0, the count and the
    // modification count all stay.
    FTMap<int, int>::Iterator it = map.Insert(5, 51);
    EXPECT_EQ(it.GetIndex(), 0);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.GetModifications(), 1);
    EXPECT_EQ(map.Find(5)->Value, 51);

    // Add does not look for an equal key; it appends a second pair at index 1.
    it = map.Add(5, 52);
    EXPECT_EQ(it.GetIndex(), 1);
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.GetModifications(), 2);
    // Within a bucket the later pair comes first, so it is the one found.
    EXPECT_EQ(map.Find(5).GetIndex(), 1);
    EXPECT_EQ(map[5], 52);
}

TEST(MapTest, IndexingAddsAbsentKeysWithDefaultValue) {
    FTMap<int, int> map;
    // Merely reading an absent key adds it, here with the value 0. The later uses of the key find
    // that pair and add no more.
    EXPECT_EQ(map[9], 0);
    EXPECT_EQ(map.GetCount(), 1);
    map[9] = 4;
    map[9] += 1;
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.Find(9)->Value, 5);
    EXPECT_EQ(map.GetModifications(), 1);
}

TEST(MapTest, LaterPairsHeadTheirBucket) {
    FTMap<int, int> map;
    // With 8 buckets, 0, 8 and 16 share bucket 0; 3 has its own.
    for (int key : {0, 3, 8, 16}) map.Add(key, key);
    map.Find(0);
    // Each entry is the index of the next pair in the bucket, or -1 at the chain's end. Key 8 at
    // index 2 points to key 0 at index 0, and key 16 at index 3 points to index 2.
    std::vector<int> next;
    for (FTMap<int, int>::Iterator it = map.Begin(); it; ++it) next.push_back(it->Next);
    EXPECT_EQ(next, (std::vector<int>{-1, -1, 0, 2}));
}

TEST(MapTest, RemovalKeepsEveryChainIntact) {
    FTMap<int, int> map;
    // Keys 0, 8, 16, ... all land in one bucket; 1, 9, ... in another.
    for (int i = 0; i < 12; i++) map.Add(i * 8 + (i % 2), i);
    // The keys 41, 0, 89 and 48 sit at positions 5, 0, 11 and 6 of the original twelve, so the
    // first, the last and inner pairs are removed.
    const int removed[] = {5 * 8 + 1, 0, 11 * 8 + 1, 6 * 8};
    int count = 12;
    for (int key : removed) {
        EXPECT_EQ(map.Remove(key), 1) << key;
        count--;
        EXPECT_EQ(map.GetCount(), count);
        EXPECT_EQ(map.GetModifications(), count);
        EXPECT_FALSE(map.Find(key)) << key;
        // The key was added once, so a second removal finds nothing and returns 0.
        EXPECT_EQ(map.Remove(key), 0);
    }
    std::vector<int> values;
    for (FTMap<int, int>::Iterator it = map.Begin(); it; ++it) {
        values.push_back(it->Value);
        FTMap<int, int>::Iterator found = map.Find(it->Key);
        ASSERT_TRUE(found);
        // Pairs behind a removed one have moved down, so a chain with an outdated index would lead
        // to the wrong pair or to none.
        EXPECT_EQ(found.GetIndex(), it.GetIndex());
    }
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4, 7, 8, 9, 10}));
    map.Add(0, 99);
    EXPECT_EQ(map.Find(0)->Value, 99);
    // Key 16 shares bucket 0 with the new pair and must still be reached behind it.
    EXPECT_EQ(map.Find(16 + 0)->Value, 2);
}

TEST(MapTest, RemoveAtIteratorLetsAWalkContinue) {
    FTMap<int, int> map;
    for (int i = 0; i < 40; i++) map.Insert(i, i * 10);
    for (FTMap<int, int>::Iterator it = map.Begin(); it;) {
        if (it->Key % 3 != 0) {
            // The returned iterator stands where the removed pair was, now holding the next one,
            // so the loop must not step again.
            it = map.Remove(it);
        } else {
            ++it;
        }
    }
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 40; i += 3) expected.emplace_back(i, i * 10);
    EXPECT_EQ(Walk(map), expected);
    for (int i = 0; i < 40; i++) EXPECT_EQ(static_cast<bool>(map.Find(i)), i % 3 == 0) << i;
    EXPECT_EQ(map.GetModifications(), static_cast<int>(expected.size()));

    // An iterator of another map or past the end removes nothing.
    FTMap<int, int> other;
    other.Insert(3, 3);
    // Key 3 is in both maps, so a removal that went by key or index alone would take a pair out
    // here. The iterator's map decides.
    EXPECT_FALSE(map.Remove(other.Begin()));
    EXPECT_EQ(other.GetCount(), 1);
    EXPECT_EQ(map.GetCount(), static_cast<int>(expected.size()));
}

TEST(MapTest, EmptyDropsPairsButKeepsTheHashSize) {
    FTMap<int, int> map;
    for (int i = 0; i < 30; i++) map.Add(i, i);
    ASSERT_EQ(map.GetHashSize(), 16);
    map.Empty();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetModifications(), 0);
    EXPECT_EQ(map.GetHashSize(), 16);
    EXPECT_FALSE(map.Find(3));
    EXPECT_FALSE(map.Begin());
    map.Insert(3, 33);
    // Finding the pair again shows that the kept buckets no longer refer to the dropped pairs.
    EXPECT_EQ(map.Find(3)->Value, 33);
    EXPECT_EQ(map.GetModifications(), 1);
}

TEST(MapTest, IntegerKeysHashByTheirValue) {
    FTMap<unsigned int, int> wide;
    wide.Insert(0xFFFFFFFFu, 1);
    wide.Insert(7u, 2);
    EXPECT_EQ(wide.Find(0xFFFFFFFFu)->Value, 1);
    EXPECT_EQ(wide.Find(7u)->Value, 2);
    // Both keys share the last bucket: the later one heads it.
    EXPECT_EQ(wide.Find(0xFFFFFFFFu)->Next, -1);
    EXPECT_EQ(wide.Find(7u)->Next, 0);

    FTMap<int, int> negative;
    negative.Insert(-1, 5);
    // In two's complement both -1 and -9 have 7 as their low three bits, so with 8 buckets they
    // meet in the last one and the later key points to index 0.
    negative.Insert(-9, 6);
    EXPECT_EQ(negative.Find(-9)->Next, 0);
    EXPECT_EQ(negative[-1], 5);

    FTMap<unsigned char, int> bytes;
    // The counter is an int because an unsigned char would wrap to 0 after 255 and the loop would
    // not end.
    for (int i = 0; i < 256; i++) bytes.Insert(static_cast<unsigned char>(i), i);
    EXPECT_EQ(bytes.GetCount(), 256);
    EXPECT_EQ(bytes.Find(200)->Value, 200);
}

TEST(MapTest, ValuesOwningMemorySurviveGrowthAndRemoval) {
    FTMap<int, FTArray<int>> map;
    for (int i = 0; i < 50; i++) {
        // The reference points into the map's own storage, so it is used only until the next key
        // is added, which may move the pairs.
        FTArray<int>& list = map[i];
        for (int j = 0; j <= i % 5; j++) list.PushBack(i);
    }
    for (int i = 0; i < 50; i += 2) EXPECT_EQ(map.Remove(i), 1);
    ASSERT_EQ(map.GetCount(), 25);
    // Key 37 received 37 % 5 + 1 = 3 elements, and they must have survived both the growth and the
    // removal of the even keys.
    EXPECT_EQ(map.Find(37)->Value.GetCount(), 3);
    EXPECT_EQ(map.Find(37)->Value[2], 37);
    FTArray<int> copy;
    copy.PushBack(1);
    // Replaces the array of three with a copy of one element; the old elements must not remain.
    map.Insert(37, copy);
    EXPECT_EQ(map.Find(37)->Value.GetCount(), 1);
}

TEST(MapTest, StringKeysCompareTextsAndHashThem) {
    FTMap<FString, int> map;
    map.Insert(FString(L"ui/font.ovs"), 1);
    map.Insert(FString(L"ui/loading.ovs"), 2);
    // A string that was never given a text, stored as a key like the others.
    FString unset;
    map.Insert(unset, 3);

    // Found by an equal text in another buffer.
    FString probe(L"ui/font.ovs");
    FTMap<FString, int>::Iterator it = map.Find(probe);
    ASSERT_TRUE(it);
    EXPECT_EQ(it->Value, 1);
    EXPECT_FALSE(map.Find(FString(L"UI/font.ovs")));

    // A string without buffer and the empty text are the same key.
    EXPECT_EQ(map.Find(FString(L""))->Value, 3);
    // Replaces the value of the unset key, so the count stays at 3.
    map.Insert(FString(L""), 4);
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_EQ(map[unset], 4);

    // The bucket follows the text's hash.
    EXPECT_EQ(FtGetMapHash(probe), FtStrHash(L"ui/font.ovs"));
    EXPECT_EQ(FtGetMapHash(unset), 0u);

    EXPECT_EQ(map.Remove(FString(L"ui/font.ovs")), 1);
    EXPECT_EQ(map.Find(FString(L"ui/loading.ovs"))->Value, 2);
    // With the first pair gone, the second has moved to the front and keeps its value.
    EXPECT_EQ(map.Begin()->Value, 2);
}

}  // namespace
