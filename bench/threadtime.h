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

// Adds the processor seconds of a and of b, run one after the other, to
// timeA and timeB; a goes first on even steps, b on odd ones, as the same
// shapes drawn a second time mostly fail the depth test the first drawing
// wrote.
template <class A, class B>
void TimeInTurns(int step, A&& a, double* timeA, B&& b, double* timeB) {
    if (step % 2 == 0) {
        *timeA += Seconds(a);
        *timeB += Seconds(b);
    } else {
        *timeB += Seconds(b);
        *timeA += Seconds(a);
    }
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

// The least processor seconds of each of count levels over the rounds
// (best[k] for level k, kept when less than what it holds); each round
// runs every level once, in order, so a busy machine slows them alike.
// run(k, round) gives level k's seconds, or a negative number when it
// could not run: the rounds stop there and the answer is false.
template <class Run>
bool BestOfLevels(int rounds, int count, double* best, Run&& run) {
    for (int round = 0; round < rounds; round++) {
        for (int k = 0; k < count; k++) {
            const double t = run(k, round);
            if (t < 0.0) return false;
            if (t < best[k]) best[k] = t;
        }
    }
    return true;
}
