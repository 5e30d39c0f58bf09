/*
 * Checks the arithmetic of the vector, matrix and colour types on small values whose results can
 * be worked out by hand. Results that floats hold exactly are compared with EXPECT_EQ, while
 * normalised vectors get a tolerance because their division rounds. The transform tests choose
 * matrix elements so that a wrong row, column or divide shows up in the result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/color.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

TEST(Vector3, Operators) {
    FVector3 a(1, 2, 3), b(-4, 5, 0.5f);
    FVector3 r = a + b;
    EXPECT_EQ(r.x, -3.0f);
    EXPECT_EQ(r.z, 3.5f);
    r = a - b;
    EXPECT_EQ(r.y, -3.0f);
    r = -a;
    EXPECT_EQ(r.x, -1.0f);
    r = 2.0f * a;
    EXPECT_EQ(r.z, 6.0f);
    r = a * b;  // component-wise
    EXPECT_EQ(r.x, -4.0f);
    EXPECT_EQ(r.y, 10.0f);
    EXPECT_EQ(r.z, 1.5f);
    r = a ^ b;  // cross
    EXPECT_EQ(r.x, 2.0f * 0.5f - 3.0f * 5.0f);
    EXPECT_EQ(r.y, 3.0f * -4.0f - 1.0f * 0.5f);
    EXPECT_EQ(r.z, 1.0f * 5.0f - 2.0f * -4.0f);
    // The cross product (-14, -12.5, 13) is perpendicular to a: -14 - 25 + 39 = 0.
    EXPECT_EQ(r | a, 0.0f);
    EXPECT_EQ(a | b, 7.5f);
    r = a;
    r += b;
    r -= a;
    EXPECT_EQ(r.x, b.x);
    r *= 2.0f;
    EXPECT_EQ(r.y, 10.0f);
    r /= 4.0f;
    EXPECT_EQ(r.y, 2.5f);
    EXPECT_EQ(FVector3(2, 3, 6).MagnitudeSquared(), 49.0f);
    EXPECT_EQ(FVector3(2, 3, 6).Magnitude(), 7.0f);
    EXPECT_EQ(FVector3(1, 1, 1).Distance(FVector3(3, 4, 7)), 7.0f);
}

TEST(Vector3, NormalizeGivesUnitLengthAndZeroForZero) {
    FVector3 v(3, 0, 4);
    v.Normalize();
    EXPECT_NEAR(v.x, 0.6f, 1e-7f);
    EXPECT_NEAR(v.z, 0.8f, 1e-7f);
    // out starts at 9, so the zeros below must have been written and are not left over.
    FVector3 zero(0, 0, 0), out(9, 9, 9);
    FtVec3Normalize(&out, &zero);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
    FtVec3NormalizeUnsafe(&out, &v);
    EXPECT_NEAR(out.Magnitude(), 1.0f, 1e-6f);
}

TEST(Vector2, TransformsReadTheDocumentedElements) {
    // The 100s mark elements a 2D transform must not read. Each row gives one output: x = 1 + 2 +
    // 3 = 6, y = 4 + 5 + 6 = 15.
    FMatrix4 m = {{{1, 2, 100, 3}, {4, 5, 100, 6}, {100, 100, 100, 100}, {0, 0, 100, 1}}};
    FVector2 v(1, 1), out;
    FtVec2TransformCoord(&out, &v, &m);
    EXPECT_EQ(out.x, 6.0f);
    EXPECT_EQ(out.y, 15.0f);
    // A bottom row giving w = 2 halves the result.
    m.m[3][0] = 1.0f;
    // w = 1 * 1 + 0 * 1 + 1 = 2, so (6, 15) becomes (3, 7.5).
    out = v * m;
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.y, 7.5f);
    // A normal takes neither the translation column nor the divide by w: 1 + 2 = 3 and 4 + 5 = 9.
    FtVec2TransformNormal(&out, &v, &m);
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.y, 9.0f);
    FVector2 x(1, 0);
    // The transposed form takes its factors from the columns, so (1, 0) picks out the first row, 1
    // and 2.
    FtVec2TransformNormalT(&out, &x, &m);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 2.0f);
}

TEST(Vector2, NormalizeAndMagnitude) {
    FVector2 v(3, 4), out;
    EXPECT_EQ(v.Magnitude(), 5.0f);
    EXPECT_EQ((v - FVector2(1, 1)).MagnitudeSquared(), 13.0f);
    EXPECT_EQ((v + FVector2(1, 1)).x, 4.0f);
    FtVec2Normalize(&out, &v);
    EXPECT_NEAR(out.x, 0.6f, 1e-7f);
    EXPECT_NEAR(out.y, 0.8f, 1e-7f);
    FVector2 zero(0, 0);
    FtVec2Normalize(&out, &zero);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    const float* f = v;
    EXPECT_EQ(f[1], 4.0f);
}

TEST(Vector4, TransformUsesAllFourComponents) {
    FMatrix4 m;
    FtMatrixTranslation(&m, 1, 2, 3);
    m.m[3][0] = 1.0f;
    FVector4 p(1, 1, 1, 1), d(1, 1, 1, 0), out;
    // The bottom row gives w = 1 + 1 = 2, and x stays 2 because nothing is divided by w.
    FtVec4Transform(&out, &p, &m);
    EXPECT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.z, 4.0f);
    EXPECT_EQ(out.w, 2.0f);
    // With w = 0 the translation drops out, while the bottom row still adds x into w.
    FtVec4Transform(&out, &d, &m);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.w, 1.0f);
    const float* f = out;
    EXPECT_EQ(f[3], 1.0f);
}

TEST(Color, ToColorVec4DividesEachByteBy255) {
    FColor c(FColor::COLOR(0xFF808000u));
    EXPECT_EQ(c.a, 255);
    EXPECT_EQ(c.r, 128);
    EXPECT_EQ(c.g, 128);
    EXPECT_EQ(c.b, 0);
    FColorVec4 v = c.ToColorVec4();
    EXPECT_EQ(v.r, 128.0f / 255.0f);
    EXPECT_EQ(v.g, 128.0f / 255.0f);
    EXPECT_EQ(v.b, 0.0f);
    EXPECT_EQ(v.a, 1.0f);
    // In memory the bytes run blue, green, red, alpha.
    FColor d(FColor::COLOR(0x11223344u));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&d);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[1], 0x33);
    EXPECT_EQ(bytes[2], 0x22);
    EXPECT_EQ(bytes[3], 0x11);
    EXPECT_EQ(sizeof(FColor), 4u);
}
