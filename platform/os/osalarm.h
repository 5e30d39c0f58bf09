// Host stand-in for the console's alarms and interrupt masking.
//
// Interrupt masking is one recursive lock: OSDisableInterrupts takes it (once
// per thread, however often it is called) and OSRestoreInterrupts with the
// value the outermost call returned gives it back. Every alarm handler, and
// everything the host runs in place of an interrupt (the audio frames), runs
// holding that lock, so code that disables interrupts never overlaps them.
//
// Alarms fall due on the pump's clock. Two pumps:
// - stepped (the default; tests and headless runs): a virtual clock that only
//   OSHostAdvanceAlarmClock moves; advancing it runs every handler due, in
//   time order, on the calling thread;
// - real-time: a host thread paced by the host clock runs them.
// OSGetTime stays the host clock in both: an alarm's start time counts from
// the moment the alarm is set (a start in the past falls due at once).
#pragma once

#include <cstdint>

#include "platform/os/os.h"

struct OSContext;  // the interrupted context; handlers receive null on the host
struct OSAlarm;
typedef void (*OSAlarmHandler)(OSAlarm* alarm, OSContext* context);

// The caller owns the record; a zeroed record is a created alarm.
struct OSAlarm {
    OSAlarmHandler handler;
    OSTime period;  // ticks between runs; 0 while the alarm is not set
    OSTime due;     // the next run, on the pump's clock
    uint64_t order; // equal due times run in the order the alarms were set
    uint32_t armed; // 1 while set
};

void OSCreateAlarm(OSAlarm* alarm);
// Runs handler first at start (host time base), then every period ticks. A
// period below one tick, a null alarm or handler: nothing set, one line logged.
void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler);
// Returns once no handler runs on another thread, so the caller may release
// what the handler uses; a handler may cancel its own alarm.
void OSCancelAlarm(OSAlarm* alarm);

// Returns 1 when interrupts were enabled before the call, else 0.
int OSDisableInterrupts();
// Enables interrupts again when level is 1 (the value of the outermost
// OSDisableInterrupts); returns the state before the call.
int OSRestoreInterrupts(int level);

// Host hooks.
enum : int {
    OS_ALARM_PUMP_STEPPED = 0,
    OS_ALARM_PUMP_REALTIME = 1,
};
// Switching to stepped waits for the pump thread to end; it must not be asked
// for with interrupts disabled (refused with a logged line).
void OSHostSetAlarmPump(int pump);
int OSHostGetAlarmPump();
// The pump's clock in ticks (0 at start-up).
OSTime OSHostGetAlarmClock();
// Stepped pump: moves the clock on by ticks, running every handler due on the
// way, in time order; ignored in the real-time pump and inside a handler.
void OSHostAdvanceAlarmClock(OSTime ticks);
// Sets an alarm whose first run lies delay ticks after the pump's clock now
// (host layers that need runs at exact steps of the clock).
void OSHostSetPeriodicAlarmIn(OSAlarm* alarm, OSTime delay, OSTime period, OSAlarmHandler handler);
// A non-null sink receives a line for each create, set and cancel call.
void OSHostSetAlarmCallSink(void (*sink)(const char* line));
// Number of alarms set.
int OSHostGetArmedAlarmCount();
// 1 when the calling thread has interrupts disabled.
int OSHostInterruptsDisabled();
