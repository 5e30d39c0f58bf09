#include "engine/math/plane.h"

#include <gtest/gtest.h>

#include "engine/math/box.h"
#include "engine/math/lineseg.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/ray.h"

TEST(Plane, FromPointsAndFromPointNormal) {
    FVector3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    FPlane plane;
    FtPlaneFromPoints(&plane, &p0, &p1, &p2);
    EXPECT_EQ(plane.normal.x, 0.0f);
    EXPECT_EQ(plane.normal.y, 0.0f);
    EXPECT_EQ(plane.normal.z, 1.0f);
    EXPECT_EQ(plane.d, 0.0f);
    // Off the origin, the normal is unit length and d places the plane.
    FVector3 q0(0, 0, 5), q1(0, 3, 5), q2(-3, 0, 5);
    FtPlaneFromPoints(&plane, &q0, &q1, &q2);
    EXPECT_NEAR(plane.normal.z, 1.0f, 1e-7f);
    EXPECT_NEAR(plane.d, -5.0f, 1e-6f);
    // The normal is taken as given.
    FVector3 point(1, 2, 3), normal(0, 2, 0);
    FtPlaneFromPointNormal(&plane, &point, &normal);
    EXPECT_EQ(plane.normal.y, 2.0f);
    EXPECT_EQ(plane.d, -4.0f);
}

TEST(Plane, IntersectLineBeyondTheSegmentAndNotWhenParallel) {
    FPlane plane(FVector3(0, 0, 1), -2.0f);  // z = 2
    FVector3 a(1, 1, 0), b(1, 1, 1), out(7, 7, 7);
    ASSERT_EQ(FtPlaneIntersectLine(&out, &plane, &a, &b), &out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.z, 2.0f);
    FVector3 c(5, 1, 0), untouched(7, 7, 7);
    out = untouched;
    EXPECT_EQ(FtPlaneIntersectLine(&out, &plane, &a, &c), nullptr);
    EXPECT_EQ(out.x, 7.0f);
}

TEST(Plane, IntersectThreePlanes) {
    FPlane x(FVector3(1, 0, 0), -1.0f), y(FVector3(0, 1, 0), -2.0f), z(FVector3(0, 0, 1), -3.0f);
    FVector3 out;
    ASSERT_NE(FtPlaneIntersectPlanes(&out, &x, &y, &z), nullptr);
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    EXPECT_FLOAT_EQ(out.z, 3.0f);
    // Parallel planes have no common point: out stays as it was.
    FPlane x2(FVector3(1, 0, 0), 4.0f);
    out = FVector3(9, 9, 9);
    EXPECT_EQ(FtPlaneIntersectPlanes(&out, &x, &x2, &z), nullptr);
    EXPECT_EQ(out.x, 9.0f);
}

TEST(Plane, CullBoxUsesThePlacedCentreAndAxes) {
    FPlane plane(FVector3(1, 0, 0), 0.0f);  // inside is x >= 0
    FBox box(FVector3(0, 0, 0), FVector3(2, 0.5f, 0.5f));
    FMatrix4 m;
    FtMatrixTranslation(&m, -2.2f, 0, 0);
    EXPECT_TRUE(plane.CullBox(box, m));
    FtMatrixTranslation(&m, -1.8f, 0, 0);
    EXPECT_FALSE(plane.CullBox(box, m));
    // Turned by 90 degrees, the long side no longer reaches across.
    FMatrix4 r, t, rt;
    FtMatrixRotationZ(&r, FT_HALF_PI);
    FtMatrixTranslation(&t, -1.0f, 0, 0);
    FtMatrixMultiply(&rt, &r, &t);
    EXPECT_TRUE(plane.CullBox(box, rt));
}

TEST(Ray, DistanceToPointsAheadAndBehind) {
    FRay ray(FVector3(0, 0, 0), FVector3(2, 0, 0));
    EXPECT_FLOAT_EQ(ray.Distance(FVector3(5, 3, 0)), 3.0f);
    // Behind the origin the origin itself is nearest.
    EXPECT_FLOAT_EQ(ray.Distance(FVector3(-4, 3, 0)), 5.0f);
    FRay still(FVector3(1, 1, 1), FVector3(0, 0, 0));
    EXPECT_FLOAT_EQ(still.Distance(FVector3(1, 1, 3)), 2.0f);
}

TEST(LineSeg, IntersectHitsAheadOfTheRayOnly) {
    FLineSeg seg(FVector3(-1, 0, -5), FVector3(2, 0, 0));
    float t = -1.0f;
    EXPECT_TRUE(seg.Intersect(FRay(FVector3(0, 0, 0), FVector3(0, 0, -1)), &t, 0.01f, 0.01f));
    EXPECT_NEAR(t, 5.0f, 1e-5f);
    // A unit direction gives the distance; a longer one its fraction.
    EXPECT_TRUE(seg.Intersect(FRay(FVector3(0.5f, 0, 0), FVector3(0, 0, -2)), &t, 0.01f, 0.01f));
    EXPECT_NEAR(t, 2.5f, 1e-5f);
    EXPECT_TRUE(seg.Intersect(FRay(FVector3(0, 0, 0), FVector3(0, 0, -1)), nullptr, 0.01f, 0.01f));

    t = -1.0f;
    // The segment lies behind the ray's origin.
    EXPECT_FALSE(seg.Intersect(FRay(FVector3(0, 0, 0), FVector3(0, 0, 1)), &t, 0.01f, 0.01f));
    EXPECT_EQ(t, -1.0f);
    // The ray's line passes beside the segment.
    EXPECT_FALSE(seg.Intersect(FRay(FVector3(3, 0, 0), FVector3(0, 0, -1)), &t, 0.01f, 0.01f));
    // Parallel to the construction plane.
    EXPECT_FALSE(seg.Intersect(FRay(FVector3(0, 0, 0), FVector3(1, 0, 0)), &t, 0.01f, 0.01f));
    // The ray's origin on the segment's line leaves no plane to build.
    EXPECT_FALSE(seg.Intersect(FRay(FVector3(5, 0, -5), FVector3(-1, 0, 0)), &t, 0.01f, 0.01f));
}

TEST(LineSeg, ToleranceGrowsWithDistance) {
    FLineSeg seg(FVector3(-1, 0, -10), FVector3(2, 0, 0));
    // Passing 0.1 beyond the segment's end.
    FRay ray(FVector3(1.1f, 0, 0), FVector3(0, 0, -1));
    EXPECT_FALSE(seg.Intersect(ray, nullptr, 0.0f, 0.01f));
    EXPECT_TRUE(seg.Intersect(ray, nullptr, 0.0f, 0.03f));
}
