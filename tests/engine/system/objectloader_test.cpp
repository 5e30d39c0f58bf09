/*
 * Checks the object loader by giving it jobs made of load parts and recording when, and on which
 * thread, each requester is called back. The tests' own importer turns a file's extension into
 * behaviour: a "gate" file holds the thread that loads it, a "count" file is counted, and a "nest"
 * file starts a job of its own and waits for it. The fixture brings the engine up, builds and
 * hands over jobs, and ticks the loader until a condition holds. The gate, the counters and the
 * record of calls are shared by loader threads, requesters and tests, so they are reset before
 * each test.
 */
#include "engine/system/objectloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/blob.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/import.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "support/memoryfiles.h"
#include "support/storagebuilder.h"

namespace {

// Every wait of these tests gives up after this long; none asserts a duration.
const auto kWaitBound = std::chrono::seconds(60);

// A gate a loader thread can be held at inside a part.
struct Gate {
    // One condition variable serves both waits, so everyone is woken and each waiter checks its
    // own flag again. The gate stays open until Reset, and later "gate" files pass straight
    // through.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Waits until the gate is open; false when the bound passed first.
    bool Pass() {
        std::unique_lock<std::mutex> lock(mutex);
        // Announced before the wait begins, so a test in WaitEntered knows that a thread is inside
        // the part and stays there until Open.
        entered = true;
        changed.notify_all();
        return changed.wait_for(lock, kWaitBound, [this] { return open; });
    }
    // Returns at once when a thread has already arrived, because entered stays set after that
    // thread leaves; a test can ask late without missing it.
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kWaitBound, [this] { return entered; });
    }
    // Wakes nobody. SetUp calls it before the loader exists, when no thread can be waiting.
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        open = entered = false;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
};
// Global because the importer, the requesters' destructor and the tests must all reach the same
// gate.
Gate g_Gate;
// Imports of "*.count" files: the loads a job ran.
std::atomic<int> g_Counted{0};
// Set while the test calls Tick.
bool g_InTick = false;
// How long a "nest" import waits for the job it asked for.
const auto kNestWait = std::chrono::seconds(10);
class FTestRequester;
// What the "nest" imports did, in the order they finished waiting: the
// requester of the job each asked for, and whether that job had completed
// (called back, no longer pending) when the wait ended.
struct NestedLoad {
    // The list owns one reference to this requester. Whoever clears the list must release it
    // first, as TearDown does.
    FTestRequester* Requester;
    bool Completed;
};
// Guards g_Nested, which "nest" imports fill from loader threads.
std::mutex g_NestMutex;
std::vector<NestedLoad> g_Nested;
// Declared early because the importer calls it, while its body needs the complete FTestRequester
// defined further down.
bool CompleteNestedLoad(const wchar_t* path);

// What objects of the tests' own importer are.
class FLoadedThing : public FObject {
    FDECLARE_CLASS(FLoadedThing, FObject)
};
FIMPLEMENT_CLASS(FLoadedThing, FObject)

// Makes a thing from any "gate" file (after the gate opens) or "count" file
// (counting it), reading nothing.
class FThingImport : public FImport {
    FDECLARE_CLASS(FThingImport, FImport)

public:
    FClass* GetImportClass() override { return FLoadedThing::StaticGetClass(); }
    // Indices 0 to 2 are valid and a larger one gives null. GetExtensionCount has to change
    // together with this list.
    const wchar_t* GetExtension(unsigned int index) override {
        return index == 0 ? L"gate" : index == 1 ? L"count" : index == 2 ? L"nest" : nullptr;
    }
    unsigned int GetExtensionCount() override { return 3; }
    FObject* ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage, FObject*,
                          FObject*) override {
        // Runs on whichever thread runs the part, so a "gate" or "nest" file blocks that thread.
        // The extension alone picks the behaviour; no file of that name has to exist.
        std::wstring text = path;
        if (text.ends_with(L".gate") && !g_Gate.Pass()) return nullptr;
        if (text.ends_with(L".count")) g_Counted++;
        if (text.ends_with(L".nest") && !CompleteNestedLoad(path)) return nullptr;
        // Reached only after the gate or the nested job let the thread through, so a filled slot
        // also shows that the wait is over.
        return new (outer, name, storage, 0) FLoadedThing();
    }
};
FIMPLEMENT_CLASS(FThingImport, FImport)

// A requester: slots for what its job loads, the entity flag word with its
// reflected "Destroyed" bit, and a record of the calls it received.
class FTestRequester : public FObject {
    FDECLARE_CLASS(FTestRequester, FObject)

public:
    // The slots start as null so that the tests can tell a part that has not run, or found
    // nothing, from one that delivered an object.
    FTestRequester() : m_EntityFlags(0), m_pSlot(nullptr), m_pSecond(nullptr), m_pThird(nullptr), m_OpensGate(0) {}
    // Each slot owns a reference to what was loaded into it. Because this runs when the last
    // reference goes, it can also signal the moment the loader lets a requester's job go.
    ~FTestRequester() override {
        FtSafeRelease(m_pSlot);
        FtSafeRelease(m_pSecond);
        FtSafeRelease(m_pThird);
        if (m_OpensGate) g_Gate.Open();
    }
    static void StaticInitClass() {
        // Places the "Destroyed" property on the ENTITY_DESTROYED bit of m_EntityFlags, so a test
        // changes the property by setting that bit in the plain word.
        new (ms_pClass, FName("Destroyed"), FName::NONE, 0)
            FBoolProperty(FPROPERTY_OFFSET(FTestRequester, m_EntityFlags), FName("Flags"), 0,
                          FObjectLoader::ENTITY_DESTROYED);
    }
    // Takes no lock, since the call is expected on the thread that runs the test. g_InTick tells a
    // call made from Tick from one made directly inside ProcessJob.
    void EventJobDone(FObject*, void*) {
        ms_Calls.push_back(this);
        m_CallThread = std::this_thread::get_id();
        m_CalledInTick = g_InTick;
    }
    // The cast turns a member of the derived class into the base handler type, which is valid only
    // when the object it is called on is an FTestRequester.
    static FObject::HANDLER Done() { return static_cast<FObject::HANDLER>(&FTestRequester::EventJobDone); }

    uint32_t m_EntityFlags;
    FObject* m_pSlot;
    FObject* m_pSecond;
    FObject* m_pThird;
    // When nonzero, the destructor opens the gate.
    int m_OpensGate;
    std::thread::id m_CallThread;
    bool m_CalledInTick = false;
    // Requesters in the order they were called back. The pointers hold no reference, so SetUp
    // clears the list before the next test.
    static std::vector<FTestRequester*> ms_Calls;
};
FIMPLEMENT_CLASS(FTestRequester, FObject)
std::vector<FTestRequester*> FTestRequester::ms_Calls;

// A "N.nest" file is read as a level's reader reads its parts: it asks for a
// background job of a new requester, loading "(N-1).nest" (or a "count" file
// at 1), and waits until that job has completed.
bool CompleteNestedLoad(const wchar_t* path) {
    // The number parser stops at the dot, so "2.nest" gives 2. That asks for "1.nest", which gives
    // 1 and asks for "inner.count", so one "2.nest" load creates two nested jobs.
    const int depth = int(std::wcstol(path, nullptr, 10));
    FObjectLoader* loader = FtGetObjectLoader();
    // This first reference is not dropped here; it passes to g_Nested below.
    FTestRequester* requester = new (nullptr, FName::NONE, FName::NONE, 0) FTestRequester();
    FObjectLoader::Job* job = loader->CreateJob(FObjectLoader::JOB_BACKGROUND);
    job->SetOuter(requester);
    const std::wstring inner = depth > 1 ? std::to_wstring(depth - 1) + L".nest" : L"inner.count";
    job->LoadObject(&requester->m_pSlot, FLoadedThing::StaticGetClass(), inner.c_str(), nullptr, FName::NONE,
                    FName::NONE, nullptr);
    job->AddCallback(requester, FTestRequester::Done());
    loader->ProcessJob(job);
    // The loader keeps the job it was handed, so the local reference can go before the job has
    // run.
    job->Release();
    const auto end = std::chrono::steady_clock::now() + kNestWait;
    // The flag falls when the job completes, and that takes a Tick on the test's thread. This loop
    // therefore has to run on a loader thread while the test keeps ticking. Its bound is shorter
    // than kWaitBound, so a stuck job is recorded before the test itself gives up.
    while ((requester->GetFlags() & FObject::FLAG_JOB_PENDING) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> lock(g_NestMutex);
    // Entries are added as the waits end, so the innermost job comes first. The flag is read again
    // here because the loop may have ended on its time limit, which is then stored as not
    // completed.
    g_Nested.push_back({requester, !(requester->GetFlags() & FObject::FLAG_JOB_PENDING)});
    // True even after a timeout: the import still yields its object, and the failure shows in the
    // Completed field.
    return true;
}

// Collects error texts and drops the other levels. The texts are joined without a separator, which
// is enough to ask whether an error was reported.
class ErrorDevice : public FTextDevice {
public:
    // Locked because loader threads may report while the test reads.
    void Serialize(FORMAT level, const wchar_t* text) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (level == FORMAT_ERROR) m_Errors += text;
    }
    // Returns a copy, so the caller can compare it after the lock is released.
    std::wstring Errors() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Errors;
    }
    std::mutex m_Mutex;
    std::wstring m_Errors;
};

class ObjectLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device is a fixture member, so it outlives the FtExit call in TearDown.
        FtInit(L"", nullptr, &m_Device, nullptr, nullptr);
        m_pFiles = new MemoryFiles();
        // The result is not used. The call makes sure the importer's class exists before the first
        // load looks for someone to handle these extensions.
        FThingImport::StaticGetClass();
        g_Gate.Reset();
        g_Counted = 0;
        g_Nested.clear();
        FTestRequester::ms_Calls.clear();
        // Created without threads: each test calls Init with the number it needs, and tests that
        // only run jobs at once do without it.
        m_pLoader = new (nullptr, FName::NONE, FName::NONE, 0) FObjectLoader();
    }
    void TearDown() override {
        g_Gate.Open();  // a test that failed early may have left a thread at the gate
        // Ends the threads before anything they write to, such as slots and g_Nested, is released.
        // Some tests have already called Exit, and others never called Init, so it has to cope
        // with both.
        m_pLoader->Exit();
        FtSafeRelease(m_pLoader);
        for (FTestRequester* requester : m_Requesters) requester->Release();
        m_Requesters.clear();
        // The nest test releases its own entries and clears the list, so something is left here
        // only when that test stopped early.
        for (const NestedLoad& nested : g_Nested) nested.Requester->Release();
        g_Nested.clear();
        FStorage::StaticExit();
        delete m_pFiles;
        // The classes go after their objects: the requesters and the things in their slots were
        // released above.
        FTestRequester::StaticUnregisterClass();
        FThingImport::StaticUnregisterClass();
        FLoadedThing::StaticUnregisterClass();
        FtExit();
    }

    // The fixture keeps one reference until TearDown. A reference count of 1 in a test therefore
    // means that the loader and its jobs hold none.
    FTestRequester* NewRequester() {
        m_Requesters.push_back(new (nullptr, FName::NONE, FName::NONE, 0) FTestRequester());
        return m_Requesters.back();
    }
    // A job for the requester: the parts that add, then its call.
    FObjectLoader::Job* NewJob(uint32_t flags, FTestRequester* requester,
                               const std::function<void(FObjectLoader::Job*)>& add) {
        // The call is added after the parts, so it follows the loads. With an empty add the job
        // holds nothing but the call. The returned reference belongs to the caller, who normally
        // passes it to Process.
        FObjectLoader::Job* job = m_pLoader->CreateJob(flags);
        job->SetOuter(requester);
        if (add) add(job);
        job->AddCallback(requester, FTestRequester::Done());
        return job;
    }
    // Hands the job over as requesters do: process it, drop their reference.
    void Process(FObjectLoader::Job* job) {
        // The pointer is a copy, so the caller's own variable still holds the old address
        // afterwards and must not be used again.
        EXPECT_EQ(m_pLoader->ProcessJob(job), 1);
        FtSafeRelease(job);
    }
    static int LoadThing(FObjectLoader::Job* job, FObject** slot, const wchar_t* path) {
        return job->LoadObject(slot, FLoadedThing::StaticGetClass(), path, nullptr, FName::NONE, FName::NONE,
                               nullptr);
    }
    void Tick() {
        // Set just around the loader's Tick, so a call that arrives from ProcessJob finds it
        // false.
        g_InTick = true;
        m_pLoader->Tick(1.0f / 60);
        g_InTick = false;
    }
    // Ticks (when asked) until the condition holds; false when the bound passed first.
    bool WaitUntil(const std::function<bool()>& condition, bool tick = true) {
        // The condition is tested before the first tick, so one that already holds costs no frame.
        // With tick false only the loader threads make progress and Tick delivers no calls, which
        // suits waits for a counter or for idle threads.
        auto end = std::chrono::steady_clock::now() + kWaitBound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (tick) Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Ticks a few frames, giving a wrongly woken thread the chance to show.
    void TickFrames(int frames) {
        // Used to show that something does not happen. Each frame sleeps at least 2 ms, so 20
        // frames leave the threads at least 40 ms in which to misbehave.
        for (int i = 0; i < frames; i++) {
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    static bool Called(FTestRequester* requester) {
        for (FTestRequester* called : FTestRequester::ms_Calls) {
            if (called == requester) return true;
        }
        return false;
    }
    static std::wstring TextIn(FObject* slot) {
        // The cast is unchecked, so pass only slots that LoadText fills.
        return slot ? static_cast<const wchar_t*>(*static_cast<FText*>(slot)) : L"(null)";
    }
    static bool Pending(FObject* object) { return (object->GetFlags() & FObject::FLAG_JOB_PENDING) != 0; }

    ErrorDevice m_Device;
    MemoryFiles* m_pFiles = nullptr;
    FObjectLoader* m_pLoader = nullptr;
    std::vector<FTestRequester*> m_Requesters;
};

TEST_F(ObjectLoaderTest, BackgroundJobsCompleteOnTheMainThreadInTheOrderAdded) {
    // Two threads are needed: one is held at the gate while the other runs the second job's load.
    m_pLoader->Init(2, 16);
    FTestRequester* first = NewRequester();
    FTestRequester* second = NewRequester();
    FTestRequester* third = NewRequester();
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, first,
                   [&](FObjectLoader::Job* job) { LoadThing(job, &first->m_pSlot, L"first.gate"); }));
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, second, [&](FObjectLoader::Job* job) {
        LoadThing(job, &second->m_pSlot, L"second.count");
        job->LoadText(FName("Intro"), FName("UINoSuchText"), &second->m_pSecond);
    }));
    // This job has no load, yet its call still has to wait behind the first job.
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, third, nullptr));
    for (FTestRequester* requester : {first, second, third}) EXPECT_TRUE(Pending(requester));

    // The first job is held inside its load; the second one's load is done.
    ASSERT_TRUE(g_Gate.WaitEntered());
    // Waits without ticking, so the second job's load is known to be done before the loader gets
    // its first chance to call anyone.
    ASSERT_TRUE(WaitUntil([] { return g_Counted == 1; }, false));
    TickFrames(20);
    EXPECT_TRUE(FTestRequester::ms_Calls.empty()) << "a later job was called back before the first";

    g_Gate.Open();
    // Waits for the number of calls, then compares the whole list, so a wrong order shows up as
    // well as a missing call.
    ASSERT_TRUE(WaitUntil([] { return FTestRequester::ms_Calls.size() == 3; }));
    EXPECT_EQ(FTestRequester::ms_Calls, (std::vector<FTestRequester*>{first, second, third}));
    for (FTestRequester* requester : {first, second, third}) {
        EXPECT_EQ(requester->m_CallThread, std::this_thread::get_id());
        EXPECT_TRUE(requester->m_CalledInTick);
        EXPECT_FALSE(Pending(requester));
        EXPECT_EQ(requester->GetRefCount(), 1);  // the jobs are gone
    }
    ASSERT_NE(first->m_pSlot, nullptr);
    EXPECT_TRUE(first->m_pSlot->IsInstanceOf(FLoadedThing::StaticGetClass()));
    EXPECT_NE(second->m_pSlot, nullptr);
    // A text that cannot be found still fills its slot, with an object that reads as missing
    // instead of null.
    EXPECT_EQ(TextIn(second->m_pSecond), L"<MISSING>");
}

TEST_F(ObjectLoaderTest, JobsAskedForInsideALoadCompleteBeforeTheJobThatWaitsForThem) {
    // One loader thread: nothing but the waiting job's own thread can load.
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        m_pLoader->Init(threads, 16);
        // Both rounds share one fixture, so what the first round recorded has to be cleared here.
        FTestRequester::ms_Calls.clear();
        g_Counted = 0;
        FTestRequester* outer = NewRequester();
        FTestRequester* later = NewRequester();
        // The chain is outer, then the job for "1.nest", then the job for "inner.count". Each
        // waits for the next, so the calls must arrive in reverse: inner, middle, outer.
        Process(NewJob(FObjectLoader::JOB_BACKGROUND, outer,
                       [&](FObjectLoader::Job* job) { LoadThing(job, &outer->m_pSlot, L"2.nest"); }));
        Process(NewJob(FObjectLoader::JOB_BACKGROUND, later,
                       [&](FObjectLoader::Job* job) { LoadThing(job, &later->m_pSlot, L"b.count"); }));
        // This job was added last and is called last, so its call means that the whole chain is
        // finished.
        ASSERT_TRUE(WaitUntil([&] { return Called(later); }));

        // The innermost wait ends first; every wait saw its job completed.
        std::lock_guard<std::mutex> lock(g_NestMutex);
        ASSERT_EQ(g_Nested.size(), 2u);
        FTestRequester* inner = g_Nested[0].Requester;
        FTestRequester* middle = g_Nested[1].Requester;
        EXPECT_TRUE(g_Nested[0].Completed);
        EXPECT_TRUE(g_Nested[1].Completed);
        EXPECT_EQ(FTestRequester::ms_Calls, (std::vector<FTestRequester*>{inner, middle, outer, later}));
        for (FTestRequester* requester : {inner, middle, outer, later}) {
            EXPECT_TRUE(requester->m_CalledInTick);
            EXPECT_EQ(requester->m_CallThread, std::this_thread::get_id());
            EXPECT_FALSE(Pending(requester));
            EXPECT_NE(requester->m_pSlot, nullptr);
        }
        // One count from "inner.count" and one from "b.count".
        EXPECT_EQ(g_Counted, 2);
        EXPECT_EQ(m_Device.Errors(), L"");
        ASSERT_TRUE(WaitUntil([&] { return !m_pLoader->IsBusy(); }, false));
        // Lets the next round call Init with another thread count, and comes before the reference
        // counts are checked below.
        m_pLoader->Exit();
        for (const NestedLoad& nested : g_Nested) {
            EXPECT_EQ(nested.Requester->GetRefCount(), 1);
            // Releases the list's reference; the list is cleared right after the loop so that
            // TearDown does not release it a second time.
            nested.Requester->Release();
        }
        g_Nested.clear();
    }
}

TEST_F(ObjectLoaderTest, DestroyedRequesterIsNotCalledButItsLoadsRun) {
    m_pLoader->Init(2, 16);
    FTestRequester* destroyed = NewRequester();
    FTestRequester* alive = NewRequester();
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, destroyed, [&](FObjectLoader::Job* job) {
        job->LoadText(FName("Intro"), FName("UIGoneText"), &destroyed->m_pSlot);
    }));
    // Added behind the destroyed requester's job. Once this one is called, the earlier job has had
    // its turn, so a missing call is final and not merely late.
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, alive, nullptr));
    // The level marks the entity for removal while its job waits.
    destroyed->m_EntityFlags |= FObjectLoader::ENTITY_DESTROYED;

    ASSERT_TRUE(WaitUntil([&] { return Called(alive); }));
    EXPECT_FALSE(Called(destroyed));
    EXPECT_EQ(TextIn(destroyed->m_pSlot), L"<MISSING>");
    // Skipping the call must not leave the requester pending.
    EXPECT_FALSE(Pending(destroyed));

    // The same holds for a job run at once.
    FTestRequester* gone = NewRequester();
    gone->m_EntityFlags = FObjectLoader::ENTITY_DESTROYED;
    // Without the background flag the job runs inside Process, so the checks can follow directly.
    Process(NewJob(0, gone, [&](FObjectLoader::Job* job) { LoadThing(job, &gone->m_pSlot, L"x.count"); }));
    EXPECT_FALSE(Called(gone));
    EXPECT_NE(gone->m_pSlot, nullptr);
}

TEST_F(ObjectLoaderTest, SuspendedThreadsStartNoPartUntilResumedOrWokenByANewJob) {
    m_pLoader->Init(2, 16);
    FTestRequester* requester = NewRequester();
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, requester, [&](FObjectLoader::Job* job) {
        // Two parts in one job: the first is held at the gate, and the counter tells whether the
        // second was started.
        LoadThing(job, &requester->m_pSlot, L"a.gate");
        LoadThing(job, &requester->m_pSecond, L"b.count");
    }));
    // Suspending has to happen while a thread is inside the first part, or the test would not show
    // that a part runs to its end.
    ASSERT_TRUE(g_Gate.WaitEntered());
    m_pLoader->SuspendThread(0);
    m_pLoader->SuspendThread(1);
    g_Gate.Open();
    // The thread ends the part it is in and suspends with its job.
    TickFrames(30);
    // Zero means that the second part was not begun, although the first ended and its job is
    // unfinished.
    EXPECT_EQ(g_Counted, 0);
    EXPECT_FALSE(Called(requester));
    EXPECT_FALSE(m_pLoader->IsBusy());

    m_pLoader->ResumeThread(0);
    m_pLoader->ResumeThread(1);
    ASSERT_TRUE(WaitUntil([&] { return Called(requester); }));
    EXPECT_EQ(g_Counted, 1);

    // Suspended again, a new background job wakes them.
    m_pLoader->SuspendThread(0);
    m_pLoader->SuspendThread(1);
    FTestRequester* next = NewRequester();
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, next,
                   [&](FObjectLoader::Job* job) { LoadThing(job, &next->m_pSlot, L"c.count"); }));
    ASSERT_TRUE(WaitUntil([&] { return Called(next); }));
    EXPECT_EQ(g_Counted, 2);
}

TEST_F(ObjectLoaderTest, IdleThreadsSuspendThemselvesAndWakeForTheNextJob) {
    m_pLoader->Init(2, 16);
    // Each round waits for all threads to go idle, so from the second round on the new job has to
    // wake sleeping threads.
    for (int round = 0; round < 3; round++) {
        FTestRequester* requester = NewRequester();
        Process(NewJob(FObjectLoader::JOB_BACKGROUND, requester,
                       [&](FObjectLoader::Job* job) { LoadThing(job, &requester->m_pSlot, L"r.count"); }));
        ASSERT_TRUE(WaitUntil([&] { return Called(requester); })) << round;
        // Eleven idle steps later no thread runs.
        ASSERT_TRUE(WaitUntil([&] { return !m_pLoader->IsBusy(); }, false)) << round;
    }
    EXPECT_EQ(g_Counted, 3);
}

TEST_F(ObjectLoaderTest, RemoveAllJobsDropsQueuedJobsAndKeepsTheOneInProgress) {
    // With a single thread held at the gate, the other two jobs are certain to be still queued.
    m_pLoader->Init(1, 16);
    FTestRequester* running = NewRequester();
    FTestRequester* queued = NewRequester();
    FTestRequester* empty = NewRequester();
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, running,
                   [&](FObjectLoader::Job* job) { LoadThing(job, &running->m_pSlot, L"a.gate"); }));
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, queued,
                   [&](FObjectLoader::Job* job) { LoadThing(job, &queued->m_pSlot, L"b.count"); }));
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, empty, nullptr));
    // Makes sure the first job is in progress, and not merely queued, when the jobs are removed.
    ASSERT_TRUE(g_Gate.WaitEntered());

    m_pLoader->RemoveAllJobs();
    // The loader let the dropped jobs go, and with them its references.
    EXPECT_EQ(queued->GetRefCount(), 1);
    EXPECT_EQ(empty->GetRefCount(), 1);
    g_Gate.Open();
    TickFrames(20);
    EXPECT_FALSE(Called(running));  // kept, but suspended after its step

    m_pLoader->ResumeThread(0);
    ASSERT_TRUE(WaitUntil([&] { return Called(running); }));
    // Gives a dropped job time to be called by mistake before the list is compared.
    TickFrames(20);
    EXPECT_EQ(FTestRequester::ms_Calls, std::vector<FTestRequester*>{running});
    EXPECT_EQ(g_Counted, 0);
    EXPECT_EQ(queued->m_pSlot, nullptr);
}

TEST_F(ObjectLoaderTest, ExitWhileBusyEndsThreadsAfterThePartTheyAreIn) {
    // One thread only, so the queued job cannot start while the busy one is held.
    m_pLoader->Init(1, 16);
    FTestRequester* busy = NewRequester();
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, busy, [&](FObjectLoader::Job* job) {
        LoadThing(job, &busy->m_pSlot, L"a.gate");
        LoadThing(job, &busy->m_pSecond, L"b.count");
        LoadThing(job, &busy->m_pThird, L"c.count");
    }));
    // The queued job's requester opens the gate when the loader lets it go,
    // which it does only once it has told its threads to stop.
    FTestRequester* opener = new (nullptr, FName::NONE, FName::NONE, 0) FTestRequester();
    opener->m_OpensGate = 1;
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, opener,
                   [&](FObjectLoader::Job* job) { LoadThing(job, &opener->m_pSlot, L"d.count"); }));
    // From here on only the loader's references keep the opener alive.
    opener->Release();
    ASSERT_TRUE(g_Gate.WaitEntered());

    // Exit waits for the thread held at the gate, and the gate opens when Exit drops the queued
    // job. If the jobs were dropped before the threads were told to stop, the busy job could go on
    // to "b.count" and the counter would show it.
    EXPECT_EQ(m_pLoader->Exit(), 1);
    EXPECT_EQ(g_Counted, 0) << "the busy job went on after the stop";
    EXPECT_TRUE(FTestRequester::ms_Calls.empty());
    EXPECT_FALSE(m_pLoader->IsBusy());
    EXPECT_EQ(busy->GetRefCount(), 1);
}

TEST_F(ObjectLoaderTest, ExitReturnsWhenThreadsNeverStartedOrSuspendedThemselves) {
    m_pLoader->Init(2, 16);
    EXPECT_EQ(m_pLoader->Exit(), 1);

    m_pLoader->Init(2, 16);
    FTestRequester* requester = NewRequester();
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, requester, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return Called(requester); }));
    // Idle threads have suspended themselves by now, so this Exit has to end threads that are
    // asleep.
    ASSERT_TRUE(WaitUntil([&] { return !m_pLoader->IsBusy(); }, false));
    EXPECT_EQ(m_pLoader->Exit(), 1);

    // Threads that are still in their first half second.
    m_pLoader->Init(2, 16);
    // Exit follows at once, so nothing is asserted about whether this job is called.
    Process(NewJob(FObjectLoader::JOB_BACKGROUND, NewRequester(), nullptr));
    EXPECT_EQ(m_pLoader->Exit(), 1);
}

TEST_F(ObjectLoaderTest, SynchronousJobsFillEverySlotBeforeProcessJobReturns) {
    m_pLoader->Init(2, 16);
    // The last case asks for a background job while the loader is set to synchronous, and has to
    // behave like the jobs without the flag.
    const struct {
        uint32_t Flags;
        int Synchronous;
    } cases[] = {{0, 0}, {2, 0}, {FObjectLoader::JOB_BACKGROUND, 1}};
    for (const auto& c : cases) {
        m_pLoader->SetSynchronous(c.Synchronous);
        FTestRequester* requester = NewRequester();
        Process(NewJob(c.Flags, requester, [&](FObjectLoader::Job* job) {
            LoadThing(job, &requester->m_pSlot, L"s.count");
            job->LoadText(FName("Intro"), FName("UINoneText"), &requester->m_pSecond);
        }));
        // No Tick has run, so both the call and the filled slots must come from ProcessJob itself.
        EXPECT_TRUE(Called(requester)) << c.Flags;
        EXPECT_EQ(requester->m_CallThread, std::this_thread::get_id());
        EXPECT_FALSE(requester->m_CalledInTick);
        EXPECT_NE(requester->m_pSlot, nullptr);
        EXPECT_EQ(TextIn(requester->m_pSecond), L"<MISSING>");
        EXPECT_FALSE(Pending(requester));
        EXPECT_EQ(requester->GetRefCount(), 1);
        EXPECT_FALSE(m_pLoader->IsBusy());  // no thread was started
    }
    // A job without parts only clears the outer's pending flag.
    FTestRequester* requester = NewRequester();
    // Set by hand so that the clearing can be seen.
    requester->SetFlags(requester->GetFlags() | FObject::FLAG_JOB_PENDING);
    FObjectLoader::Job* job = m_pLoader->CreateJob(0);
    job->SetOuter(requester);
    Process(job);
    EXPECT_FALSE(Pending(requester));
}

TEST_F(ObjectLoaderTest, StoragePartsTakePathsThatFitTheirRoomAndLoadTheStorage) {
    {
        StorageBuilder builder("Alpha");
        builder.AddBlob("One", "1");
        // The file is "alpha.ovs" while the storage inside is named "Alpha"; parts ask for
        // resources by the storage name, not by the path.
        m_pFiles->Add(L"Parts/alpha.ovs", builder.Build());
    }
    FObjectLoader::Job* job = m_pLoader->CreateJob(0);
    // The room includes the terminator, so the longest accepted path is one character shorter than
    // STORAGE_PATH_ROOM.
    std::wstring longest(FObjectLoader::STORAGE_PATH_ROOM - 1, L'a');
    EXPECT_EQ(job->LoadStorage(longest.c_str(), nullptr, 0), 1);
    EXPECT_EQ(m_Device.Errors(), L"");
    std::wstring tooLong(FObjectLoader::STORAGE_PATH_ROOM, L'a');
    EXPECT_EQ(job->LoadStorage(tooLong.c_str(), nullptr, 0), 0);
    EXPECT_NE(m_Device.Errors(), L"");
    // The refused path added no part; the count is from the accepted one.
    EXPECT_EQ(job->GetPartCount(), 1);
    // This job is dropped without being processed, so its made-up path is not opened.
    FtSafeRelease(job);

    FTestRequester* requester = NewRequester();
    FObject* storage = nullptr;
    Process(NewJob(0, requester, [&](FObjectLoader::Job* add) {
        // The storage part comes first because the resource part after it looks for "Alpha" among
        // what has been loaded.
        add->LoadStorage(L"Parts/alpha.ovs", &storage, 0);
        add->LoadResource("Alpha", "One", &requester->m_pSlot);
    }));
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->GetName(), FName("Alpha"));
    ASSERT_NE(requester->m_pSlot, nullptr);
    EXPECT_TRUE(requester->m_pSlot->IsInstanceOf(FBlob::StaticGetClass()));
}

TEST_F(ObjectLoaderTest, RunOfResourcePartsFromOneStorageOpensItsFileOnce) {
    for (const char* name : {"Alpha", "Beta"}) {
        StorageBuilder builder(name);
        builder.AddBlob("One", "1");
        builder.AddBlob("Two", "2");
        std::string file = std::string("Parts/") + name + ".ovs";
        // The names are plain ASCII, so widening them character by character is enough.
        m_pFiles->Add(std::wstring(file.begin(), file.end()), builder.Build());
    }
    ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/Alpha.ovs", 0, 0), nullptr);
    ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/Beta.ovs", 0, 0), nullptr);
    // Loading the storages opened the files too, so the opens so far are noted and subtracted
    // below.
    int alpha = m_pFiles->Opens(L"Parts/Alpha.ovs");
    int beta = m_pFiles->Opens(L"Parts/Beta.ovs");

    FTestRequester* requester = NewRequester();
    Process(NewJob(0, requester, [&](FObjectLoader::Job* job) {
        // The two "Alpha" parts stand next to each other: the test is about a run of parts sharing
        // one open file.
        job->LoadResource("Alpha", "One", &requester->m_pSlot);
        job->LoadResource("Alpha", "Two", &requester->m_pSecond);
        job->LoadResource("Beta", "One", &requester->m_pThird);
    }));
    EXPECT_EQ(m_pFiles->Opens(L"Parts/Alpha.ovs") - alpha, 1);
    EXPECT_EQ(m_pFiles->Opens(L"Parts/Beta.ovs") - beta, 1);
    for (FObject* slot : {requester->m_pSlot, requester->m_pSecond, requester->m_pThird}) {
        ASSERT_NE(slot, nullptr);
        EXPECT_TRUE(slot->IsInstanceOf(FBlob::StaticGetClass()));
    }
    EXPECT_EQ(requester->m_pThird->GetStorage(), FName("Beta"));

    // A part that finds nothing leaves null in its slot, and the job goes on.
    FTestRequester* other = NewRequester();
    Process(NewJob(0, other, [&](FObjectLoader::Job* job) {
        // Two ways to find nothing: a missing resource in a loaded storage, and a storage that was
        // never added.
        job->LoadResource("Alpha", "Missing", &other->m_pSlot);
        job->LoadResource("Gamma", "One", &other->m_pSecond);
    }));
    EXPECT_EQ(other->m_pSlot, nullptr);
    EXPECT_EQ(other->m_pSecond, nullptr);
    EXPECT_TRUE(Called(other));
}

}  // namespace
