/*
 * Checks the two-heap memory manager by building it over two private arenas and comparing what it
 * reports with what the MEM heap functions say about the same arenas. The fixture creates the
 * arenas, calls Init before a test body and Exit after it; a body takes blocks through Alloc or
 * Realloc, looks at their heap, address or content, and gives them back so the free totals can be
 * compared with the starting ones. Parameterized tests run twice, with blocks inside the arenas
 * and with blocks from malloc, while placement tests use real arena blocks. Death tests run the
 * failing call in a child process and match the text it leaves on stderr.
 */
#include "engine/system/memmanagerwii.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/system/core.h"
#include "platform/mem/mem.h"
#include "platform/os/os.h"

namespace {

constexpr size_t kMem1Size = 256 << 10;
constexpr size_t kMem2Size = 1 << 20;

// Arena memory comes from aligned_alloc, so it has to go back through free; the default deleter of
// unique_ptr would call delete on it.
struct FreeDeleter {
    void operator()(char* p) const { free(p); }
};
using Arena = std::unique_ptr<char, FreeDeleter>;

// aligned_alloc expects a size that is a multiple of the alignment, so pass multiples of 64. The
// 64-byte alignment also makes the offset tests repeatable, because an offset then fixes the
// address modulo 64.
Arena MakeArena(size_t size) { return Arena(static_cast<char*>(aligned_alloc(64, size))); }

// A report sink for death tests, which match their pattern against the child's stderr.
void ReportToStderr(const char* text, void*) { fputs(text, stderr); }

// A manager over two test arenas, with blocks inside them or handed to malloc.
class MemManagerWiiFixture : public ::testing::Test {
protected:
    explicit MemManagerWiiFixture(bool passThrough) : passThrough_(passThrough) {}

    void SetUp() override {
        // The bounds are taken from the offsets at this moment, so an offset has to be set before
        // SetUp runs. Each upper bound lies one full arena size above its lower bound, whatever
        // the offset.
        manager_ = std::make_unique<FMemManagerWii>(Mem1Lo(), Mem1Lo() + kMem1Size, Mem2Lo(), Mem2Lo() + kMem2Size,
                                                    passThrough_);
        manager_->Init();
    }
    void TearDown() override { manager_->Exit(); }

    char* Mem1Lo() const { return mem1_.get() + mem1Offset_; }
    char* Mem2Lo() const { return mem2_.get() + mem2Offset_; }
    // A heap's handle is the address where its arena starts, so the tests can work out the
    // expected handle without asking the manager for it.
    MEMHeapHandle Mem1Heap() const { return reinterpret_cast<MEMHeapHandle>(Mem1Lo()); }
    MEMHeapHandle Mem2Heap() const { return reinterpret_cast<MEMHeapHandle>(Mem2Lo()); }
    bool PassThrough() const { return passThrough_; }

    // Recreates the manager with its second arena moved up by offset bytes.
    void ShiftMem2(size_t offset) {
        // The old heaps are closed while their manager still exists, since SetUp replaces
        // manager_. TearDown then closes the new one, which keeps Init and Exit paired. Blocks
        // taken before the shift must not be used after it.
        manager_->Exit();
        mem2Offset_ = offset;
        SetUp();
    }

    bool passThrough_;
    // The 64 spare bytes let an arena start up to 64 bytes higher and still keep its full size
    // inside the allocation.
    Arena mem1_ = MakeArena(kMem1Size + 64);
    Arena mem2_ = MakeArena(kMem2Size + 64);
    size_t mem1Offset_ = 0;
    size_t mem2Offset_ = 0;
    // Declared after the arenas so that it is destroyed before them: members go in reverse order,
    // and the heaps live inside that memory.
    std::unique_ptr<FMemManagerWii> manager_;
};

// Behaviour that holds for both kinds of heap.
class MemManagerWiiTest : public MemManagerWiiFixture, public ::testing::WithParamInterface<bool> {
protected:
    MemManagerWiiTest() : MemManagerWiiFixture(GetParam()) {}
};

// Placement, which needs the blocks inside the arenas.
class MemManagerWiiPlacementTest : public MemManagerWiiFixture {
protected:
    MemManagerWiiPlacementTest() : MemManagerWiiFixture(false) {}
};

INSTANTIATE_TEST_SUITE_P(Heaps, MemManagerWiiTest, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("PassThrough") : std::string("Real");
                         });

TEST_P(MemManagerWiiTest, HeapIsChosenByTheLowSixteenBitsOfFlags) {
    // The low half alone picks the heap: 0x20002 & 0xFFFF is 2 and goes to the first heap, while
    // 0x10000 leaves 0 and goes to the second, as does any value here whose low half is not 2.
    const struct {
        unsigned int flags;
        bool mem1;
    } cases[] = {{0, false}, {1, false}, {3, false}, {0x10000, false}, {0x10001, false},
                 {2, true},  {0x10002, true}, {0x20002, true}, {0x20001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags);
        // Despite the names, the "virtual" figure is the free space of the first heap and the
        // "physical" figure that of the second.
        uint64_t mem1Before = manager_->GetAvailableVirtualMemory();
        uint64_t mem2Before = manager_->GetAvailablePhysicalMemory();
        void* block = manager_->Alloc(100, L"test", c.flags, 4);
        EXPECT_EQ(MEMFindContainHeap(block), c.mem1 ? Mem1Heap() : Mem2Heap());
        // Comparing the drop with the expected flag checks both directions at once: the chosen
        // heap must shrink and the other must not.
        EXPECT_EQ(manager_->GetAvailableVirtualMemory() < mem1Before, c.mem1);
        EXPECT_EQ(manager_->GetAvailablePhysicalMemory() < mem2Before, !c.mem1);
        manager_->Free(block);
        EXPECT_EQ(manager_->GetAvailableVirtualMemory(), mem1Before);
        EXPECT_EQ(manager_->GetAvailablePhysicalMemory(), mem2Before);
    }
}

TEST_F(MemManagerWiiPlacementTest, LargeBlocksAndFlaggedBlocksComeFromTheTop) {
    // Two rules send a block to the top: a size above 65536, or bit 0x10000 in the flags. 65536 is
    // the last size served from the bottom; 65537 is the first from the top, and with the bit set
    // even 16 bytes go there.
    const struct {
        unsigned long size;
        unsigned int flags;
        bool top;
    } cases[] = {{65536, 1, false}, {65537, 1, true}, {65540, 1, true}, {16, 0x10001, true},
                 {16, 1, false},    {65536, 2, false}, {65537, 2, true}, {16, 0x10002, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " flags " << std::hex << c.flags);
        bool mem1 = (c.flags & 0xFFFF) == 2;
        char* lo = mem1 ? Mem1Lo() : Mem2Lo();
        char* hi = lo + (mem1 ? kMem1Size : kMem2Size);
        char* block = static_cast<char*>(manager_->Alloc(c.size, L"test", c.flags, 4));
        ASSERT_TRUE(block >= lo && block + c.size <= hi);
        if (c.top) {
            // The gap covers rounding and alignment: a request for 65537 bytes occupies 65540,
            // which already leaves 3 bytes after the requested end.
            EXPECT_LT(hi - (block + c.size), 32);
        } else {
            // The first block cannot start at the arena's very beginning, because the heap keeps
            // its own record there; 512 bytes is a generous allowance for it.
            EXPECT_LT(block - lo, 512);
        }
        // Freed before the next case, so that each placement is measured in an empty heap.
        manager_->Free(block);
    }
}

TEST_P(MemManagerWiiTest, SizeIsRoundedToFourBytes) {
    uint64_t before = manager_->GetAvailablePhysicalMemory();
    void* block = manager_->Alloc(5, L"test", 1, 4);
    // 5 rounds up to (5 + 3) & ~3 = 8. A real heap may hand out a larger block than asked for, so
    // the exact size is checked only for malloc blocks.
    EXPECT_GE(MEMGetSizeForMBlockExpHeap(block), 8u);
    if (PassThrough()) {
        EXPECT_EQ(MEMGetSizeForMBlockExpHeap(block), 8u);
    }
    // This holds in pass-through mode too: a block from malloc is still charged to the heap it
    // stands for.
    EXPECT_LT(manager_->GetAvailablePhysicalMemory(), before);
    manager_->Free(block);
}

TEST_P(MemManagerWiiTest, AlignmentIsClampedBetweenFourAndThirtyTwo) {
    for (unsigned int alignment : {0u, 1u, 2u, 4u, 8u, 16u, 32u, 64u, 4096u}) {
        SCOPED_TRACE(alignment);
        void* block = manager_->Alloc(24, L"test", 1, alignment);
        // 0, 1 and 2 become 4, and 64 and 4096 become 32. The remainder test cannot tell a block
        // aligned to 32 from one aligned to 64, so the upper limit is pinned by the placement test
        // that follows.
        uintptr_t expected = alignment < 4 ? 4 : (alignment > 32 ? 32 : alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % expected, 0u);
        manager_->Free(block);
    }
}

TEST_F(MemManagerWiiPlacementTest, AlignmentAboveThirtyTwoPlacesBlockAsThirtyTwo) {
    // Find an arena start whose first 32-aligned block is not 64-aligned, so
    // an unclamped request for 64 would land elsewhere.
    char* first = nullptr;
    // Steps of 16 try the arena at offsets 0, 16, 32 and 48. Breaking out keeps the manager at the
    // offset that worked, with an empty heap, so the next request can be compared with this
    // address.
    for (size_t offset = 0; offset < 64; offset += 16) {
        ShiftMem2(offset);
        first = static_cast<char*>(manager_->Alloc(16, L"test", 1, 32));
        manager_->Free(first);
        if (reinterpret_cast<uintptr_t>(first) % 64 == 32) break;
    }
    ASSERT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 32u);
    void* block = manager_->Alloc(16, L"test", 1, 64);
    // Clamped to 32, the request lands on the same spot. Taken as 64, it would have to skip ahead
    // by 32 bytes to the next multiple of 64.
    EXPECT_EQ(block, first);
    manager_->Free(block);
}

TEST_P(MemManagerWiiTest, ReallocKeepsTheContentThatFits) {
    // The cases shrink, grow, keep the size, pass the 65536 limit so the new block comes from the
    // top, and move the content from the second heap to the first. The old block is taken with
    // flags 1 each time.
    const struct {
        unsigned long oldSize, newSize;
        unsigned int newFlags;
    } cases[] = {{100, 40, 1}, {100, 200, 1}, {100, 100, 1}, {100, 70000, 1}, {100, 50, 2}, {300, 600, 0x10002}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldSize << " -> " << c.newSize << " flags " << c.newFlags);
        uint64_t before = manager_->GetAvailableOverallMemory();
        unsigned char* old = static_cast<unsigned char*>(manager_->Alloc(c.oldSize, L"test", 1, 4));
        size_t usable = MEMGetSizeForMBlockExpHeap(old);
        ASSERT_GE(usable, c.oldSize);
        // The whole usable size is filled, not just the requested part. Since 7 is odd, the
        // pattern repeats only after 256 bytes, so content copied from a slightly wrong position
        // would not match.
        for (size_t i = 0; i < usable; ++i) old[i] = static_cast<unsigned char>(i * 7 + 1);
        unsigned char* fresh = static_cast<unsigned char*>(manager_->Realloc(old, c.newSize, L"test", c.newFlags, 4));
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(MEMFindContainHeap(fresh), (c.newFlags & 0xFFFF) == 2 ? Mem1Heap() : Mem2Heap());
        // What survives is the smaller of the old block's real size and the new request. If a
        // request for 100 gave 112 usable bytes, growing to 200 must keep 112 and shrinking to 40
        // must keep 40.
        size_t kept = usable < c.newSize ? usable : c.newSize;
        for (size_t i = 0; i < kept; ++i) ASSERT_EQ(fresh[i], static_cast<unsigned char>(i * 7 + 1)) << i;
        manager_->Free(fresh);
        // The old block went back to its heap.
        EXPECT_EQ(manager_->GetAvailableOverallMemory(), before);
    }
}

TEST_P(MemManagerWiiTest, ReallocWithNullOrZero) {
    uint64_t before = manager_->GetAvailableOverallMemory();
    // The three edge cases: null with size 0 allocates nothing, null with a size acts as Alloc,
    // and a block with size 0 acts as Free and returns null.
    EXPECT_EQ(manager_->Realloc(nullptr, 0, L"test", 1, 4), nullptr);
    EXPECT_EQ(manager_->GetAvailableOverallMemory(), before);

    void* block = manager_->Realloc(nullptr, 8, L"test", 1, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MEMFindContainHeap(block), Mem2Heap());
    EXPECT_LT(manager_->GetAvailableOverallMemory(), before);

    EXPECT_EQ(manager_->Realloc(block, 0, L"test", 1, 4), nullptr);
    EXPECT_EQ(manager_->GetAvailableOverallMemory(), before);
}

TEST_P(MemManagerWiiTest, FreeIgnoresWhatNeitherHeapHolds) {
    Arena otherArena = MakeArena(1 << 14);
    MEMHeapHandle other = MEMCreateExpHeapEx(otherArena.get(), 1 << 14, 0);
    void* foreign = MEMAllocFromExpHeapEx(other, 64, 16);
    // Measured after foreign is taken, so returning that block to its heap by mistake would raise
    // this figure.
    size_t otherFree = MEMGetTotalFreeSizeForExpHeap(other);
    uint64_t before = manager_->GetAvailableOverallMemory();
    int local = 0;

    manager_->Free(nullptr);
    manager_->Free(&local);
    manager_->Free(foreign);
    EXPECT_EQ(manager_->GetAvailableOverallMemory(), before);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(other), otherFree);
    // The heap record lies in otherArena, so the heap is closed before that memory is released at
    // the end of the scope.
    MEMDestroyExpHeap(other);
}

TEST_P(MemManagerWiiTest, BlockFromBeforeStartUpIsGrownWithItsContentAndFreedByTheHost) {
    // No manager is installed: the helpers take blocks from the host allocator.
    ASSERT_EQ(FtGetMemManager(), nullptr);
    char* early = static_cast<char*>(FtMalloc(40, L"early", FMEM_HEAP_DEFAULT, 1));
    // The text has 39 characters, so 40 bytes include the terminator and fill the block exactly.
    memcpy(early, "made before the heaps, grown after them", 40);
    char* other = static_cast<char*>(FtMalloc(16, L"early", FMEM_HEAP_DEFAULT, 1));
    ASSERT_TRUE(FtIsHostBlock(early));
    // Taken while both host blocks are live. The total returns to this value at the end, which
    // shows that host blocks are not counted in the heaps.
    uint64_t before = manager_->GetAvailableOverallMemory();

    char* grown = static_cast<char*>(manager_->Realloc(early, 200, L"t", FMEM_HEAP_DEFAULT, 4));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(memcmp(grown, "made before the heaps, grown after them", 40), 0);
    // The old block went back to the host (the leak checker sees any that did not).
    EXPECT_FALSE(FtIsHostBlock(early));
    manager_->Free(other);
    EXPECT_FALSE(FtIsHostBlock(other));
    EXPECT_LT(manager_->GetAvailableOverallMemory(), before);
    manager_->Free(grown);
    EXPECT_EQ(manager_->GetAvailableOverallMemory(), before);
}

TEST_P(MemManagerWiiTest, LargestBlockFollowsTheHeapOfTheFlags) {
    // Measured for an alignment of 32, the strictest that Alloc honours, so the answer holds for
    // any alignment asked for. GetMaxAllocatableBlock measures the first heap for an alignment of
    // 4 instead.
    EXPECT_EQ(manager_->GetLargestBlock(FMEM_HEAP_MEM1), MEMGetAllocatableSizeForExpHeapEx(Mem1Heap(), 32));
    EXPECT_EQ(manager_->GetLargestBlock(FMEM_HEAP_DEFAULT | FMEM_FROM_TOP),
              MEMGetAllocatableSizeForExpHeapEx(Mem2Heap(), 32));
    EXPECT_GT(manager_->GetLargestBlock(FMEM_HEAP_DEFAULT), manager_->GetLargestBlock(FMEM_HEAP_MEM1));
    // What it answers can be taken.
    void* block = manager_->Alloc(manager_->GetLargestBlock(FMEM_HEAP_MEM1), L"t", FMEM_HEAP_MEM1, 32);
    EXPECT_NE(block, nullptr);
    manager_->Free(block);
}

TEST_P(MemManagerWiiTest, StatisticsAgreeWithEachOther) {
    std::vector<void*> blocks;
    // Two blocks go to the first heap and three to the second, and they stay live during the
    // checks so that the figures are compared on partly used heaps.
    for (unsigned int flags : {1u, 2u, 0x10001u, 0x10002u, 0u}) blocks.push_back(manager_->Alloc(3000, L"t", flags, 8));

    // The totals are not split like the available figures: total "physical" covers both heaps,
    // while available "physical" covers the second alone.
    EXPECT_EQ(manager_->GetTotalPhysicalMemory(), manager_->GetTotalOverallMemory());
    EXPECT_EQ(manager_->GetAvailableOverallMemory(),
              manager_->GetAvailablePhysicalMemory() + manager_->GetAvailableVirtualMemory());
    // Each heap spans its whole arena, its record included.
    EXPECT_EQ(manager_->GetTotalVirtualMemory(), kMem1Size);
    EXPECT_EQ(manager_->GetTotalOverallMemory(), kMem1Size + kMem2Size);
    EXPECT_LE(manager_->GetMaxAllocatableBlock(), manager_->GetAvailableVirtualMemory());
    EXPECT_EQ(manager_->GetMaxAllocatableBlock(), MEMGetAllocatableSizeForExpHeapEx(Mem1Heap(), 4));
    EXPECT_EQ(manager_->GetAvailablePhysicalMemory(), MEMGetTotalFreeSizeForExpHeap(Mem2Heap()));

    for (void* block : blocks) manager_->Free(block);
}

TEST_P(MemManagerWiiTest, LargestBlockCanBeTakenWhole) {
    uint64_t largest = manager_->GetMaxAllocatableBlock();
    // The alignment of 4 matches the one the maximum was measured for; a stricter one could need
    // more room than the heap has.
    void* block = manager_->Alloc(largest, L"test", 2, 4);
    EXPECT_EQ(MEMFindContainHeap(block), Mem1Heap());
    EXPECT_EQ(manager_->GetMaxAllocatableBlock(), 0u);
    manager_->Free(block);
    EXPECT_EQ(manager_->GetMaxAllocatableBlock(), largest);
}

TEST_P(MemManagerWiiTest, AllocatorRecordGivesAlignedBlocksOfTheSecondHeap) {
    MEMAllocator* allocator = manager_->GetMEM2Allocator();
    void* block = MEMAllocFromAllocator(allocator, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    EXPECT_EQ(MEMFindContainHeap(block), Mem2Heap());
    // A block obtained through the allocator record belongs to the same heap, so the manager's own
    // Free can take it back.
    manager_->Free(block);
}

TEST_P(MemManagerWiiTest, BothHeapsServeSeveralThreads) {
    uint64_t before = manager_->GetAvailableOverallMemory();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([this, t] {
            std::vector<void*> mine;
            for (int i = 0; i < 1000; ++i) {
                // Sizes run from 16 to at most 715 bytes, and a thread holds no more than 11
                // blocks at once. Four threads therefore ask for at most 44 * 715 = 31460 bytes
                // together, far below either arena, so running out cannot disturb the test.
                mine.push_back(manager_->Alloc(16 + (i * 37 + t) % 700, L"thread", (i % 3 == 0) ? 2 : 1, 4));
                if (mine.size() > 10) {
                    manager_->Free(mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (void* b : mine) manager_->Free(b);
        });
    }
    for (std::thread& t : threads) t.join();
    // Compared after the joins, when no thread is still changing the heaps; an update lost between
    // threads would leave the total different.
    EXPECT_EQ(manager_->GetAvailableOverallMemory(), before);
}

TEST_P(MemManagerWiiTest, CopyMoveFillCompareActOnBytes) {
    char a[16] = "abcdefghijklmno";
    char b[16] = {};
    manager_->Copy(b, a, 16, 0);
    EXPECT_EQ(manager_->Compare(a, b, 16, 0), 0);
    // Source and target overlap: bytes 0 to 4 go to 2 to 6. A plain forward byte copy would read
    // bytes it had already overwritten and give "abababahijklmno".
    manager_->Move(a + 2, a, 5, 0);
    EXPECT_STREQ(a, "ababcdehijklmno");
    manager_->Fill(b, 'x', 3, 0);
    // b still holds the copied "abcd..." here, so the fourth byte shows that Fill stopped after
    // three.
    EXPECT_EQ(std::string(b, 4), "xxxd");
    EXPECT_LT(manager_->Compare("abc", "abd", 3, 0), 0);
    EXPECT_GT(manager_->Compare("abd", "abc", 3, 0), 0);
    // Zero bytes touch nothing, whatever the pointers.
    manager_->Copy(nullptr, nullptr, 0, 0);
    manager_->Fill(nullptr, 0, 0, 0);
    EXPECT_EQ(manager_->Compare(nullptr, nullptr, 0, 0), 0);
}

using MemManagerWiiDeathTest = MemManagerWiiTest;
INSTANTIATE_TEST_SUITE_P(Heaps, MemManagerWiiDeathTest, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("PassThrough") : std::string("Real");
                         });

TEST_P(MemManagerWiiDeathTest, RunningOutReportsTheHeapAndHalts) {
    // In this style the child starts the test program again and runs this test up to the failing
    // statement, so it builds its own fixture and heaps instead of inheriting a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first request is four times its arena and the second one byte over. The third, 262143,
    // rounds to 262144, the full arena size, and fails because the heap's record takes part of
    // that space.
    const struct {
        unsigned int flags;
        unsigned long size;
    } cases[] = {{2, 1 << 20}, {1, (1 << 20) + 1}, {0x10002, kMem1Size - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " size " << c.size);
        MEMHeapHandle heap = (c.flags & 0xFFFF) == 2 ? Mem1Heap() : Mem2Heap();
        // The report names the size after rounding: (1048577 + 3) & ~3 gives 1048580.
        unsigned long rounded = (c.size + 3) & ~3UL;
        std::string expected = "Total available memory  : " + std::to_string(MEMGetTotalFreeSizeForExpHeap(heap)) +
                               "\nLargest available memory: " +
                               std::to_string(MEMGetAllocatableSizeForExpHeapEx(heap, 4)) +
                               "\nWanted size             : " + std::to_string(rounded) +
                               "\n.*memmanagerwii.*147.*\\[Alloc\\] Not enough memory available!";
        EXPECT_DEATH(
            {
                OSSetReportSink(ReportToStderr, nullptr);
                manager_->Alloc(c.size, L"test", c.flags, 4);
            },
            expected);
    }
}

TEST_P(MemManagerWiiDeathTest, OneByteMoreThanTheLargestBlockHalts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint64_t largest = manager_->GetMaxAllocatableBlock();
    // The counterpart of taking the largest block whole: rounding can only raise largest + 1, so
    // the request cannot fit even in an empty heap.
    EXPECT_DEATH(manager_->Alloc(largest + 1, L"test", 2, 4), "Not enough memory available");
}

// Enough free memory in total, but only in holes smaller than the request:
// the report names the largest hole, not the sum.
TEST_P(MemManagerWiiDeathTest, RunningOutOfHolesReportsTheLargestHole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (PassThrough()) GTEST_SKIP() << "blocks handed to malloc leave no holes in the heap";
    std::vector<void*> blocks;
    // 40 * 4096 = 163840 bytes leave part of the first heap free. The next allocation takes that
    // remainder, so the later holes are the only free space.
    for (int i = 0; i < 40; i++) blocks.push_back(manager_->Alloc(4096, L"test", FMEM_HEAP_MEM1, 4));
    void* rest = manager_->Alloc(manager_->GetMaxAllocatableBlock(), L"test", FMEM_HEAP_MEM1, 4);
    // Freeing every second block leaves 20 holes with live blocks between them, which keeps
    // neighbours from merging. That is why the largest must stay below 8192, the size of two
    // blocks, although the total is well above it.
    for (size_t i = 0; i < blocks.size(); i += 2) manager_->Free(blocks[i]);
    uint64_t largest = manager_->GetMaxAllocatableBlock();
    uint64_t total = manager_->GetAvailableVirtualMemory();
    ASSERT_GE(largest, 4096u);
    ASSERT_LT(largest, 8192u);
    ASSERT_GT(total, 8192u);
    // A request that fits a hole is still served from one.
    void* fits = manager_->Alloc(4096, L"test", FMEM_HEAP_MEM1, 4);
    // One hole is used up, but others of the same size remain. Freeing the block afterwards brings
    // the total back to the value the expected report is built from.
    EXPECT_EQ(manager_->GetMaxAllocatableBlock(), largest);
    manager_->Free(fits);
    std::string expected = "Total available memory  : " + std::to_string(total) +
                           "\nLargest available memory: " + std::to_string(largest) +
                           "\nWanted size             : 8192\n.*memmanagerwii.*147.*Not enough memory available!";
    EXPECT_DEATH(
        {
            OSSetReportSink(ReportToStderr, nullptr);
            manager_->Alloc(8192, L"test", FMEM_HEAP_MEM1, 4);
        },
        expected);
    for (size_t i = 1; i < blocks.size(); i += 2) manager_->Free(blocks[i]);
    manager_->Free(rest);
}

TEST(MemManagerWiiInitDeathTest, HaltsWhenAHeapCannotBeCreated) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Too small to hold a heap. Each half of the test puts it in a different position, so the
    // second shows that Init gets past a good first arena before it fails.
    alignas(64) static char tiny[64];
    Arena big = MakeArena(1 << 16);
    {
        FMemManagerWii manager(tiny, tiny + sizeof tiny, big.get(), big.get() + (1 << 16), false);
        // Init runs in the child process, so the manager in this process creates no heaps and
        // there is no Exit to match.
        EXPECT_DEATH(manager.Init(), "memmanagerwii.*59.*MEM1 heap allocation error\\.");
    }
    {
        FMemManagerWii manager(big.get(), big.get() + (1 << 16), tiny, tiny + sizeof tiny, false);
        EXPECT_DEATH(manager.Init(), "memmanagerwii.*72.*MEM2 heap allocation error\\.");
    }
}

TEST(MemManagerWiiOS, DefaultManagerSpansTheOSArenas) {
    // The default manager works on the OS arenas, so they have to be set up before it is used.
    OSInit();
    FMemManagerWii manager;
    manager.Init();
    // The bounds are read after Init, so the comparison also depends on Init leaving them where
    // they were.
    uint64_t mem1 = uint64_t(static_cast<char*>(OSGetMEM1ArenaHi()) - static_cast<char*>(OSGetMEM1ArenaLo()));
    uint64_t mem2 = uint64_t(static_cast<char*>(OSGetMEM2ArenaHi()) - static_cast<char*>(OSGetMEM2ArenaLo()));
    EXPECT_EQ(manager.GetTotalVirtualMemory(), mem1);
    EXPECT_EQ(manager.GetTotalPhysicalMemory(), mem1 + mem2);

    void* block = manager.Alloc(1000, L"test", 2, 4);
    EXPECT_EQ(MEMFindContainHeap(block), reinterpret_cast<MEMHeapHandle>(OSGetMEM1ArenaLo()));
#ifdef ORVIX_SANITIZE
    // With this macro set, the block lies outside the OS arena, yet the heap lookup above still
    // names the first heap as its owner.
    EXPECT_FALSE(OSIsInArena(block));
#else
    EXPECT_TRUE(OSIsInArena(block));
#endif
    manager.Free(block);
    manager.Exit();
    // The statistics can still be asked for after Exit and then report nothing, as the heaps are
    // gone.
    EXPECT_EQ(manager.GetTotalOverallMemory(), 0u);
}

}  // namespace
