#include "engine/math/box.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/capsule.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/sphere.h"

namespace {

const FVector3 kUnitAxes[3] = {FVector3(1, 0, 0), FVector3(0, 1, 0), FVector3(0, 0, 1)};

// Reference segment-box distance: the distance to a convex box is convex
// along the segment, so a ternary search over the segment finds it.
float BruteSegBox(const FVector3& centre, const FVector3* axes, const FVector3& e, const FVector3& c,
                  const FVector3& d, float h) {
    double lo = -h, hi = h;
    for (int i = 0; i < 200; ++i) {
        double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        float f1 = _FtDistBoxVec3(centre, axes, e, c + d * static_cast<float>(m1), nullptr);
        float f2 = _FtDistBoxVec3(centre, axes, e, c + d * static_cast<float>(m2), nullptr);
        if (f1 < f2) {
            hi = m2;
        } else {
            lo = m1;
        }
    }
    return _FtDistBoxVec3(centre, axes, e, c + d * static_cast<float>(lo), nullptr);
}

struct Lcg {
    uint32_t state = 777;
    float Next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
    int Pick(int n) { return static_cast<int>(Next(0.0f, static_cast<float>(n) - 0.001f)); }
};

FMatrix4 At(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, z);
    return m;
}

}  // namespace

TEST(Box, FromPoints) {
    FVector3 one(1, 2, 3);
    FBox box;
    FtBoxFromPoints(&box, &one, 1);
    EXPECT_EQ(box.centre.x, 1.0f);
    EXPECT_EQ(box.centre.y, 2.0f);
    EXPECT_EQ(box.centre.z, 3.0f);
    EXPECT_EQ(box.extents.x, 0.0f);
    EXPECT_EQ(box.extents.z, 0.0f);
    FVector3 points[] = {FVector3(-1, 0, 4), FVector3(3, -2, 2), FVector3(0, 6, 3)};
    FtBoxFromPoints(&box, points, 3);
    EXPECT_EQ(box.centre.x, 1.0f);
    EXPECT_EQ(box.centre.y, 2.0f);
    EXPECT_EQ(box.centre.z, 3.0f);
    EXPECT_EQ(box.extents.x, 2.0f);
    EXPECT_EQ(box.extents.y, 4.0f);
    EXPECT_EQ(box.extents.z, 1.0f);
    // No points: a finite box at the origin instead of infinities.
    FtBoxFromPoints(&box, points, 0);
    EXPECT_EQ(box.centre.x, 0.0f);
    EXPECT_EQ(box.extents.x, 0.0f);
}

TEST(Box, DistanceToPoint) {
    FVector3 closest;
    FVector3 e(1, 2, 3);
    EXPECT_EQ(_FtDistBoxVec3(FVector3(0, 0, 0), kUnitAxes, e, FVector3(0.5f, -1, 2), &closest), 0.0f);
    EXPECT_EQ(closest.x, 0.5f);
    EXPECT_EQ(_FtDistBoxVec3(FVector3(0, 0, 0), kUnitAxes, e, FVector3(4, -6, 1), &closest), 9.0f + 16.0f);
    EXPECT_EQ(closest.x, 1.0f);
    EXPECT_EQ(closest.y, -2.0f);
    EXPECT_EQ(closest.z, 1.0f);
}

TEST(BoxOverlap, BoxSphereComparesOneAxisLinearlyAndSeveralBySquares) {
    FBox box(FVector3(0, 0, 0), FVector3(1, 1, 1));
    FMatrix4 id = FMatrix4::IDENTITY;
    FSphere big(FVector3(2.5f, 0, 0), 2.0f);
    EXPECT_EQ(FtBoxSphereOverlap(box, id, big, id, 0.0f), 1);
    EXPECT_EQ(FtBoxSphereOverlap(box, id, big, id, 0.6f), 0);
    // Beside an edge: excesses 1 and 1 squared give 2 <= 2.25 - 0.25, though
    // 2 > (1.5 - 0.5)^2.
    FSphere corner(FVector3(2, 2, 0), 1.5f);
    EXPECT_EQ(FtBoxSphereOverlap(box, id, corner, id, 0.5f), 1);
    EXPECT_EQ(FtBoxSphereOverlap(box, id, corner, id, 0.6f), 0);
    // Centre inside the box.
    FSphere inside(FVector3(0.5f, 0, 0), 0.1f);
    EXPECT_EQ(FtBoxSphereOverlap(box, id, inside, id, 0.5f), 1);
    // The box's matrix places and turns it.
    FBox longBox(FVector3(0, 0, 0), FVector3(3, 0.5f, 0.5f));
    FSphere above(FVector3(0, 2.8f, 0), 0.5f);
    EXPECT_EQ(FtBoxSphereOverlap(longBox, id, above, id, 0.0f), 0);
    FMatrix4 r;
    FtMatrixRotationZ(&r, FT_HALF_PI);
    EXPECT_EQ(FtBoxSphereOverlap(longBox, r, above, id, 0.0f), 1);
    EXPECT_EQ(FtBoxSphereOverlap(longBox, r, above, At(10, 0, 0), 0.0f), 0);
}

TEST(BoxOverlap, IdenticalBoxesOverlapUntilEpsExceedsTheSmallestExtent) {
    FBox box(FVector3(0.5f, 0, 0), FVector3(0.75f, 1.5f, 2.0f));
    FMatrix4 m;
    FtMatrixRotationYawPitchRoll(&m, 0.3f, 0.2f, 0.1f);
    m.m[0][3] = 4.0f;
    EXPECT_EQ(FtBoxBoxOverlap(box, m, box, m, 0.0f), 1);
    EXPECT_EQ(FtBoxBoxOverlap(box, m, box, m, 0.75f), 1);
    EXPECT_EQ(FtBoxBoxOverlap(box, m, box, m, 0.76f), 0);
}

TEST(BoxOverlap, BoxBoxFaceSeparationWithEquality) {
    FBox a(FVector3(0, 0, 0), FVector3(1, 1, 1)), b(FVector3(0, 0, 0), FVector3(0.5f, 0.5f, 0.5f));
    FMatrix4 id = FMatrix4::IDENTITY;
    EXPECT_EQ(FtBoxBoxOverlap(a, id, b, At(1.5f, 0, 0), 0.0f), 1);  // faces touch
    EXPECT_EQ(FtBoxBoxOverlap(a, id, b, At(1.51f, 0, 0), 0.0f), 0);
    EXPECT_EQ(FtBoxBoxOverlap(a, id, b, At(1.4f, 0, 0), 0.1f), 0);
    EXPECT_EQ(FtBoxBoxOverlap(a, id, b, At(1.3f, 0, 0), 0.1f), 1);
    // b turned by 45 degrees reaches sqrt(0.5) along x.
    FMatrix4 r;
    FtMatrixRotationZ(&r, FT_PI / 4);
    EXPECT_EQ(FtBoxBoxOverlap(a, id, b, r * At(1.65f, 0, 0), 0.0f), 1);
    EXPECT_EQ(FtBoxBoxOverlap(a, id, b, r * At(1.75f, 0, 0), 0.0f), 0);
}

TEST(BoxOverlap, BoxBoxSeparatedOnlyByAnEdgeEdgeAxis) {
    // a is a diamond in xy with an edge along z at y = sqrt(2); b a diamond
    // in yz with an edge along x at y = -sqrt(2) from its centre. No face
    // axis separates them; only z x x = y does.
    FBox unit(FVector3(0, 0, 0), FVector3(1, 1, 1));
    FMatrix4 ma, rb;
    FtMatrixRotationZ(&ma, FT_PI / 4);
    FtMatrixRotationX(&rb, FT_PI / 4);
    const float twoRoot2 = 2.0f * std::sqrt(2.0f);
    EXPECT_EQ(FtBoxBoxOverlap(unit, ma, unit, rb * At(0, twoRoot2 + 0.01f, 0), 0.0f), 0);
    EXPECT_EQ(FtBoxBoxOverlap(unit, ma, unit, rb * At(0, twoRoot2 - 0.01f, 0), 0.0f), 1);
}

TEST(BoxOverlap, BoxCapsuleShrinksTheBoxAndIsStrict) {
    FBox box(FVector3(0, 0, 0), FVector3(1, 1, 1));
    FCapsule cap(FVector3(0, 0, 0), 0.5f, 2.0f);  // upright, y in [-1, 1]
    FMatrix4 id = FMatrix4::IDENTITY;
    EXPECT_EQ(FtBoxCapsuleOverlap(box, id, cap, At(1.5f, 0, 0), 0.0f), 0);  // touching
    EXPECT_EQ(FtBoxCapsuleOverlap(box, id, cap, At(1.49f, 0, 0), 0.0f), 1);
    EXPECT_EQ(FtBoxCapsuleOverlap(box, id, cap, At(1.49f, 0, 0), 0.1f), 0);
    // Above the box the end cap decides.
    EXPECT_EQ(FtBoxCapsuleOverlap(box, id, cap, At(0, 2.4f, 0), 0.0f), 1);
    EXPECT_EQ(FtBoxCapsuleOverlap(box, id, cap, At(0, 2.6f, 0), 0.0f), 0);
    // Passing a corner diagonally, lying along x - z.
    FMatrix4 r, place;
    FtMatrixRotationY(&r, FT_PI / 4);
    FtMatrixRotationZ(&place, FT_HALF_PI);
    FCapsule longCap(FVector3(0, 0, 0), 0.3f, 10.0f);
    // The corner edge x = z = 1 is sqrt(2) = 1.414 from the origin along
    // (1, 0, 1); the capsule's axis runs across at distance D, reaching
    // the edge when D < 1.714.
    const float root2 = std::sqrt(2.0f);
    FMatrix4 lying = place * r;  // axis (0, 1, 0) -> (-1, 0, 0) -> (-s, 0, s)
    EXPECT_EQ(FtBoxCapsuleOverlap(box, id, longCap, lying * At(1.75f / root2, 0, 1.75f / root2), 0.0f), 0);
    EXPECT_EQ(FtBoxCapsuleOverlap(box, id, longCap, lying * At(1.68f / root2, 0, 1.68f / root2), 0.0f), 1);
}

TEST(BoxOverlap, SegmentBoxDistanceMatchesAReferenceSearch) {
    Lcg rng;
    for (int i = 0; i < 4000; ++i) {
        FVector3 axes[3] = {kUnitAxes[0], kUnitAxes[1], kUnitAxes[2]};
        FVector3 dir;
        int kind = i % 4;
        if (kind == 0) {
            // Turned box, general direction.
            FQuaternion q(rng.Next(-1, 1), rng.Next(-1, 1), rng.Next(-1, 1), rng.Next(-1, 1));
            FtQuaternionNormalize(&q, &q);
            FMatrix4 m;
            FtMatrixRotationQuaternion(&m, &q);
            for (int k = 0; k < 3; ++k) {
                axes[k] = FVector3(m.m[0][k], m.m[1][k], m.m[2][k]);
            }
            FVector3 d(rng.Next(-1, 1), rng.Next(-1, 1), rng.Next(-1, 1));
            FtVec3Normalize(&dir, &d);
        } else {
            // Axis-aligned box; direction with kind - 1 zero components, or
            // with none (kind 3 leaves one in three general).
            float c[3] = {rng.Next(-1, 1), rng.Next(-1, 1), rng.Next(-1, 1)};
            int zeros = kind == 3 ? rng.Pick(4) : kind;
            for (int z = 0; z < zeros; ++z) {
                c[rng.Pick(3)] = 0.0f;
            }
            FVector3 d(c[0], c[1], c[2]);
            FtVec3Normalize(&dir, &d);
        }
        FVector3 centre(rng.Next(-1, 1), rng.Next(-1, 1), rng.Next(-1, 1));
        FVector3 e(rng.Next(0.1f, 2), rng.Next(0.1f, 2), rng.Next(0.1f, 2));
        FVector3 segCentre(rng.Next(-4, 4), rng.Next(-4, 4), rng.Next(-4, 4));
        float h = rng.Next(0.0f, 4.0f);

        FVector3 boxPoint, segPoint;
        float got = _FtBoxCapslueLineSegOverlap(centre, axes, e, segCentre, dir, &boxPoint, &segPoint, h);
        float want = BruteSegBox(centre, axes, e, segCentre, dir, h);
        ASSERT_NEAR(got, want, 2e-4f + want * 1e-4f) << "case " << i;
        // The closest points are a box point and a segment point that far apart.
        ASSERT_NEAR((boxPoint - segPoint).MagnitudeSquared(), got, 2e-4f + got * 1e-4f) << "case " << i;
        ASSERT_LE(_FtDistBoxVec3(centre, axes, e, boxPoint, nullptr), 1e-6f) << "case " << i;
        ASSERT_LE((segPoint - segCentre).Magnitude(), h + 1e-4f) << "case " << i;
    }
}

TEST(BoxOverlap, SegmentBoxDistanceOfAPointSegment) {
    FVector3 boxPoint, segPoint;
    FVector3 zero(0, 0, 0);
    float d = _FtBoxCapslueLineSegOverlap(FVector3(0, 0, 0), kUnitAxes, FVector3(1, 1, 1), FVector3(3, 0, 0), zero,
                                          &boxPoint, &segPoint, 2.0f);
    EXPECT_EQ(d, 4.0f);
    EXPECT_EQ(boxPoint.x, 1.0f);
    EXPECT_EQ(segPoint.x, 3.0f);
}
