/*
 * Builds matrices through both the free functions and the members and checks them either element
 * by element or by the points they move. The shared convention is that a vector is a column:
 * translation sits in the last column and the images of the axes in the first three. A product
 * applies its first operand first, so its elements are those of second times first in column
 * notation. Projections map depth to -1 at the near plane and 0 at the far plane.
 */
#include "engine/math/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/mathfn.h"
#include "engine/math/vector3.h"

namespace {

void ExpectNear(const FVector3& v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// A tol of 0 demands equal elements, though 0 and -0 still match because their difference is 0.
void ExpectMatrixNear(const FMatrix4& a, const FMatrix4& b, float tol) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r << "," << c;
        }
    }
}

// Goes through the coordinate transform, so translation applies and the result is divided by w.
FVector3 Point(const FMatrix4& m, float x, float y, float z) {
    FVector3 v(x, y, z), r;
    FtVec3TransformCoord(&r, &v, &m);
    return r;
}

// A matrix with no special structure and a bottom row that is not (0, 0, 0, 1).
FMatrix4 General() {
    FMatrix4 m = {{{2, -1, 0.5f, 3}, {1, 4, -2, -1}, {0.25f, 0, 3, 2}, {0.1f, -0.2f, 0.3f, 1.5f}}};
    return m;
}

}  // namespace

TEST(Matrix4, MultiplyAppliesTheFirstOperandFirst) {
    FMatrix4 t, r, tr;
    // The origin moves to (1, 0, 0) and the quarter turn takes it to (0, 1, 0). In the other order
    // the turn leaves the origin alone and the result is (1, 0, 0).
    FtMatrixTranslation(&t, 1.0f, 0.0f, 0.0f);
    FtMatrixRotationZ(&r, FT_HALF_PI);
    FtMatrixMultiply(&tr, &t, &r);
    ExpectNear(Point(tr, 0, 0, 0), 0.0f, 1.0f, 0.0f);
    // The operator reads the same way.
    ExpectNear(Point(t * r, 0, 0, 0), 0.0f, 1.0f, 0.0f);
    ExpectNear(FVector3(0, 0, 0) * (r * t), 1.0f, 0.0f, 0.0f);
}

TEST(Matrix4, MultiplyIntoAnOperand) {
    FMatrix4 a = General(), b, expect;
    FtMatrixRotationX(&b, 0.7f);
    FtMatrixMultiply(&expect, &a, &b);
    // The output is also an operand here. A multiply that stored elements as it went would read
    // back its own results for the later ones.
    FMatrix4 out = a;
    FtMatrixMultiply(&out, &out, &b);
    ExpectMatrixNear(out, expect, 0.0f);
    out = b;
    FtMatrixMultiply(&out, &a, &out);
    ExpectMatrixNear(out, expect, 0.0f);
}

TEST(Matrix4, TranslationLivesInFloats3_7And11) {
    FMatrix4 m;
    FtMatrixTranslation(&m, 1.0f, 2.0f, 3.0f);
    // The flat index is row * 4 + column, so f[7] is m[1][3].
    const float* f = m;
    EXPECT_EQ(f[3], 1.0f);
    EXPECT_EQ(f[7], 2.0f);
    EXPECT_EQ(f[11], 3.0f);
    EXPECT_EQ(f[15], 1.0f);
    FMatrix4 member;
    member.Translation(FVector3(1.0f, 2.0f, 3.0f));
    ExpectMatrixNear(member, m, 0.0f);
}

TEST(Matrix4, IdentityAndScaling) {
    // Starting from a filled matrix proves that Identity writes every element and not just the
    // diagonal.
    FMatrix4 m = General();
    m.Identity();
    ExpectMatrixNear(m, FMatrix4::IDENTITY, 0.0f);
    m.Scaling(2.0f, 3.0f, 4.0f);
    ExpectNear(Point(m, 1, 1, 1), 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
}

TEST(Matrix4, RotationsAreRightHanded) {
    FMatrix4 m;
    // About Z, X turns towards Y; about X, Y towards Z; about Y, Z towards X.
    ExpectNear(Point(*FtMatrixRotationZ(&m, FT_HALF_PI), 1, 0, 0), 0, 1, 0);
    ExpectNear(Point(*FtMatrixRotationX(&m, FT_HALF_PI), 0, 1, 0), 0, 0, 1);
    ExpectNear(Point(*FtMatrixRotationY(&m, FT_HALF_PI), 0, 0, 1), 1, 0, 0);
    FMatrix4 member;
    member.RotationX(0.3f);
    ExpectMatrixNear(member, *FtMatrixRotationX(&m, 0.3f), 0.0f);
    member.RotationZ(0.3f);
    ExpectMatrixNear(member, *FtMatrixRotationZ(&m, 0.3f), 0.0f);
}

TEST(Matrix4, AxisRotationNormalisesTheAxis) {
    FMatrix4 axis, z;
    // A length of 5 left in the axis would scale the terms built from it and the result would no
    // longer be a rotation.
    FVector3 longZ(0.0f, 0.0f, 5.0f);
    FtMatrixRotationAxis(&axis, &longZ, 0.8f);
    FtMatrixRotationZ(&z, 0.8f);
    ExpectMatrixNear(axis, z, 1e-6f);
    // A turn of 120 degrees about the diagonal cycles the axes.
    FMatrix4 m;
    m.RotationAxisAngle(FVector3(1.0f, 1.0f, 1.0f), 2.0943952f);
    ExpectNear(Point(m, 1, 0, 0), 0, 1, 0, 1e-6f);
    ExpectNear(Point(m, 0, 1, 0), 0, 0, 1, 1e-6f);
}

TEST(Matrix4, YawPitchRollRollsFirstThenPitchesThenYaws) {
    const float yaw = 0.4f, pitch = -1.1f, roll = 2.3f;
    FMatrix4 ypr, ry, rx, rz, tmp, expect;
    FtMatrixRotationYawPitchRoll(&ypr, yaw, pitch, roll);
    FtMatrixRotationY(&ry, yaw);
    FtMatrixRotationX(&rx, pitch);
    FtMatrixRotationZ(&rz, roll);
    // The roll goes in as first operand, so it is applied first; the yaw joins last.
    FtMatrixMultiply(&tmp, &rz, &rx);
    FtMatrixMultiply(&expect, &tmp, &ry);
    ExpectMatrixNear(ypr, expect, 4e-6f);
}

TEST(Matrix4, TransformationPlacesAxesInColumns) {
    FMatrix4 m;
    // The arguments are the images of X, Y and Z, then the position. Point (1, 0, 0) lands on (5,
    // 6, 7) + (0, 1, 0) = (5, 7, 7).
    m.Transformation(FVector3(0, 1, 0), FVector3(-1, 0, 0), FVector3(0, 0, 1), FVector3(5, 6, 7));
    ExpectNear(Point(m, 0, 0, 0), 5, 6, 7);
    ExpectNear(Point(m, 1, 0, 0), 5, 7, 7);
    ExpectNear(Point(m, 0, 1, 0), 4, 6, 7);
    EXPECT_EQ(m.m[0][1], -1.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    EXPECT_EQ(m.m[3][0], 0.0f);
}

TEST(Matrix4, TransposeSwapsRowsAndColumns) {
    FMatrix4 a = General(), t;
    FtMatrixTranspose(&t, &a);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t.m[r][c], a.m[c][r]);
        }
    }
    // In place, each pair must be swapped through a temporary or a copy, or one half of the matrix
    // would overwrite the other.
    FtMatrixTranspose(&a, &a);
    ExpectMatrixNear(a, t, 0.0f);
}

TEST(Matrix4, InverseUndoesTheMatrix) {
    FMatrix4 a = General(), inv, product;
    FtMatrixInverse(&inv, &a);
    FtMatrixMultiply(&product, &a, &inv);
    ExpectMatrixNear(product, FMatrix4::IDENTITY, 2e-6f);
    // A matrix whose first pivot is zero needs the row swap.
    FMatrix4 swap = {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 2}, {0, 0, 0, 1}}};
    // Elimination would divide by m[0][0] = 0 without exchanging rows first. The entries are small
    // integers, so the product can be compared exactly.
    FMatrix4 s = swap;
    s.Inverse();
    FtMatrixMultiply(&product, &s, &swap);
    ExpectMatrixNear(product, FMatrix4::IDENTITY, 0.0f);
}

TEST(Matrix4, SingularInverseIsZeroNotNaN) {
    FMatrix4 flat;
    FtMatrixScaling(&flat, 1.0f, 0.0f, 1.0f);
    // Filled beforehand, so the zeros must have been written by the call and not left over.
    FMatrix4 out = General();
    FtMatrixInverse(&out, &flat);
    FMatrix4 zero = {};
    ExpectMatrixNear(out, zero, 0.0f);
    // Row 1 is twice row 0, so elimination runs out of pivots although no row or column is zero to
    // begin with.
    FMatrix4 rankTwo = {{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    rankTwo.Inverse();
    ExpectMatrixNear(rankTwo, zero, 0.0f);
}

TEST(Matrix4, OrthoMapsTheScreenCorners) {
    FMatrix4 m;
    m.Ortho(640.0f, 480.0f, 1.0f, 100.0f);
    // Screen y runs downwards: the top left corner (0, 0) maps to (-1, 1), and the bottom right
    // (640, 480) to (1, -1).
    ExpectNear(Point(m, 0, 0, -1), -1.0f, 1.0f, -1.0f);
    FVector3 corner = Point(m, 640, 480, -100);
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, -1.0f, 1e-6f);
    EXPECT_NEAR(corner.z, 0.0f, 1e-6f);
    FMatrix4 six;
    // The order is top, bottom, left, right, near, far. Passing left and right first would swap
    // the axes' extents.
    six.Ortho(0.0f, 480.0f, 0.0f, 640.0f, 1.0f, 100.0f);
    ExpectMatrixNear(six, m, 0.0f);
    // A centred box: top and bottom symmetric.
    six.Ortho(5.0f, -5.0f, -10.0f, 10.0f, 0.0f, 50.0f);
    ExpectNear(Point(six, 10, 5, 0), 1.0f, 1.0f, -1.0f);
}

TEST(Matrix4, PerspectiveFovTakesRadians) {
    FMatrix4 m;
    m.PerspectiveFov(FT_HALF_PI, 2.0f, 1.0f, 10.0f);
    // The angle is the vertical one: m[1][1] is cot(45 degrees) = 1, and m[0][0] is that divided
    // by the aspect ratio 2.
    EXPECT_NEAR(m.m[0][0], 0.5f, 1e-6f);
    EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(Point(m, 0, 0, -1).z, -1.0f, 1e-6f);
    EXPECT_NEAR(Point(m, 0, 0, -10).z, 0.0f, 1e-6f);
    // This row makes w equal to -z, so the division by w shrinks distant points.
    EXPECT_EQ(m.m[3][2], -1.0f);
    EXPECT_EQ(m.m[3][3], 0.0f);
}

TEST(Matrix4, LookAtMirrorsZOfItsInputs) {
    // The UI camera: eye (0, 6, -15) looking at (0, 6, 0).
    FMatrix4 m;
    m.LookAt(FVector3(0, 6, -15), FVector3(0, 6, 0), FVector3(0, 1, 0));
    // With z negated the eye is at (0, 6, 15) and looks down -z, so the view only moves points by
    // (0, -6, -15).
    FMatrix4 expect = {{{1, 0, 0, 0}, {0, 1, 0, -6}, {0, 0, 1, -15}, {0, 0, 0, 1}}};
    ExpectMatrixNear(m, expect, 1e-6f);
    // From the side: eye on +x looking at the origin.
    m.LookAt(FVector3(3, 0, 0), FVector3(0, 0, 0), FVector3(0, 1, 0));
    // The eye maps to the origin, since row 2 gives 3 - 3 = 0, and the target lands at z = -3, in
    // front of the viewer.
    FMatrix4 side = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, -3}, {0, 0, 0, 1}}};
    ExpectMatrixNear(m, side, 1e-6f);
}

TEST(Matrix4, BlendParameterBlendsElementsAndOptionallyRenormalisesAxes) {
    FMatrix4 a = FMatrix4::IDENTITY, b, blend;
    FtMatrixRotationZ(&b, FT_HALF_PI);
    b.m[0][3] = 2.0f;
    blend.BlendParameter(a, b, 0.5f, 0);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(blend.m[r][c], 0.5f * a.m[r][c] + 0.5f * b.m[r][c]);
        }
    }
    // Halfway between (1, 0, 0) and (0, 1, 0) the X axis is (0.5, 0.5, 0), only 0.707 long. The
    // flag stretches it back to unit length and leaves the translation at its plain blend, (0 + 2)
    // / 2 = 1.
    blend.BlendParameter(a, b, 0.5f, 1);
    const float h = 0.70710677f;
    FMatrix4 expect = {{{h, -h, 0, 1}, {h, h, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    ExpectMatrixNear(blend, expect, 1e-6f);
}

TEST(Matrix4, VectorTransformsDivideOnlyWhenWIsNotOne) {
    FMatrix4 m;
    FtMatrixTranslation(&m, 1.0f, 2.0f, 3.0f);
    ExpectNear(Point(m, 1, 1, 1), 2, 3, 4);
    m.m[3][3] = 2.0f;  // w = 2 halves the result
    ExpectNear(Point(m, 1, 1, 1), 1.0f, 1.5f, 2.0f);
    // m[3][3] is still 2 here: directions ignore both the translation and the division by w.
    FVector3 dir(1, 1, 1), out;
    FtVec3TransformNormal(&out, &dir, &m);
    ExpectNear(out, 1, 1, 1);
}
