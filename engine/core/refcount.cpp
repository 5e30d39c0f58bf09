#include "engine/core/refcount.h"

#include "engine/system/memmanager.h"

FRefCount::FRefCount() : m_Count(1) { OSInitMutex(&m_Mutex); }

FRefCount::~FRefCount() { OSDestroyMutex(&m_Mutex); }

void FRefCount::AddRef() {
    OSLockMutex(&m_Mutex);
    m_Count++;
    OSUnlockMutex(&m_Mutex);
}

void FRefCount::Release() {
    OSLockMutex(&m_Mutex);
    int32_t count = --m_Count;
    OSUnlockMutex(&m_Mutex);
    if (count == 0) delete this;
}

void FRefCount::Lock() { OSLockMutex(&m_Mutex); }

void FRefCount::Unlock() { OSUnlockMutex(&m_Mutex); }

int32_t FRefCount::GetRefCount() {
    OSLockMutex(&m_Mutex);
    int32_t count = m_Count;
    OSUnlockMutex(&m_Mutex);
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
