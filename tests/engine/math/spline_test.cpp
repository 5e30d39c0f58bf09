#include "engine/math/spline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace splinetest {

FSpline::Knot MakeKnot(float x, float y, float z, uint32_t kind = 3) {
    FSpline::Knot k;
    k.kind = kind;
    k.extra = 0;
    k.position = FVector3(x, y, z);
    k.inTangent = FVector3(0, 0, 0);
    k.outTangent = FVector3(0, 0, 0);
    k.length = 123.0f;  // AddKnot resets it
    return k;
}

void ExpectNear(const FVector3& v, float x, float y, float z, float tol = 1e-4f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}


TEST(Spline, TwoKnotsWithCatmullRomTangents) {
    FSpline spline(8);
    spline.AddKnot(MakeKnot(0, 0, 0), -1);
    spline.AddKnot(MakeKnot(10, 0, 0), -1);
    spline.ComputeTangentsCatmullRom();
    ExpectNear(spline.GetKnot(0)->outTangent, 5, 0, 0, 0.0f);
    ExpectNear(spline.GetKnot(1)->inTangent, 5, 0, 0, 0.0f);
    EXPECT_FLOAT_EQ(spline.GetLength(), 10.0f);
    ExpectNear(spline.Interpolate(0.5f), 5, 0, 0);
    ExpectNear(spline.Tangent(0.5f), 12.5f, 0, 0);
    // The ends of an open spline are its end knots.
    ExpectNear(spline.Interpolate(0.0f), 0, 0, 0, 0.0f);
    ExpectNear(spline.Interpolate(1.0f), 10, 0, 0);
    EXPECT_EQ(spline.GetKnot(1)->length, 0.0f);
}

TEST(Spline, LengthIsCachedUntilAKnotMoves) {
    FSpline spline(16);
    spline.AddKnot(MakeKnot(0, 0, 0), -1);
    spline.AddKnot(MakeKnot(3, 4, 0), -1);
    EXPECT_FLOAT_EQ(spline.GetLength(), 5.0f);
    EXPECT_EQ(spline.flags & FSpline::FLAG_STALE, 0u);
    // Writing a position behind the spline's back is not noticed.
    spline.GetKnot(1)->position = FVector3(6, 8, 0);
    EXPECT_FLOAT_EQ(spline.GetLength(), 5.0f);
    spline.SetKnotPosition(1, FVector3(6, 8, 0));
    EXPECT_FLOAT_EQ(spline.GetLength(), 10.0f);
    // Tangents do not mark the lengths stale.
    spline.ComputeTangentsCatmullRom();
    EXPECT_FLOAT_EQ(spline.GetLength(), 10.0f);
}

TEST(Spline, AddKnotInsertsOrAppends) {
    FSpline spline(4);
    EXPECT_EQ(spline.AddKnot(MakeKnot(1, 0, 0, 7), -1), 0);
    EXPECT_EQ(spline.AddKnot(MakeKnot(2, 0, 0), -5), 1);
    EXPECT_EQ(spline.AddKnot(MakeKnot(3, 0, 0), -1), 2);
    EXPECT_EQ(spline.AddKnot(MakeKnot(0, 0, 0), 0), 0);
    ASSERT_EQ(spline.GetKnotCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(spline.GetKnot(i)->position.x, static_cast<float>(i));
        EXPECT_EQ(spline.GetKnot(i)->length, 0.0f);
    }
    EXPECT_EQ(spline.GetKnot(1)->kind, 7u);
    // Beyond the end the knot is appended and the index comes back as given.
    EXPECT_EQ(spline.AddKnot(MakeKnot(4, 0, 0), 7), 7);
    ASSERT_EQ(spline.GetKnotCount(), 5);
    EXPECT_EQ(spline.GetKnot(4)->position.x, 4.0f);
    EXPECT_EQ(spline.AddKnot(MakeKnot(1.5f, 0, 0), 2), 2);
    EXPECT_EQ(spline.GetKnot(2)->position.x, 1.5f);
    EXPECT_EQ(spline.GetKnot(3)->position.x, 2.0f);
    EXPECT_NE(spline.flags & FSpline::FLAG_STALE, 0u);
}

TEST(Spline, ClosedSplineRunsBackToTheFirstKnot) {
    FSpline spline(32);
    spline.flags |= FSpline::FLAG_CLOSED;
    spline.AddKnot(MakeKnot(0, 0, 0), -1);
    spline.AddKnot(MakeKnot(4, 0, 0), -1);
    spline.AddKnot(MakeKnot(4, 3, 0), -1);
    // Zero tangents make every segment straight.
    EXPECT_FLOAT_EQ(spline.GetLength(), 12.0f);
    EXPECT_FLOAT_EQ(spline.GetKnot(2)->length, 5.0f);
    ExpectNear(spline.Interpolate(1.0f), 0, 0, 0);
    ExpectNear(spline.Interpolate(4.0f / 12.0f), 4, 0, 0);
    // Halfway along the closing segment (7 to 12).
    ExpectNear(spline.Interpolate(9.5f / 12.0f), 2, 1.5f, 0);
}

TEST(Spline, WalksToTheRightSegmentAndExtrapolatesBelowZero) {
    FSpline spline(64);
    spline.AddKnot(MakeKnot(0, 0, 0), -1);
    spline.AddKnot(MakeKnot(2, 0, 0), -1);
    spline.AddKnot(MakeKnot(2, 6, 0), -1);
    EXPECT_FLOAT_EQ(spline.GetLength(), 8.0f);
    // Straight segments with zero tangents still ease in and out, so the
    // arc-length fraction of a segment is not its parameter; only the knots
    // and the segment midpoints are fixed.
    ExpectNear(spline.Interpolate(0.25f), 2, 0, 0);
    ExpectNear(spline.Interpolate(5.0f / 8.0f), 2, 3, 0);
    // Tangents of the second segment point along it.
    FVector3 t = spline.Tangent(0.6f);
    EXPECT_NEAR(t.x, 0.0f, 1e-5f);
    EXPECT_GT(t.y, 0.0f);
    // Below 0 the first segment is extrapolated: s = -0.8 gives c = -0.4,
    // where the end knot's weight 3c^2 - 2c^3 is 0.608.
    ExpectNear(spline.Interpolate(-0.1f), 2.0f * 0.608f, 0, 0);
    // Above 1 the last segment's end is held.
    ExpectNear(spline.Interpolate(1.5f), 2, 6, 0);
}

TEST(Spline, DegenerateSplinesGiveFiniteResults) {
    FSpline empty(8);
    EXPECT_EQ(empty.GetLength(), 0.0f);
    ExpectNear(empty.Interpolate(0.5f), 0, 0, 0, 0.0f);
    FSpline single(8);
    single.AddKnot(MakeKnot(1, 2, 3), -1);
    EXPECT_EQ(single.GetLength(), 0.0f);
    ExpectNear(single.Interpolate(0.5f), 1, 2, 3, 0.0f);
    ExpectNear(single.Tangent(0.5f), 0, 0, 0, 0.0f);
    // Two knots in one place: a segment of length 0.
    FSpline point(8);
    point.AddKnot(MakeKnot(1, 1, 1), -1);
    point.AddKnot(MakeKnot(1, 1, 1), -1);
    ExpectNear(point.Interpolate(0.0f), 1, 1, 1, 0.0f);
    ExpectNear(point.Interpolate(1.0f), 1, 1, 1, 0.0f);
    // A resolution of 0 measures by chords instead of dividing by zero.
    FSpline coarse(0);
    coarse.AddKnot(MakeKnot(0, 0, 0), -1);
    coarse.AddKnot(MakeKnot(0, 0, 2), -1);
    EXPECT_FLOAT_EQ(coarse.GetLength(), 2.0f);
}

TEST(Spline, AssignmentCopiesEverything) {
    FSpline a(8);
    a.flags |= FSpline::FLAG_CLOSED;
    a.knots.SetGrow(3);
    a.AddKnot(MakeKnot(0, 0, 0), -1);
    a.AddKnot(MakeKnot(1, 0, 0), -1);
    a.AddKnot(MakeKnot(1, 1, 0), -1);
    a.GetLength();
    FSpline b(99);
    b.AddKnot(MakeKnot(5, 5, 5), -1);
    b = a;
    EXPECT_EQ(b.flags, a.flags);
    EXPECT_EQ(b.resolution, 8);
    EXPECT_EQ(b.length, a.length);
    ASSERT_EQ(b.GetKnotCount(), 3);
    EXPECT_EQ(b.knots.GetCapacity(), 3);
    EXPECT_EQ(b.knots.GetGrow(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.GetKnot(i)->position.y, a.GetKnot(i)->position.y);
        EXPECT_EQ(b.GetKnot(i)->length, a.GetKnot(i)->length);
    }
    // The copy owns its own knots.
    b.SetKnotPosition(0, FVector3(9, 9, 9));
    EXPECT_EQ(a.GetKnot(0)->position.x, 0.0f);
}

}  // namespace splinetest
