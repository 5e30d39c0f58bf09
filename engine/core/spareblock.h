// One block kept for reuse: a block its user gives up is kept, with the
// memory manager it came from, for the next user under that manager, which
// then does without an allocation of its own. A block of one manager is
// never handed to, or freed through, another. The codecs keep their buffer
// and the zlib decoder's stream so. Safe to use from several threads.
#pragma once

#include <mutex>

class FMemManager;

class FSpareBlock {
public:
    // What Keep does with a block while one is kept already.
    enum KEEP {
        KEEP_FIRST,  // the kept block stays and the new one is freed
        KEEP_LAST,   // the new one takes the kept one's place, which is freed (one of
                     // another memory manager stays, and the new one is freed)
    };
    // freeBlock gives a block, with whatever it holds, back to the memory
    // manager in use.
    FSpareBlock(KEEP rule, void (*freeBlock)(void* block));
    FSpareBlock(const FSpareBlock&) = delete;
    FSpareBlock& operator=(const FSpareBlock&) = delete;

    // The kept block when it has size bytes and came from the memory manager
    // in use, else null. A block taken is the caller's until it keeps it again.
    void* Take(unsigned long size);
    // Keeps the caller's block of size bytes, which came from the memory
    // manager in use, by the rule; the block not kept is freed. Nothing for null.
    void Keep(void* block, unsigned long size);
    // Frees the kept block when it came from the memory manager in use (the
    // shut-down, while that manager is still installed); a block of another
    // manager stays kept.
    void Exit();

private:
    // The kept block when it came from the memory manager in use (and has
    // size bytes, when sameSize), now the caller's; else null.
    void* TakeIf(bool sameSize, unsigned long size);

    const KEEP m_Rule;
    void (*const m_FreeBlock)(void*);
    std::mutex m_Lock;
    void* m_pBlock = nullptr;
    unsigned long m_Size = 0;
    FMemManager* m_pManager = nullptr;
};
