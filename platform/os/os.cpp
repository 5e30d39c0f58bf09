/*
 * Builds the console's system services on standard C++, POSIX and zlib. Mutexes and threads hang a
 * heap object on the caller's record, where a null impl means there is none yet. A host thread
 * starts at creation but waits in ThreadMain until its suspend count reaches zero; later
 * suspension by another thread takes effect only where the thread itself checks the count. Reports
 * go through one lock to the sink or stdout, and OSPanic reports the same way before it aborts.
 * OSInit maps the arenas, and until then their getters return null.
 */
#include "platform/os/os.h"

#include <sys/mman.h>
#include <time.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// ---- mutexes ---------------------------------------------------------------

void OSInitMutex(OSMutex* mutex) {
    if (!mutex->impl) mutex->impl = new std::recursive_mutex();
}

static std::recursive_mutex* MutexOf(OSMutex* mutex) {
    // A mutex used before OSInitMutex is prepared on first use.
    if (!mutex->impl) {
        // One guard serves all mutex records. The second test under it keeps a thread that waited
        // here from replacing the object another thread has just made.
        static std::mutex guard;
        std::lock_guard<std::mutex> lock(guard);
        if (!mutex->impl) mutex->impl = new std::recursive_mutex();
    }
    return static_cast<std::recursive_mutex*>(mutex->impl);
}

void OSLockMutex(OSMutex* mutex) { MutexOf(mutex)->lock(); }
void OSUnlockMutex(OSMutex* mutex) { MutexOf(mutex)->unlock(); }
int OSTryLockMutex(OSMutex* mutex) { return MutexOf(mutex)->try_lock() ? 1 : 0; }

void OSDestroyMutex(OSMutex* mutex) {
    delete static_cast<std::recursive_mutex*>(mutex->impl);
    mutex->impl = nullptr;
}

// ---- threads ---------------------------------------------------------------

struct OSThreadImpl {
    OSThread* owner = nullptr;
    OSThreadFunc func = nullptr;
    void* arg = nullptr;
    int32_t priority = 16;
    std::mutex lock;
    std::condition_variable wake;
    int32_t suspendCount = 1;  // created suspended
    bool terminated = false;
    bool joined = false;
    void* result = nullptr;
    std::thread thread;
};

static thread_local OSThreadImpl* t_CurrentThread = nullptr;

namespace {
// Thrown only by OSExitThread to unwind to the thread's entry; never escapes.
struct ThreadExit {
    void* result;
};

// Blocks until the suspend count is zero. It takes t->lock itself, so a caller already holding
// that lock would deadlock.
void WaitWhileSuspended(OSThreadImpl* t) {
    std::unique_lock<std::mutex> lock(t->lock);
    t->wake.wait(lock, [t] { return t->suspendCount <= 0; });
}

void ThreadMain(OSThreadImpl* t) {
    t_CurrentThread = t;
    WaitWhileSuspended(t);
    void* result = nullptr;
    // Only ThreadExit is caught. Any other exception leaving func would escape the thread's entry
    // and terminate the process.
    try {
        result = t->func(t->arg);
    } catch (const ThreadExit& e) {
        result = e.result;
    }
    std::lock_guard<std::mutex> lock(t->lock);
    t->result = result;
    t->terminated = true;
    t->wake.notify_all();
}
}  // namespace

int OSCreateThread(OSThread* thread, OSThreadFunc func, void* arg, void* /*stackTop*/, uint32_t /*stackSize*/,
                   int32_t priority, uint16_t /*attr*/) {
    // The host runs each thread on a stack of its own (the default pthread
    // stack is far larger than the console's and suits sanitizer builds).
    if (!thread || !func || priority < OS_PRIORITY_MIN || priority > OS_PRIORITY_MAX) return 0;
    auto* t = new OSThreadImpl();
    t->owner = thread;
    t->func = func;
    t->arg = arg;
    t->priority = priority;
    try {
        // The new thread may run before impl is assigned below, but it works from t and blocks
        // until a resume. If the host cannot start it, the constructor throws and the caller's
        // record stays unchanged.
        t->thread = std::thread(ThreadMain, t);
    } catch (...) {
        delete t;
        return 0;
    }
    thread->impl = t;
    return 1;
}

int32_t OSResumeThread(OSThread* thread) {
    OSThreadImpl* t = thread->impl;
    if (!t) return 0;
    std::lock_guard<std::mutex> lock(t->lock);
    int32_t before = t->suspendCount;
    // Stops at zero, so surplus resumes are not saved up. A new thread suspended once more has
    // count 2: two resumes return 2 and 1, and only the second wakes it.
    if (t->suspendCount > 0) --t->suspendCount;
    if (t->suspendCount == 0) t->wake.notify_all();
    return before;
}

int32_t OSSuspendThread(OSThread* thread) {
    OSThreadImpl* t = thread->impl;
    if (!t) return 0;
    int32_t before;
    {
        std::lock_guard<std::mutex> lock(t->lock);
        before = t->suspendCount++;
    }
    // The lock is released by now because WaitWhileSuspended takes the same non-recursive mutex.
    // Another thread has to resume this one.
    if (t == t_CurrentThread) WaitWhileSuspended(t);
    return before;
}

void OSCheckSuspend() {
    if (t_CurrentThread) WaitWhileSuspended(t_CurrentThread);
}

int OSSetThreadPriority(OSThread* thread, int32_t priority) {
    if (!thread->impl || priority < OS_PRIORITY_MIN || priority > OS_PRIORITY_MAX) return 0;
    thread->impl->priority = priority;
    return 1;
}

int32_t OSGetThreadPriority(OSThread* thread) { return thread->impl ? thread->impl->priority : -1; }

// Waits for terminated, copies the result, then joins the host thread outside the lock. Returns 0
// for an empty record, for a thread already joined and for the calling thread, which would wait
// for its own end. A target that is still suspended must be resumed elsewhere or the wait goes on.
int OSJoinThread(OSThread* thread, void** result) {
    OSThreadImpl* t = thread->impl;
    if (!t || t == t_CurrentThread) return 0;
    {
        std::unique_lock<std::mutex> lock(t->lock);
        if (t->joined) return 0;
        t->wake.wait(lock, [t] { return t->terminated; });
        t->joined = true;
        if (result) *result = t->result;
    }
    if (t->thread.joinable()) t->thread.join();
    return 1;
}

int OSIsThreadTerminated(OSThread* thread) {
    OSThreadImpl* t = thread->impl;
    if (!t) return 1;
    std::lock_guard<std::mutex> lock(t->lock);
    return t->terminated ? 1 : 0;
}

void OSDestroyThread(OSThread* thread) {
    OSThreadImpl* t = thread->impl;
    if (!t) return;
    if (t->thread.joinable()) {
        // Never destroyed while running: wait for the end first.
        void* ignored;
        OSJoinThread(thread, &ignored);
    }
    delete t;
    thread->impl = nullptr;
}

// Destructors of the locals passed on the way run during the unwinding. Call it only beneath
// ThreadMain, which holds the matching catch.
void OSExitThread(void* result) { throw ThreadExit{result}; }

OSThread* OSGetCurrentThread() { return t_CurrentThread ? t_CurrentThread->owner : nullptr; }

void OSYieldThread() {
    OSCheckSuspend();
    std::this_thread::yield();
}

void OSSleepTicks(OSTick ticks) {
    if (ticks > 0) {
        // The divisor is 243, so 60,750,000 ticks give 60,750,000 * 4000 / 243 = 1,000,000,000 ns,
        // one second.
        int64_t ns = ticks * 4000 / (OS_BUS_CLOCK / 1000000);
        struct timespec ts = {time_t(ns / 1000000000), long(ns % 1000000000)};
        // When a signal interrupts the sleep, nanosleep writes the remaining time back to ts, so
        // the next round sleeps only the rest.
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    OSCheckSuspend();
}

// ---- time base -------------------------------------------------------------

static std::atomic<OSTime (*)()> s_TimeSource{nullptr};

void OSSetTimeSource(OSTime (*source)()) { s_TimeSource.store(source); }

OSTime OSGetTime() {
    if (auto source = s_TimeSource.load()) return source();
    // Ticks since the Unix epoch that never run backwards: the wall clock is
    // read once, then the monotonic clock carries the count on.
    static const int64_t base = [] {
        struct timespec real, mono;
        clock_gettime(CLOCK_REALTIME, &real);
        clock_gettime(CLOCK_MONOTONIC, &mono);
        return (int64_t(real.tv_sec) - int64_t(mono.tv_sec)) * 1000000000 + (real.tv_nsec - mono.tv_nsec);
    }();
    struct timespec mono;
    clock_gettime(CLOCK_MONOTONIC, &mono);
    // One second of ns becomes 250,000 * 243 = 60,750,000 ticks. Epoch times near 1.7e18 ns would
    // overflow if multiplied by 243 before the division.
    int64_t ns = base + int64_t(mono.tv_sec) * 1000000000 + mono.tv_nsec;
    // 60.75 MHz: ticks = ns * 243 / 4000, split to stay inside 64 bits.
    return (ns / 4000) * 243 + (ns % 4000) * 243 / 4000;
}

// ---- report channel and panic ----------------------------------------------

static std::mutex s_ReportLock;
// Sink and context change together under s_ReportLock, so a report cannot pair a new function with
// an old context.
static void (*s_ReportSink)(const char*, void*) = nullptr;
static void* s_ReportContext = nullptr;
static FILE* s_ReportCopy = nullptr;

void OSSetReportSink(void (*sink)(const char*, void*), void* context) {
    std::lock_guard<std::mutex> lock(s_ReportLock);
    s_ReportSink = sink;
    s_ReportContext = context;
}

void OSSetReportCopy(FILE* file) {
    std::lock_guard<std::mutex> lock(s_ReportLock);
    s_ReportCopy = file;
}

void OSVReport(const char* format, va_list args) {
    char small[1024];
    va_list copy;
    // Formatting uses up an argument list, and a long text is formatted twice, so the first pass
    // works on a copy.
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return;
    char* text = small;
    char* big = nullptr;
    // n leaves out the closing null: 1023 characters fit the stack buffer, 1024 need the heap.
    if (size_t(n) >= sizeof small) {
        big = static_cast<char*>(malloc(size_t(n) + 1));
        if (!big) return;
        vsnprintf(big, size_t(n) + 1, format, args);
        text = big;
    }
    {
        // Held while the sink runs, so texts from several threads do not mix. The mutex is not
        // recursive: a sink must not call OSReport or the setters.
        std::lock_guard<std::mutex> lock(s_ReportLock);
        if (s_ReportSink) {
            s_ReportSink(text, s_ReportContext);
        } else {
            fputs(text, stdout);
            fflush(stdout);
        }
        if (s_ReportCopy) {
            fputs(text, s_ReportCopy);
            fflush(s_ReportCopy);
        }
    }
    free(big);
}

void OSReport(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OSVReport(format, args);
    va_end(args);
}

void OSPanic(const char* file, int line, const char* message, ...) {
    va_list args;
    va_start(args, message);
    char text[1024];
    vsnprintf(text, sizeof text, message, args);
    va_end(args);
    OSReport(" in \"%s\" on line %d.\n", file, line);
    // The text is already formatted; printing it through %s keeps its percent signs from being
    // read as conversions.
    OSReport("%s", text);
    // The report may go to a capture sink; the halt itself is always visible.
    fprintf(stderr, "PANIC in \"%s\" on line %d: %s\n", file, line, text);
    fflush(stdout);
    abort();
}

// ---- arenas ----------------------------------------------------------------

namespace {
struct Arena {
    char* lo = nullptr;
    size_t size = 0;
};
Arena s_Mem1, s_Mem2;
size_t s_Mem1Size = OS_DEFAULT_MEM1_SIZE;
size_t s_Mem2Size = OS_DEFAULT_MEM2_SIZE;

void MapArena(Arena& arena, size_t size) {
    if (arena.lo) return;
    // Anonymous pages read as zero and take physical memory only when touched, so a large arena
    // costs little until used.
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) OSPanic("os", __LINE__, "Cannot map a memory arena of %zu bytes.\n", size);
    arena.lo = static_cast<char*>(p);
    arena.size = size;
}
}  // namespace

void OSSetArenaSizes(size_t mem1, size_t mem2) {
    // Sizes take effect at the next OSInit; arenas once mapped stay as they are.
    if (mem1) s_Mem1Size = mem1;
    if (mem2) s_Mem2Size = mem2;
}

void* OSGetMEM1ArenaLo() { return s_Mem1.lo; }
void* OSGetMEM1ArenaHi() { return s_Mem1.lo ? s_Mem1.lo + s_Mem1.size : nullptr; }
void* OSGetMEM2ArenaLo() { return s_Mem2.lo; }
void* OSGetMEM2ArenaHi() { return s_Mem2.lo ? s_Mem2.lo + s_Mem2.size : nullptr; }

int OSIsInArena(const void* address) {
    auto inside = [address](const Arena& a) {
        auto p = static_cast<const char*>(address);
        // The range is half-open: lo belongs to the arena, the Hi address does not. An unmapped
        // arena matches nothing.
        return a.lo && p >= a.lo && p < a.lo + a.size;
    };
    return inside(s_Mem1) || inside(s_Mem2);
}

// ---- checksum and start-up -------------------------------------------------

uint32_t OSCalcCRC32(const void* data, uint32_t length) {
    // The inner call with Z_NULL yields zlib's starting value, so a length of 0 gives 0.
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), static_cast<const Bytef*>(data), length));
}

void OSInit() {
    MapArena(s_Mem1, s_Mem1Size);
    MapArena(s_Mem2, s_Mem2Size);
}

void DCFlushRange(void*, uint32_t) {}

void DCInvalidateRange(void*, uint32_t) {}
