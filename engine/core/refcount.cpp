/*
 * Counts references under a small recursive lock stored in the record itself. AddRef and Release
 * take that lock for each change, and Release deletes the record once the count reaches zero. Lock
 * recognizes its holder by a per-thread address and only deepens m_Depth; other threads wait in
 * WaitForLock until m_Taken is 0. Each Lock needs one Unlock from the same thread.
 */
#include "engine/core/refcount.h"

#include <chrono>
#include <thread>

#include "engine/system/memmanager.h"
#include "platform/os/os.h"

namespace refcount {

// A token of the calling thread: the address of a per-thread variable.
const void* ThreadToken() {
    // Threads alive at the same time have different addresses for this variable, so the address
    // identifies the caller; its value is never used.
    static thread_local char token;
    return &token;
}

// Yields this many times before sleeping, then sleeps in these steps.
const int kYields = 64;
const auto kFirstSleep = std::chrono::microseconds(10);
const auto kLongSleep = std::chrono::microseconds(100);

}  // namespace refcount

FRefCount::FRefCount() : m_Count(1), m_Taken(0), m_Holder(nullptr), m_Depth(0) {}

FRefCount::~FRefCount() {}

void FRefCount::AddRef() {
    Lock();
    m_Count++;
    Unlock();
}

void FRefCount::Release() {
    Lock();
    // The result is kept in a local because, after Unlock, another thread may change the count or
    // delete the record. Deletion also waits until after Unlock, which still writes to the
    // record's fields.
    int32_t count = --m_Count;
    Unlock();
    if (count == 0) delete this;
}

void FRefCount::Lock() {
    const void* self = refcount::ThreadToken();
    // Only the holder ever finds its own token here.
    if (m_Holder.load(std::memory_order_relaxed) == self) {
        m_Depth++;
        return;
    }
    // The acquire exchange pairs with the release store in Unlock, so the new holder sees the
    // previous holder's changes. m_Depth can therefore be a plain integer.
    if (m_Taken.exchange(1, std::memory_order_acquire) != 0) WaitForLock();
    m_Holder.store(self, std::memory_order_relaxed);
    m_Depth = 1;
}

void FRefCount::Unlock() {
    if (--m_Depth != 0) return;
    // The holder is cleared before the lock is let go; in the reverse order this store could erase
    // the token of a thread that had just taken it.
    m_Holder.store(nullptr, std::memory_order_relaxed);
    m_Taken.store(0, std::memory_order_release);
}

void FRefCount::WaitForLock() {
    for (int round = 0;; round++) {
        // The plain load comes first so that waiters attempt the costlier exchange only when the
        // lock looks free.
        if (m_Taken.load(std::memory_order_relaxed) == 0 && m_Taken.exchange(1, std::memory_order_acquire) == 0) return;
        if (round < refcount::kYields) {
            std::this_thread::yield();
        } else {
            // Rounds 0 to 63 yield, rounds 64 to 127 sleep 10 microseconds each, and later rounds
            // sleep 100.
            std::this_thread::sleep_for(round < 2 * refcount::kYields ? refcount::kFirstSleep : refcount::kLongSleep);
        }
    }
}

int32_t FRefCount::GetRefCount() {
    Lock();
    int32_t count = m_Count;
    Unlock();
    return count;
}

void* FRefCount::operator new(size_t size) {
    return FtMalloc(static_cast<unsigned long>(size), L"new", FMEM_HEAP_DEFAULT, alignof(std::max_align_t));
}

void* FRefCount::operator new(size_t size, const wchar_t* tag) {
    return FtMalloc(static_cast<unsigned long>(size), tag, FMEM_HEAP_DEFAULT, alignof(std::max_align_t));
}

void FRefCount::operator delete(void* block) { FtFree(block); }

void FRefCount::operator delete(void* block, const wchar_t*) { FtFree(block); }

FLocked::FLocked(OSMutex* mutex) : m_pObject(nullptr), m_pMutex(mutex) {
    if (m_pMutex) OSLockMutex(m_pMutex);
}

FLocked::~FLocked() {
    if (m_pObject) m_pObject->Unlock();
    if (m_pMutex) OSUnlockMutex(m_pMutex);
}
