/*
 * Tests periodic alarms, the interrupt lock and the real-time alarm pump. The stepped cases freeze
 * the time source at g_Now and move the alarm clock by hand, so handlers run inside
 * OSHostAdvanceAlarmClock and log to g_Runs in an exact order. The pump case uses real time and
 * lets handlers run by themselves, so it watches them through atomics. The pump must be set back
 * to stepped afterwards, since the mode is shared by the whole process.
 */
#include "platform/os/osalarm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace osalarm_test {

std::vector<std::string> g_Runs;
OSTime g_Now = 0;

// The clock read here is the alarm's own due time, not the target of the advance, and that is what
// lets the tests check exact times.
void RecordA(OSAlarm*, OSContext*) { g_Runs.push_back("A@" + std::to_string(OSHostGetAlarmClock())); }
void RecordB(OSAlarm*, OSContext*) { g_Runs.push_back("B@" + std::to_string(OSHostGetAlarmClock())); }
// Cancels from inside the handler, when the alarm is in the middle of being run.
void CancelSelf(OSAlarm* alarm, OSContext*) {
    g_Runs.push_back("C");
    OSCancelAlarm(alarm);
}

OSTime FakeNow() { return g_Now; }

struct Alarms : testing::Test {
    void SetUp() override {
        g_Runs.clear();
        g_Now = 1000000;
        OSSetTimeSource(FakeNow);
        // The alarm clock is not reset between cases, so expected times are counted from where it
        // stands now.
        base = OSHostGetAlarmClock();
    }
    // The real clock must return, as the pump test below measures real time.
    void TearDown() override { OSSetTimeSource(nullptr); }
    OSTime base = 0;
};

TEST_F(Alarms, SteppedClockRunsDueAlarmsInTimeOrderWithEqualTimesInSettingOrder) {
    OSAlarm a, b;
    OSCreateAlarm(&a);
    OSCreateAlarm(&b);
    OSSetPeriodicAlarm(&a, g_Now + 30, 100, RecordA);  // first at +30
    // A start in the past is not caught up. B runs at the current time and counts its period from
    // there: 0, 60, 120, 180, not from -5.
    OSSetPeriodicAlarm(&b, g_Now - 5, 60, RecordB);    // start in the past: due at once
    EXPECT_TRUE(g_Runs.empty());                        // nothing runs before the clock moves
    OSHostAdvanceAlarmClock(200);
    std::vector<std::string> expected = {
        "B@" + std::to_string(base),       "A@" + std::to_string(base + 30),  "B@" + std::to_string(base + 60),
        "B@" + std::to_string(base + 120), "A@" + std::to_string(base + 130), "B@" + std::to_string(base + 180),
    };
    EXPECT_EQ(g_Runs, expected);
    EXPECT_EQ(OSHostGetAlarmClock(), base + 200);
    // The clock moved in two steps runs the same as in one.
    g_Runs.clear();
    // A is due next at +230 and B at +240. The first step ends on exactly 230, which shows that an
    // alarm due at the end of a step still runs in it.
    OSHostAdvanceAlarmClock(30);
    OSHostAdvanceAlarmClock(30);
    expected = {"A@" + std::to_string(base + 230), "B@" + std::to_string(base + 240)};
    EXPECT_EQ(g_Runs, expected);
    OSCancelAlarm(&a);
    OSCancelAlarm(&b);
    EXPECT_EQ(OSHostGetArmedAlarmCount(), 0);
    OSHostAdvanceAlarmClock(1000);
    EXPECT_EQ(g_Runs.size(), 2u);
}

TEST_F(Alarms, HandlerCancelsItsOwnAlarmAndBadSetsAreRefused) {
    OSAlarm c{};
    OSSetPeriodicAlarm(&c, g_Now, 10, CancelSelf);
    // The advance covers many periods of 10, so a single entry proves that the cancel took hold at
    // once.
    OSHostAdvanceAlarmClock(100);
    EXPECT_EQ(g_Runs, std::vector<std::string>{"C"});
    EXPECT_EQ(c.armed, 0u);

    // Zeroing gives armed a known start, so the later check shows that none of the refused calls
    // set it. A zero period, a missing handler and a null alarm are each ignored.
    OSAlarm bad{};
    OSSetPeriodicAlarm(&bad, g_Now, 0, RecordA);
    OSSetPeriodicAlarm(&bad, g_Now, 10, nullptr);
    OSSetPeriodicAlarm(nullptr, g_Now, 10, RecordA);
    EXPECT_EQ(bad.armed, 0u);
    EXPECT_EQ(OSHostGetArmedAlarmCount(), 0);
}

TEST(Interrupts, NestedMaskingRestoresOnlyAtTheOutermostLevel) {
    ASSERT_EQ(OSHostInterruptsDisabled(), 0);
    // The result is the state before the call: 1 for enabled, 0 for already disabled. Restoring
    // the inner 0 therefore keeps interrupts off, and only the outer 1 turns them on again.
    int outer = OSDisableInterrupts();
    int inner = OSDisableInterrupts();
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(OSRestoreInterrupts(inner), 0);
    EXPECT_EQ(OSHostInterruptsDisabled(), 1);  // the inner restore keeps them off
    // Another thread cannot take the lock meanwhile.
    std::atomic<int> entered{0};
    std::thread other([&] {
        int level = OSDisableInterrupts();
        entered = 1;
        OSRestoreInterrupts(level);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(entered.load(), 0);
    EXPECT_EQ(OSRestoreInterrupts(outer), 0);
    // The join must follow the outer restore; before it, the other thread would wait for the lock
    // for ever.
    other.join();
    EXPECT_EQ(entered.load(), 1);
    EXPECT_EQ(OSHostInterruptsDisabled(), 0);
}

std::atomic<int> g_Running{0};
std::atomic<int> g_Count{0};
// The sleep is longer than the 500 microsecond period, so a cancel is very likely to arrive during
// a run. The count rises before the flag drops, so once g_Running is 0 that run has been counted.
void Slow(OSAlarm*, OSContext*) {
    g_Running = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    g_Count++;
    g_Running = 0;
}

TEST(AlarmPump, RealTimeCancelReturnsOnlyOnceTheHandlerHasEnded) {
    OSAlarm alarm{};
    g_Count = 0;
    OSSetPeriodicAlarm(&alarm, OSGetTime(), OSMicrosecondsToTicks(500), Slow);
    OSHostSetAlarmPump(OS_ALARM_PUMP_REALTIME);
    // The wait is limited to 200 rounds of 2 milliseconds, so a pump that never runs fails the
    // test instead of hanging it.
    for (int i = 0; i < 200 && g_Count.load() < 3; i++) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The alarm is a local object, so no handler may still be using it after this returns.
    OSCancelAlarm(&alarm);
    EXPECT_EQ(g_Running.load(), 0);
    int after = g_Count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_Count.load(), after);
    EXPECT_GE(after, 3);
    OSHostSetAlarmPump(OS_ALARM_PUMP_STEPPED);
    EXPECT_EQ(OSHostGetAlarmPump(), OS_ALARM_PUMP_STEPPED);
}

}  // namespace osalarm_test
