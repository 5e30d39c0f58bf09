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

// The least processor seconds each of two pieces of work takes over the
// rounds (kept in bestA and bestB when less than what they hold); each
// round runs a, then b, so a busy machine slows both alike.
template <class A, class B>
void BestOfRounds(int rounds, A&& a, B&& b, double* bestA, double* bestB) {
    for (int round = 0; round < rounds; round++) {
        const double ta = Seconds(a);
        if (ta < *bestA) *bestA = ta;
        const double tb = Seconds(b);
        if (tb < *bestB) *bestB = tb;
    }
}
