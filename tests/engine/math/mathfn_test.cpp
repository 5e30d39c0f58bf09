/*
 * Measures the float sine and cosine against the double versions of the standard library, then
 * pins the small scalar helpers to known values. The trigonometric checks use absolute tolerances,
 * while most helpers must match exactly. The square root test is the one that needs the engine
 * started, because it reads the error lines from a capturing text device.
 */
#include "engine/math/mathfn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"

TEST(MathFn, SinAndCosStayWithin2e6OverSeveralPeriods) {
    double worstSin = 0.0, worstCos = 0.0;
    for (int i = -40000; i <= 40000; ++i) {
        float x = static_cast<float>(i) * 0.0005f;  // -20 to 20 radians
        // The reference takes the already rounded float x, so only the error of the function
        // itself is measured, not that of the sample position.
        worstSin = std::fmax(worstSin, std::fabs(FtSin(x) - std::sin(static_cast<double>(x))));
        worstCos = std::fmax(worstCos, std::fabs(FtCos(x) - std::cos(static_cast<double>(x))));
    }
    EXPECT_LE(worstSin, 2e-6);
    EXPECT_LE(worstCos, 2e-6);
}

TEST(MathFn, SinAndCosAtTheQuadrantBoundaries) {
    struct Case {
        float x, sin, cos;
    } cases[] = {
        {0.0f, 0.0f, 1.0f},          {FT_HALF_PI, 1.0f, 0.0f},  {FT_PI, 0.0f, -1.0f},
        {FT_THREE_HALVES_PI, -1.0f, 0.0f}, {FT_TWO_PI, 0.0f, 1.0f}, {-FT_HALF_PI, -1.0f, 0.0f},
        {7.0f, 0.6569866f, 0.7539023f},    {-1.0f, -0.8414710f, 0.5403023f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(FtSin(c.x), c.sin, 2e-6f) << c.x;
        EXPECT_NEAR(FtCos(c.x), c.cos, 2e-6f) << c.x;
    }
}

TEST(MathFn, ScalarHelpers) {
    EXPECT_FLOAT_EQ(FtACos(0.0f), 1.5707964f);
    EXPECT_FLOAT_EQ(FtACos(-1.0f), 3.1415927f);
    // Truncation towards zero would give -1 here.
    EXPECT_EQ(FtFloor(-1.5f), -2.0f);
    EXPECT_EQ(FtFloor(2.999f), 2.0f);
    EXPECT_EQ(FtFAbs(-3.5f), 3.5f);
    EXPECT_EQ(FtClamp(-1.0f, 0.0f, 2.0f), 0.0f);
    EXPECT_EQ(FtClamp(3.0f, 0.0f, 2.0f), 2.0f);
    EXPECT_EQ(FtClamp(1.5f, 0.0f, 2.0f), 1.5f);
    EXPECT_EQ(FtMax(-3, 2), 2);
    EXPECT_FLOAT_EQ(FtDegreeToRadian(180.0f), FT_PI);
    EXPECT_FLOAT_EQ(FtDegreeToRadian(90.0f), FT_HALF_PI);
}

TEST(MathFn, FSqrtLogsInputOutsideTheDomain) {
    HostMemManager memory;
    LogCapture device;
    FtInit(nullptr, &memory, &device, nullptr, nullptr);
    // Drops whatever start-up logged, so that only the square roots are counted.
    device.lines.clear();
    EXPECT_EQ(FSqrt(6.25f), 2.5f);
    EXPECT_EQ(FSqrt(0.0f), 0.0f);
    EXPECT_EQ(FSqrt(-0.0f), 0.0f);
    EXPECT_TRUE(device.lines.empty());
    // Negative and NaN input is reported, and the root of it still returned.
    EXPECT_TRUE(std::isnan(FSqrt(-1.0f)));
    // NaN compares false with everything, so a plain x < 0 test would let it through unreported.
    EXPECT_TRUE(std::isnan(FSqrt(std::numeric_limits<float>::quiet_NaN())));
    // Copied before FtExit, so that nothing logged during shutdown is counted.
    std::vector<LogCapture::Line> lines = device.lines;
    FtExit();
    ASSERT_EQ(lines.size(), 2u);
    for (const LogCapture::Line& line : lines) {
        EXPECT_EQ(line.level, FTextDevice::FORMAT_ERROR);
        EXPECT_EQ(line.text, L"FSqrt: Input is out of the domain.\n");
    }
}
