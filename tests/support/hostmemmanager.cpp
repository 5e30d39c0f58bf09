#include "support/hostmemmanager.h"

#include <cstdlib>
#include <cstring>

void* HostMemManager::Alloc(unsigned long size, const wchar_t*, unsigned int, unsigned int) {
    ++m_Allocs;
    ++m_Live;
    return malloc(size ? size : 1);
}

void* HostMemManager::Realloc(void* block, unsigned long size, const wchar_t*, unsigned int, unsigned int) {
    if (!block) return size ? Alloc(size, nullptr, 0, 0) : nullptr;
    if (!size) {
        Free(block);
        return nullptr;
    }
    ++m_Allocs;
    return realloc(block, size);
}

void HostMemManager::Free(void* block) {
    if (!block) return;
    --m_Live;
    free(block);
}

void HostMemManager::Copy(void* dst, const void* src, unsigned long size, unsigned int) {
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
