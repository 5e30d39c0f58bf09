/*
 * Checks the host versions of the console's OS calls: mutexes, threads, time, reports, panic,
 * memory arenas, data cache and CRC. Thread cases hand results back through atomics or the join
 * value, and use short sleeps to give a wrong implementation time to show itself. Some calls
 * replace process-wide state, such as the time source and the report copy, and the cases that use
 * them put the default back before they end.
 */
#include "platform/os/os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/reportcapture.h"

namespace {

TEST(OSMutex, IsRecursiveAndExcludesOtherThreads) {
    OSMutex m;
    OSInitMutex(&m);
    OSLockMutex(&m);
    OSLockMutex(&m);  // the holder may lock again
    // The start value of -1 is neither result of a try-lock, so a 0 afterwards proves that the
    // thread ran and was refused. Another thread is needed because the holder itself would
    // succeed.
    std::atomic<int> taken{-1};
    std::thread other([&] { taken = OSTryLockMutex(&m); });
    other.join();
    EXPECT_EQ(taken.load(), 0);
    OSUnlockMutex(&m);
    // Two locks need two unlocks; after only one the next thread would still be refused.
    OSUnlockMutex(&m);
    std::thread again([&] {
        taken = OSTryLockMutex(&m);
        // The thread that took the mutex must release it before it ends, and before the mutex is
        // destroyed.
        if (taken) OSUnlockMutex(&m);
    });
    again.join();
    EXPECT_EQ(taken.load(), 1);
    OSDestroyMutex(&m);
}

// The changed pointer shows in one value that the argument arrived and that the return value
// reached the join.
void* ReturnArgPlusOne(void* arg) { return static_cast<char*>(arg) + 1; }

TEST(OSThread, StartsSuspendedRunsWhenResumedAndJoins) {
    OSThread t;
    char buf[2];
    ASSERT_TRUE(OSCreateThread(&t, ReturnArgPlusOne, buf, nullptr, 65536, 16, 0));
    EXPECT_EQ(OSGetThreadPriority(&t), 16);
    // Created suspended: it must not end on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(OSIsThreadTerminated(&t));
    // Resuming a thread that was suspended once returns 1.
    EXPECT_EQ(OSResumeThread(&t), 1);
    void* result = nullptr;
    EXPECT_TRUE(OSJoinThread(&t, &result));
    EXPECT_EQ(result, buf + 1);
    EXPECT_TRUE(OSIsThreadTerminated(&t));
    EXPECT_FALSE(OSJoinThread(&t, &result));  // joined once only
    OSDestroyThread(&t);
}

TEST(OSThread, RefusesInvalidPriority) {
    OSThread t;
    // Priorities run from 0 to 31, and these two are the nearest values outside. No thread is
    // made, so there is nothing to join or destroy.
    EXPECT_FALSE(OSCreateThread(&t, ReturnArgPlusOne, nullptr, nullptr, 0, 32, 0));
    EXPECT_FALSE(OSCreateThread(&t, ReturnArgPlusOne, nullptr, nullptr, 0, -1, 0));
}

// The thread object sits beside the stage so that the running function, which gets only one
// pointer, can suspend itself.
struct SuspendSelf {
    OSThread thread;
    std::atomic<int> stage{0};
};

void* SuspendSelfThenFinish(void* arg) {
    auto* s = static_cast<SuspendSelf*>(arg);
    s->stage = 1;
    OSSuspendThread(&s->thread);  // stops here until resumed
    s->stage = 2;
    // Control does not come back from this call, so the function needs no return statement.
    OSExitThread(reinterpret_cast<void*>(7));
}

TEST(OSThread, SelfSuspensionWaitsForResumeAndExitThreadGivesResult) {
    SuspendSelf s;
    ASSERT_TRUE(OSCreateThread(&s.thread, SuspendSelfThenFinish, &s, nullptr, 65536, 16, 0));
    OSResumeThread(&s.thread);
    while (s.stage.load() == 0) std::this_thread::yield();
    // Stage 1 is set just before the thread suspends itself, so the pause lets it reach the
    // suspension before the resume below. It also gives a thread that failed to stop the time to
    // reach stage 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(s.stage.load(), 1);
    OSResumeThread(&s.thread);
    void* result = nullptr;
    ASSERT_TRUE(OSJoinThread(&s.thread, &result));
    EXPECT_EQ(s.stage.load(), 2);
    EXPECT_EQ(result, reinterpret_cast<void*>(7));
    OSDestroyThread(&s.thread);
}

TEST(OSTime, KeepsTheConsoleTickRate) {
    EXPECT_EQ(OS_TIMER_CLOCK, 60750000);
    // The clock makes 60.75 ticks per microsecond. So -60 ticks is about -0.99 microseconds and
    // truncates to 0, while -61 is just past -1.
    EXPECT_EQ(OSMicrosecondsToTicks(1000000), OS_TIMER_CLOCK);
    EXPECT_EQ(OSTicksToMicroseconds(OS_TIMER_CLOCK), 1000000);
    EXPECT_EQ(OSTicksToMicroseconds(-60), 0);  // truncates toward zero
    EXPECT_EQ(OSTicksToMicroseconds(-61), -1);
    OSTime a = OSGetTime();
    OSSleepTicks(OSMicrosecondsToTicks(20000));
    OSTime b = OSGetTime();
    // Only a lower bound is checked, since the system may wake a sleeping thread late but must not
    // wake it early.
    EXPECT_GE(OSTicksToMicroseconds(b - a), 20000);
}

OSTime FixedTime() { return 12345; }

TEST(OSTime, TimeSourceCanBeReplaced) {
    OSSetTimeSource(FixedTime);
    EXPECT_EQ(OSGetTime(), 12345);
    // Null brings back the real clock, which is well past 12345 ticks, about 203 microseconds.
    OSSetTimeSource(nullptr);
    EXPECT_GT(OSGetTime(), 12345);
}

TEST(OSReport, FormatsIntoTheSinkIncludingLongTexts) {
    ReportCapture capture;
    OSReport("Wanted size             : %i\n", 65540);
    // Long enough to show a fixed formatting buffer that cuts the text short.
    std::string longText(3000, 'x');
    OSReport("%s", longText.c_str());
    EXPECT_EQ(capture.Text(), "Wanted size             : 65540\n" + longText);
}

// The program's log file: a copy of every text, also while a sink takes them.
TEST(OSReport, CopiesEveryTextToTheCopyFileUntilItIsCleared) {
    FILE* copy = tmpfile();
    ASSERT_NE(copy, nullptr);
    ReportCapture capture;
    OSSetReportCopy(copy);
    OSReport("first %d\n", 1);
    std::string longText(3000, 'y');
    OSReport("%s\n", longText.c_str());
    // The copy is cleared before the file is closed, because a later report would otherwise write
    // to a closed stream.
    OSSetReportCopy(nullptr);
    OSReport("not copied\n");
    std::string copied;
    rewind(copy);
    // The character is kept in an int so that EOF stays distinct from every byte value.
    for (int c; (c = fgetc(copy)) != EOF;) copied += static_cast<char>(c);
    fclose(copy);
    EXPECT_EQ(copied, "first 1\n" + longText + "\n");
    EXPECT_EQ(capture.Text(), "first 1\n" + longText + "\nnot copied\n");
}

TEST(OSPanicDeathTest, HaltsWithFileLineAndMessage) {
    // The call runs in a child process, so the halt does not end the test program. The pattern
    // matches its error output and asks for file, line and message in that order.
    EXPECT_DEATH(OSPanic("memmanagerwii", 147, "[Alloc] Not enough memory available!"),
                 "memmanagerwii.*147.*Not enough memory available");
}

TEST(OSArena, InitMapsBothArenasWithTheirSizes) {
    OSInit();
    char* lo1 = static_cast<char*>(OSGetMEM1ArenaLo());
    char* lo2 = static_cast<char*>(OSGetMEM2ArenaLo());
    ASSERT_NE(lo1, nullptr);
    ASSERT_NE(lo2, nullptr);
    EXPECT_EQ(size_t(static_cast<char*>(OSGetMEM1ArenaHi()) - lo1), OS_DEFAULT_MEM1_SIZE);
    EXPECT_EQ(size_t(static_cast<char*>(OSGetMEM2ArenaHi()) - lo2), OS_DEFAULT_MEM2_SIZE);
    // A write proves that the range is backed by real memory, which the size checks alone would
    // not.
    lo1[0] = 1;  // usable memory
    EXPECT_TRUE(OSIsInArena(lo1));
    EXPECT_TRUE(OSIsInArena(lo2 + 100));
    int local = 0;
    EXPECT_FALSE(OSIsInArena(&local));
}

TEST(OSDataCache, FlushAndInvalidateAcceptAnyRangeAndKeepTheBytes) {
    uint8_t block[64];
    // Values wrap at 256, for example 37 * 7 = 259 is stored as 3, so the final check applies the
    // same cast.
    for (int i = 0; i < 64; i++) block[i] = uint8_t(i * 7);
    // Null addresses and lengths far beyond the block are accepted because the calls must not
    // touch the bytes they are given.
    struct Range {
        void* address;
        uint32_t length;
    } ranges[] = {{nullptr, 0}, {nullptr, 0xFFFFFFFFu}, {block, 0}, {block + 3, 5}, {block, 64},
                  {block + 1, 0xFFFFFFFFu}};
    for (const Range& r : ranges) {
        DCFlushRange(r.address, r.length);
        DCInvalidateRange(r.address, r.length);
    }
    for (int i = 0; i < 64; i++) EXPECT_EQ(block[i], uint8_t(i * 7));
}

TEST(OSCRC32, IsTheStandardCrc) {
    // The usual CRC-32 check value for "abc". Empty input gives 0, as the initial and final
    // inversions cancel out.
    EXPECT_EQ(OSCalcCRC32("abc", 3), 0x352441C2u);
    EXPECT_EQ(OSCalcCRC32("", 0), 0u);
}

}  // namespace
