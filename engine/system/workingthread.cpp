/*
 * Builds the thread wrapper in engine heap memory when the object is made and destroys it with the
 * object.
 */
#include "engine/system/workingthread.h"

#include <new>

#include "engine/core/class.h"
#include "engine/system/memmanager.h"
#include "engine/system/thread.h"

FIMPLEMENT_CLASS(FWorkingThread, FObject)

FWorkingThread::FWorkingThread() : m_pThread(nullptr), m_aItems(FMEM_HEAP_DEFAULT) {
    // Aligned for the wrapper's pointers (the host's are 8 bytes wide).
    void* memory = FtMalloc(sizeof(FThread), L"FThread", FMEM_HEAP_DEFAULT, alignof(FThread));
    // If the allocation fails, m_pThread stays null and GetThread returns null.
    if (memory) m_pThread = ::new (memory) FThread();
}

FWorkingThread::~FWorkingThread() { FtDelete(m_pThread); }
