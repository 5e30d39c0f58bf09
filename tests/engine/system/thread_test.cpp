/*
 * Runs real threads and checks that Exit and the destructor return only after the entry function
 * has ended. The threads and the test signal each other through shared atomic flags. The timer
 * tests use a fake clock for exact values and real sleeping for the lower bound.
 */
#include "engine/system/thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/system/timerwii.h"
#include "support/fakeclock.h"

namespace {

// Atomic because the test and the thread access the flags at the same time; the object must
// outlive the thread.
struct Shared {
    std::atomic<int> started{0};
    std::atomic<int> release{0};
    std::atomic<int> finished{0};
};

// Reports its start, then yields until released. Calling Exit before release is set would
// therefore wait forever.
void* WaitForRelease(void* arg) {
    auto* s = static_cast<Shared*>(arg);
    s->started = 1;
    while (!s->release.load()) OSYieldThread();
    s->finished = 1;
    return nullptr;
}

TEST(FThread, RunsEntryAndExitWaitsForItsEnd) {
    Shared s;
    FThread thread;
    ASSERT_EQ(thread.Init(WaitForRelease, 0, 12345, &s), 1);
    while (!s.started.load()) OSYieldThread();
    // Checked while the thread is held in its loop, so it surely still exists.
    EXPECT_EQ(OSGetThreadPriority(thread.GetOSThread()), 16);
    s.release = 1;
    thread.Exit();
    EXPECT_EQ(s.finished.load(), 1);
    thread.Exit();  // a second Exit returns at once
}

TEST(FThread, SuspendedStartRunsOnlyAfterResume) {
    Shared s;
    // Released in advance, so the thread can finish by itself once it is resumed.
    s.release = 1;
    FThread thread;
    ASSERT_EQ(thread.Init(WaitForRelease, 1, 0, &s), 1);
    FTimerWii timer;
    timer.Sleep(20000);
    EXPECT_EQ(s.started.load(), 0);
    OSResumeThread(thread.GetOSThread());
    thread.Exit();
    EXPECT_EQ(s.finished.load(), 1);
}

TEST(FThread, DestructorWaitsForTheThread) {
    Shared s;
    {
        FThread thread;
        ASSERT_EQ(thread.Init(WaitForRelease, 0, 0, &s), 1);
        while (!s.started.load()) OSYieldThread();
        s.release = 1;
    }
    EXPECT_EQ(s.finished.load(), 1);
}

TEST(FTimerWii, CountsMicrosecondsSinceInit) {
    FakeClock clock(5000000);
    FTimerWii timer;
    timer.Init();
    EXPECT_EQ(timer.GetTime(), 0);
    clock.Advance(40000);
    EXPECT_EQ(timer.GetTime(), 40000);
    // GetTime counts from Init, while GetSystemTime gives the clock itself: 5000000 + 40000.
    EXPECT_EQ(timer.GetSystemTime(), 5040000);
    EXPECT_EQ(timer.GetFrequency(), 0u);
}

TEST(FTimerWii, SleepBlocksForTheTimeAndNeverForNegativeTimes) {
    FTimerWii timer;
    timer.Init();
    FTime before = timer.GetTime();
    timer.Sleep(40000);
    EXPECT_GE(timer.GetTime() - before, 40000);
    before = timer.GetTime();
    timer.Sleep(-1000000);
    timer.Sleep(0);
    EXPECT_LT(timer.GetTime() - before, 1000000);
}

}  // namespace
