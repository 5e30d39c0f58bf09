#include "engine/math/sphere.h"

#include <gtest/gtest.h>

#include "engine/math/capsule.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"

TEST(SphereOverlap, SphereSphereCountsEqualityAndShrinksByEps) {
    FSphere a(FVector3(0, 0, 0), 1.0f), b(FVector3(0, 0, 0), 1.0f);
    FMatrix4 ma = FMatrix4::IDENTITY, mb;
    FtMatrixTranslation(&mb, 2.0f, 0, 0);
    EXPECT_EQ(FtSphereSphereOverlap(a, ma, b, mb, 0.0f), 1);
    EXPECT_EQ(FtSphereSphereOverlap(a, ma, b, mb, 0.1f), 0);
    FtMatrixTranslation(&mb, 1.99f, 0, 0);
    EXPECT_EQ(FtSphereSphereOverlap(a, ma, b, mb, 0.1f), 1);
    // The matrix applies to the sphere's own centre.
    FSphere c(FVector3(0, 1, 0), 1.0f);
    FMatrix4 r;
    FtMatrixRotationZ(&r, -FT_HALF_PI);  // (0, 1, 0) -> (1, 0, 0)
    FtMatrixTranslation(&mb, 1.5f, 0, 0);
    EXPECT_EQ(FtSphereSphereOverlap(a, ma, c, r * mb, 0.0f), 0);
    EXPECT_EQ(FtSphereSphereOverlap(a, ma, c, mb, 0.0f), 1);
}

TEST(SphereOverlap, SphereCapsuleIsStrict) {
    FSphere s(FVector3(0, 0, 0), 1.0f);
    FCapsule cap(FVector3(0, 0, 0), 2.0f, 4.0f);  // segment y in [-2, 2]
    FMatrix4 ms, mc = FMatrix4::IDENTITY;
    // Beside the segment's middle, exactly touching: not an overlap.
    FtMatrixTranslation(&ms, 3.0f, 1.0f, 0.0f);
    EXPECT_EQ(FtSphereCapsuleOverlap(s, ms, cap, mc, 0.0f), 0);
    FtMatrixTranslation(&ms, 2.99f, 1.0f, 0.0f);
    EXPECT_EQ(FtSphereCapsuleOverlap(s, ms, cap, mc, 0.0f), 1);
    EXPECT_EQ(FtSphereCapsuleOverlap(s, ms, cap, mc, 0.5f), 0);
    // Beyond an end cap the end point is nearest.
    FtMatrixTranslation(&ms, 0.0f, 4.9f, 0.0f);
    EXPECT_EQ(FtSphereCapsuleOverlap(s, ms, cap, mc, 0.0f), 1);
    FtMatrixTranslation(&ms, 2.2f, 4.2f, 0.0f);
    EXPECT_EQ(FtSphereCapsuleOverlap(s, ms, cap, mc, 0.0f), 0);
    // The capsule's matrix turns its axis: lying along x, its segment ends
    // at (2, 0, 0), 2.5 from the sphere.
    FtMatrixTranslation(&ms, 4.5f, 0.0f, 0.0f);
    EXPECT_EQ(FtSphereCapsuleOverlap(s, ms, cap, mc, 0.0f), 0);
    FtMatrixRotationZ(&mc, FT_HALF_PI);
    EXPECT_EQ(FtSphereCapsuleOverlap(s, ms, cap, mc, 0.0f), 1);
}
