#include "engine/math/frustum.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/box.h"
#include "engine/math/lineseg.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"

namespace {

// A 90 degree square view from the origin down -z, near plane at 1.
class FrustumTest : public ::testing::Test {
protected:
    void SetUp() override {
        FMatrix4 view = FMatrix4::IDENTITY, projection, viewProjection;
        projection.PerspectiveFov(FT_HALF_PI, 1.0f, 1.0f, 10.0f);
        FtMatrixMultiply(&viewProjection, &view, &projection);
        frustum.FromMatrix(viewProjection);
    }

    FMatrix4 At(float x, float y, float z) {
        FMatrix4 m;
        FtMatrixTranslation(&m, x, y, z);
        return m;
    }

    FFrustum frustum;
};

}  // namespace

TEST_F(FrustumTest, PlanesAreNormalisedAndMasksFollowTheNormals) {
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(frustum.planes[i].normal.Magnitude(), 1.0f, 1e-6f) << i;
    }
    // Plane 0 is x <= -z: normal (-1, 0, -1) / sqrt(2), mask x and z.
    EXPECT_NEAR(frustum.planes[0].normal.x, -0.70710677f, 1e-6f);
    EXPECT_EQ(frustum.masks[0], 1 | 4);
    // Plane 2 is y <= -z.
    EXPECT_EQ(frustum.masks[2], 2 | 4);
    // Plane 5 is the near plane z <= -1.
    EXPECT_NEAR(frustum.planes[5].normal.z, -1.0f, 1e-6f);
    EXPECT_NEAR(frustum.planes[5].d, -1.0f, 1e-6f);
    // Corner 0 meets the near, top and left planes.
    EXPECT_NEAR(frustum.corners[0].x, -1.0f, 1e-5f);
    EXPECT_NEAR(frustum.corners[0].y, 1.0f, 1e-5f);
    EXPECT_NEAR(frustum.corners[0].z, -1.0f, 1e-5f);
}

TEST_F(FrustumTest, PointsAllowTheTolerance) {
    EXPECT_TRUE(frustum.IsPointInside(FVector3(0, 0, -5)));
    EXPECT_TRUE(frustum.IsPointInside(FVector3(4.999f, 0, -5)));
    EXPECT_FALSE(frustum.IsPointInside(FVector3(5.01f, 0, -5)));
    EXPECT_FALSE(frustum.IsPointInside(FVector3(0, 0, 5)));
    EXPECT_TRUE(frustum.IsPointInside(FVector3(0, 0, -0.9995f)));  // within 0.001 of near
    EXPECT_FALSE(frustum.IsPointInside(FVector3(0, 0, -0.99f)));
}

TEST_F(FrustumTest, SpheresThatTouchCountAsInside) {
    // (6, 0, -5) lies 1/sqrt(2) outside the plane x <= -z.
    EXPECT_TRUE(frustum.IsSphereInside(FVector3(6, 0, -5), 0.71f));
    EXPECT_FALSE(frustum.IsSphereInside(FVector3(6, 0, -5), 0.70f));
    EXPECT_TRUE(frustum.IsSphereInside(FVector3(0, 0, 0.5f), 1.5f));
    EXPECT_FALSE(frustum.IsSphereInside(FVector3(0, 0, 5), 1.0f));
}

TEST_F(FrustumTest, BoxesArePlacedByTheirMatrix) {
    FBox box(FVector3(0, 0, 0), FVector3(1, 1, 1));
    EXPECT_TRUE(frustum.IsBoxInside(box, At(0, 0, -5)));
    EXPECT_FALSE(frustum.IsBoxInside(box, At(0, 0, 5)));
    // Straddling the near plane.
    EXPECT_TRUE(frustum.IsBoxInside(box, At(0, 0, 0)));
    FBox far(FVector3(0, 0, 10), FVector3(1, 1, 1));
    EXPECT_FALSE(frustum.IsBoxInside(far, FMatrix4::IDENTITY));
    EXPECT_TRUE(frustum.IsBoxInside(far, At(0, 0, -15)));
}

TEST_F(FrustumTest, SegmentsAreClippedPlaneByPlane) {
    // One end inside, one outside.
    EXPECT_TRUE(frustum.IntersectLineSeg(FLineSeg(FVector3(0, 0, -5), FVector3(20, 0, 0))));
    // Entirely behind the near plane.
    EXPECT_FALSE(frustum.IntersectLineSeg(FLineSeg(FVector3(-1, 0, 1), FVector3(2, 0, 0))));
    // Both ends outside on different sides, passing through.
    EXPECT_TRUE(frustum.IntersectLineSeg(FLineSeg(FVector3(-20, 0, -5), FVector3(40, 0, 0))));
    // Passing beside the corner (5, 5): each end is inside one of the right
    // and top planes, but the piece left after the right plane lies above
    // the top one.
    EXPECT_FALSE(frustum.IntersectLineSeg(FLineSeg(FVector3(3, 8, -5), FVector3(5, -5, 0))));
}
