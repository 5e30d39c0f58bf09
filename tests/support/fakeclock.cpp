/*
 * Replaces the OS time source with process-wide counters, so only one FakeClock should live at a
 * time.
 */
#include "support/fakeclock.h"

#include <atomic>

#include "platform/os/os.h"

namespace {
std::atomic<int64_t> s_Ticks{0};
std::atomic<int64_t> s_StepTicks{0};
std::atomic<int64_t> s_Reads{0};

OSTime ReadFake() {
    ++s_Reads;
    // fetch_add returns the value before the step, so the first reading is the start time itself.
    return s_Ticks.fetch_add(s_StepTicks.load());
}
}  // namespace

FakeClock::FakeClock(int64_t start, int64_t step) {
    s_Ticks = OSMicrosecondsToTicks(start);
    s_StepTicks = OSMicrosecondsToTicks(step);
    s_Reads = 0;
    OSSetTimeSource(ReadFake);
}

FakeClock::~FakeClock() { OSSetTimeSource(nullptr); }

void FakeClock::Advance(int64_t microseconds) { s_Ticks += OSMicrosecondsToTicks(microseconds); }

int64_t FakeClock::Reads() const { return s_Reads.load(); }
