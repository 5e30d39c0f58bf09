// The engine timer: microseconds since Init, the system time, and sleep.
#pragma once

#include <cstdint>

#include "engine/system/time.h"

class FTimerWii {
public:
    FTimerWii() : m_Start(0) {}
    virtual ~FTimerWii() {}

    virtual void Init();
    virtual uint32_t GetFrequency();
    // Microseconds since Init.
    virtual FTime GetTime();
    // Microseconds since the time base's origin.
    virtual FTime GetSystemTime();
    // Blocks for t microseconds (none when t <= 0), then yields.
    virtual void Sleep(const FTime& t);

private:
    int64_t m_Start;
};
