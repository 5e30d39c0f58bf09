#include "engine/math/random.h"

#include <gtest/gtest.h>

#include <cmath>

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
