#include "engine/math/random.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

TEST(Random, FirstValueIsTheSameOnEveryMachine) {
    _FtInitMath(0);
    float first = FtFRand();
    EXPECT_EQ(first, 21468.0f / 32767.0f);
    EXPECT_FLOAT_EQ(first, 0.65517133f);
}

TEST(Random, TableWrapsAfter1024Values) {
    _FtInitMath(0);
    float first = FtFRand();
    float minimum = 1.0f, maximum = 0.0f;
    float last = -1.0f;
    for (int call = 2; call <= 1024; ++call) {
        last = FtFRand();
        minimum = last < minimum ? last : minimum;
        maximum = last > maximum ? last : maximum;
    }
    // Call 1024 hands out table[0], which the generator seeded with 0 makes 0.
    EXPECT_EQ(last, 0.0f);
    EXPECT_GE(minimum, 0.0f);
    EXPECT_LE(maximum, 1.0f);
    EXPECT_EQ(FtFRand(), first);
}

TEST(Random, InitRewindsTheRing) {
    _FtInitMath(0);
    float a = FtFRand();
    float b = FtFRand();
    _FtInitMath(12345);  // the argument does not seed anything
    EXPECT_EQ(FtFRand(), a);
    EXPECT_EQ(FtFRand(), b);
}

TEST(Random, RangedValueSpansMinusRangeToRange) {
    _FtInitMath(0);
    float u = FtFRand();
    _FtInitMath(0);
    EXPECT_FLOAT_EQ(FtFRand(3.0f), 3.0f * (2.0f * u - 1.0f));
    for (int i = 0; i < 2000; ++i) {
        float v = FtFRand(3.0f);
        ASSERT_GE(v, -3.0f);
        ASSERT_LE(v, 3.0f);
    }
}

TEST(Random, StaticRandConsumesTwoValuesAndStaysInTheShape) {
    _FtInitMath(0);
    FtFRand();
    FtFRand();
    float third = FtFRand();
    float fourth = FtFRand();
    _FtInitMath(0);
    FtFRand();
    // The angle takes the second value and the length the third, scaled
    // into [-r, r].
    FVector2 v2 = FVector2::StaticRand(4.0f);
    EXPECT_NEAR(v2.Magnitude(), std::fabs(4.0f * (2.0f * third - 1.0f)), 1e-5f);
    EXPECT_EQ(FtFRand(), fourth);
    for (int i = 0; i < 500; ++i) {
        EXPECT_LE(FVector2::StaticRand(4.0f).Magnitude(), 4.0f + 1e-5f);
        // The 3D point lies on the sphere of the radius.
        EXPECT_NEAR(FVector3::StaticRand(2.5f).Magnitude(), 2.5f, 1e-5f);
    }
}

// The integer generator: the same sequence from the same seed, in this
// process and in another one, and _FtInitMath's seed.
TEST(Random, IntegerSequenceRepeatsFromASeedInTwoProcesses) {
    auto sequence = [](uint64_t seed) {
        FtSeedRand(seed);
        std::vector<int32_t> values;
        for (int i = 0; i < 64; i++) values.push_back(FtRand());
        return values;
    };
    const std::vector<int32_t> first = sequence(42);
    EXPECT_EQ(sequence(42), first);
    EXPECT_NE(sequence(43), first);
    int32_t lowest = FT_RAND_MAX, highest = 0;
    int counts[8] = {};
    FtSeedRand(7);
    for (int i = 0; i < 8000; i++) {
        int32_t value = FtRand();
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        counts[uint32_t(value) % 8]++;
    }
    EXPECT_GE(lowest, 0);
    EXPECT_GT(highest, FT_RAND_MAX / 2);
    for (int count : counts) {
        EXPECT_GT(count, 850);  // picks modulo a small n are spread evenly
        EXPECT_LT(count, 1150);
    }
    // Start-up seeds the default.
    _FtInitMath(0);
    const int32_t afterInit = FtRand();
    FtSeedRand(FT_RAND_DEFAULT_SEED);
    EXPECT_EQ(FtRand(), afterInit);

    // Another process, freshly seeded, draws the same.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        std::vector<int32_t> values = sequence(42);
        ssize_t written = write(pipeEnds[1], values.data(), values.size() * sizeof(int32_t));
        _exit(written == ssize_t(values.size() * sizeof(int32_t)) ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::vector<int32_t> theirs(first.size());
    size_t got = 0;
    while (got < theirs.size() * sizeof(int32_t)) {
        ssize_t n = read(pipeEnds[0], reinterpret_cast<char*>(theirs.data()) + got, theirs.size() * sizeof(int32_t) - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(theirs, first);
}
