// A memory manager for tests: blocks come from the host allocator and the
// reported totals can be set, so start-up reports can be checked exactly.
#pragma once

#include <atomic>

#include "engine/system/memmanager.h"

class HostMemManager : public FMemManager {
public:
    explicit HostMemManager(uint64_t total = uint64_t(88) << 20) : m_Total(total) {}

    void Init() override { ++m_Inits; }
    void Exit() override { ++m_Exits; }
    void* Alloc(unsigned long size, const wchar_t*, unsigned int, unsigned int) override;
    void* Realloc(void* block, unsigned long size, const wchar_t*, unsigned int, unsigned int) override;
    void Free(void* block) override;
    void Copy(void* dst, const void* src, unsigned long size, unsigned int) override;
    void Move(void* dst, const void* src, unsigned long size, unsigned int) override;
    void Fill(void* dst, int value, unsigned long size, unsigned int) override;
    int Compare(const void* a, const void* b, unsigned long size, unsigned int) override;
    void Dump(FTextDevice*, int) override {}
    uint64_t GetAvailableOverallMemory() override { return m_Total; }
    uint64_t GetAvailablePhysicalMemory() override { return m_Total; }
    uint64_t GetAvailableVirtualMemory() override { return 0; }
    uint64_t GetTotalOverallMemory() override { return m_Total; }
    uint64_t GetTotalPhysicalMemory() override { return m_Total; }
    uint64_t GetTotalVirtualMemory() override { return 0; }
    uint64_t GetMaxAllocatableBlock() override { return m_Total; }

    uint64_t m_Total;
    int m_Inits = 0;
    int m_Exits = 0;
    // Blocks allocated and not yet freed; engine threads allocate too.
    std::atomic<long> m_Live{0};
    // Every Alloc and Realloc call so far (a realloc may move the block).
    std::atomic<long> m_Allocs{0};
};
