/*
 * Serves the engine's memory calls from the host heap and counts requests and live blocks. Plain
 * and aligned blocks both go back through free, so Free need not know how a block was made.
 */
#include "support/hostmemmanager.h"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {
// A block of at least size bytes on the alignment asked for (a power of two;
// malloc's own when it asks no more).
void* AlignedBlock(unsigned long size, unsigned int alignment) {
    // malloc(0) may return null, which a caller would take for a failure.
    if (!size) size = 1;
    if (alignment <= alignof(std::max_align_t)) return malloc(size);
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}
}  // namespace

void* HostMemManager::Alloc(unsigned long size, const wchar_t*, unsigned int, unsigned int alignment) {
    ++m_Allocs;
    ++m_Live;
    return AlignedBlock(size, alignment);
}

// Resizing replaces one block by another, so the live count changes only when the call acts as an
// Alloc (null block) or a Free (zero size).
void* HostMemManager::Realloc(void* block, unsigned long size, const wchar_t*, unsigned int, unsigned int alignment) {
    if (!block) return size ? Alloc(size, nullptr, 0, alignment) : nullptr;
    if (!size) {
        Free(block);
        return nullptr;
    }
    ++m_Allocs;
    if (alignment <= alignof(std::max_align_t)) return realloc(block, size);
    // realloc keeps only malloc's alignment: the block moves by hand.
    void* moved = AlignedBlock(size, alignment);
    // The old block stays valid on failure, as with realloc.
    if (!moved) return nullptr;
    // The old requested size is not stored, so the heap's usable size bounds the copy.
    const size_t kept = malloc_usable_size(block);
    memcpy(moved, block, kept < size ? kept : size);
    free(block);
    return moved;
}

void HostMemManager::Free(void* block) {
    if (!block) return;
    --m_Live;
    free(block);
}

void HostMemManager::Copy(void* dst, const void* src, unsigned long size, unsigned int) {
    // memcpy must not be given null pointers even for zero bytes.
    if (size) memcpy(dst, src, size);
}

void HostMemManager::Move(void* dst, const void* src, unsigned long size, unsigned int) {
    if (size) memmove(dst, src, size);
}

void HostMemManager::Fill(void* dst, int value, unsigned long size, unsigned int) {
    if (size) memset(dst, value, size);
}

int HostMemManager::Compare(const void* a, const void* b, unsigned long size, unsigned int) {
    return size ? memcmp(a, b, size) : 0;
}
