// The console memory manager: one expanded heap over each of the two memory
// areas. Flags 2 select the first-area heap, every other heap selector the
// second; blocks above 64 KiB are taken from the top of a heap.
#pragma once

#include "engine/system/memmanager.h"
#include "platform/mem/mem.h"

class FMemManagerWii : public FMemManager {
public:
    // Heaps over the OS arenas, read at Init. Under the sanitizer build the
    // heaps hand their blocks to the host allocator so every block is seen.
    // Blocks the host allocator gave before start-up (FtIsHostBlock) are
    // handed back to it by Realloc and Free.
    FMemManagerWii();
    // Host addition: heaps over the given ranges instead of the OS arenas;
    // with passThrough the blocks come from the host allocator.
    FMemManagerWii(void* mem1Lo, void* mem1Hi, void* mem2Lo, void* mem2Hi, bool passThrough);
    ~FMemManagerWii() override;

    void Init() override;
    void Exit() override;
    void* Alloc(unsigned long size, const wchar_t* tag, unsigned int flags, unsigned int alignment) override;
    void* Realloc(void* block, unsigned long size, const wchar_t* tag, unsigned int flags,
                  unsigned int alignment) override;
    void Free(void* block) override;
    void Copy(void* dst, const void* src, unsigned long size, unsigned int flags) override;
    void Move(void* dst, const void* src, unsigned long size, unsigned int flags) override;
    void Fill(void* dst, int value, unsigned long size, unsigned int flags) override;
    int Compare(const void* a, const void* b, unsigned long size, unsigned int flags) override;
    void Dump(FTextDevice* device, int flags) override;
    uint64_t GetAvailableOverallMemory() override;
    uint64_t GetAvailablePhysicalMemory() override;
    uint64_t GetAvailableVirtualMemory() override;
    uint64_t GetTotalOverallMemory() override;
    uint64_t GetTotalPhysicalMemory() override;
    uint64_t GetTotalVirtualMemory() override;
    uint64_t GetMaxAllocatableBlock() override;
    uint64_t GetLargestBlock(unsigned int flags) override;

    // Host: whether the next Init makes heaps that hand their blocks to the
    // host allocator (the default under the sanitizer build) or real heaps
    // over the arenas.
    void SetPassThrough(bool passThrough) { m_PassThrough = passThrough; }
    bool IsPassThrough() const { return m_PassThrough; }

    // The allocator record of the second-area heap, for platform libraries
    // that take a record instead of allocation hooks.
    MEMAllocator* GetMEM2Allocator() { return &m_Mem2Allocator; }

private:
    // The heap of flags (first area for 2, second otherwise).
    MEMHeapHandle HeapOf(unsigned int flags) const;

    MEMHeapHandle m_Mem1Heap = nullptr;
    MEMHeapHandle m_Mem2Heap = nullptr;
    MEMAllocator m_Mem1Allocator;
    MEMAllocator m_Mem2Allocator;

    // Host: where the heaps go and how they hand out blocks.
    void* m_ArenaLo[2] = {nullptr, nullptr};
    void* m_ArenaHi[2] = {nullptr, nullptr};
    bool m_UseOSArenas = true;
    bool m_PassThrough = false;
};
