#include "engine/system/memmanager.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "engine/system/core.h"
#include "platform/os/os.h"

namespace {
// Host allocator used while no manager is installed.
void* HostAlloc(unsigned long size, unsigned int alignment) {
    if (size == 0) size = 1;
    if (alignment <= alignof(max_align_t)) return malloc(size);
    size = (size + alignment - 1) / alignment * alignment;
    return aligned_alloc(alignment, size);
}
}  // namespace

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
    // else came from the host allocator.
    if (OSIsInArena(block)) return;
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

void* operator new(size_t size, const wchar_t* tag) { return FtMalloc(size, tag, FMEM_HEAP_DEFAULT, 1); }

void operator delete(void* block, const wchar_t*) noexcept { FtFree(block); }
