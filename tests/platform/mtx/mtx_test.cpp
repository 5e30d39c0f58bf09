/*
 * Checks the matrix and vector routines against values worked out by hand. Matrices multiply
 * column vectors, with the translation in the last column, and the local helpers push points
 * through a built matrix so that a test can state where known points must land. The camera looks
 * down -z, and projected depth runs from -1 at the near plane to 0 at the far plane. Both the C_
 * and the PS spellings of functions are called.
 */
#include "platform/mtx/mtx.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Applies a 4x4 matrix to the point (x, y, z, 1) and divides by w.
Vec Project(const Mtx44 m, float x, float y, float z) {
    // The caller must pick a point whose w is not zero. With the perspective matrix w is -z, so z
    // must not be 0.
    float r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = m[i][0] * x + m[i][1] * y + m[i][2] * z + m[i][3];
    }
    return Vec{r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

// A 3x4 matrix has no w row, so the translation is simply added and nothing is divided.
Vec Apply(const Mtx m, const Vec& p) {
    return Vec{m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
               m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
               m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

void ExpectVec(const Vec& v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

}  // namespace

TEST(Mtx, ConcatMultipliesRowsByColumnsAndAllowsAliasing) {
    Mtx44 a, b, ab;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Here a and b do not commute, so swapped operands would show: ab[0][3] is 0*0 + 1*1 +
            // 2*2 + 3*5 = 20, while b times a gives 6 there.
            a[r][c] = static_cast<float>(r * 4 + c);
            b[r][c] = static_cast<float>((r == c ? 2 : 0) + (c == 3 ? r : 0));
        }
    }
    PSMTX44Concat(a, b, ab);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float expect = 0.0f;
            for (int k = 0; k < 4; ++k) {
                expect += a[r][k] * b[k][c];
            }
            EXPECT_FLOAT_EQ(ab[r][c], expect) << r << "," << c;
        }
    }
    // The result written over an operand equals the one written elsewhere.
    C_MTX44Concat(a, b, a);
    // The operand a has been overwritten by now, so the comparison has to use ab, which was filled
    // before.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(a[r][c], ab[r][c]);
        }
    }
}

TEST(Mtx, LookAtMovesEyeToOriginAndLooksDownMinusZ) {
    Vec eye{3.0f, 4.0f, 5.0f}, up{0.0f, 1.0f, 0.0f}, target{3.0f, 4.0f, -5.0f};
    Mtx m;
    C_MTXLookAt(m, &eye, &up, &target);
    ExpectVec(Apply(m, eye), 0.0f, 0.0f, 0.0f);
    // The target lies 10 units from the eye, at z 5 and -5, and looking down -z turns that into
    // -10.
    ExpectVec(Apply(m, target), 0.0f, 0.0f, -10.0f);
    // Up stays up, and x to the right of the view.
    ExpectVec(Apply(m, Vec{3.0f, 6.0f, 5.0f}), 0.0f, 2.0f, 0.0f);
    ExpectVec(Apply(m, Vec{4.0f, 4.0f, 5.0f}), 1.0f, 0.0f, 0.0f);
}

TEST(Mtx, LookAtFromTheSideBuildsTheExpectedRows) {
    Vec eye{3.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f}, target{0.0f, 0.0f, 0.0f};
    Mtx m;
    C_MTXLookAt(m, &eye, &up, &target);
    // The third row points from the target back to the eye, here +x, and its -3 moves the eye to
    // the origin. The first row is up cross that axis: (0, 0, -1).
    const float expect[3][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, -3}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(m[r][c], expect[r][c], 1e-6f) << r << "," << c;
        }
    }
}

TEST(Mtx, PerspectiveMapsNearToMinusOneAndFarToZero) {
    Mtx44 m;
    C_MTXPerspective(m, 90.0f, 2.0f, 1.0f, 10.0f);
    // The cotangent of half of 90 degrees is 1, and the aspect of 2 halves it for x.
    EXPECT_NEAR(m[0][0], 0.5f, 1e-6f);
    EXPECT_NEAR(m[1][1], 1.0f, 1e-6f);
    EXPECT_EQ(m[3][2], -1.0f);
    EXPECT_EQ(m[3][3], 0.0f);
    EXPECT_NEAR(Project(m, 0.0f, 0.0f, -1.0f).z, -1.0f, 1e-6f);
    EXPECT_NEAR(Project(m, 0.0f, 0.0f, -10.0f).z, 0.0f, 1e-6f);
    // The edge of a 90 degree view at depth 4.
    Vec corner = Project(m, 8.0f, 4.0f, -4.0f);
    // At depth 4, w is 4, so x gives 0.5 * 8 / 4 = 1 and y gives 4 / 4 = 1.
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-6f);
}

TEST(Mtx, OrthoMapsTheBoxToClipSpace) {
    Mtx44 m;
    // Screen layout: top 0, bottom 480, left 0, right 640.
    C_MTXOrtho(m, 0.0f, 480.0f, 0.0f, 640.0f, 1.0f, 11.0f);
    // Top is 0 and still maps to y +1, so screen y, which grows downwards, is flipped.
    ExpectVec(Project(m, 0.0f, 0.0f, -1.0f), -1.0f, 1.0f, -1.0f);
    ExpectVec(Project(m, 640.0f, 480.0f, -11.0f), 1.0f, -1.0f, 0.0f);
    EXPECT_EQ(m[3][3], 1.0f);
    EXPECT_EQ(m[3][0], 0.0f);
}

TEST(Mtx, LightOrthoMapsTheBoxToTextureSpace) {
    Mtx m;
    C_MTXLightOrtho(m, -2.0f, 2.0f, -4.0f, 4.0f, 0.5f, 0.5f, 0.5f, 0.5f);
    // The z values 7 and -3 differ on purpose: the third component must be 1 whatever the depth.
    // Scale and offset of 0.5 take -1..1 to 0..1.
    Vec lo = Apply(m, Vec{-4.0f, -2.0f, 7.0f});
    Vec hi = Apply(m, Vec{4.0f, 2.0f, -3.0f});
    ExpectVec(lo, 0.0f, 1.0f, 1.0f);
    ExpectVec(hi, 1.0f, 0.0f, 1.0f);
}

TEST(Mtx, VectorFunctions) {
    Vec a{1.0f, 2.0f, 3.0f}, b{-4.0f, 5.0f, 0.5f}, r;
    C_VECAdd(&a, &b, &r);
    ExpectVec(r, -3.0f, 7.0f, 3.5f);
    C_VECCrossProduct(&a, &b, &r);
    ExpectVec(r, 2.0f * 0.5f - 3.0f * 5.0f, 3.0f * -4.0f - 1.0f * 0.5f, 1.0f * 5.0f - 2.0f * -4.0f);
    // Cross product into an operand.
    Vec x{1.0f, 0.0f, 0.0f}, y{0.0f, 1.0f, 0.0f};
    // Writing x.x too early would lose the 1 that the z component, 1*1 - 0*0, still needs.
    PSVECCrossProduct(&x, &y, &x);
    ExpectVec(x, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(C_VECDotProduct(&a, &b), -4.0f + 10.0f + 1.5f);
    EXPECT_FLOAT_EQ(PSVECSquareMag(&a), 14.0f);
    Vec v{3.0f, 4.0f, 12.0f};
    EXPECT_FLOAT_EQ(C_VECMag(&v), 13.0f);
}
