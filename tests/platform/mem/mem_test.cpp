/*
 * Tests the expanded heap, which hands out blocks from a range of memory the caller supplies. A
 * positive alignment takes a block from the bottom of the range, a negative one from the top. The
 * plain tests lay heaps over local buffers, while the ExpHeapTest cases run once for each of four
 * option sets. In pass-through mode the blocks come from the host's allocator, yet the heap must
 * keep the same accounts as a real one. Much rests on comparing the free size with its value
 * before the first allocation.
 */
#include "platform/mem/mem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"

namespace {

// A 64-byte aligned buffer that heaps are laid over.
class Buffer {
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so buffer sizes must be
    // multiples of 64. The alignment also lets tests work out expected addresses as plain offsets
    // from begin().
    explicit Buffer(size_t size) : size_(size), bytes_(static_cast<char*>(aligned_alloc(64, size))) {}
    ~Buffer() { free(bytes_); }
    // The destructor frees the bytes, so a copy would free them a second time.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    char* begin() const { return bytes_; }
    char* end() const { return bytes_ + size_; }
    size_t size() const { return size_; }

private:
    size_t size_;
    char* bytes_;
};

// The context is the address of a std::string. Text is appended, so a test that wants only the
// next report clears the string first.
void CaptureReport(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

bool Inside(const void* p, const Buffer& b) { return p >= b.begin() && p < b.end(); }

// A heap over a fresh 1 MiB buffer; real or pass-through by the parameter.
class ExpHeapTest : public ::testing::TestWithParam<uint32_t> {
protected:
    // The free size of the untouched heap is the baseline that tests compare with once they have
    // freed their blocks.
    void SetUp() override {
        heap_ = MEMCreateExpHeapEx(buffer_.begin(), buffer_.size(), GetParam());
        ASSERT_NE(heap_, nullptr);
        initialFree_ = MEMGetTotalFreeSizeForExpHeap(heap_);
    }
    void TearDown() override {
        // The heap's record lies inside buffer_, so the heap goes here, before the fixture's
        // members are destroyed.
        MEMDestroyExpHeap(heap_);
        OSSetReportSink(nullptr, nullptr);
    }
    bool PassThrough() const { return (GetParam() & MEM_HEAP_OPT_PASS_THROUGH) != 0; }

    Buffer buffer_{1 << 20};
    MEMHeapHandle heap_ = nullptr;
    size_t initialFree_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Modes, ExpHeapTest,
                         ::testing::Values(0u, uint32_t(MEM_HEAP_OPT_THREAD_SAFE), uint32_t(MEM_HEAP_OPT_PASS_THROUGH),
                                           uint32_t(MEM_HEAP_OPT_PASS_THROUGH | MEM_HEAP_OPT_THREAD_SAFE)),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // Gives the suffixes Heap, HeapThreadSafe, PassThrough and
                             // PassThroughThreadSafe. GoogleTest needs them to be unique and free
                             // of punctuation.
                             std::string name = (info.param & MEM_HEAP_OPT_PASS_THROUGH) ? "PassThrough" : "Heap";
                             return name + ((info.param & MEM_HEAP_OPT_THREAD_SAFE) ? "ThreadSafe" : "");
                         });

TEST(ExpHeap, RecordLiesAtStartOfRangeAndEndIsAligned) {
    Buffer buffer(4096);
    MEMHeapHandle heap = MEMCreateExpHeapEx(buffer.begin(), 3992, 0);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(static_cast<void*>(heap), buffer.begin());
    // 3992 is 8 more than a multiple of 16, so the end drops to 3984.
    EXPECT_EQ(MEMGetHeapEndAddress(heap), buffer.begin() + 3984);  // lowered to 16
    EXPECT_LT(MEMGetTotalFreeSizeForExpHeap(heap), size_t(3984));
    MEMDestroyExpHeap(heap);

    // An unaligned start is raised to the next 16 bytes.
    heap = MEMCreateExpHeapEx(buffer.begin() + 3, 4000, 0);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(static_cast<void*>(heap), buffer.begin() + 16);
    MEMDestroyExpHeap(heap);
}

TEST(ExpHeap, RefusesUnusableRanges) {
    Buffer buffer(4096);
    EXPECT_EQ(MEMCreateExpHeapEx(nullptr, 4096, 0), nullptr);
    // 64 bytes leave no room for the heap's record and a block.
    EXPECT_EQ(MEMCreateExpHeapEx(buffer.begin(), 64, 0), nullptr);
    EXPECT_EQ(MEMCreateExpHeapEx(buffer.begin(), 0, 0), nullptr);

    // A second heap over a live heap's range would overwrite its record.
    std::string report;
    OSSetReportSink(CaptureReport, &report);
    MEMHeapHandle heap = MEMCreateExpHeapEx(buffer.begin(), 2048, 0);
    ASSERT_NE(heap, nullptr);
    // The range 1024 to 3072 cuts into the live heap at 0 to 2048. The next heap starts exactly at
    // 2048 and is accepted, since a range's end is not part of it.
    EXPECT_EQ(MEMCreateExpHeapEx(buffer.begin() + 1024, 2048, 0), nullptr);
    EXPECT_NE(report.find("overlaps"), std::string::npos);
    MEMHeapHandle beside = MEMCreateExpHeapEx(buffer.begin() + 2048, 2048, 0);
    EXPECT_NE(beside, nullptr);
    MEMDestroyExpHeap(beside);
    MEMDestroyExpHeap(heap);
    OSSetReportSink(nullptr, nullptr);
    // The range refused above is accepted once the heap under it is destroyed.
    heap = MEMCreateExpHeapEx(buffer.begin() + 1024, 2048, 0);
    EXPECT_NE(heap, nullptr);
    MEMDestroyExpHeap(heap);
}

TEST(ExpHeap, BlocksComeFromTheRequestedEndWithTheirAlignment) {
    struct Case {
        size_t size;
        int alignment;
    };
    const Case cases[] = {{1, 4},      {100, 16},  {65536, 32},  {7, 64},  {3000, 4096},
                          {1, -4},     {100, -16}, {65540, -32}, {7, -64}, {3000, -4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
        Buffer buffer(1 << 20);
        MEMHeapHandle heap = MEMCreateExpHeapEx(buffer.begin(), buffer.size(), 0);
        char* block = static_cast<char*>(MEMAllocFromExpHeapEx(heap, c.size, c.alignment));
        ASSERT_NE(block, nullptr);
        // Blocks are aligned to at least 16 bytes, so a request for 4 is held to 16.
        size_t align = size_t(std::max(std::abs(c.alignment), 16));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % align, 0u);
        EXPECT_GE(MEMGetSizeForMBlockExpHeap(block), c.size);
        if (c.alignment > 0) {
            // Just past the heap record and the block header.
            EXPECT_LT(block - buffer.begin(), 256 + c.alignment);
        } else {
            // The gap above a top block comes from rounding the size up to 16 and the address down
            // to the alignment. A request for 100 bytes takes 112, which alone leaves 12 bytes.
            EXPECT_LT(buffer.end() - (block + c.size), 16 + std::abs(c.alignment));
        }
        memset(block, 0xAB, c.size);
        MEMDestroyExpHeap(heap);
    }
}

TEST(ExpHeap, RefusesAlignmentsThatAreNoPowerOfTwo) {
    Buffer buffer(4096);
    MEMHeapHandle heap = MEMCreateExpHeapEx(buffer.begin(), buffer.size(), 0);
    // The sign only picks the end, so -48 is judged as 48. The size query answers 0 for the same
    // values that make an allocation fail.
    for (int alignment : {0, 3, 24, -48}) {
        EXPECT_EQ(MEMAllocFromExpHeapEx(heap, 16, alignment), nullptr) << alignment;
        EXPECT_EQ(MEMGetAllocatableSizeForExpHeapEx(heap, alignment), 0u) << alignment;
    }
    MEMDestroyExpHeap(heap);
}

TEST(ExpHeap, BottomAndTopBlocksFillFromOppositeEnds) {
    Buffer buffer(1 << 16);
    MEMHeapHandle heap = MEMCreateExpHeapEx(buffer.begin(), buffer.size(), 0);
    std::vector<char*> low, high;
    for (int i = 0; i < 8; ++i) {
        low.push_back(static_cast<char*>(MEMAllocFromExpHeapEx(heap, 1000, 16)));
        high.push_back(static_cast<char*>(MEMAllocFromExpHeapEx(heap, 1000, -16)));
    }
    for (int i = 1; i < 8; ++i) {
        EXPECT_GT(low[i], low[i - 1]);
        EXPECT_LT(high[i], high[i - 1]);
    }
    // Each block costs 1008 bytes plus a 32-byte header, so eight take 8320 from either end of the
    // 65536 and the two groups stay well apart.
    EXPECT_LT(low.back() + 1000, high.back());
    MEMDestroyExpHeap(heap);
}

TEST(ExpHeap, AllocatableSizeIsExactlyWhatCanBeGiven) {
    for (int alignment : {4, 16, 32, 256, -4, -32, -256}) {
        SCOPED_TRACE(alignment);
        Buffer buffer(1 << 16);
        MEMHeapHandle heap = MEMCreateExpHeapEx(buffer.begin(), buffer.size(), 0);
        // Fragment the heap: a used block in the middle leaves two free regions.
        void* middle = MEMAllocFromExpHeapEx(heap, 20000, 16);
        // The filler keeps the hole left by middle from merging with the free space above it. The
        // largest block is then smaller than the total free size.
        void* filler = MEMAllocFromExpHeapEx(heap, 10000, 16);
        MEMFreeToExpHeap(heap, middle);
        size_t largest = MEMGetAllocatableSizeForExpHeapEx(heap, alignment);
        ASSERT_GT(largest, 0u);
        EXPECT_LE(largest, MEMGetTotalFreeSizeForExpHeap(heap));
        // The answer must be exact: one byte more is refused, while the size itself is granted
        // below.
        EXPECT_EQ(MEMAllocFromExpHeapEx(heap, largest + 1, alignment), nullptr);
        void* block = MEMAllocFromExpHeapEx(heap, largest, alignment);
        EXPECT_NE(block, nullptr);
        MEMFreeToExpHeap(heap, block);
        MEMFreeToExpHeap(heap, filler);
        MEMDestroyExpHeap(heap);
    }
}

TEST_P(ExpHeapTest, FreeingEverythingInAnyOrderRestoresOneFreeRegion) {
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        std::vector<std::pair<char*, size_t>> blocks;
        for (int i = 0; i < 200; ++i) {
            size_t size = 1 + random() % 3000;
            // Gives 4, 8, 16, 32 or 64, from either end. Even 200 blocks of 3000 bytes take 200 *
            // 3040 = 608000 bytes plus padding, so the 1 MiB heap never runs out.
            int alignment = (4 << (random() % 5)) * ((random() & 1) ? 1 : -1);
            char* block = static_cast<char*>(MEMAllocFromExpHeapEx(heap_, size, alignment));
            ASSERT_NE(block, nullptr);
            memset(block, i & 0xFF, size);
            blocks.emplace_back(block, size);
        }
        // No block overlaps another: each still holds its own pattern.
        for (size_t i = 0; i < blocks.size(); ++i) {
            const auto& b = blocks[i];
            ASSERT_TRUE(std::all_of(b.first, b.first + b.second, [i](char c) { return c == char(i & 0xFF); })) << i;
        }
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (const auto& b : blocks) MEMFreeToExpHeap(heap_, b.first);
        EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap_), initialFree_);
        // An equal total alone could still hide split regions. Only when all neighbours have
        // merged can one block take the whole free size.
        EXPECT_EQ(MEMGetAllocatableSizeForExpHeapEx(heap_, 16), initialFree_);
    }
}

TEST_P(ExpHeapTest, FreeSizeAccountsBlockAndHeader) {
    // A block of n bytes costs n rounded to 16 plus its 32-byte header, in
    // both modes, so statistics agree whatever holds the blocks.
    void* a = MEMAllocFromExpHeapEx(heap_, 100, 16);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap_), initialFree_ - 112 - 32);
    void* b = MEMAllocFromExpHeapEx(heap_, 65540, -16);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap_), initialFree_ - 112 - 32 - 65552 - 32);
    // With one block at the bottom and one at the top, the free space between them is a single
    // region, so the largest block equals the total. The reported size already leaves out the
    // header that block would need.
    EXPECT_EQ(MEMGetAllocatableSizeForExpHeapEx(heap_, 16), MEMGetTotalFreeSizeForExpHeap(heap_));
    MEMFreeToExpHeap(heap_, a);
    MEMFreeToExpHeap(heap_, b);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap_), initialFree_);
}

TEST_P(ExpHeapTest, RefusesWhatDoesNotFitAndRecoversAfterFree) {
    EXPECT_EQ(MEMAllocFromExpHeapEx(heap_, initialFree_ + 1, 16), nullptr);
    // Rounding this size up to 16 would wrap around to 0, so it has to be refused before it can
    // pass for a tiny request.
    EXPECT_EQ(MEMAllocFromExpHeapEx(heap_, size_t(-1), 16), nullptr);
    void* all = MEMAllocFromExpHeapEx(heap_, initialFree_, -16);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap_), 0u);
    EXPECT_EQ(MEMAllocFromExpHeapEx(heap_, 1, 16), nullptr);
    MEMFreeToExpHeap(heap_, all);
    void* one = MEMAllocFromExpHeapEx(heap_, 1, 16);
    EXPECT_NE(one, nullptr);
    MEMFreeToExpHeap(heap_, one);
}

TEST_P(ExpHeapTest, FindsTheHeapOfItsBlocks) {
    Buffer other(1 << 14);
    MEMHeapHandle second = MEMCreateExpHeapEx(other.begin(), other.size(), GetParam());
    void* a = MEMAllocFromExpHeapEx(heap_, 40, 16);
    void* b = MEMAllocFromExpHeapEx(second, 40, -16);
    EXPECT_EQ(MEMFindContainHeap(a), heap_);
    EXPECT_EQ(MEMFindContainHeap(b), second);
    // A pass-through block lies outside the heap's range, so its heap cannot be found by comparing
    // addresses with that range.
    EXPECT_EQ(Inside(a, buffer_), !PassThrough());
    int local = 0;
    EXPECT_EQ(MEMFindContainHeap(&local), nullptr);
    EXPECT_EQ(MEMFindContainHeap(nullptr), nullptr);
    EXPECT_EQ(MEMGetSizeForMBlockExpHeap(&local), 0u);
    MEMFreeToExpHeap(second, b);
    MEMDestroyExpHeap(second);
    EXPECT_EQ(MEMFindContainHeap(b), nullptr);
    MEMFreeToExpHeap(heap_, a);
}

TEST_P(ExpHeapTest, IgnoresWhatIsNoLiveBlock) {
    std::string report;
    OSSetReportSink(CaptureReport, &report);
    char* block = static_cast<char*>(MEMAllocFromExpHeapEx(heap_, 200, 16));
    size_t freeWithBlock = MEMGetTotalFreeSizeForExpHeap(heap_);
    int local = 0;
    // This address is aligned like a block but is not the start of one. None of these four calls
    // may change the free size.
    MEMFreeToExpHeap(heap_, block + 16);  // inside a block
    MEMFreeToExpHeap(heap_, &local);      // not of this heap
    MEMFreeToExpHeap(heap_, nullptr);
    MEMFreeToExpHeap(nullptr, block);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap_), freeWithBlock);
    EXPECT_NE(report.find("no live block"), std::string::npos);

    MEMFreeToExpHeap(heap_, block);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap_), initialFree_);
    report.clear();
    // The free size must stay at the baseline: counting the block again would push it above what
    // the heap holds.
    MEMFreeToExpHeap(heap_, block);  // second free
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap_), initialFree_);
    EXPECT_NE(report.find("no live block"), std::string::npos);
}

TEST_P(ExpHeapTest, UsableSizeCoversTheRequest) {
    for (size_t size : {size_t(1), size_t(15), size_t(16), size_t(100), size_t(70000)}) {
        void* block = MEMAllocFromExpHeapEx(heap_, size, size > 65536 ? -16 : 16);
        size_t usable = MEMGetSizeForMBlockExpHeap(block);
        EXPECT_GE(usable, size);
        // A pass-through block is exactly as large as asked, so the
        // sanitizers catch any access past the request.
        if (PassThrough()) {
            EXPECT_EQ(usable, size);
        }
        // Writes the full reported size, not just the request, so the heap must really own every
        // byte it reports.
        memset(block, 1, usable);
        MEMFreeToExpHeap(heap_, block);
    }
}

TEST_P(ExpHeapTest, AllocatorRecordUsesItsHeapAndAlignment) {
    MEMAllocator allocator;
    MEMInitAllocatorForExpHeap(&allocator, heap_, 32);
    void* block = MEMAllocFromAllocator(&allocator, 50);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    EXPECT_EQ(MEMFindContainHeap(block), heap_);
    MEMFreeToAllocator(&allocator, block);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap_), initialFree_);
}

TEST(ExpHeap, ThreadSafeHeapServesSeveralThreads) {
    for (uint32_t options : {uint32_t(MEM_HEAP_OPT_THREAD_SAFE),
                             uint32_t(MEM_HEAP_OPT_THREAD_SAFE | MEM_HEAP_OPT_PASS_THROUGH)}) {
        SCOPED_TRACE(options);
        Buffer buffer(1 << 20);
        MEMHeapHandle heap = MEMCreateExpHeapEx(buffer.begin(), buffer.size(), options);
        size_t initialFree = MEMGetTotalFreeSizeForExpHeap(heap);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // Each thread frees only blocks from its own list, which holds at most 20. Four lists
            // of blocks up to 512 bytes plus header need about 43 KiB, far below 1 MiB.
            threads.emplace_back([heap, t] {
                std::mt19937 random(t);
                std::vector<void*> mine;
                for (int i = 0; i < 2000; ++i) {
                    if (mine.size() < 20 && (random() & 1)) {
                        void* b = MEMAllocFromExpHeapEx(heap, 1 + random() % 500, (random() & 1) ? 16 : -16);
                        if (b) mine.push_back(b);
                    } else if (!mine.empty()) {
                        MEMFreeToExpHeap(heap, mine.back());
                        mine.pop_back();
                    }
                    // The result is dropped. The call is here to search the heaps while other
                    // threads are changing them.
                    MEMFindContainHeap(&mine);
                }
                for (void* b : mine) MEMFreeToExpHeap(heap, b);
            });
        }
        for (std::thread& t : threads) t.join();
        // Read after the join, when every thread has returned its remaining blocks, so a lost
        // update in the accounts would show as a difference.
        EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap), initialFree);
        MEMDestroyExpHeap(heap);
    }
}

TEST(ExpHeapPassThrough, LiveBlocksOutliveTheHeapAsHostBlocks) {
    Buffer buffer(1 << 14);
    MEMHeapHandle heap = MEMCreateExpHeapEx(buffer.begin(), buffer.size(), MEM_HEAP_OPT_PASS_THROUGH);
    void* block = MEMAllocFromExpHeapEx(heap, 64, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(Inside(block, buffer));
    MEMDestroyExpHeap(heap);
    EXPECT_EQ(MEMFindContainHeap(block), nullptr);
    memset(block, 0, 64);
    // Destroying the heap does not free its live pass-through blocks, so whoever holds one must
    // hand it to the host's free.
    free(block);
}

TEST(ExpHeapPassThrough, AccountsLikeARealHeap) {
    Buffer realBuffer(1 << 18), passBuffer(1 << 18);
    MEMHeapHandle real = MEMCreateExpHeapEx(realBuffer.begin(), realBuffer.size(), 0);
    MEMHeapHandle pass = MEMCreateExpHeapEx(passBuffer.begin(), passBuffer.size(), MEM_HEAP_OPT_PASS_THROUGH);
    ASSERT_EQ(MEMGetTotalFreeSizeForExpHeap(real), MEMGetTotalFreeSizeForExpHeap(pass));
    std::mt19937 random(3);
    int refusedReal = 0, refusedPass = 0;
    std::vector<void*> passBlocks;
    for (int i = 0; i < 400; ++i) {
        size_t size = 1 + random() % 4000;
        // Both alignments are 16, so no padding arises, and nothing is freed during the loop, so
        // the real heap keeps one free region. That is why the two totals can match after every
        // request.
        int alignment = (random() & 1) ? 16 : -16;
        refusedReal += MEMAllocFromExpHeapEx(real, size, alignment) == nullptr;
        void* block = MEMAllocFromExpHeapEx(pass, size, alignment);
        refusedPass += block == nullptr;
        if (block) passBlocks.push_back(block);
        ASSERT_EQ(MEMGetTotalFreeSizeForExpHeap(real), MEMGetTotalFreeSizeForExpHeap(pass)) << i;
    }
    // 400 requests averaging about 2000 bytes far exceed the 256 KiB range, so both heaps must
    // refuse some, and equally many.
    EXPECT_GT(refusedReal, 0);
    EXPECT_EQ(refusedReal, refusedPass);
    // Only the pass-through blocks are kept and freed one by one, as they would outlive their
    // heap. The real heap's blocks lie in realBuffer and go with it.
    for (void* block : passBlocks) MEMFreeToExpHeap(pass, block);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(pass), MEMGetAllocatableSizeForExpHeapEx(pass, 16));
    MEMDestroyExpHeap(real);
    MEMDestroyExpHeap(pass);
}

}  // namespace
