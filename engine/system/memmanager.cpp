#include "engine/system/memmanager.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "engine/system/core.h"
#include "platform/os/os.h"

namespace {
// The blocks the host allocator gave while no manager was installed, so that
// a manager installed later recognises them (made on first use: blocks are
// allocated during static initialisation).
std::mutex& HostLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_set<const void*>& HostBlocks() {
    static std::unordered_set<const void*>* blocks = new std::unordered_set<const void*>();
    return *blocks;
}

// Host allocator used while no manager is installed.
void* HostAlloc(unsigned long size, unsigned int alignment) {
    if (size == 0) size = 1;
    void* block;
    if (alignment <= alignof(max_align_t)) {
        block = malloc(size);
    } else {
        size = (size + alignment - 1) / alignment * alignment;
        block = aligned_alloc(alignment, size);
    }
    if (block) {
        std::lock_guard<std::mutex> guard(HostLock());
        HostBlocks().insert(block);
    }
    return block;
}
}  // namespace

bool FtIsHostBlock(const void* block) {
    if (!block) return false;
    std::lock_guard<std::mutex> guard(HostLock());
    return HostBlocks().count(block) != 0;
}

void FtFreeHostBlock(void* block) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> guard(HostLock());
        if (HostBlocks().erase(block) == 0) return;
    }
    free(block);
}

void* FtMalloc(unsigned long size, const wchar_t* tag, unsigned int flags, unsigned int alignment) {
    if (FMemManager* m = FtGetMemManager()) return m->Alloc(size, tag, flags, alignment);
    return HostAlloc(size, alignment);
}

void* FtRealloc(void* block, unsigned long size, const wchar_t* tag, unsigned int flags, unsigned int alignment) {
    if (FMemManager* m = FtGetMemManager()) return m->Realloc(block, size, tag, flags, alignment);
    if (!block) return size ? HostAlloc(size, alignment) : nullptr;
    if (!size) {
        FtFree(block);
        return nullptr;
    }
    void* fresh = HostAlloc(size, alignment);
    size_t old = malloc_usable_size(block);
    memcpy(fresh, block, old < size ? old : size);
    FtFree(block);
    return fresh;
}

void FtFree(void* block) {
    if (!block) return;
    if (FMemManager* m = FtGetMemManager()) {
        m->Free(block);
        return;
    }
    // A block of a heap that has been shut down stays where it is; everything
    // else came from the host allocator (blocks of a pass-through heap
    // included, which were never registered as host blocks).
    if (OSIsInArena(block)) return;
    {
        std::lock_guard<std::mutex> guard(HostLock());
        HostBlocks().erase(block);
    }
    free(block);
}

void FtMemCopy(void* dst, const void* src, unsigned long size, unsigned int flags) {
    if (FMemManager* m = FtGetMemManager()) return m->Copy(dst, src, size, flags);
    if (size) memcpy(dst, src, size);
}

void FtMemMove(void* dst, const void* src, unsigned long size, unsigned int flags) {
    if (FMemManager* m = FtGetMemManager()) return m->Move(dst, src, size, flags);
    if (size) memmove(dst, src, size);
}

void FtMemZero(void* dst, unsigned long size, unsigned int flags) { FtMemFill(dst, 0, size, flags); }

void FtMemFill(void* dst, int value, unsigned long size, unsigned int flags) {
    if (FMemManager* m = FtGetMemManager()) return m->Fill(dst, value, size, flags);
    if (size) memset(dst, value, size);
}

int FtMemCompare(const void* a, const void* b, unsigned long size, unsigned int flags) {
    if (FMemManager* m = FtGetMemManager()) return m->Compare(a, b, size, flags);
    return size ? memcmp(a, b, size) : 0;
}

bool FtMemCanAllocate(uint64_t size, unsigned int flags) {
    FMemManager* m = FtGetMemManager();
    if (!m) return true;
    // Managers round every size up to whole words.
    return size <= UINT64_MAX - 3 && ((size + 3) & ~uint64_t(3)) <= m->GetLargestBlock(flags);
}

void* operator new(size_t size, const wchar_t* tag) { return FtMalloc(size, tag, FMEM_HEAP_DEFAULT, 1); }

void operator delete(void* block, const wchar_t*) noexcept { FtFree(block); }
