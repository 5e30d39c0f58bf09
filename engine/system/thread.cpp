#include "engine/system/thread.h"

#include <atomic>
#include <new>

#include "engine/system/memmanager.h"

// Lies at the start of the thread's start block; the stack fills the rest.
struct FThread::StartRecord {
    FThread* owner;
    unsigned int flags;
    unsigned int spare;
    std::atomic<int> ready;
};

FThread::FThread() : m_Thread(), m_Entry(nullptr), m_Argument(nullptr), m_Block(nullptr) {}

FThread::~FThread() { Exit(); }

int FThread::Init(Entry entry, unsigned int flags, unsigned int, void* argument) {
    if (m_Block) return 0;  // a wrapper runs one thread
    m_Entry = entry;
    m_Argument = argument;
    m_Block = FtMalloc(STACK_SIZE + 32, nullptr, FMEM_HEAP_MEM1, 32);
    auto* start = new (m_Block) StartRecord{this, flags, 0, {0}};
    char* stackTop = static_cast<char*>(m_Block) + STACK_SIZE + 32;
    if (!OSCreateThread(&m_Thread, StaticThreadEntry, start, stackTop, STACK_SIZE, PRIORITY, 0)) {
        start->~StartRecord();
        FtFree(m_Block);
        m_Block = nullptr;
        return 0;
    }
    if (!(flags & 1)) OSResumeThread(&m_Thread);
    start->ready.store(1, std::memory_order_release);
    return 1;
}

void* FThread::StaticThreadEntry(void* arg) {
    auto* start = static_cast<StartRecord*>(arg);
    // The entry must not run before Init has finished.
    while (!start->ready.load(std::memory_order_acquire)) OSYieldThread();
    FThread* self = start->owner;
    return self->m_Entry(self->m_Argument);
}

void FThread::Exit() {
    // A thread cannot wait for itself; its owner ends it from outside.
    if (!m_Block || OSGetCurrentThread() == &m_Thread) return;
    void* result = nullptr;
    OSJoinThread(&m_Thread, &result);
    OSDestroyThread(&m_Thread);
    // The start block is released only once the thread has ended.
    static_cast<StartRecord*>(m_Block)->~StartRecord();
    FtFree(m_Block);
    m_Block = nullptr;
}
