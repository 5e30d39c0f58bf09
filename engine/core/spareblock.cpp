/*
 * Passes at most one block between users under a mutex. Keep fills the slot or frees a block,
 * while Take and Exit go through TakeIf, which empties the slot and hands ownership out.
 */
#include "engine/core/spareblock.h"

#include "engine/system/core.h"

FSpareBlock::FSpareBlock(KEEP rule, void (*freeBlock)(void* block)) : m_Rule(rule), m_FreeBlock(freeBlock) {}

void* FSpareBlock::Take(unsigned long size) { return TakeIf(true, size); }

void FSpareBlock::Keep(void* block, unsigned long size) {
    if (!block) return;
    void* dropped = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        FMemManager* manager = FtGetMemManager();
        if (m_pBlock && (m_Rule == KEEP_FIRST || m_pManager != manager)) {
            dropped = block;
        } else {
            dropped = m_pBlock;
            m_pBlock = block;
            m_Size = size;
            m_pManager = manager;
        }
    }
    // Freed outside the lock: a block's free may be slow (zlib's state).
    if (dropped) m_FreeBlock(dropped);
}

void FSpareBlock::Exit() {
    if (void* block = TakeIf(false, 0)) m_FreeBlock(block);
}

void* FSpareBlock::TakeIf(bool sameSize, unsigned long size) {
    std::lock_guard<std::mutex> guard(m_Lock);
    // The size must match exactly: a kept block of 4096 bytes does not serve a request for 1024
    // and stays kept.
    if (!m_pBlock || (sameSize && m_Size != size) || m_pManager != FtGetMemManager()) return nullptr;
    void* block = m_pBlock;
    m_pBlock = nullptr;
    m_Size = 0;
    m_pManager = nullptr;
    return block;
}
