/*
 * Turns OS ticks into microseconds; until Init stores a start, m_Start is 0 and GetTime counts
 * from the same origin as GetSystemTime.
 */
#include "engine/system/timerwii.h"

#include "platform/os/os.h"

void FTimerWii::Init() { m_Start = OSGetTime(); }

uint32_t FTimerWii::GetFrequency() { return 0; }

FTime FTimerWii::GetTime() { return FTime(OSTicksToMicroseconds(OSGetTime() - m_Start)); }

FTime FTimerWii::GetSystemTime() { return FTime(OSTicksToMicroseconds(OSGetTime())); }

void FTimerWii::Sleep(const FTime& t) {
    OSTick ticks = OSMicrosecondsToTicks(t.m_Time);
    if (ticks > 0) OSSleepTicks(ticks);
    OSYieldThread();
}
