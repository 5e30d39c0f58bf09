// The mesh rebuild benchmarks' rounds and report: a part's own rebuild of
// its mesh, repeats times over all the parts, against a plain loop writing
// the same arrays, repeats times over its copies; the best round of each
// (in the thread's processor time) and their ratio against the goal.
#pragma once

#include <cstdio>
#include <vector>

#include "bench/threadtime.h"

// Rounds of repeats rebuild(part) over every part against repeats
// write(plain) over every plain copy; no round when rounds is 0.
template <class Part, class Plain, class Rebuild, class Write>
void BestOfRebuilds(int rounds, int repeats, const std::vector<Part*>& parts, Rebuild&& rebuild,
                    std::vector<Plain>& plains, Write&& write, double* partBest, double* plainBest) {
    BestOfRounds(
        rounds,
        [&] {
            for (int k = 0; k < repeats; k++) {
                for (Part* part : parts) rebuild(part);
            }
        },
        [&] {
            for (int k = 0; k < repeats; k++) {
                for (Plain& plain : plains) write(plain);
            }
        },
        partBest, plainBest);
}

// The two best times in milliseconds, each after its label (the labels
// padded by the caller so the times line up), then the ratio and the goal.
inline void PrintRebuildRatio(const char* partLabel, const char* plainLabel, double partBest, double plainBest,
                              const char* goal) {
    std::printf("%s %.1f ms\n", partLabel, partBest * 1e3);
    std::printf("%s %.1f ms\n", plainLabel, plainBest * 1e3);
    std::printf("ratio: %.2f (goal: at most %s)\n", partBest / plainBest, goal);
}
