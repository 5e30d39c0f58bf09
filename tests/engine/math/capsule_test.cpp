#include "engine/math/capsule.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"

namespace capsuletest {

// Squared distance from point p to the segment c +- h d.
float PointSegSq(const FVector3& p, const FVector3& c, const FVector3& d, float h) {
    float t = FtClamp((p - c) | d, -h, h);
    return (p - (c + d * t)).MagnitudeSquared();
}

// Reference segment-segment distance: the distance to the other segment is
// convex along the first, so a ternary search finds its minimum.
float BruteSegSeg(const FVector3& ca, const FVector3& da, float ha, const FVector3& cb, const FVector3& db,
                  float hb) {
    double lo = -ha, hi = ha;
    for (int i = 0; i < 200; ++i) {
        double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        float f1 = PointSegSq(ca + da * static_cast<float>(m1), cb, db, hb);
        float f2 = PointSegSq(ca + da * static_cast<float>(m2), cb, db, hb);
        if (f1 < f2) {
            hi = m2;
        } else {
            lo = m1;
        }
    }
    return PointSegSq(ca + da * static_cast<float>(lo), cb, db, hb);
}

// Small deterministic generator for test geometry.
struct Lcg {
    uint32_t state = 12345;
    float Next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
    FVector3 Unit() {
        FVector3 v(Next(-1, 1), Next(-1, 1), Next(-1, 1)), n;
        FtVec3Normalize(&n, &v);
        return n;
    }
};


TEST(CapsuleOverlap, SegmentDistanceMatchesAReferenceSearch) {
    Lcg rng;
    for (int i = 0; i < 3000; ++i) {
        FVector3 ca(rng.Next(-3, 3), rng.Next(-3, 3), rng.Next(-3, 3));
        FVector3 cb(rng.Next(-3, 3), rng.Next(-3, 3), rng.Next(-3, 3));
        FVector3 da = rng.Unit();
        // Every fourth pair nearly parallel or exactly parallel.
        FVector3 db = (i % 4 == 0) ? da : ((i % 4 == 1) ? -da : rng.Unit());
        float ha = rng.Next(0.0f, 2.5f), hb = rng.Next(0.0f, 2.5f);
        float got = _FtCapsuleCapslueLineSegDist(ca, da, ha, cb, db, hb);
        float want = BruteSegSeg(ca, da, ha, cb, db, hb);
        ASSERT_NEAR(got, want, 2e-4f + want * 1e-4f) << "case " << i;
    }
}

TEST(CapsuleOverlap, DistanceOfCrossingAndParallelSegments) {
    FVector3 o(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
    // Crossing at a height of 3.
    EXPECT_NEAR(_FtCapsuleCapslueLineSegDist(o, x, 1.0f, FVector3(0, 0, 3), y, 1.0f), 9.0f, 1e-5f);
    // End to end on one line with a gap of 1.
    EXPECT_NEAR(_FtCapsuleCapslueLineSegDist(o, x, 1.0f, FVector3(3, 0, 0), x, 1.0f), 1.0f, 1e-5f);
    // Side by side, overlapping in extent.
    EXPECT_NEAR(_FtCapsuleCapslueLineSegDist(o, x, 1.0f, FVector3(0.5f, 2, 0), -x, 1.0f), 4.0f, 1e-5f);
    // T shape: the end of one segment 2 short of the other's middle.
    EXPECT_NEAR(_FtCapsuleCapslueLineSegDist(o, x, 1.0f, FVector3(0, 3, 0), y, 1.0f), 4.0f, 1e-5f);
}

TEST(CapsuleOverlap, NearlyParallelSegmentsAreNotPushedApartByRounding) {
    // Opposite unit directions whose dot product rounds past -1, so that
    // |1 - a01^2| lands just above the float epsilon.
    FVector3 raw(1, 2, 3), da;
    FtVec3Normalize(&da, &raw);
    FVector3 db = -da;
    FVector3 side(2.0f / std::sqrt(5.0f), -1.0f / std::sqrt(5.0f), 0.0f);
    const float offsets[] = {-2.5f, -1.0f, 0.0f, 0.5f, 1.7f, 3.0f};
    for (float along : offsets) {
        FVector3 cb = side + da * along;
        float gap = std::fabs(along) > 2.0f ? std::fabs(along) - 2.0f : 0.0f;
        float got = _FtCapsuleCapslueLineSegDist(FVector3(0, 0, 0), da, 1.0f, cb, db, 1.0f);
        EXPECT_NEAR(got, 1.0f + gap * gap, 1e-4f) << "along " << along;
    }
}

TEST(CapsuleOverlap, CapsuleCapsuleAdmitsEqualityAndUsesTheMatrices) {
    FCapsule a(FVector3(0, 0, 0), 1.0f, 2.0f), b(FVector3(0, 0, 0), 1.0f, 2.0f);
    FMatrix4 ma = FMatrix4::IDENTITY, mb;
    FtMatrixTranslation(&mb, 2.0f, 0.5f, 0.0f);
    EXPECT_EQ(FtCapsuleCapsuleOverlap(a, ma, b, mb, 0.0f), 1);
    EXPECT_EQ(FtCapsuleCapsuleOverlap(a, ma, b, mb, 0.1f), 0);
    // Stacked on the same axis: end caps 3 apart with radius sum 2.
    FtMatrixTranslation(&mb, 0.0f, 5.0f, 0.0f);
    EXPECT_EQ(FtCapsuleCapsuleOverlap(a, ma, b, mb, 0.0f), 0);
    // Upright 2.9 away they miss; turned to lie along x, b reaches to 1.9.
    FMatrix4 r, rb;
    FtMatrixRotationZ(&r, FT_HALF_PI);
    FtMatrixTranslation(&mb, 2.9f, 0.0f, 0.0f);
    FtMatrixMultiply(&rb, &r, &mb);
    EXPECT_EQ(FtCapsuleCapsuleOverlap(a, ma, b, mb, 0.0f), 0);
    EXPECT_EQ(FtCapsuleCapsuleOverlap(a, ma, b, rb, 0.0f), 1);
    // The local centre is offset by the direction part of the matrix.
    FCapsule offset(FVector3(0, 0, 10), 1.0f, 2.0f);
    FMatrix4 back;
    FtMatrixTranslation(&back, 2.0f, 0.0f, -10.0f);
    EXPECT_EQ(FtCapsuleCapsuleOverlap(a, ma, offset, back, 0.0f), 1);
}

}  // namespace capsuletest
