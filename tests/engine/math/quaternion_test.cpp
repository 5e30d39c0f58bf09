/*
 * Checks quaternions mainly by turning them into matrices and comparing those with the matrix
 * builders, so both must share one handedness and one order of composition. A table of axes and
 * angles drives the conversion and multiplication tests. Comparing matrices also avoids the sign
 * ambiguity, since q and -q give the same matrix; where quaternions are compared directly after a
 * conversion, the sign is aligned first. Normalising, inverting and interpolating are checked
 * against values worked out by hand.
 */
#include "engine/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"

namespace quaterniontest {

void ExpectMatrixNear(const FMatrix4& a, const FMatrix4& b, float tol) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r << "," << c;
        }
    }
}

void ExpectQuatNear(const FQuaternion& q, float x, float y, float z, float w, float tol = 1e-6f) {
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
    EXPECT_NEAR(q.w, w, tol);
}

// The same rotation up to the sign of the quaternion.
void ExpectSameRotation(const FQuaternion& a, const FQuaternion& b, float tol) {
    // A negative dot product means the two lie on opposite sides, so b is negated before the
    // componentwise comparison.
    float sign = (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) < 0.0f ? -1.0f : 1.0f;
    ExpectQuatNear(a, sign * b.x, sign * b.y, sign * b.z, sign * b.w, tol);
}

// The axis may have any length, as the functions it is passed to normalise it.
struct AxisAngle {
    FVector3 axis;
    float angle;
};

// Includes a negative angle, axes that are not unit length, and half turns about X, Y and Z.
const AxisAngle kRotations[] = {
    {FVector3(0, 0, 1), 0.5f},     {FVector3(1, 2, 3), 1.3f},  {FVector3(-1, 0.5f, 0.2f), 2.9f},
    {FVector3(0, 1, 0), 3.1415927f}, {FVector3(1, 1, 0), 3.1f}, {FVector3(0.2f, -0.3f, 1), -2.2f},
    {FVector3(1, 0, 0), 3.1415927f}, {FVector3(0, 0, 1), 3.1415927f},
};


TEST(Quaternion, AxisRotationMatchesTheAxisMatrix) {
    for (const AxisAngle& r : kRotations) {
        FQuaternion q;
        FMatrix4 fromQuat, fromAxis;
        FtQuaternionRotationAxis(&q, &r.axis, r.angle);
        FtMatrixRotationQuaternion(&fromQuat, &q);
        FtMatrixRotationAxis(&fromAxis, &r.axis, r.angle);
        ExpectMatrixNear(fromQuat, fromAxis, 5e-6f);
    }
    FQuaternion q;
    FVector3 z(0, 0, 2);
    // A quaternion stores half the angle: a 90 degree turn gives sin and cos of 45 degrees, both
    // 0.7071.
    FtQuaternionRotationAxis(&q, &z, FT_HALF_PI);
    ExpectQuatNear(q, 0, 0, 0.70710677f, 0.70710677f);
}

TEST(Quaternion, IdentityGivesTheIdentityMatrix) {
    FQuaternion q(0, 0, 0, 1);
    FMatrix4 m;
    m.RotationQuaternion(q);
    ExpectMatrixNear(m, FMatrix4::IDENTITY, 0.0f);
}

TEST(Quaternion, MultiplyComposesInMatrixOrder) {
    for (const AxisAngle& ra : kRotations) {
        for (const AxisAngle& rb : kRotations) {
            FQuaternion a, b, ab;
            FMatrix4 ma, mb, product, fromQuat;
            FtQuaternionRotationAxis(&a, &ra.axis, ra.angle);
            FtQuaternionRotationAxis(&b, &rb.axis, rb.angle);
            // The first operand acts first, as with the matrices. The usual Hamilton product would
            // be written b * a for this, so swapping the operands breaks every pair that does not
            // commute.
            FtQuaternionMultiply(&ab, &a, &b);
            FtMatrixRotationQuaternion(&fromQuat, &ab);
            FtMatrixRotationQuaternion(&ma, &a);
            FtMatrixRotationQuaternion(&mb, &b);
            FtMatrixMultiply(&product, &ma, &mb);
            ExpectMatrixNear(fromQuat, product, 2e-5f);
        }
    }
}

TEST(Quaternion, FromMatrixRecoversTheRotation) {
    // Includes half turns, where the trace is not positive.
    for (const AxisAngle& r : kRotations) {
        FQuaternion q, back;
        FMatrix4 m;
        FtQuaternionRotationAxis(&q, &r.axis, r.angle);
        FtMatrixRotationAxis(&m, &r.axis, r.angle);
        m.m[0][3] = 7.0f;  // translation is ignored
        // At a half turn the trace is -1 and w is about 0, so dividing by w fails and the largest
        // of x, y and z must be used. The three half turns in the table make each of them the
        // largest once.
        back.RotationMatrix(m);
        ExpectSameRotation(back, q, 2e-6f);
    }
}

TEST(Quaternion, YawPitchRollMatchesTheMatrixBuilder) {
    // Each row is yaw, pitch, roll, in the order both builders take them.
    const float angles[][3] = {{0.4f, -1.1f, 2.3f}, {3.0f, 0.2f, -0.7f}, {-2.5f, 1.4f, 0.0f}};
    for (const auto& a : angles) {
        FQuaternion q;
        q.RotationYawPitchRoll(a[0], a[1], a[2]);
        FMatrix4 fromQuat, direct;
        FtMatrixRotationQuaternion(&fromQuat, &q);
        FtMatrixRotationYawPitchRoll(&direct, a[0], a[1], a[2]);
        ExpectMatrixNear(fromQuat, direct, 1e-5f);
    }
}

TEST(Quaternion, NormalizeDropsTinyQuaternionsToZero) {
    // The output starts at ones, so the zeros must really be written. Dividing by the length 0.001
    // would have given (0, 0, 0, 1) instead.
    FQuaternion q(0, 0, 0, 0.001f), out(1, 1, 1, 1);
    FtQuaternionNormalize(&out, &q);
    ExpectQuatNear(out, 0, 0, 0, 0, 0.0f);
    FQuaternion big(0, 3, 0, 4);
    FtQuaternionNormalize(&out, &big);
    ExpectQuatNear(out, 0, 0.6f, 0, 0.8f);
}

TEST(Quaternion, InverseIsTheScaledConjugate) {
    FQuaternion zero(0, 0, 0, 0), out;
    // The inverse divides by the squared length, which is 0 here and would produce NaN without a
    // special case.
    FtQuaternionInverse(&out, &zero);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.w, 0.0f);
    EXPECT_FALSE(std::isnan(out.x));
    // The squared length is 1 + 4 + 9 + 16 = 30, so the inverse is (-1, -2, -3, 4) / 30.
    FQuaternion q(1, 2, 3, 4), product;
    FtQuaternionInverse(&out, &q);
    FtQuaternionMultiply(&product, &q, &out);
    ExpectQuatNear(product, 0, 0, 0, 1);
}

TEST(Quaternion, SlerpTakesTheShorterArc) {
    FQuaternion a, b, out;
    FVector3 z(0, 0, 1);
    FtQuaternionRotationAxis(&a, &z, 0.0f);
    FtQuaternionRotationAxis(&b, &z, FT_HALF_PI);
    FtQuaternionSlerp(&out, &a, &b, 0.5f);
    // Halfway along 90 degrees is a 45 degree turn, whose half angle is 22.5 degrees, or pi / 8.
    ExpectQuatNear(out, 0, 0, std::sin(FT_PI / 8), std::cos(FT_PI / 8));
    FtQuaternionSlerp(&out, &a, &b, 0.0f);
    ExpectQuatNear(out, a.x, a.y, a.z, a.w);
    FtQuaternionSlerp(&out, &a, &b, 1.0f);
    ExpectQuatNear(out, b.x, b.y, b.z, b.w);
    // -b is the same rotation as b: the path still goes the short way.
    FQuaternion negB(-b.x, -b.y, -b.z, -b.w);
    // The dot product is negative here. Without flipping one end, the path would run the long way
    // round to the same rotation.
    FtQuaternionSlerp(&out, &a, &negB, 0.5f);
    ExpectQuatNear(out, 0, 0, std::sin(FT_PI / 8), std::cos(FT_PI / 8));
    // a and -a: the interpolation stays at a.
    FQuaternion c(0.5f, 0.5f, 0.5f, 0.5f), negC(-0.5f, -0.5f, -0.5f, -0.5f);
    // After the flip both ends coincide and the sine of the angle between them is 0, so the usual
    // weights would be 0 / 0.
    FtQuaternionSlerp(&out, &c, &negC, 0.5f);
    ExpectQuatNear(out, 0.5f, 0.5f, 0.5f, 0.5f);
}

}  // namespace quaterniontest
