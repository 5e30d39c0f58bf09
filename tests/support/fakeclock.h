// A fake time base for tests: replaces the OS clock while it lives.
#pragma once

#include <cstdint>

class FakeClock {
public:
    // stepMicroseconds: how far the clock moves on each reading (0: stands still).
    explicit FakeClock(int64_t startMicroseconds = 0, int64_t stepMicroseconds = 0);
    ~FakeClock();

    void Advance(int64_t microseconds);
    int64_t Reads() const;
};
