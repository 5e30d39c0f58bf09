/*
 * Checks FTArray's growth, removal, copying, searching and sorting through its public calls, with
 * capacities as exact numbers. Growing past the capacity picks the next multiple of the grow step
 * above the new count, while exact sizes come from assignment, Empty with a capacity, and Resize
 * with its second argument set. Plain int arrays show the values, Tracked elements show that
 * constructor and destructor calls balance, and arrays of arrays show that elements owning memory
 * survive a move to another block.
 */
#include "engine/core/array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts live instances so construction and destruction can be checked.
struct Tracked {
    static int s_Live;
    // The -1 marks an element built by the array itself rather than copied from a given value.
    Tracked() : Value(-1) { s_Live++; }
    Tracked(int value) : Value(value) { s_Live++; }
    Tracked(const Tracked& other) : Value(other.Value) { s_Live++; }
    // Assignment creates no instance, so it leaves s_Live alone.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { s_Live--; }
    bool operator==(const Tracked& other) const { return Value == other.Value; }
    int Value;
};
int Tracked::s_Live = 0;

// s_Live is static and shared by the tests, so it is reset before each one. TearDown runs after
// the test body's arrays are gone, so anything but 0 there means a missed or repeated destructor
// call.
class TrackedArrayTest : public ::testing::Test {
protected:
    void SetUp() override { Tracked::s_Live = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::s_Live, 0); }
};

std::vector<int> Values(const FTArray<int>& array) {
    std::vector<int> values;
    for (int i = 0; i < array.GetCount(); i++) values.push_back(array[i]);
    return values;
}

// Construction allocates nothing: the block pointer stays null until elements or a capacity are
// asked for.
TEST(ArrayTest, ConstructsEmptyWithStepEightAndGivenHeapFlags) {
    FTArray<int> array(FMEM_HEAP_MEM1);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetGrow(), 8);
    EXPECT_EQ(array.GetHeapFlags(), static_cast<unsigned int>(FMEM_HEAP_MEM1));
    EXPECT_EQ(array.GetRawData(), nullptr);
}

// The new capacity is (count / grow + 1) * grow, computed only when the count passes the old
// capacity. With step 8 the ninth push gives (9 / 8 + 1) * 8 = 16. With step 1 the pushes go
// through 2 and 4 to 6, so five elements leave one slot spare.
TEST(ArrayTest, PushBackGrowsInWholeSteps) {
    struct Case {
        int grow;
        int pushes;
        int capacity;
    };
    const Case cases[] = {
        {8, 1, 8}, {8, 8, 8}, {8, 9, 16}, {8, 16, 16}, {8, 17, 24}, {10, 10, 10}, {10, 11, 20}, {1, 5, 6},
    };
    for (const Case& c : cases) {
        FTArray<int> array;
        array.SetGrow(c.grow);
        for (int i = 0; i < c.pushes; i++) EXPECT_EQ(array.PushBack(i * 3), i);
        EXPECT_EQ(array.GetCapacity(), c.capacity) << "grow " << c.grow << ", " << c.pushes << " pushes";
        ASSERT_EQ(array.GetCount(), c.pushes);
        for (int i = 0; i < c.pushes; i++) EXPECT_EQ(array[i], i * 3);
    }
}

// The first push allocates 8 slots and the next seven fill them, so the block must not move.
TEST(ArrayTest, CapacityStaysWhenGrowingWithinIt) {
    FTArray<int> array;
    array.PushBack(1);
    void* block = array.GetRawData();
    for (int i = 0; i < 7; i++) array.PushBack(i);
    EXPECT_EQ(array.GetRawData(), block);
    EXPECT_EQ(array.GetCapacity(), 8);
}

// Adding 8 to an empty array gives 16 slots, not 8, because the rounding goes to the multiple
// above the count even when the count is itself a multiple.
TEST(ArrayTest, AddZeroedRoundsPastTheCountAndClearsOldBytes) {
    FTArray<int> fresh;
    EXPECT_EQ(fresh.AddZeroed(8), 0);
    EXPECT_EQ(fresh.GetCapacity(), 16);
    EXPECT_EQ(fresh.GetCount(), 8);
    for (int i = 0; i < 8; i++) EXPECT_EQ(fresh[i], 0);

    // A kept block still holds the old bytes; the new elements must not show them.
    FTArray<int> reused;
    for (int i = 0; i < 3; i++) reused.PushBack(i + 7);
    reused.Empty(-1);
    EXPECT_EQ(reused.AddZeroed(2), 0);
    EXPECT_EQ(reused[0], 0);
    EXPECT_EQ(reused[1], 0);
    // Slot 2 still held the 9 pushed earlier, so this call must clear from the current count
    // onwards. It returns the index of the first new element.
    EXPECT_EQ(reused.AddZeroed(3), 2);
    EXPECT_EQ(reused.GetCount(), 5);
    EXPECT_EQ(reused[2], 0);
}

// Without the second argument a smaller count keeps the block at 980 slots. With it the block is
// cut to exactly the count, even when the count does not change, and a count of 0 frees it.
TEST(ArrayTest, ResizeRoundsCapacityAndShrinksOnRequest) {
    FTArray<int> array;
    array.SetGrow(10);
    array.Resize(978, 0);
    EXPECT_EQ(array.GetCount(), 978);
    EXPECT_EQ(array.GetCapacity(), 980);
    for (int i = 0; i < 978; i++) EXPECT_EQ(array[i], 0) << i;

    array[4] = 44;
    array.Resize(5, 0);
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array.GetCapacity(), 980);

    array.Resize(5, 1);
    EXPECT_EQ(array.GetCapacity(), 5);
    EXPECT_EQ(array[4], 44);

    array.Resize(0, 1);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetRawData(), nullptr);
}

// Add and AddZeroed still return the current count, 2, when they refuse. Remove ignores an index
// below 0 or at the count, and a length of 0.
TEST(ArrayTest, NegativeCountsChangeNothing) {
    FTArray<int> array;
    array.PushBack(1);
    array.PushBack(2);
    array.Resize(-1, 1);
    EXPECT_EQ(array.Add(-3), 2);
    EXPECT_EQ(array.AddZeroed(-3), 2);
    array.Remove(-1);
    array.Remove(2);
    array.Remove(0, 0);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 2}));
    EXPECT_EQ(array.GetCapacity(), 8);
}

// Steps 0 and -4 both act as 1: one element gives 1 + 1 = 2 slots, four give 5.
TEST(ArrayTest, GrowStepBelowOneGrowsOneAtATime) {
    FTArray<int> array;
    array.SetGrow(0);
    array.PushBack(1);
    EXPECT_EQ(array.GetCapacity(), 2);
    array.SetGrow(-4);
    array.Add(3);
    EXPECT_EQ(array.GetCount(), 4);
    EXPECT_EQ(array.GetCapacity(), 5);
}

// Add(12) allocates 16 slots. Empty(-1) keeps that same block, 0 frees it, and a positive value
// sets the capacity exactly, without rounding to the step.
TEST(ArrayTest, EmptyKeepsOrSetsTheBlock) {
    struct Case {
        int capacity;
        int expected;
    };
    const Case cases[] = {{-1, 16}, {0, 0}, {5, 5}, {40, 40}};
    for (const Case& c : cases) {
        FTArray<int> array;
        array.Add(12);
        void* block = array.GetRawData();
        array.Empty(c.capacity);
        EXPECT_EQ(array.GetCount(), 0);
        EXPECT_EQ(array.GetCapacity(), c.expected) << c.capacity;
        if (c.capacity == -1) {
            EXPECT_EQ(array.GetRawData(), block);
        }
        if (c.capacity == 0) {
            EXPECT_EQ(array.GetRawData(), nullptr);
        }
        // The array stays usable.
        EXPECT_EQ(array.PushBack(9), 0);
        EXPECT_EQ(array[0], 9);
    }
}

TEST(ArrayTest, PushBackUniqueFindsTheFirstEqualElement) {
    FTArray<int> array;
    array.PushBack(4);
    array.PushBack(7);
    array.PushBack(7);
    // Two elements equal 7; the index of the first is returned and nothing is added.
    EXPECT_EQ(array.PushBackUnique(7), 1);
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.PushBackUnique(5), 3);
    EXPECT_EQ(array.GetCount(), 4);
    EXPECT_EQ(array[3], 5);
}

TEST(ArrayTest, FindStartsAtTheGivenIndexAndReportsAbsence) {
    FTArray<int> array;
    for (int v : {3, 1, 3, 2, 3}) array.PushBack(v);

    FTArray<int>::Iterator it = array.Find(3);
    ASSERT_TRUE(it);
    EXPECT_EQ(it.GetIndex(), 0);
    EXPECT_EQ(array.Find(3, 1).GetIndex(), 2);
    EXPECT_EQ(array.Find(3, 3).GetIndex(), 4);
    // A negative start is treated as 0.
    EXPECT_EQ(array.Find(3, -5).GetIndex(), 0);

    // A start at the count finds nothing. The iterator then has index -1 but still knows its
    // array, and stepping must not turn -1 into a valid 0.
    FTArray<int>::Iterator none = array.Find(3, 5);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.GetIndex(), -1);
    EXPECT_EQ(none.GetArray(), &array);
    // A failed search stays invalid when stepped.
    ++none;
    EXPECT_FALSE(none);
    EXPECT_FALSE(array.Find(9));
}

TEST(ArrayTest, IteratorWalksToTheEndAndWritesThrough) {
    FTArray<int> array;
    for (int v : {5, 6, 7}) array.PushBack(v);
    std::vector<int> seen;
    // Find only sets the starting point: ++ goes to the next element whatever its value, so 7 is
    // visited too.
    for (FTArray<int>::Iterator it = array.Find(6); it; ++it) {
        seen.push_back(*it);
        *it += 10;
    }
    EXPECT_EQ(seen, (std::vector<int>{6, 7}));
    EXPECT_EQ(Values(array), (std::vector<int>{5, 16, 17}));
    EXPECT_FALSE(FTArray<int>::Iterator());
}

TEST(ArrayTest, RemoveMovesLaterElementsDown) {
    FTArray<int> array;
    for (int i = 0; i < 10; i++) array.PushBack(i);
    array.Remove(2);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8, 9}));
    // Only three elements remain from index 6, so the length of 10 is cut to 3.
    array.Remove(6, 10);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 3, 4, 5, 6}));
    array.Remove(0, 2);
    EXPECT_EQ(Values(array), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(array.GetCapacity(), 16);
}

// Assignment takes the grow step but keeps the target's own heap flags, while the copy constructor
// takes the flags as well. Five elements need exactly 5 slots here, although the source holds 6.
TEST(ArrayTest, AssignmentCopiesWithExactCapacityAndTheSourceStep) {
    FTArray<int> source(FMEM_HEAP_MEM1);
    source.SetGrow(3);
    for (int i = 0; i < 5; i++) source.PushBack(i + 1);

    FTArray<int> target;
    target.Add(20);
    target = source;
    EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(target.GetCapacity(), 5);
    EXPECT_EQ(target.GetGrow(), 3);
    EXPECT_EQ(target.GetHeapFlags(), static_cast<unsigned int>(FMEM_HEAP_DEFAULT));

    // Going through a reference makes this a self-assignment, which must not free the elements
    // before copying them.
    FTArray<int>& self = target;
    target = self;
    EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3, 4, 5}));

    FTArray<int> copy(source);
    EXPECT_EQ(Values(copy), Values(source));
    EXPECT_EQ(copy.GetHeapFlags(), static_cast<unsigned int>(FMEM_HEAP_MEM1));
    copy[0] = 100;
    EXPECT_EQ(source[0], 1);

    FTArray<int> empty;
    target = empty;
    EXPECT_EQ(target.GetCount(), 0);
    EXPECT_EQ(target.GetRawData(), nullptr);
}

TEST_F(TrackedArrayTest, ElementsAreConstructedAndDestroyedExactlyOnce) {
    {
        FTArray<Tracked> array;
        EXPECT_EQ(array.Add(3), 0);
        EXPECT_EQ(Tracked::s_Live, 3);
        EXPECT_EQ(array[2].Value, -1);
        // The temporary is destroyed at the end of the statement, so only the array's copy adds to
        // the count.
        array.PushBack(Tracked(8));
        EXPECT_EQ(Tracked::s_Live, 4);
        array.Resize(12, 0);
        EXPECT_EQ(Tracked::s_Live, 12);
        array.Resize(2, 1);
        EXPECT_EQ(Tracked::s_Live, 2);
        array.Remove(0);
        EXPECT_EQ(Tracked::s_Live, 1);
        array.Add(4);
        // Keeping the block must still destroy the five elements in it.
        array.Empty(-1);
        EXPECT_EQ(Tracked::s_Live, 0);
        array.Add(5);
        FTArray<Tracked> copy;
        copy = array;
        EXPECT_EQ(Tracked::s_Live, 10);
    }
}

// Inner array i holds i + 1 values. Adding one at a time reallocates the outer block at the 9th
// and 17th element, and Remove(3) then shifts the rest down, so index 3 holds the former array 4
// with last value 404.
TEST(ArrayTest, NestedArraysSurviveRelocation) {
    FTArray<FTArray<int>> outer;
    for (int i = 0; i < 20; i++) {
        int index = outer.Add(1);
        for (int j = 0; j <= i; j++) outer[index].PushBack(i * 100 + j);
    }
    outer.Remove(3);
    ASSERT_EQ(outer.GetCount(), 19);
    EXPECT_EQ(outer[3].GetCount(), 5);
    EXPECT_EQ(outer[3][4], 404);
    EXPECT_EQ(outer[18][19], 1919);
}

TEST(ArrayTest, PushBackOfOwnElementWhenFull) {
    // The argument lives in the block that the push reallocates.
    FTArray<FTArray<int>> outer;
    outer.Add(8);
    for (int i = 0; i < 8; i++) outer[i].PushBack(i);
    // Add(8) left 16 slots, so the array must first be filled to 16 for the next push to
    // reallocate.
    ASSERT_EQ(outer.GetCapacity(), outer.GetCount() + 8);
    outer.Resize(16, 0);
    outer[0].PushBack(42);
    int index = outer.PushBack(outer[0]);
    EXPECT_EQ(index, 16);
    EXPECT_EQ(outer.GetCapacity(), 24);
    ASSERT_EQ(outer[16].GetCount(), 2);
    EXPECT_EQ(outer[16][1], 42);

    FTArray<int> flat;
    for (int i = 0; i < 8; i++) flat.PushBack(i + 1);
    flat.PushBack(flat[7]);
    EXPECT_EQ(flat[8], 8);
}

// Compares like a qsort callback and counts its calls in the int that context must point to. The
// difference gives the order, which needs values small enough not to overflow.
int CompareInts(const void* a, const void* b, void* context) {
    ++*static_cast<int*>(context);
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

TEST(ArrayTest, SortOrdersThroughTheComparisonAndContext) {
    FTArray<int> array;
    const int values[] = {9, -2, 14, 3, 3, 0, 27, -8, 5, 11, 1, 6};
    for (int v : values) array.PushBack(v);
    int calls = 0;
    array.Sort(CompareInts, &calls);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(Values(array), (std::vector<int>{-8, -2, 0, 1, 3, 3, 5, 6, 9, 11, 14, 27}));

    // With no elements there is nothing to compare, so the callback must not run.
    FTArray<int> empty;
    calls = 0;
    empty.Sort(CompareInts, &calls);
    EXPECT_EQ(calls, 0);
}

}  // namespace
