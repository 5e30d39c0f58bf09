#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/array.h"
#include "engine/math/box.h"
#include "engine/math/sphere.h"

TEST(DebugLines, BoxPushesTwelveEdgesInItsOwnFrame) {
    FTArray<FVector3> lines;
    lines.PushBack(FVector3(9, 9, 9));  // appended after what is there
    FBox box(FVector3(1, 2, 3), FVector3(1, 2, 3));
    EXPECT_EQ(box.PushLines(lines), 12);
    ASSERT_EQ(lines.GetCount(), 25);
    // P0 (-,-,-) to P1 (+,-,-) first; P3 (-,-,+) to P7 (-,+,+) last.
    EXPECT_EQ(lines[1].x, 0.0f);
    EXPECT_EQ(lines[1].y, 0.0f);
    EXPECT_EQ(lines[1].z, 0.0f);
    EXPECT_EQ(lines[2].x, 2.0f);
    EXPECT_EQ(lines[2].y, 0.0f);
    EXPECT_EQ(lines[23].z, 6.0f);
    EXPECT_EQ(lines[23].y, 0.0f);
    EXPECT_EQ(lines[24].y, 4.0f);
    EXPECT_EQ(lines[24].x, 0.0f);
    // Every edge runs along one axis with the full extent.
    for (int i = 1; i < 25; i += 2) {
        FVector3 d = lines[i + 1] - lines[i];
        int changed = (d.x != 0) + (d.y != 0) + (d.z != 0);
        EXPECT_EQ(changed, 1) << "edge " << i / 2;
    }
}

TEST(DebugLines, SpherePushesThreeCircles) {
    FTArray<FVector3> lines;
    FSphere sphere(FVector3(0, 0, 1), 2.0f);
    EXPECT_EQ(sphere.PushLines(lines, 8), 24);
    ASSERT_EQ(lines.GetCount(), 48);
    for (int i = 0; i < 48; ++i) {
        EXPECT_NEAR((lines[i] - sphere.centre).Magnitude(), 2.0f, 1e-5f) << i;
    }
    // Each segment continues where the previous one ended.
    for (int i = 2; i < 16; i += 2) {
        EXPECT_EQ(lines[i].x, lines[i - 1].x);
        EXPECT_EQ(lines[i].y, lines[i - 1].y);
    }
    // Circles in the XY, XZ, then YZ plane, each starting at angle 0.
    EXPECT_NEAR(lines[0].x, 2.0f, 1e-6f);
    EXPECT_EQ(lines[3].z, 1.0f);
    EXPECT_NEAR(lines[16].x, 2.0f, 1e-6f);
    EXPECT_EQ(lines[19].y, 0.0f);
    EXPECT_NEAR(lines[32].y, 2.0f, 1e-6f);
    EXPECT_EQ(lines[35].x, 0.0f);
    EXPECT_EQ(sphere.PushLines(lines, 0), 0);
    EXPECT_EQ(lines.GetCount(), 48);
}
