// Host stand-in for the console's expanded heaps: a heap manages one address
// range, gives blocks from its bottom or its top with any power-of-two
// alignment, merges freed neighbours and answers size queries. The heap's own
// record lies at the start of its range; the handle is that record's address.
#pragma once

#include <cstddef>
#include <cstdint>

struct MEMExpHeap;
typedef MEMExpHeap* MEMHeapHandle;

// Heap options of MEMCreateExpHeapEx.
enum : uint32_t {
    // Every operation on the heap takes the heap's own lock.
    MEM_HEAP_OPT_THREAD_SAFE = 4,
    // Host addition: blocks come from the host allocator (posix_memalign, so
    // each may be released with free()), while the heap still charges their
    // sizes against its range, so free-size queries and out-of-memory rules
    // behave as with blocks inside the range. Used under the sanitizers so
    // that every block is visible to them.
    MEM_HEAP_OPT_PASS_THROUGH = 0x8000,
};

// Every block is aligned to at least this many bytes on the host: 64-bit
// objects need more than the console's 4, and 16 is what malloc gives.
constexpr size_t MEM_HEAP_MIN_ALIGNMENT = 16;

// Creates a heap over [start, start + size). The start is raised and the end
// lowered to MEM_HEAP_MIN_ALIGNMENT. Null when the range is too small, or
// overlaps a heap that is still alive.
MEMHeapHandle MEMCreateExpHeapEx(void* start, size_t size, uint32_t options);
// Ends the heap. Blocks of a pass-through heap that are still alive stay valid
// host blocks (free() releases them); nothing else is touched.
void MEMDestroyExpHeap(MEMHeapHandle heap);

// Gives a block of at least size bytes, or null. The magnitude of alignment is
// the block's alignment (a power of two); a positive value takes the block from
// the bottom of the heap, a negative one from the top.
void* MEMAllocFromExpHeapEx(MEMHeapHandle heap, size_t size, int alignment);
// Returns a block to its heap; null and pointers that are not live blocks of
// the heap are ignored (the latter with a report line).
void MEMFreeToExpHeap(MEMHeapHandle heap, void* block);

// The largest block the heap can give with the alignment (its magnitude).
size_t MEMGetAllocatableSizeForExpHeapEx(MEMHeapHandle heap, int alignment);
// The sum of the free bytes of the heap.
size_t MEMGetTotalFreeSizeForExpHeap(MEMHeapHandle heap);
// The usable size of a live block (0 for a pointer that is no live block).
size_t MEMGetSizeForMBlockExpHeap(const void* block);
// The heap whose range (or, for a pass-through heap, whose live blocks)
// contains the address; null when there is none.
MEMHeapHandle MEMFindContainHeap(const void* block);
// The end of the heap's range; the handle is its start.
void* MEMGetHeapEndAddress(MEMHeapHandle heap);

// An allocator record binds a heap and an alignment behind two function hooks,
// for libraries that take a record instead of an allocation function.
struct MEMAllocator {
    void* (*alloc)(MEMAllocator* allocator, size_t size) = nullptr;
    void (*free)(MEMAllocator* allocator, void* block) = nullptr;
    MEMHeapHandle heap = nullptr;
    int alignment = 0;
};

void MEMInitAllocatorForExpHeap(MEMAllocator* allocator, MEMHeapHandle heap, int alignment);
void* MEMAllocFromAllocator(MEMAllocator* allocator, size_t size);
void MEMFreeToAllocator(MEMAllocator* allocator, void* block);
