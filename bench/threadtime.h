// Processor time of the calling thread, for benchmarks that compare two
// pieces of work in one run: the machine may be shared, and time spent
// waiting for a processor would count against whichever part was waiting.
#pragma once

#include <ctime>

inline double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The thread's processor seconds that f takes.
template <class F>
double Seconds(F&& f) {
    double start = ThreadSeconds();
    f();
    return ThreadSeconds() - start;
}
