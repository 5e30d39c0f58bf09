// The object loader: resources are requested as jobs, ordered lists of parts
// that each load one thing (a storage file, an object imported from a file, a
// storage object, a text) into a slot of the requester, or call a member
// function of the requester. A job runs at once on the calling thread, or,
// as a background job, on a small pool of loader threads that run one part
// per pass. The requester's call parts of a background job run on the main
// thread, in FObjectLoader::Tick, in the order the jobs were added.
//
// A background job asked for by a load part while it runs on a loader thread
// (the parts a level's reader makes, the level's theme) is nested in that
// job: its loads run at once on that thread, and its call parts come in Tick
// ahead of the job that asked for it, so the load part may wait for them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/core/array.h"
#include "engine/core/list.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "engine/system/str.h"

class FThread;

class FObjectLoader : public FObject {
    FDECLARE_CLASS(FObjectLoader, FObject)

public:
    enum : uint32_t {
        JOB_BACKGROUND = 0x1,         // job flag: run on the loader threads
        STORAGE_PATH_ROOM = 512,      // characters of a storage part's path, terminator included
        IDLE_STEPS = 10,              // idle steps after which a loader thread suspends itself
        START_DELAY = 500000,         // microseconds a new loader thread waits before its first step
        PASS_SLEEP = 10,              // microseconds between two passes of a loader thread
        ENTITY_DESTROYED = 0x20000,   // the entity flag of a requester waiting to be removed
    };

    // States of a loader thread.
    enum STATE : int32_t {
        STATE_NEW = 0,       // never started
        STATE_RUNNING = 1,
        STATE_SUSPEND = 2,   // suspends at the end of its current step until resumed
    };

    // One part of a job; every part but the call part fills a slot of the requester.
    class JobPart : public FRefCount {
    public:
        enum KIND : int32_t {
            KIND_RESOURCE = 1,
            KIND_CALL = 2,
            KIND_OBJECT = 3,
            KIND_TEXT = 4,
            KIND_STORAGE = 5,
        };
        JobPart(int32_t kind, FObject** slot) : m_Kind(kind), m_ppSlot(slot) {}

        int32_t m_Kind;
        FObject** m_ppSlot;
    };

    // A storage object by storage name and path.
    class JobPartResource : public JobPart {
    public:
        JobPartResource(const char* storage, const char* path, FObject** slot);
        FName m_Storage;
        FName m_Path;
    };

    // A member function of the receiver, called with a null sender and argument.
    class JobPartCall : public JobPart {
    public:
        JobPartCall(FObject* receiver, FObject::HANDLER handler);
        FObject* m_pReceiver;  // not a counted reference
        FObject::HANDLER m_pHandler;
    };

    // An object imported from a file (FImport::StaticImportObject).
    class JobPartObject : public JobPart {
    public:
        JobPartObject(FObject** slot, FClass* objectClass, const wchar_t* path, FObject* outer, const FName& name,
                      const FName& storage, FObject* options);
        // Releases the options.
        ~JobPartObject() override;
        FClass* m_pClass;
        FObject* m_pOuter;    // not a counted reference
        FObject* m_pOptions;  // counted
        FName m_Name;
        FName m_Storage;
        FString m_Path;
    };

    // A text (FText::StaticLoadSafe): never null in the slot.
    class JobPartText : public JobPart {
    public:
        JobPartText(const FName& storage, const FName& key, FObject** slot);
        FName m_Storage;
        FName m_Key;
    };

    // A storage file loaded and registered; the slot may be null.
    class JobPartStorage : public JobPart {
    public:
        // The path must fit the part's room (checked by Job::LoadStorage).
        JobPartStorage(const wchar_t* path, FObject** slot, uint32_t openFlags);
        uint32_t m_OpenFlags;
        wchar_t m_Path[STORAGE_PATH_ROOM];
    };

    // A request: its parts in the order they were added and the requester
    // (outer) it is for. Each Load... and AddCallback returns 1 when the part
    // was added, 0 (logged) when it was refused.
    class Job : public FRefCount {
    public:
        explicit Job(uint32_t flags);
        // Releases the outer, then each part in order.
        ~Job() override;

        // A storage file; a path longer than the part's room is refused.
        int LoadStorage(const wchar_t* path, FObject** slot, uint32_t openFlags);
        int LoadObject(FObject** slot, FClass* objectClass, const wchar_t* path, FObject* outer, const FName& name,
                       const FName& storage, FObject* options);
        int LoadResource(const char* storage, const char* path, FObject** slot);
        int LoadText(const FName& storage, const FName& key, FObject** slot);
        // Added last by requesters, so that every slot is filled when they are called.
        int AddCallback(FObject* receiver, FObject::HANDLER handler);
        // Takes a reference on the new outer and releases the previous one.
        void SetOuter(FObject* outer);

        uint32_t GetFlags() const { return m_Flags; }
        FObject* GetOuter() const { return m_pOuter; }
        int GetPartCount() const { return m_apParts.GetCount(); }
        JobPart* GetPart(int index) const { return m_apParts[index]; }
        int32_t GetNextPart() const { return m_NextPart; }

    private:
        friend class FObjectLoader;
        int AddPart(JobPart* part);

        uint32_t m_Flags;
        FTArray<JobPart*> m_apParts;
        FObject* m_pOuter;
        int32_t m_NextPart;
        // Set by the loader thread once every load part has run: the call
        // parts then wait for the main thread.
        std::atomic<int32_t> m_Loaded;
    };

    // One loader thread.
    struct LoaderThread {
        FThread* pThread = nullptr;  // null until first resumed
        Job* pJob = nullptr;         // the job it works on, with the reference the queue held
        std::atomic<int32_t> State{STATE_NEW};
        int32_t IdleCount = 0;       // steps without a job since the last resume
        std::atomic<int32_t> InPart{0};     // set while it runs a load part
        std::atomic<int32_t> Abandoned{0};  // set by RemoveAllJobs and Exit, cleared when resumed
    };

    FObjectLoader();
    // Ends the loader threads if Exit has not.
    ~FObjectLoader() override;

    // Prepares count thread records (no thread is started) and keeps the
    // threads' priority. Returns 1.
    virtual int Init(int32_t threadCount, int32_t priority);
    // Drops the queued jobs and those waiting for their call parts, stops and
    // joins every loader thread (a busy one after the part it is in) and
    // forgets the records. Returns 1.
    virtual int Exit();
    // Main thread, once per frame: wakes suspended threads while jobs are
    // queued, then runs the call parts of the finished background jobs, in
    // the order the jobs were added; a job added earlier and still loading
    // holds back the ones after it.
    virtual void Tick(float elapsed);
    // A new job with one reference for the caller.
    virtual Job* CreateJob(uint32_t flags);
    // Queues a background job (waking the threads) or runs any other job to
    // its end on the calling thread; a background job asked for from inside a
    // load part on a loader thread is nested (see above). The caller keeps its
    // own reference. Returns 1.
    virtual int ProcessJob(Job* job);

    // Drops the queued jobs (they call nobody back) and asks the running
    // threads to suspend; jobs that threads hold stay with them. The caller
    // is taken to wait for the threads without running Tick: a load part in
    // progress is told so (IsAbandoned) until its thread is resumed.
    void RemoveAllJobs();
    void SuspendThread(int index);
    void ResumeThread(int index);
    // True while a thread runs or is inside a load part, or (waking the
    // threads) while jobs are queued.
    bool IsBusy();
    // True inside a load part on a loader thread once the main thread has
    // removed all jobs or stops the loader, until the thread is resumed: the
    // main thread then waits for the part without running Tick, so a part
    // waiting for the completion of a job it asked for would wait in vain.
    static bool IsAbandoned();

    // Runs the job's next part and advances it. A call part skips a requester
    // whose reflected entity flag "Destroyed" is set.
    static void FinishJob(Job* job);

    // Background jobs run at once on the calling thread, as jobs without the
    // background flag do, and no loader thread is started (for tests and tools).
    void SetSynchronous(int synchronous) { m_Synchronous = synchronous; }
    int GetThreadCount() const { return m_ThreadCount; }
    int GetPriority() const { return m_Priority; }

private:
    // The loop of each loader thread, until the loader stops.
    static void* StaticRunThread(void* record);
    static void Run(LoaderThread* record);
    // One step: take a job, run its next load part or count an idle step,
    // then stay suspended while asked to.
    static void Step(LoaderThread* record);
    // Runs the job's next part on a loader thread; call parts are left to Tick.
    static void FinishLoadPart(Job* job);
    // Runs one part of any kind.
    static void RunPart(Job* job, JobPart* part, int index);
    // With ms_mtxJobList held: what ResumeThread does.
    void ResumeLocked(int index);
    // Runs the load parts of a job asked for inside the parent's load part
    // and puts it among the pending jobs just before the parent; takes over
    // the reference ProcessJob took.
    static void RunNested(Job* job, Job* parent);

    int32_t m_ThreadCount;
    int32_t m_Priority;
    int32_t m_Synchronous;

    // The job queue; it holds one reference on every job in it.
    static FTList<Job*> ms_lnpJobs;
    // Background jobs in the order they were added, each with a reference,
    // until Tick has run their call parts.
    static FTList<Job*> ms_lnpPending;
    // Guards the queue, the pending list, the records' jobs, states and idle
    // counts where a wake-up depends on them.
    static std::mutex ms_mtxJobList;
    // Wakes suspended or waiting loader threads.
    static std::condition_variable ms_cvWake;
    static FTArray<LoaderThread*> ms_apLoaderThreads;
    // Set by Exit: every loader thread ends after the part it is in.
    static std::atomic<int32_t> ms_bStop;
};
