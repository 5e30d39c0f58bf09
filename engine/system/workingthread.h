// A reflected engine object that owns one engine thread.
#pragma once

#include "engine/core/array.h"
#include "engine/core/object.h"

class FThread;

class FWorkingThread : public FObject {
    FDECLARE_CLASS(FWorkingThread, FObject)

public:
    // Creates the thread wrapper (not started) and an empty array.
    FWorkingThread();
    // Destroys the wrapper, which waits for a started thread to end.
    ~FWorkingThread() override;

    FThread* GetThread() const { return m_pThread; }

private:
    FThread* m_pThread;
    FTArray<void*> m_aItems;
};
