/*
 * Converts a table of floats to 16-bit halves in one array call and compares the bit patterns
 * exactly, then checks that a zero count or a null pointer leaves the output alone.
 */
#include "engine/math/half.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Half, ConvertsWithRoundingTiesToEvenAndSaturation) {
    // Exponent 31 holds numbers here, so the largest half is 65536 * (1 + 1023/1024) = 131008.
    // Larger values, infinity and NaN end at 0x7FFF, and minus infinity at 0xFFFF.
    struct Case {
        float in;
        HALF out;
    } cases[] = {
        {1.0f, 0x3C00},
        {-1.0f, 0xBC00},
        {65504.0f, 0x7BFF},
        {65536.0f, 0x7C00},  // exponent 31 is an ordinary exponent
        {131008.0f, 0x7FFF},
        {200000.0f, 0x7FFF},
        {0.00001f, 0x0000},
        {-0.00001f, 0x8000},
        {1.0f + 1.0f / 2048.0f, 0x3C00},         // tie rounds down to even
        {1.0f + 3.0f / 2048.0f, 0x3C02},         // tie rounds up to even
        {1.0f + 1.1f / 2048.0f, 0x3C01},         // above the tie
        {std::ldexp(1.0f, -14), 0x0400},         // the smallest normal half
        {0.5f, 0x3800},
        {std::numeric_limits<float>::infinity(), 0x7FFF},
        {-std::numeric_limits<float>::infinity(), 0xFFFF},
        {std::numeric_limits<float>::quiet_NaN(), 0x7FFF},
    };
    const int n = sizeof(cases) / sizeof(cases[0]);
    float in[n];
    HALF out[n];
    for (int i = 0; i < n; ++i) {
        in[i] = cases[i].in;
        // No case expects 0x1234, so an element the conversion skips shows up as a mismatch.
        out[i] = 0x1234;
    }
    FtFloatToHalfArray(out, in, n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(out[i], cases[i].out) << "case " << i << " value " << cases[i].in;
    }
}

TEST(Half, NullOrEmptyArgumentsWriteNothing) {
    float in[1] = {1.0f};
    HALF out[1] = {0x1234};
    // Each call spoils one argument and keeps the other two valid.
    FtFloatToHalfArray(out, in, 0);
    FtFloatToHalfArray(nullptr, in, 1);
    FtFloatToHalfArray(out, nullptr, 1);
    EXPECT_EQ(out[0], 0x1234);
}
