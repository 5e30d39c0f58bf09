// Host stand-in for the console's operating-system services: mutexes,
// threads, the time base, sleep and yield, the report channel, panic, the
// two memory arenas and CRC-32.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

typedef int64_t OSTime;
typedef int64_t OSTick;

// A recursive mutex: the holder may lock it again and unlocks it as often.
struct OSMutex {
    void* impl = nullptr;  // created by OSInitMutex
};

void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex);
void OSUnlockMutex(OSMutex* mutex);
int OSTryLockMutex(OSMutex* mutex);
// Host addition: releases what OSInitMutex created (the console needs none).
void OSDestroyMutex(OSMutex* mutex);

// Thread record; the caller owns it and the stack memory.
typedef void* (*OSThreadFunc)(void* arg);
struct OSThreadImpl;
struct OSThread {
    OSThreadImpl* impl = nullptr;
};

enum {
    OS_PRIORITY_MIN = 0,   // highest
    OS_PRIORITY_MAX = 31,  // lowest
    OS_THREAD_ATTR_DETACH = 1,
};

// Creates a suspended thread that starts in func(arg) once resumed.
// stackTop/stackSize describe the caller's stack block; the host runs the
// thread on a stack of its own of at least stackSize bytes. Non-zero on success.
int OSCreateThread(OSThread* thread, OSThreadFunc func, void* arg, void* stackTop, uint32_t stackSize,
                   int32_t priority, uint16_t attr);
// Resume lowers and suspend raises the suspend count; both return the count before.
// A thread suspended by another thread stops at its next OSYieldThread,
// OSSleepTicks or OSCheckSuspend; a thread that suspends itself stops at once.
int32_t OSResumeThread(OSThread* thread);
int32_t OSSuspendThread(OSThread* thread);
void OSCheckSuspend();
int OSSetThreadPriority(OSThread* thread, int32_t priority);
int32_t OSGetThreadPriority(OSThread* thread);
int OSJoinThread(OSThread* thread, void** result);
int OSIsThreadTerminated(OSThread* thread);
// Releases the host resources of a thread that has ended and been joined.
void OSDestroyThread(OSThread* thread);
[[noreturn]] void OSExitThread(void* result);
OSThread* OSGetCurrentThread();
void OSYieldThread();
void OSSleepTicks(OSTick ticks);

// The time base counts bus-clock / 4 ticks per second, as on the console.
constexpr int64_t OS_BUS_CLOCK = 243000000;
constexpr int64_t OS_TIMER_CLOCK = OS_BUS_CLOCK / 4;
OSTime OSGetTime();
inline OSTick OSMicrosecondsToTicks(int64_t us) { return us * (OS_TIMER_CLOCK / 125000) / 8; }
inline int64_t OSTicksToMicroseconds(OSTick t) { return t * 8 / (OS_TIMER_CLOCK / 125000); }
// Test hook: a non-null source replaces the host clock (ticks since the Unix epoch).
void OSSetTimeSource(OSTime (*source)());

// Report channel: printf-style output, to stdout unless captured.
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OSVReport(const char* format, va_list args);
// Test hook: a non-null sink receives every report text instead of stdout.
void OSSetReportSink(void (*sink)(const char* text, void* context), void* context);
// Host addition: a non-null file receives a copy of every report text as
// well (flushed at once), wherever the text itself goes; null ends the copy.
void OSSetReportCopy(FILE* file);

[[noreturn]] void OSPanic(const char* file, int line, const char* message, ...);

// The two memory arenas. Their sizes are settings of the host: they may be
// changed before OSInit; OSInit maps them (lazily committed).
constexpr size_t OS_DEFAULT_MEM1_SIZE = size_t(64) << 20;
constexpr size_t OS_DEFAULT_MEM2_SIZE = size_t(448) << 20;
void OSSetArenaSizes(size_t mem1, size_t mem2);
void* OSGetMEM1ArenaLo();
void* OSGetMEM1ArenaHi();
void* OSGetMEM2ArenaLo();
void* OSGetMEM2ArenaHi();

// Host addition: tells whether an address lies inside one of the two arenas.
int OSIsInArena(const void* address);

uint32_t OSCalcCRC32(const void* data, uint32_t length);

// Data-cache maintenance before the graphics hardware reads memory the
// processor wrote (flush) and before the processor writes memory it will
// read back (invalidate). The host has one coherent memory: both accept any
// range, null and empty ones included, and change nothing.
void DCFlushRange(void* address, uint32_t length);
void DCInvalidateRange(void* address, uint32_t length);

void OSInit();
