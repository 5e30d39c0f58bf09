#include "engine/system/objectloader.h"

#include <chrono>
#include <cwchar>
#include <new>

#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/import.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/thread.h"
#include "engine/system/timerwii.h"
#include "platform/os/os.h"

FIMPLEMENT_CLASS(FObjectLoader, FObject)

FTList<FObjectLoader::Job*> FObjectLoader::ms_lnpJobs;
FTList<FObjectLoader::Job*> FObjectLoader::ms_lnpPending;
std::mutex FObjectLoader::ms_mtxJobList;
std::condition_variable FObjectLoader::ms_cvWake;
FTArray<FObjectLoader::LoaderThread*> FObjectLoader::ms_apLoaderThreads;
std::atomic<int32_t> FObjectLoader::ms_bStop{0};

namespace {
// Load flags of a storage object read by a resource part.
const uint32_t kCloseAfterLoad = 0x100000;
const uint32_t kKeepOpen = 0x200000;

int64_t NowMicroseconds() { return FtGetTimer()->GetSystemTime(); }

// Whether the receiver is a requester that was destroyed while its job
// waited: an entity whose reflected flag "Destroyed" (entity flag 0x20000) is set.
bool IsDestroyedRequester(FObject* receiver) {
    FName name = FName::StaticFindName("Destroyed");
    if (name == FName::NONE) return false;
    FProperty* property = receiver->FindProperty(name);
    if (!property || !property->IsKindOf(FBoolProperty::StaticGetClass())) return false;
    FBoolProperty* flag = static_cast<FBoolProperty*>(property);
    if (flag->GetMask() != FObjectLoader::ENTITY_DESTROYED) return false;
    uint32_t set = FObjectLoader::ENTITY_DESTROYED;
    return flag->Equals(flag->GetValueAddress(receiver), &set) != 0;
}

void SetJobPending(FObject* outer, bool pending) {
    if (!outer) return;
    uint32_t flags = outer->GetFlags();
    outer->SetFlags(pending ? flags | FObject::FLAG_JOB_PENDING : flags & ~uint32_t(FObject::FLAG_JOB_PENDING));
}

// Removes job from list; true when it was there.
bool RemoveFromList(FTList<FObjectLoader::Job*>& list, FObjectLoader::Job* job) {
    for (FTList<FObjectLoader::Job*>::Iterator it = list.Begin(); it; ++it) {
        if (*it == job) {
            list.Remove(it);
            return true;
        }
    }
    return false;
}
}  // namespace

namespace objectloader {
// The job whose load part the current loader thread runs; null on every
// other thread and between parts.
thread_local FObjectLoader::Job* t_pRunningJob = nullptr;
// The record of the loader thread this is; null on every other thread.
thread_local FObjectLoader::LoaderThread* t_pRecord = nullptr;

// Sets the running job for a scope and puts the previous one back.
class RunningJob {
public:
    explicit RunningJob(FObjectLoader::Job* job) : m_pPrevious(t_pRunningJob) { t_pRunningJob = job; }
    ~RunningJob() { t_pRunningJob = m_pPrevious; }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

private:
    FObjectLoader::Job* m_pPrevious;
};
}  // namespace objectloader

// ---- parts -------------------------------------------------------------------

FObjectLoader::JobPartResource::JobPartResource(const char* storage, const char* path, FObject** slot)
    : JobPart(KIND_RESOURCE, slot), m_Storage(storage), m_Path(path) {}

FObjectLoader::JobPartCall::JobPartCall(FObject* receiver, FObject::HANDLER handler)
    : JobPart(KIND_CALL, nullptr), m_pReceiver(receiver), m_pHandler(handler) {}

FObjectLoader::JobPartObject::JobPartObject(FObject** slot, FClass* objectClass, const wchar_t* path, FObject* outer,
                                            const FName& name, const FName& storage, FObject* options)
    : JobPart(KIND_OBJECT, slot),
      m_pClass(objectClass),
      m_pOuter(outer),
      m_pOptions(options),
      m_Name(name),
      m_Storage(storage),
      m_Path(path ? path : L"") {
    if (m_pOptions) m_pOptions->AddRef();
}

FObjectLoader::JobPartObject::~JobPartObject() { FtSafeRelease(m_pOptions); }

FObjectLoader::JobPartText::JobPartText(const FName& storage, const FName& key, FObject** slot)
    : JobPart(KIND_TEXT, slot), m_Storage(storage), m_Key(key) {}

FObjectLoader::JobPartStorage::JobPartStorage(const wchar_t* path, FObject** slot, uint32_t openFlags)
    : JobPart(KIND_STORAGE, slot), m_OpenFlags(openFlags) {
    size_t length = path ? wcsnlen(path, STORAGE_PATH_ROOM - 1) : 0;
    for (size_t i = 0; i < length; i++) m_Path[i] = path[i];
    m_Path[length] = 0;
}

// ---- jobs --------------------------------------------------------------------

FObjectLoader::Job::Job(uint32_t flags)
    : m_Flags(flags), m_apParts(FMEM_HEAP_DEFAULT), m_pOuter(nullptr), m_NextPart(0), m_Loaded(0) {
    m_apParts.SetGrow(8);
}

FObjectLoader::Job::~Job() {
    FtSafeRelease(m_pOuter);
    for (int i = 0; i < m_apParts.GetCount(); i++) m_apParts[i]->Release();
    m_apParts.Empty(0);
}

int FObjectLoader::Job::AddPart(JobPart* part) {
    if (!part) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FObjectLoader: out of memory for a job part\n");
        return 0;
    }
    m_apParts.PushBack(part);
    return 1;
}

int FObjectLoader::Job::LoadStorage(const wchar_t* path, FObject** slot, uint32_t openFlags) {
    // The part keeps the path in a room of its own; a longer one would not fit.
    if (!path || wcsnlen(path, STORAGE_PATH_ROOM) >= STORAGE_PATH_ROOM) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FObjectLoader: a storage path must have fewer than %u characters\n",
               unsigned(STORAGE_PATH_ROOM));
        return 0;
    }
    return AddPart(new JobPartStorage(path, slot, openFlags));
}

int FObjectLoader::Job::LoadObject(FObject** slot, FClass* objectClass, const wchar_t* path, FObject* outer,
                                   const FName& name, const FName& storage, FObject* options) {
    return AddPart(new JobPartObject(slot, objectClass, path, outer, name, storage, options));
}

int FObjectLoader::Job::LoadResource(const char* storage, const char* path, FObject** slot) {
    return AddPart(new JobPartResource(storage, path, slot));
}

int FObjectLoader::Job::LoadText(const FName& storage, const FName& key, FObject** slot) {
    return AddPart(new JobPartText(storage, key, slot));
}

int FObjectLoader::Job::AddCallback(FObject* receiver, FObject::HANDLER handler) {
    if (!receiver || !handler) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FObjectLoader: a call part needs a receiver and a function\n");
        return 0;
    }
    return AddPart(new JobPartCall(receiver, handler));
}

void FObjectLoader::Job::SetOuter(FObject* outer) {
    if (outer) outer->AddRef();
    FObject* previous = m_pOuter;
    m_pOuter = outer;
    if (previous) previous->Release();
}

// ---- the loader ----------------------------------------------------------------

FObjectLoader::FObjectLoader() : m_ThreadCount(0), m_Priority(20), m_Synchronous(0) {}

FObjectLoader::~FObjectLoader() {
    // No loader thread may outlive the loader that started it.
    if (ms_apLoaderThreads.GetCount() > 0) Exit();
}

int FObjectLoader::Init(int32_t threadCount, int32_t priority) {
    ms_apLoaderThreads.SetGrow(8);
    for (int32_t i = 0; i < threadCount; i++) {
        ms_apLoaderThreads.PushBack(new (L"FObjectLoader::LoaderThread") LoaderThread());
    }
    m_ThreadCount = threadCount;
    m_Priority = priority;
    return 1;
}

int FObjectLoader::Exit() {
    FTArray<Job*> dropped;
    {
        std::lock_guard<std::mutex> lock(ms_mtxJobList);
        ms_bStop.store(1);
        for (FTList<Job*>::Iterator it = ms_lnpJobs.Begin(); it; ++it) dropped.PushBack(*it);
        for (FTList<Job*>::Iterator it = ms_lnpPending.Begin(); it; ++it) dropped.PushBack(*it);
        ms_lnpJobs.Empty(1);
        ms_lnpPending.Empty(1);
        for (int i = 0; i < ms_apLoaderThreads.GetCount(); i++) {
            LoaderThread* record = ms_apLoaderThreads[i];
            record->Abandoned.store(1);
            if (record->State.load() == STATE_RUNNING) record->State.store(STATE_SUSPEND);
        }
    }
    ms_cvWake.notify_all();
    // Outside the lock: releasing a job may destroy its requester.
    for (int i = 0; i < dropped.GetCount(); i++) dropped[i]->Release();
    dropped.Empty(0);

    // Every thread sees the stop after the part it is in (or at once when it
    // waits or is suspended) and returns; only then are its records freed.
    for (int i = 0; i < ms_apLoaderThreads.GetCount(); i++) {
        LoaderThread* record = ms_apLoaderThreads[i];
        if (record->pThread) {
            record->pThread->Exit();
            FtDelete(record->pThread);
            record->pThread = nullptr;
        }
        FtSafeRelease(record->pJob);
        FtDelete(record);
    }
    ms_apLoaderThreads.Empty(0);
    ms_bStop.store(0);
    return 1;
}

void FObjectLoader::Tick(float) {
    {
        std::lock_guard<std::mutex> lock(ms_mtxJobList);
        if (ms_lnpJobs.GetCount() > 0) {
            for (int i = 0; i < ms_apLoaderThreads.GetCount(); i++) {
                if (ms_apLoaderThreads[i]->State.load() == STATE_SUSPEND) ResumeLocked(i);
            }
        }
    }
    // The finished jobs at the front of the pending list, oldest first.
    for (;;) {
        Job* job = nullptr;
        {
            std::lock_guard<std::mutex> lock(ms_mtxJobList);
            FTList<Job*>::Iterator head = ms_lnpPending.Begin();
            if (head && (*head)->m_Loaded.load(std::memory_order_acquire)) {
                job = *head;
                ms_lnpPending.Remove(head);
            }
        }
        if (!job) break;
        for (int i = 0; i < job->m_apParts.GetCount(); i++) {
            JobPart* part = job->m_apParts[i];
            if (part->m_Kind == JobPart::KIND_CALL) RunPart(job, part, i);
        }
        SetJobPending(job->m_pOuter, false);
        job->Release();
    }
}

FObjectLoader::Job* FObjectLoader::CreateJob(uint32_t flags) { return new Job(flags); }

int FObjectLoader::ProcessJob(Job* job) {
    if (!job) return 0;
    job->AddRef();
    if ((job->m_Flags & JOB_BACKGROUND) && !m_Synchronous) {
        SetJobPending(job->m_pOuter, true);
        if (Job* parent = objectloader::t_pRunningJob) {
            // Queued behind its parent it would wait for the parent, which
            // may be waiting for it: a level's reader waits for its parts.
            RunNested(job, parent);
            return 1;
        }
        // One reference for the queue (taken above), one for the pending list.
        job->AddRef();
        std::lock_guard<std::mutex> lock(ms_mtxJobList);
        ms_lnpJobs.Insert(job, ms_lnpJobs.Last(), 1);
        ms_lnpPending.Insert(job, ms_lnpPending.Last(), 1);
        for (int i = 0; i < m_ThreadCount && i < ms_apLoaderThreads.GetCount(); i++) {
            if (ms_apLoaderThreads[i]->State.load() != STATE_RUNNING) ResumeLocked(i);
        }
        return 1;
    }
    int count = job->m_apParts.GetCount();
    for (int i = 0; i < count; i++) FinishJob(job);
    SetJobPending(job->m_pOuter, false);
    job->Release();
    return 1;
}

void FObjectLoader::RunNested(Job* job, Job* parent) {
    bool queued = false;
    {
        // Pending before its loads run, so the jobs it asks for in turn find it.
        std::lock_guard<std::mutex> lock(ms_mtxJobList);
        for (FTList<Job*>::Iterator it = ms_lnpPending.Begin(); it && !queued; ++it) {
            if (*it != parent) continue;
            // After the parent's earlier nested jobs, before the parent.
            ms_lnpPending.Insert(job, it, 0);
            queued = true;
        }
    }
    if (!queued) {
        // The parent was dropped (the loader is stopping): as a dropped job,
        // this one loads nothing and calls nobody back, and its requester
        // waits no longer.
        SetJobPending(job->m_pOuter, false);
        job->Release();
        return;
    }
    {
        objectloader::RunningJob running(job);
        while (job->m_NextPart < job->m_apParts.GetCount()) FinishLoadPart(job);
    }
    job->m_Loaded.store(1, std::memory_order_release);
}

void FObjectLoader::RemoveAllJobs() {
    FTArray<Job*> dropped;
    {
        std::lock_guard<std::mutex> lock(ms_mtxJobList);
        for (FTList<Job*>::Iterator it = ms_lnpJobs.Begin(); it; ++it) {
            Job* job = *it;
            // The queue's reference, and the pending list's: the job calls nobody back.
            dropped.PushBack(job);
            if (RemoveFromList(ms_lnpPending, job)) dropped.PushBack(job);
        }
        ms_lnpJobs.Empty(1);
        for (int i = 0; i < ms_apLoaderThreads.GetCount(); i++) {
            LoaderThread* record = ms_apLoaderThreads[i];
            record->Abandoned.store(1);
            if (record->State.load() == STATE_RUNNING) record->State.store(STATE_SUSPEND);
        }
    }
    for (int i = 0; i < dropped.GetCount(); i++) dropped[i]->Release();
}

bool FObjectLoader::IsAbandoned() {
    const LoaderThread* record = objectloader::t_pRecord;
    return record && (record->Abandoned.load() != 0 || ms_bStop.load() != 0);
}

void FObjectLoader::SuspendThread(int index) {
    std::lock_guard<std::mutex> lock(ms_mtxJobList);
    if (index >= 0 && index < ms_apLoaderThreads.GetCount()) ms_apLoaderThreads[index]->State.store(STATE_SUSPEND);
}

void FObjectLoader::ResumeThread(int index) {
    std::lock_guard<std::mutex> lock(ms_mtxJobList);
    ResumeLocked(index);
}

void FObjectLoader::ResumeLocked(int index) {
    if (index < 0 || index >= ms_apLoaderThreads.GetCount() || m_Synchronous) return;
    LoaderThread* record = ms_apLoaderThreads[index];
    if (record->State.load() == STATE_RUNNING) return;
    record->State.store(STATE_RUNNING);
    record->Abandoned.store(0);
    record->IdleCount = 0;
    if (record->pThread) {
        ms_cvWake.notify_all();
        return;
    }
    void* memory = FtMalloc(sizeof(FThread), L"FObjectLoader::LoaderThread", FMEM_HEAP_DEFAULT, alignof(FThread));
    FThread* thread = memory ? ::new (memory) FThread() : nullptr;
    if (!thread || !thread->Init(StaticRunThread, 0, FThread::STACK_SIZE, record)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FObjectLoader: cannot start loader thread %i\n", index);
        FtDelete(thread);
        record->State.store(STATE_NEW);
        return;
    }
    OSSetThreadPriority(thread->GetOSThread(), m_Priority);
    record->pThread = thread;
}

bool FObjectLoader::IsBusy() {
    std::lock_guard<std::mutex> lock(ms_mtxJobList);
    for (int i = 0; i < ms_apLoaderThreads.GetCount(); i++) {
        const LoaderThread* record = ms_apLoaderThreads[i];
        // A thread asked to suspend is still busy until the part it is in ends.
        if (record->State.load() == STATE_RUNNING || record->InPart.load() != 0) return true;
    }
    if (ms_lnpJobs.GetCount() == 0) return false;
    for (int i = 0; i < ms_apLoaderThreads.GetCount(); i++) {
        if (ms_apLoaderThreads[i]->State.load() == STATE_SUSPEND) ResumeLocked(i);
    }
    return true;
}

// ---- running parts ---------------------------------------------------------------

void FObjectLoader::FinishJob(Job* job) {
    if (!job || job->m_NextPart >= job->m_apParts.GetCount()) return;
    int index = job->m_NextPart;
    RunPart(job, job->m_apParts[index], index);
    job->m_NextPart = index + 1;
}

void FObjectLoader::FinishLoadPart(Job* job) {
    if (job->m_NextPart >= job->m_apParts.GetCount()) return;
    int index = job->m_NextPart;
    JobPart* part = job->m_apParts[index];
    if (part->m_Kind != JobPart::KIND_CALL) RunPart(job, part, index);
    job->m_NextPart = index + 1;
}

void FObjectLoader::RunPart(Job* job, JobPart* part, int index) {
    switch (part->m_Kind) {
        case JobPart::KIND_RESOURCE: {
            JobPartResource* resource = static_cast<JobPartResource*>(part);
            // A later part that reads the same storage keeps its file open, so
            // a run of parts from one storage reads the file once.
            bool later = false;
            for (int i = index + 1; i < job->m_apParts.GetCount() && !later; i++) {
                JobPart* next = job->m_apParts[i];
                if (next->m_Kind == JobPart::KIND_RESOURCE) {
                    later = static_cast<JobPartResource*>(next)->m_Storage == resource->m_Storage;
                } else if (next->m_Kind == JobPart::KIND_TEXT) {
                    later = static_cast<JobPartText*>(next)->m_Storage == resource->m_Storage;
                }
            }
            FObject* object = FStorage::StaticLoadObject(resource->m_Storage, resource->m_Path, uint32_t(-1),
                                                         later ? kCloseAfterLoad | kKeepOpen : kCloseAfterLoad);
            if (resource->m_ppSlot) *resource->m_ppSlot = object;
            break;
        }
        case JobPart::KIND_CALL: {
            const JobPartCall* call = static_cast<const JobPartCall*>(part);
            FObject* receiver = call->m_pReceiver;
            FObject::HANDLER handler = call->m_pHandler;
            if (receiver && handler && !IsDestroyedRequester(receiver)) (receiver->*handler)(nullptr, nullptr);
            break;
        }
        case JobPart::KIND_OBJECT: {
            JobPartObject* object = static_cast<JobPartObject*>(part);
            FObject* existing = object->m_ppSlot ? *object->m_ppSlot : nullptr;
            FObject* result = FImport::StaticImportObject(object->m_Path, object->m_pClass, object->m_pOuter,
                                                          object->m_Name, object->m_Storage, existing,
                                                          object->m_pOptions);
            if (object->m_ppSlot) *object->m_ppSlot = result;
            break;
        }
        case JobPart::KIND_TEXT: {
            JobPartText* text = static_cast<JobPartText*>(part);
            FText* result = FText::StaticLoadSafe(text->m_Storage, text->m_Key, -1);
            if (text->m_ppSlot) {
                *text->m_ppSlot = result;
            } else if (result) {
                result->Release();
            }
            break;
        }
        case JobPart::KIND_STORAGE: {
            JobPartStorage* storage = static_cast<JobPartStorage*>(part);
            FStorage* loaded = FStorage::StaticLoadStorage(storage->m_Path, 0, storage->m_OpenFlags);
            if (storage->m_ppSlot) *storage->m_ppSlot = loaded;
            break;
        }
        default:
            break;
    }
}

// ---- loader threads -----------------------------------------------------------------

void* FObjectLoader::StaticRunThread(void* record) {
    Run(static_cast<LoaderThread*>(record));
    return nullptr;
}

void FObjectLoader::Run(LoaderThread* record) {
    objectloader::t_pRecord = record;
    const int64_t start = NowMicroseconds();
    while (!ms_bStop.load()) {
        int64_t waited = NowMicroseconds() - start;
        if (waited < int64_t(START_DELAY)) {
            // A new thread does nothing in its first half second; it waits for
            // it (or for the stop) rather than passing idly.
            std::unique_lock<std::mutex> lock(ms_mtxJobList);
            ms_cvWake.wait_for(lock, std::chrono::microseconds(int64_t(START_DELAY) - waited),
                               [] { return ms_bStop.load() != 0; });
            continue;
        }
        // One step per pass, then a short sleep, so loading keeps yielding.
        Step(record);
        if (ms_bStop.load()) break;
        OSSleepTicks(OSMicrosecondsToTicks(PASS_SLEEP));
    }
}

void FObjectLoader::Step(LoaderThread* record) {
    Job* job = nullptr;
    {
        std::lock_guard<std::mutex> lock(ms_mtxJobList);
        // A job is taken in every state: a thread asked to suspend may take
        // one just before it suspends, and keeps it.
        if (!record->pJob && ms_lnpJobs.GetCount() > 0) {
            FTList<Job*>::Iterator head = ms_lnpJobs.Begin();
            record->pJob = *head;
            ms_lnpJobs.Remove(head);
        }
        if (record->State.load() == STATE_RUNNING) {
            if (record->pJob) {
                job = record->pJob;
                // Under the lock, so IsBusy never finds the job taken and
                // its part not begun.
                record->InPart.store(1);
            } else {
                // Decided under the lock that guards the queue, so a job queued
                // now either is seen here or finds this thread suspended and wakes it.
                if (record->IdleCount >= int32_t(IDLE_STEPS)) record->State.store(STATE_SUSPEND);
                record->IdleCount++;
            }
        }
    }
    if (job) {
        {
            objectloader::RunningJob running(job);
            FinishLoadPart(job);
        }
        if (job->m_NextPart >= job->m_apParts.GetCount()) {
            job->m_Loaded.store(1, std::memory_order_release);
            {
                std::lock_guard<std::mutex> lock(ms_mtxJobList);
                record->pJob = nullptr;
            }
            job->Release();
        }
        record->InPart.store(0);
    }
    std::unique_lock<std::mutex> lock(ms_mtxJobList);
    ms_cvWake.wait(lock, [record] { return record->State.load() != STATE_SUSPEND || ms_bStop.load() != 0; });
}
