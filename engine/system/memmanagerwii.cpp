#include "engine/system/memmanagerwii.h"

#include <malloc.h>

#include <climits>
#include <cstring>

#include "platform/os/os.h"

namespace {

// Source name and lines that the panics of this manager report.
const char* const kPanicSource = "memmanagerwii";
constexpr int kPanicLineMem1 = 59;
constexpr int kPanicLineMem2 = 72;
constexpr int kPanicLineNotEnough = 147;
constexpr int kPanicLineInsufficient = 183;

// Blocks larger than this are taken from the top of their heap.
constexpr unsigned long kLargeBlock = 65536;

// A heap's size reaches from its record, at the start of the arena, to its end.
uint64_t HeapSize(MEMHeapHandle heap) {
    if (!heap) return 0;
    return uint64_t(static_cast<char*>(MEMGetHeapEndAddress(heap)) - reinterpret_cast<char*>(heap));
}

uint64_t HeapFree(MEMHeapHandle heap) { return heap ? MEMGetTotalFreeSizeForExpHeap(heap) : 0; }

}  // namespace

FMemManagerWii::FMemManagerWii() {
#ifdef ORVIX_SANITIZE
    m_PassThrough = true;
#endif
}

FMemManagerWii::FMemManagerWii(void* mem1Lo, void* mem1Hi, void* mem2Lo, void* mem2Hi, bool passThrough)
    : m_ArenaLo{mem1Lo, mem2Lo}, m_ArenaHi{mem1Hi, mem2Hi}, m_UseOSArenas(false), m_PassThrough(passThrough) {}

FMemManagerWii::~FMemManagerWii() {
    // A manager that was never shut down still releases its heaps' records.
    Exit();
}

void FMemManagerWii::Init() {
    if (m_Mem1Heap || m_Mem2Heap) return;
    if (m_UseOSArenas) {
        m_ArenaLo[0] = OSGetMEM1ArenaLo();
        m_ArenaHi[0] = OSGetMEM1ArenaHi();
        m_ArenaLo[1] = OSGetMEM2ArenaLo();
        m_ArenaHi[1] = OSGetMEM2ArenaHi();
    }
    const uint32_t hostOptions = m_PassThrough ? uint32_t(MEM_HEAP_OPT_PASS_THROUGH) : 0u;
    auto create = [hostOptions](void* lo, void* hi, uint32_t options) -> MEMHeapHandle {
        if (!lo || !hi || hi <= lo) return nullptr;
        return MEMCreateExpHeapEx(lo, size_t(static_cast<char*>(hi) - static_cast<char*>(lo)), options | hostOptions);
    };

    // Thread stacks and disc buffers come from the first-area heap on several
    // threads, so it is made thread-safe as well.
    m_Mem1Heap = create(m_ArenaLo[0], m_ArenaHi[0], MEM_HEAP_OPT_THREAD_SAFE);
    if (!m_Mem1Heap) OSPanic(kPanicSource, kPanicLineMem1, "MEM1 heap allocation error.\n");
    MEMInitAllocatorForExpHeap(&m_Mem1Allocator, m_Mem1Heap, 32);

    m_Mem2Heap = create(m_ArenaLo[1], m_ArenaHi[1], MEM_HEAP_OPT_THREAD_SAFE);
    if (!m_Mem2Heap) OSPanic(kPanicSource, kPanicLineMem2, "MEM2 heap allocation error.\n");
    MEMInitAllocatorForExpHeap(&m_Mem2Allocator, m_Mem2Heap, 32);
}

void FMemManagerWii::Exit() {
    if (m_Mem1Heap) MEMDestroyExpHeap(m_Mem1Heap);
    if (m_Mem2Heap) MEMDestroyExpHeap(m_Mem2Heap);
    m_Mem1Heap = nullptr;
    m_Mem2Heap = nullptr;
}

void* FMemManagerWii::Alloc(unsigned long size, const wchar_t*, unsigned int flags, unsigned int alignment) {
    // A size so large that rounding would wrap around stays unsatisfiable.
    unsigned long rounded = size > ULONG_MAX - 3 ? (ULONG_MAX & ~3UL) : (size + 3) & ~3UL;
    if (alignment < 4) alignment = 4;
    if (alignment > 32) alignment = 32;
    MEMHeapHandle heap = HeapOf(flags);
    int signedAlignment = ((flags & FMEM_FROM_TOP) || rounded > kLargeBlock) ? -int(alignment) : int(alignment);

    void* block = MEMAllocFromExpHeapEx(heap, rounded, signedAlignment);
    if (block) return block;
    // The largest block is looked for only once an allocation failed: the
    // search walks every free block, which a heap with many holes makes far
    // dearer than the allocation itself. A block from the top fits exactly
    // when one from the bottom does, so the panics are the ones a check made
    // before the allocation would have raised.
    size_t largest = MEMGetAllocatableSizeForExpHeapEx(heap, int(alignment));
    if (largest < rounded) {
        // Sizes are printed at full width: a host heap may exceed 2 GiB.
        OSReport("Total available memory  : %llu\n", (unsigned long long)MEMGetTotalFreeSizeForExpHeap(heap));
        OSReport("Largest available memory: %llu\n", (unsigned long long)largest);
        OSReport("Wanted size             : %llu\n", (unsigned long long)rounded);
        OSPanic(kPanicSource, kPanicLineNotEnough, "[Alloc] Not enough memory available!");
    }
    OSPanic(kPanicSource, kPanicLineInsufficient, "[Alloc] Insufficent Memory!\n");
}

MEMHeapHandle FMemManagerWii::HeapOf(unsigned int flags) const {
    return (flags & 0xFFFF) == FMEM_HEAP_MEM1 ? m_Mem1Heap : m_Mem2Heap;
}

void* FMemManagerWii::Realloc(void* block, unsigned long size, const wchar_t* tag, unsigned int flags,
                              unsigned int alignment) {
    if (block && size) {
        void* fresh = Alloc(size, tag, flags, alignment);
        // A block from before start-up has the host's size and goes back to the host.
        bool host = FtIsHostBlock(block);
        size_t old = host ? malloc_usable_size(block) : MEMGetSizeForMBlockExpHeap(block);
        Copy(fresh, block, old < size ? old : size, 0);
        Free(block);
        return fresh;
    }
    if (block) {
        Free(block);
        return nullptr;
    }
    if (size) return Alloc(size, tag, flags, alignment);
    return nullptr;
}

void FMemManagerWii::Free(void* block) {
    if (!block) return;
    // A block inside the range of one of the two heaps goes straight back to
    // it; only other blocks (those of pass-through heaps, which lie outside the
    // ranges, and blocks from before start-up) need the search through every
    // heap of the process under its lock.
    for (MEMHeapHandle own : {m_Mem1Heap, m_Mem2Heap}) {
        if (own && block >= static_cast<void*>(own) && block < MEMGetHeapEndAddress(own)) {
            MEMFreeToExpHeap(own, block);
            return;
        }
    }
    MEMHeapHandle heap = MEMFindContainHeap(block);
    if (heap && (heap == m_Mem1Heap || heap == m_Mem2Heap)) {
        MEMFreeToExpHeap(heap, block);
    } else {
        FtFreeHostBlock(block);
    }
}

// Zero-length operations touch no memory, so null pointers are fine with them.
void FMemManagerWii::Copy(void* dst, const void* src, unsigned long size, unsigned int) {
    if (size) memcpy(dst, src, size);
}

void FMemManagerWii::Move(void* dst, const void* src, unsigned long size, unsigned int) {
    if (size) memmove(dst, src, size);
}

void FMemManagerWii::Fill(void* dst, int value, unsigned long size, unsigned int) {
    if (size) memset(dst, value, size);
}

int FMemManagerWii::Compare(const void* a, const void* b, unsigned long size, unsigned int) {
    return size ? memcmp(a, b, size) : 0;
}

void FMemManagerWii::Dump(FTextDevice*, int) {}

uint64_t FMemManagerWii::GetAvailableOverallMemory() { return HeapFree(m_Mem1Heap) + HeapFree(m_Mem2Heap); }

uint64_t FMemManagerWii::GetAvailablePhysicalMemory() { return HeapFree(m_Mem2Heap); }

uint64_t FMemManagerWii::GetAvailableVirtualMemory() { return HeapFree(m_Mem1Heap); }

uint64_t FMemManagerWii::GetTotalOverallMemory() { return HeapSize(m_Mem1Heap) + HeapSize(m_Mem2Heap); }

uint64_t FMemManagerWii::GetTotalPhysicalMemory() { return GetTotalOverallMemory(); }

uint64_t FMemManagerWii::GetTotalVirtualMemory() { return HeapSize(m_Mem1Heap); }

uint64_t FMemManagerWii::GetMaxAllocatableBlock() {
    return m_Mem1Heap ? MEMGetAllocatableSizeForExpHeapEx(m_Mem1Heap, 4) : 0;
}

uint64_t FMemManagerWii::GetLargestBlock(unsigned int flags) {
    MEMHeapHandle heap = HeapOf(flags);
    // The widest alignment Alloc uses, so the answer holds for every call.
    return heap ? MEMGetAllocatableSizeForExpHeapEx(heap, 32) : 0;
}
