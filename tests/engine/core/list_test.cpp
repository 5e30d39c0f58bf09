/*
 * Exercises a doubly linked list whose nodes are taken from blocks and reused after removal.
 * Contents are compared by walking the links in both directions, so a link mended on one side only
 * shows up. Other tests compare node addresses to see which block or freed node an insertion used.
 * Insertion takes a position and a flag, 0 for before and 1 for after; without a node these mean
 * the head and the tail.
 */
#include "engine/core/list.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/array.h"

namespace {

using IntList = FTList<int>;

// An iterator turns false once it steps past an end, which stops the walk.
std::vector<int> Forward(IntList& list) {
    std::vector<int> values;
    for (IntList::Iterator it = list.Begin(); it; ++it) values.push_back(*it);
    return values;
}

std::vector<int> Backward(IntList& list) {
    std::vector<int> values;
    for (IntList::Iterator it = list.Last(); it; --it) values.push_back(*it);
    return values;
}

// Checks the links both ways against the expected contents.
void ExpectList(IntList& list, const std::vector<int>& expected) {
    EXPECT_EQ(Forward(list), expected);
    // The walk from the tail must give the reverse of the expected values, which tests the
    // backward links and the last node.
    EXPECT_EQ(Backward(list), std::vector<int>(expected.rbegin(), expected.rend()));
    EXPECT_EQ(list.GetCount(), static_cast<int>(expected.size()));
}

TEST(ListTest, InsertWithoutNodeGoesToHeadOrTail) {
    // Only the heap is given, so the node increment checked next is the default.
    IntList list(FMEM_HEAP_MEM1);
    EXPECT_EQ(list.GetNodeInc(), 1u);
    EXPECT_EQ(list.GetHeapFlags(), static_cast<unsigned int>(FMEM_HEAP_MEM1));
    ExpectList(list, {});

    list.Insert(2, list.End(), 0);
    ExpectList(list, {2});
    list.Insert(3, list.End(), 1);
    list.Insert(1, list.End(), 0);
    // A default-made iterator holds no node and acts like End(): with flag 1 the value goes to the
    // tail.
    list.Insert(4, IntList::Iterator(), 1);
    ExpectList(list, {1, 2, 3, 4});
}

TEST(ListTest, InsertBeforeAndAfterANode) {
    IntList list;
    IntList::Iterator middle = list.Insert(5, list.End(), 1);
    list.Insert(6, middle, 1);
    list.Insert(4, middle, 0);
    list.Insert(7, list.Last(), 1);
    list.Insert(3, list.Begin(), 0);
    IntList::Iterator six = list.Begin();
    // The list is 3, 4, 5, 6, 7 at this point, so three steps from the head reach 6. The chained
    // increments all move this same iterator.
    ++ ++ ++six;
    list.Insert(55, six, 0);
    list.Insert(65, six, 1);
    ExpectList(list, {3, 4, 5, 55, 6, 65, 7});
}

TEST(ListTest, RemovalRelinksNeighboursAndEnds) {
    struct Case {
        int position;
        std::vector<int> rest;
    };
    const Case cases[] = {{0, {2, 3, 4}}, {1, {1, 3, 4}}, {3, {1, 2, 3}}};
    for (const Case& c : cases) {
        IntList list;
        for (int v : {1, 2, 3, 4}) list.Insert(v, list.End(), 1);
        IntList::Iterator it = list.Begin();
        for (int i = 0; i < c.position; i++) ++it;
        // Remove returns the node after the removed one, or a false iterator if that was the tail.
        IntList::Iterator next = list.Remove(it);
        ExpectList(list, c.rest);
        if (c.position == 3) {
            EXPECT_FALSE(next);
        } else {
            // Values start at 1, so position p holds p + 1 and its follower p + 2: removing
            // position 1 takes out 2 and returns the node of 3.
            EXPECT_EQ(*next, c.position + 2);
        }
    }

    IntList single;
    single.Insert(1, single.End(), 1);
    EXPECT_FALSE(single.Remove(single.Begin()));
    ExpectList(single, {});
    // An iterator without a node is accepted, even on an empty list, and removes nothing.
    EXPECT_FALSE(single.Remove(single.End()));
    EXPECT_EQ(single.GetCount(), 0);
}

TEST(ListTest, RemoveWhileWalkingVisitsEveryNode) {
    IntList list;
    for (int i = 0; i < 10; i++) list.Insert(i, list.End(), 1);
    std::vector<int> visited;
    for (IntList::Iterator it = list.Begin(); it;) {
        visited.push_back(*it);
        if (*it % 2 == 0) {
            // The returned iterator already stands on the following node. Stepping it again would
            // skip a value, and the old iterator's node is no longer in the list.
            it = list.Remove(it);
        } else {
            ++it;
        }
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ExpectList(list, {1, 3, 5, 7, 9});

    // A node of another list is left alone.
    IntList other;
    other.Insert(1, other.End(), 1);
    EXPECT_FALSE(list.Remove(other.Begin()));
    ExpectList(other, {1});
    ExpectList(list, {1, 3, 5, 7, 9});
}

TEST(ListTest, RemovedNodeIsTheNextOneUsed) {
    IntList list;
    for (int v : {1, 2, 3}) list.Insert(v, list.End(), 1);
    IntList::Iterator second = list.Begin();
    ++second;
    // Taken before the removal, to compare with the node of the next insertion.
    IntList::Node* node = second.GetNode();
    list.Remove(second);
    IntList::Iterator again = list.Insert(9, list.End(), 0);
    EXPECT_EQ(again.GetNode(), node);
    ExpectList(list, {9, 1, 3});
}

TEST(ListTest, NodesComeFromBlocksOfTheIncrement) {
    // Blocks of four: insertions 0 to 3 use up the first block, and 4 and 5 come from a second
    // one.
    FTList<int> list(0, FMEM_HEAP_DEFAULT, 4);
    std::vector<IntList::Node*> nodes;
    for (int i = 0; i < 6; i++) nodes.push_back(list.Insert(i, list.End(), 1).GetNode());
    // The first block's nodes are handed out in block order.
    for (int i = 1; i < 4; i++) EXPECT_EQ(nodes[i], nodes[0] + i);
    EXPECT_EQ(nodes[5], nodes[4] + 1);
    EXPECT_NE(nodes[4], nodes[3] + 1);
    ExpectList(list, {0, 1, 2, 3, 4, 5});
}

TEST(ListTest, PreallocatedBlockServesFirstThenTheIncrement) {
    // Three nodes are reserved up front and later blocks hold two, so the five insertions use
    // nodes 0 to 2 from the first block and 3 and 4 from the next. Reserved nodes do not count as
    // elements.
    FTList<int> list(3, FMEM_HEAP_MEM1, 2);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetNodeInc(), 2u);
    std::vector<IntList::Node*> nodes;
    for (int i = 0; i < 5; i++) nodes.push_back(list.Insert(i, list.End(), 1).GetNode());
    EXPECT_EQ(nodes[1], nodes[0] + 1);
    EXPECT_EQ(nodes[2], nodes[0] + 2);
    EXPECT_EQ(nodes[4], nodes[3] + 1);
    EXPECT_NE(nodes[3], nodes[0] + 3);
}

TEST(ListTest, EmptyWithoutFreeingRecyclesEveryNode) {
    IntList list;
    std::set<IntList::Node*> old;
    std::vector<IntList::Node*> order;
    for (int i = 0; i < 3; i++) {
        IntList::Node* node = list.Insert(i, list.End(), 1).GetNode();
        old.insert(node);
        order.push_back(node);
    }
    // Argument 0 keeps the nodes for reuse instead of giving their memory back.
    list.Empty(0);
    ExpectList(list, {});

    // The list's nodes went to the free list one by one, so the last comes back first.
    std::vector<IntList::Node*> reused;
    for (int i = 0; i < 3; i++) reused.push_back(list.Insert(i, list.End(), 1).GetNode());
    EXPECT_EQ(reused, (std::vector<IntList::Node*>{order[2], order[1], order[0]}));
    // The three recycled nodes are in use again, so the fourth insertion needs a new one.
    IntList::Node* fresh = list.Insert(3, list.End(), 1).GetNode();
    EXPECT_EQ(old.count(fresh), 0u);
    ExpectList(list, {0, 1, 2, 3});

    list.Empty(1);
    ExpectList(list, {});
    // The list must still work after its memory is freed, by allocating afresh.
    list.Insert(8, list.End(), 1);
    ExpectList(list, {8});
}

TEST(ListTest, NodeIncrementBelowOneAllocatesSingleNodes) {
    IntList list;
    list.SetNodeInc(0);
    EXPECT_EQ(list.GetNodeInc(), 1u);
    // A negative increment is raised to 1 too, and does not turn into a huge unsigned value. The
    // constructor applies the same lower limit.
    list.SetNodeInc(-7);
    EXPECT_EQ(list.GetNodeInc(), 1u);
    FTList<int> zero(0, FMEM_HEAP_DEFAULT, 0);
    EXPECT_EQ(zero.GetNodeInc(), 1u);
    zero.Insert(1, zero.End(), 1);
    list.Insert(1, list.End(), 1);
    ExpectList(zero, {1});
    ExpectList(list, {1});
}

TEST(ListTest, ValuesOwningMemoryAreReleased) {
    FTList<FTArray<int>> list(2, FMEM_HEAP_DEFAULT, 3);
    FTArray<int> value;
    for (int i = 0; i < 20; i++) value.PushBack(i);
    // The flag alternates, so values go to head and tail in turn. Five nodes use up the two
    // reserved ones and a block of three.
    for (int i = 0; i < 5; i++) list.Insert(value, list.End(), i % 2);
    list.Remove(list.Begin());
    EXPECT_EQ(list.Begin()->GetCount(), 20);
    EXPECT_EQ((*list.Last())[19], 19);
    list.Empty(0);
    // Lands in a recycled node that held an array before, so the old value must be gone and a new
    // one properly built there.
    list.Insert(value, list.End(), 1);
    EXPECT_EQ(list.GetCount(), 1);
}

}  // namespace
