// The allocator behind every engine allocation.
#pragma once

#include <cstddef>
#include <cstdint>

class FTextDevice;

class FMemManager {
public:
    virtual void Init() = 0;
    virtual void Exit() = 0;
    virtual void* Alloc(unsigned long size, const wchar_t* tag, unsigned int flags, unsigned int alignment) = 0;
    virtual void* Realloc(void* block, unsigned long size, const wchar_t* tag, unsigned int flags,
                          unsigned int alignment) = 0;
    virtual void Free(void* block) = 0;
    virtual void Copy(void* dst, const void* src, unsigned long size, unsigned int flags) = 0;
    virtual void Move(void* dst, const void* src, unsigned long size, unsigned int flags) = 0;
    virtual void Fill(void* dst, int value, unsigned long size, unsigned int flags) = 0;
    virtual int Compare(const void* a, const void* b, unsigned long size, unsigned int flags) = 0;
    virtual void Dump(FTextDevice* device, int flags) = 0;
    virtual uint64_t GetAvailableOverallMemory() = 0;
    virtual uint64_t GetAvailablePhysicalMemory() = 0;
    virtual uint64_t GetAvailableVirtualMemory() = 0;
    virtual uint64_t GetTotalOverallMemory() = 0;
    virtual uint64_t GetTotalPhysicalMemory() = 0;
    virtual uint64_t GetTotalVirtualMemory() = 0;
    virtual uint64_t GetMaxAllocatableBlock() = 0;
    virtual ~FMemManager() {}

    // Host addition: the largest block an allocation with these flags can be
    // given now. Readers check sizes that come from files against it, since
    // an allocation the heap cannot give halts the program.
    virtual uint64_t GetLargestBlock(unsigned int flags) {
        (void)flags;
        return GetMaxAllocatableBlock();
    }
};

// Heap selector values of the low 16 bits of the allocation flags.
enum : unsigned int {
    FMEM_HEAP_MEM1 = 2,          // the heap on the first memory area
    FMEM_HEAP_DEFAULT = 1,       // the heap on the second memory area
    FMEM_FROM_TOP = 0x10000,     // take the block from the top of the heap
};

// Thin wrappers over the installed manager (FtGetMemManager). Before the
// engine is up and after it is down they fall back to the host allocator, so
// code that runs in static initialisation or tests without FtInit still works.
void* FtMalloc(unsigned long size, const wchar_t* tag, unsigned int flags, unsigned int alignment);
void* FtRealloc(void* block, unsigned long size, const wchar_t* tag, unsigned int flags, unsigned int alignment);
void FtFree(void* block);
void FtMemCopy(void* dst, const void* src, unsigned long size, unsigned int flags = 0);
void FtMemMove(void* dst, const void* src, unsigned long size, unsigned int flags = 0);
void FtMemZero(void* dst, unsigned long size, unsigned int flags = 0);
void FtMemFill(void* dst, int value, unsigned long size, unsigned int flags = 0);
int FtMemCompare(const void* a, const void* b, unsigned long size, unsigned int flags = 0);
// Host: blocks the host allocator gave while no manager was installed
// (before start-up, or between two runs of the engine). A manager installed
// later hands such a block back to the host allocator when it is freed or
// grown, instead of taking it for one of its own.
bool FtIsHostBlock(const void* block);
// Frees a host block (nothing for any other pointer).
void FtFreeHostBlock(void* block);
// True when an allocation of size bytes with the flags can be given now (the
// installed manager's largest block); always true on the host allocator.
bool FtMemCanAllocate(uint64_t size, unsigned int flags);

// Tagged allocation: new (L"Tag") T(...) takes the block from the manager
// (heap flags 1, alignment 1). Release with FtDelete.
void* operator new(size_t size, const wchar_t* tag);
void operator delete(void* block, const wchar_t* tag) noexcept;

template <typename T>
void FtDelete(T* object) {
    if (object) {
        object->~T();
        FtFree(object);
    }
}
