// The engine's time value: a signed 64-bit count of microseconds.
#pragma once

#include <cstdint>

class FString;

class FTime {
public:
    constexpr FTime(int64_t microseconds = 0) : m_Time(microseconds) {}
    constexpr operator int64_t() const { return m_Time; }

    // The time as a local calendar date and time (wcsftime format; null gives
    // the asctime form).
    FString Format(const wchar_t* format) const;

    int64_t m_Time;
};
