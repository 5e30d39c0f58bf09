// One operating-system thread of the engine: 64 KiB stack, priority 16.
#pragma once

#include "platform/os/os.h"

class FThread {
public:
    typedef void* (*Entry)(void*);

    FThread();
    ~FThread();

    // Starts entry(argument) on a new thread; flags bit 0 leaves it suspended.
    // The stack size is ignored: every engine thread gets 64 KiB. 1 on success.
    int Init(Entry entry, unsigned int flags, unsigned int stackSize, void* argument);
    // Waits until the thread has ended (returns at once if it has).
    void Exit();

    OSThread* GetOSThread() { return &m_Thread; }

    enum { STACK_SIZE = 65536, PRIORITY = 16 };

private:
    struct StartRecord;
    static void* StaticThreadEntry(void* start);

    OSThread m_Thread;
    Entry m_Entry;
    void* m_Argument;
    void* m_Block;  // start block: start record and stack; null when no thread
};
