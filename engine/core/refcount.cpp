#include "engine/core/refcount.h"

#include "engine/system/memmanager.h"
#include "platform/os/os.h"

FRefCount::FRefCount() : m_Count(1) {}

FRefCount::~FRefCount() {}

void FRefCount::AddRef() {
    m_Mutex.lock();
    m_Count++;
    m_Mutex.unlock();
}

void FRefCount::Release() {
    m_Mutex.lock();
    int32_t count = --m_Count;
    m_Mutex.unlock();
    if (count == 0) delete this;
}

void FRefCount::Lock() { m_Mutex.lock(); }

void FRefCount::Unlock() { m_Mutex.unlock(); }

int32_t FRefCount::GetRefCount() {
    m_Mutex.lock();
    int32_t count = m_Count;
    m_Mutex.unlock();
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
