#include "platform/mem/mem.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/os/os.h"

namespace {

constexpr uint16_t kUsedSignature = 0x5544;  // "UD"
constexpr uint16_t kFreeSignature = 0x4652;  // "FR"
constexpr uint32_t kHeapSignature = 0x45585048;  // "EXPH"
constexpr size_t kAlign = MEM_HEAP_MIN_ALIGNMENT;

// Header in front of every block of a heap, used or free. Free blocks are kept
// in a list sorted by address so that neighbours can be merged.
struct Block {
    uint16_t signature;
    uint16_t fromTop;
    uint32_t offset;  // alignment padding between the block's region start and this header
    size_t size;      // usable bytes after the header
    Block* prev;
    Block* next;
};
constexpr size_t kHeader = sizeof(Block);
static_assert(kHeader % kAlign == 0, "block headers keep the data aligned");
// A leftover smaller than this stays with the block it came from.
constexpr size_t kMinFreeRegion = kHeader + kAlign;

char* AlignUp(char* p, size_t align) {
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + align - 1) & ~uintptr_t(align - 1));
}
char* AlignDown(char* p, size_t align) {
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(align - 1));
}
size_t RoundUp(size_t n, size_t align) { return (n + align - 1) & ~(align - 1); }
char* DataOf(Block* b) { return reinterpret_cast<char*>(b) + kHeader; }
char* EndOf(Block* b) { return DataOf(b) + b->size; }

// Magnitude of a signed alignment raised to the host minimum; 0 when it is not
// a power of two.
size_t AlignmentOf(int alignment) {
    uint64_t m = alignment < 0 ? uint64_t(-int64_t(alignment)) : uint64_t(alignment);
    if (m == 0 || (m & (m - 1)) != 0) return 0;
    return m < kAlign ? kAlign : size_t(m);
}

// Live blocks of a pass-through heap and their requested sizes, in an
// open-addressing table kept in host memory.
class BlockTable {
public:
    ~BlockTable() { free(slots_); }

    size_t* Find(const void* block) const {
        if (!slots_) return nullptr;
        for (size_t i = Hash(block) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].block == block) return &slots_[i].size;
            if (!slots_[i].block) return nullptr;
        }
    }

    bool Insert(void* block, size_t size) {
        if ((count_ + 1) * 4 > Capacity() * 3 && !Grow()) return false;
        Place(slots_, mask_, block, size);
        ++count_;
        return true;
    }

    void Erase(const void* block) {
        if (!slots_) return;
        size_t i = Hash(block) & mask_;
        while (slots_[i].block != block) {
            if (!slots_[i].block) return;
            i = (i + 1) & mask_;
        }
        // Shift later members of the probe run back so lookups stay unbroken.
        for (size_t j = (i + 1) & mask_; slots_[j].block; j = (j + 1) & mask_) {
            size_t home = Hash(slots_[j].block) & mask_;
            bool movable = (i <= j) ? (home <= i || home > j) : (home <= i && home > j);
            if (movable) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = Slot{};
        --count_;
    }

private:
    struct Slot {
        void* block = nullptr;
        size_t size = 0;
    };

    static size_t Hash(const void* p) { return size_t((reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 16); }
    size_t Capacity() const { return slots_ ? mask_ + 1 : 0; }

    static void Place(Slot* slots, size_t mask, void* block, size_t size) {
        size_t i = Hash(block) & mask;
        while (slots[i].block) i = (i + 1) & mask;
        slots[i].block = block;
        slots[i].size = size;
    }

    bool Grow() {
        size_t capacity = Capacity() ? Capacity() * 2 : 64;
        Slot* fresh = static_cast<Slot*>(calloc(capacity, sizeof(Slot)));
        if (!fresh) return false;
        for (size_t i = 0; i < Capacity(); ++i) {
            if (slots_[i].block) Place(fresh, capacity - 1, slots_[i].block, slots_[i].size);
        }
        free(slots_);
        slots_ = fresh;
        mask_ = capacity - 1;
        return true;
    }

    Slot* slots_ = nullptr;
    size_t mask_ = 0;
    size_t count_ = 0;
};

}  // namespace

// The heap's record, at the start of its range.
struct MEMExpHeap {
    uint32_t signature = kHeapSignature;
    uint32_t options = 0;
    char* first = nullptr;  // where blocks begin, after this record
    char* end = nullptr;
    Block* freeHead = nullptr;
    Block* freeTail = nullptr;
    // The free block a free last made or grew: frees near one another (a
    // level torn down, objects released in the order they came) start their
    // search for a place in the address-sorted list there instead of at its
    // head, so a long list of holes costs each free no more than the distance.
    Block* hint = nullptr;
    size_t passFree = 0;  // pass-through: bytes of the range not charged to live blocks
    BlockTable blocks;    // pass-through: the live blocks
    std::mutex lock;
    MEMExpHeap* prevHeap = nullptr;
    MEMExpHeap* nextHeap = nullptr;

    bool PassThrough() const { return (options & MEM_HEAP_OPT_PASS_THROUGH) != 0; }
};

namespace {

// Every live heap, for lookups by address.
std::mutex s_HeapsLock;
MEMExpHeap* s_Heaps = nullptr;

bool IsHeap(MEMHeapHandle heap) { return heap && heap->signature == kHeapSignature; }

// Takes the heap's lock when the heap was created thread-safe.
class HeapLock {
public:
    explicit HeapLock(MEMExpHeap* heap)
        : mutex_((heap->options & MEM_HEAP_OPT_THREAD_SAFE) ? &heap->lock : nullptr) {
        if (mutex_) mutex_->lock();
    }
    ~HeapLock() {
        if (mutex_) mutex_->unlock();
    }
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

private:
    std::mutex* mutex_;
};

// Joins two free-list neighbours (either may be null at the list's ends).
void Link(MEMExpHeap* heap, Block* a, Block* b) {
    if (a) {
        a->next = b;
    } else {
        heap->freeHead = b;
    }
    if (b) {
        b->prev = a;
    } else {
        heap->freeTail = a;
    }
}

Block* MakeFree(char* at, size_t regionSize) {
    Block* b = reinterpret_cast<Block*>(at);
    b->signature = kFreeSignature;
    b->fromTop = 0;
    b->offset = 0;
    b->size = regionSize - kHeader;
    b->prev = b->next = nullptr;
    return b;
}

// Turns [data - header, data + size) of the free block into a used block;
// leftovers in front and behind stay free when they are large enough.
void* Carve(MEMExpHeap* heap, Block* b, char* data, size_t size, bool fromTop) {
    char* start = reinterpret_cast<char*>(b);
    char* end = EndOf(b);
    Block* prev = b->prev;
    Block* next = b->next;
    size_t front = size_t(data - kHeader - start);
    size_t back = size_t(end - (data + size));

    Block* cur = prev;
    uint32_t offset = 0;
    if (front >= kMinFreeRegion) {
        Block* f = MakeFree(start, front);
        Link(heap, cur, f);
        cur = f;
    } else {
        offset = uint32_t(front);
    }
    if (back >= kMinFreeRegion) {
        Block* r = MakeFree(data + size, back);
        Link(heap, cur, r);
        cur = r;
    } else {
        size += back;
    }
    Link(heap, cur, next);

    // The block taken is no free block any more.
    if (heap->hint == b) heap->hint = nullptr;
    Block* used = reinterpret_cast<Block*>(data - kHeader);
    used->signature = kUsedSignature;
    used->fromTop = fromTop ? 1 : 0;
    used->offset = offset;
    used->size = size;
    used->prev = used->next = nullptr;
    return data;
}

void* AllocInRange(MEMExpHeap* heap, size_t size, size_t align, bool fromTop) {
    if (fromTop) {
        for (Block* b = heap->freeTail; b; b = b->prev) {
            char* start = reinterpret_cast<char*>(b);
            char* end = EndOf(b);
            if (size_t(end - start) < kHeader + size) continue;
            char* data = AlignDown(end - size, align);
            if (data < start + kHeader) continue;
            return Carve(heap, b, data, size, true);
        }
    } else {
        for (Block* b = heap->freeHead; b; b = b->next) {
            char* end = EndOf(b);
            char* data = AlignUp(reinterpret_cast<char*>(b) + kHeader, align);
            if (data > end || size_t(end - data) < size) continue;
            return Carve(heap, b, data, size, false);
        }
    }
    return nullptr;
}

// The header of a live block inside the heap's range, or null.
Block* UsedBlockOf(MEMExpHeap* heap, const void* block) {
    const char* p = static_cast<const char*>(block);
    if (p < heap->first + kHeader || p >= heap->end || reinterpret_cast<uintptr_t>(p) % kAlign != 0) return nullptr;
    Block* b = reinterpret_cast<Block*>(const_cast<char*>(p) - kHeader);
    if (b->signature != kUsedSignature) return nullptr;
    if (b->size > size_t(heap->end - p) || b->offset > size_t(reinterpret_cast<char*>(b) - heap->first)) return nullptr;
    return b;
}

void FreeInRange(MEMExpHeap* heap, Block* used) {
    char* start = reinterpret_cast<char*>(used) - used->offset;
    char* end = EndOf(used);
    used->signature = 0;  // a second free of the same block is refused

    // The first free block above the freed one, found from the hint when there is one.
    Block* next = heap->freeHead;
    if (Block* hint = heap->hint) {
        if (reinterpret_cast<char*>(hint) < start) {
            next = hint;
        } else {
            while (hint && reinterpret_cast<char*>(hint) >= start) hint = hint->prev;
            next = hint ? hint->next : heap->freeHead;
        }
    }
    while (next && reinterpret_cast<char*>(next) < start) next = next->next;
    Block* prev = next ? next->prev : heap->freeTail;

    Block* merged;
    if (prev && EndOf(prev) == start) {
        prev->size += size_t(end - start);
        merged = prev;
    } else {
        merged = MakeFree(start, size_t(end - start));
        Link(heap, prev, merged);
    }
    if (next && reinterpret_cast<char*>(next) == end) {
        Block* after = next->next;
        merged->size += kHeader + next->size;
        next->signature = 0;
        Link(heap, merged, after);
    } else {
        Link(heap, merged, next);
    }
    heap->hint = merged;
}

// What a pass-through block is charged against the heap: as much as the same
// block inside the range would take.
size_t ChargeOf(size_t size) { return RoundUp(size ? size : 1, kAlign) + kHeader; }

size_t PassThroughFree(MEMExpHeap* heap) { return heap->passFree >= kHeader ? heap->passFree - kHeader : 0; }

}  // namespace

MEMHeapHandle MEMCreateExpHeapEx(void* start, size_t size, uint32_t options) {
    if (!start || size > UINTPTR_MAX - reinterpret_cast<uintptr_t>(start)) return nullptr;
    char* lo = AlignUp(static_cast<char*>(start), kAlign);
    char* hi = AlignDown(static_cast<char*>(start) + size, kAlign);
    char* first = AlignUp(lo + sizeof(MEMExpHeap), kAlign);
    if (hi <= first || size_t(hi - first) < kMinFreeRegion) return nullptr;

    std::lock_guard<std::mutex> guard(s_HeapsLock);
    for (MEMExpHeap* h = s_Heaps; h; h = h->nextHeap) {
        if (lo < h->end && reinterpret_cast<char*>(h) < hi) {
            OSReport("MEMCreateExpHeapEx: range %p..%p overlaps heap %p\n", static_cast<void*>(lo),
                     static_cast<void*>(hi), static_cast<void*>(h));
            return nullptr;
        }
    }
    MEMExpHeap* heap = new (lo) MEMExpHeap();
    heap->options = options;
    heap->first = first;
    heap->end = hi;
    if (heap->PassThrough()) {
        heap->passFree = size_t(hi - first);
    } else {
        heap->freeHead = heap->freeTail = MakeFree(first, size_t(hi - first));
    }
    heap->nextHeap = s_Heaps;
    if (s_Heaps) s_Heaps->prevHeap = heap;
    s_Heaps = heap;
    return heap;
}

void MEMDestroyExpHeap(MEMHeapHandle heap) {
    if (!IsHeap(heap)) return;
    std::lock_guard<std::mutex> guard(s_HeapsLock);
    if (heap->prevHeap) {
        heap->prevHeap->nextHeap = heap->nextHeap;
    } else {
        s_Heaps = heap->nextHeap;
    }
    if (heap->nextHeap) heap->nextHeap->prevHeap = heap->prevHeap;
    heap->signature = 0;
    heap->~MEMExpHeap();
}

void* MEMAllocFromExpHeapEx(MEMHeapHandle heap, size_t size, int alignment) {
    if (!IsHeap(heap)) return nullptr;
    size_t align = AlignmentOf(alignment);
    if (align == 0) return nullptr;
    // Larger than the whole range: refused before any rounding can overflow.
    if (size > size_t(heap->end - heap->first)) return nullptr;
    HeapLock guard(heap);
    if (!heap->PassThrough()) return AllocInRange(heap, RoundUp(size ? size : 1, kAlign), align, alignment < 0);

    size_t charge = ChargeOf(size);
    if (charge > heap->passFree) return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, align, size ? size : 1) != 0) return nullptr;
    if (!heap->blocks.Insert(block, size)) {
        free(block);
        return nullptr;
    }
    heap->passFree -= charge;
    return block;
}

void MEMFreeToExpHeap(MEMHeapHandle heap, void* block) {
    if (!block || !IsHeap(heap)) return;
    HeapLock guard(heap);
    if (heap->PassThrough()) {
        size_t* size = heap->blocks.Find(block);
        if (size) {
            heap->passFree += ChargeOf(*size);
            heap->blocks.Erase(block);
            free(block);
            return;
        }
    } else if (Block* used = UsedBlockOf(heap, block)) {
        FreeInRange(heap, used);
        return;
    }
    OSReport("MEMFreeToExpHeap: %p is no live block of heap %p\n", block, static_cast<void*>(heap));
}

size_t MEMGetAllocatableSizeForExpHeapEx(MEMHeapHandle heap, int alignment) {
    if (!IsHeap(heap)) return 0;
    size_t align = AlignmentOf(alignment);
    if (align == 0) return 0;
    HeapLock guard(heap);
    if (heap->PassThrough()) return PassThroughFree(heap);
    size_t best = 0;
    for (Block* b = heap->freeHead; b; b = b->next) {
        char* end = EndOf(b);
        char* data = AlignUp(DataOf(b), align);
        if (data < end && size_t(end - data) > best) best = size_t(end - data);
    }
    return best;
}

size_t MEMGetTotalFreeSizeForExpHeap(MEMHeapHandle heap) {
    if (!IsHeap(heap)) return 0;
    HeapLock guard(heap);
    if (heap->PassThrough()) return PassThroughFree(heap);
    size_t total = 0;
    for (Block* b = heap->freeHead; b; b = b->next) total += b->size;
    return total;
}

MEMHeapHandle MEMFindContainHeap(const void* block) {
    if (!block) return nullptr;
    std::lock_guard<std::mutex> guard(s_HeapsLock);
    for (MEMExpHeap* h = s_Heaps; h; h = h->nextHeap) {
        if (h->PassThrough()) {
            HeapLock heapGuard(h);
            if (h->blocks.Find(block)) return h;
        } else if (block >= static_cast<const void*>(h) && block < static_cast<const void*>(h->end)) {
            return h;
        }
    }
    return nullptr;
}

size_t MEMGetSizeForMBlockExpHeap(const void* block) {
    MEMHeapHandle heap = MEMFindContainHeap(block);
    if (!heap) return 0;
    HeapLock guard(heap);
    if (heap->PassThrough()) {
        size_t* size = heap->blocks.Find(block);
        return size ? *size : 0;
    }
    Block* used = UsedBlockOf(heap, block);
    return used ? used->size : 0;
}

void* MEMGetHeapEndAddress(MEMHeapHandle heap) { return IsHeap(heap) ? heap->end : nullptr; }

namespace {
void* AllocatorAlloc(MEMAllocator* allocator, size_t size) {
    return MEMAllocFromExpHeapEx(allocator->heap, size, allocator->alignment);
}
void AllocatorFree(MEMAllocator* allocator, void* block) { MEMFreeToExpHeap(allocator->heap, block); }
}  // namespace

void MEMInitAllocatorForExpHeap(MEMAllocator* allocator, MEMHeapHandle heap, int alignment) {
    if (!allocator) return;
    allocator->alloc = AllocatorAlloc;
    allocator->free = AllocatorFree;
    allocator->heap = heap;
    allocator->alignment = alignment;
}

void* MEMAllocFromAllocator(MEMAllocator* allocator, size_t size) {
    return allocator && allocator->alloc ? allocator->alloc(allocator, size) : nullptr;
}

void MEMFreeToAllocator(MEMAllocator* allocator, void* block) {
    if (allocator && allocator->free) allocator->free(allocator, block);
}
