/*
 * Keeps a list of armed alarms and runs their handlers once a pump clock reaches their due times.
 * Earliest picks the next alarm and Fire runs it, driven by OSHostAdvanceAlarmClock on the calling
 * thread or by PumpThread in real time. The list and clock in s_Pump are shared under the
 * interrupt lock, which stays held while a handler runs. Where s_ThreadLock is needed too, it is
 * taken before the interrupt lock.
 */
#include "platform/os/osalarm.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace osalarm {

// The interrupt lock and whether the calling thread holds it.
std::recursive_mutex s_InterruptLock;
thread_local int t_Disabled = 0;
thread_local int t_Advancing = 0;

// Everything below is read and written with the interrupt lock held.
struct Pump {
    // Holds the addresses of caller-owned records in no order of time, so a record must stay alive
    // until it is cancelled.
    std::vector<OSAlarm*> armed;
    OSTime clock = 0;
    uint64_t nextOrder = 1;
    int mode = OS_ALARM_PUMP_STEPPED;
    // Real-time pump: the host time at which the clock was last synchronised.
    OSTime hostStart = 0;
    OSTime clockStart = 0;
};
Pump s_Pump;

std::mutex s_ThreadLock;  // guards the pump thread's start and end
std::thread s_Thread;
std::atomic<bool> s_Stop{false};
std::atomic<void (*)(const char*)> s_CallSink{nullptr};

void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...) {
    auto sink = s_CallSink.load();
    if (!sink) return;
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    sink(line);
}

void Unarm(OSAlarm* alarm) {
    auto& list = s_Pump.armed;
    list.erase(std::remove(list.begin(), list.end(), alarm), list.end());
    alarm->armed = 0;
}

void Arm(OSAlarm* alarm, OSTime due, OSTime period, OSAlarmHandler handler) {
    // Keeps a record in the list at most once when an alarm is set again.
    Unarm(alarm);
    alarm->handler = handler;
    alarm->period = period;
    alarm->due = due;
    alarm->order = s_Pump.nextOrder++;
    alarm->armed = 1;
    s_Pump.armed.push_back(alarm);
}

// The alarm due first at or before limit, or null.
OSAlarm* Earliest(OSTime limit) {
    OSAlarm* best = nullptr;
    for (OSAlarm* a : s_Pump.armed) {
        if (a->due > limit) continue;
        if (!best || a->due < best->due || (a->due == best->due && a->order < best->order)) best = a;
    }
    return best;
}

// Runs one due alarm; called with the interrupt lock held. The next run is
// scheduled first, so the handler may cancel or set its own alarm again.
void Fire(OSAlarm* alarm) {
    s_Pump.clock = std::max(s_Pump.clock, alarm->due);
    // Counts from the due time, not from now, so lateness does not add up and missed runs are
    // caught up one by one.
    alarm->due += alarm->period;
    OSAlarmHandler handler = alarm->handler;
    handler(alarm, nullptr);
}

// The minimum period of one tick makes due move forward at each run; with 0, the loop in
// OSHostAdvanceAlarmClock would not end.
bool ValidSet(OSAlarm* alarm, OSTime period, OSAlarmHandler handler) {
    if (!alarm || !handler || period < 1) {
        OSReport("OSSetPeriodicAlarm: %s, ignored\n",
                 !alarm ? "no alarm" : !handler ? "no handler" : "a period below one tick");
        return false;
    }
    return true;
}

// With clockStart 500 and hostStart 10,000, a host time of 10,300 gives 800.
OSTime RealTimeClock() { return s_Pump.clockStart + (OSGetTime() - s_Pump.hostStart); }

void PumpThread() {
    while (!s_Stop.load()) {
        // The longest sleep is 1 ms, or 60,750 ticks, so a newly set alarm or a stop request is
        // noticed soon.
        OSTime wait = OSMicrosecondsToTicks(1000);
        {
            int level = OSDisableInterrupts();
            OSTime now = RealTimeClock();
            if (OSAlarm* alarm = Earliest(now)) {
                Fire(alarm);
                // Each pass runs one alarm and then gives up the lock, so other threads can get in
                // between; no sleep, as more may be due.
                wait = 0;
            } else {
                for (OSAlarm* a : s_Pump.armed) wait = std::min(wait, a->due - now);
            }
            s_Pump.clock = std::max(s_Pump.clock, RealTimeClock());
            OSRestoreInterrupts(level);
        }
        // The conversion rounds down: 30 ticks give 240 / 486 = 0, and the added 1 still makes the
        // thread sleep.
        if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(OSTicksToMicroseconds(wait) + 1));
    }
}

}  // namespace osalarm

using namespace osalarm;

// Only the outermost call locks. An outer call returns 1 and a nested one 0; restoring with that 0
// changes nothing, and restoring with the 1 unlocks.
int OSDisableInterrupts() {
    if (t_Disabled) return 0;
    s_InterruptLock.lock();
    t_Disabled = 1;
    return 1;
}

int OSRestoreInterrupts(int level) {
    int before = t_Disabled ? 0 : 1;
    if (level && t_Disabled) {
        t_Disabled = 0;
        s_InterruptLock.unlock();
    }
    return before;
}

int OSHostInterruptsDisabled() { return t_Disabled; }

void OSCreateAlarm(OSAlarm* alarm) {
    if (!alarm) return;
    int level = OSDisableInterrupts();
    Unarm(alarm);
    *alarm = OSAlarm{};
    OSRestoreInterrupts(level);
    Note("OSCreateAlarm");
}

void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler) {
    if (!ValidSet(alarm, period, handler)) return;
    // Start is on the host clock but due is on the pump's, so only the distance carries over: 50
    // ticks ahead with the pump at 200 gives due 250.
    OSTime delay = std::max<OSTime>(0, start - OSGetTime());
    int level = OSDisableInterrupts();
    OSTime now = s_Pump.mode == OS_ALARM_PUMP_REALTIME ? RealTimeClock() : s_Pump.clock;
    Arm(alarm, now + delay, period, handler);
    OSRestoreInterrupts(level);
    Note("OSSetPeriodicAlarm %" PRId64, period);
}

void OSHostSetPeriodicAlarmIn(OSAlarm* alarm, OSTime delay, OSTime period, OSAlarmHandler handler) {
    if (!ValidSet(alarm, period, handler)) return;
    int level = OSDisableInterrupts();
    OSTime now = s_Pump.mode == OS_ALARM_PUMP_REALTIME ? RealTimeClock() : s_Pump.clock;
    Arm(alarm, now + std::max<OSTime>(0, delay), period, handler);
    OSRestoreInterrupts(level);
}

void OSCancelAlarm(OSAlarm* alarm) {
    if (!alarm) return;
    // Taking the lock waits for a handler running on the pump thread.
    int level = OSDisableInterrupts();
    Unarm(alarm);
    OSRestoreInterrupts(level);
    Note("OSCancelAlarm");
}

void OSHostSetAlarmPump(int pump) {
    if (pump != OS_ALARM_PUMP_STEPPED && pump != OS_ALARM_PUMP_REALTIME) {
        OSReport("OSHostSetAlarmPump: unknown pump %d, ignored\n", pump);
        return;
    }
    // The pump thread needs the interrupt lock to finish its pass, so joining it while holding
    // that lock would hang. This also refuses calls from handlers.
    if (t_Disabled) {
        OSReport("OSHostSetAlarmPump: called with interrupts disabled, ignored\n");
        return;
    }
    std::lock_guard<std::mutex> guard(s_ThreadLock);
    if (pump == OS_ALARM_PUMP_STEPPED && s_Thread.joinable()) {
        s_Stop = true;
        s_Thread.join();
        s_Stop = false;
    }
    int level = OSDisableInterrupts();
    // Lets the real-time clock go on from where the stepped clock stood; asking for the same mode
    // again leaves the bases alone.
    if (pump == OS_ALARM_PUMP_REALTIME && s_Pump.mode != pump) {
        s_Pump.hostStart = OSGetTime();
        s_Pump.clockStart = s_Pump.clock;
    }
    s_Pump.mode = pump;
    OSRestoreInterrupts(level);
    if (pump == OS_ALARM_PUMP_REALTIME && !s_Thread.joinable()) s_Thread = std::thread(PumpThread);
}

int OSHostGetAlarmPump() {
    int level = OSDisableInterrupts();
    int mode = s_Pump.mode;
    OSRestoreInterrupts(level);
    return mode;
}

OSTime OSHostGetAlarmClock() {
    int level = OSDisableInterrupts();
    OSTime clock = s_Pump.clock;
    OSRestoreInterrupts(level);
    return clock;
}

void OSHostAdvanceAlarmClock(OSTime ticks) {
    if (ticks < 0 || t_Advancing) return;
    int level = OSDisableInterrupts();
    if (s_Pump.mode == OS_ALARM_PUMP_STEPPED) {
        t_Advancing = 1;
        // From clock 0, an alarm due at 10 with period 10 and an advance of 35 runs at 10, 20 and
        // 30; due ends at 40, the clock at 35. Alarms that handlers set within the target run too.
        OSTime target = s_Pump.clock + ticks;
        while (OSAlarm* alarm = Earliest(target)) Fire(alarm);
        s_Pump.clock = target;
        t_Advancing = 0;
    }
    OSRestoreInterrupts(level);
}

void OSHostSetAlarmCallSink(void (*sink)(const char* line)) { s_CallSink.store(sink); }

int OSHostGetArmedAlarmCount() {
    int level = OSDisableInterrupts();
    int count = int(s_Pump.armed.size());
    OSRestoreInterrupts(level);
    return count;
}
