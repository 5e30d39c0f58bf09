/*
 * Builds, combines and inverts 4x4 transforms. The member functions mostly forward to the free
 * FtMatrix functions with this as the output and return *this, so calls can be chained. The simple
 * builders start from the identity and overwrite just the entries that differ, while the view and
 * projection matrices come from the platform's matrix library. Functions that read a matrix while
 * producing another work in a local copy, which lets the output be one of the inputs.
 */
#include "engine/math/matrix4.h"

#include <cmath>

#include "engine/math/mathfn.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/system/memmanager.h"
#include "platform/mtx/mtx.h"

const FMatrix4 FMatrix4::IDENTITY = {{
    {1.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
}};

namespace {

// The rotation builders about one axis use the library sine and cosine in
// double precision, rounded to float.
float LibSin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float LibCos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

void SetIdentity(FMatrix4* out) { *out = FMatrix4::IDENTITY; }

// Rotation by the angle with cosine c and sine s about the unit axis (x, y, z).
void SetAxisRotation(FMatrix4* out, float x, float y, float z, float c, float s) {
    // Rodrigues' formula: t weighs the part along the axis, c the part across it, and the s terms
    // give the turn its direction. For the z axis at 90 degrees, c = 0, s = 1 and t = 1, so
    // m[0][1] = -1, m[1][0] = 1 and m[2][2] = 1, which takes x to y.
    float t = 1.0f - c;
    SetIdentity(out);
    out->m[0][0] = t * x * x + c;
    out->m[0][1] = t * x * y - s * z;
    out->m[0][2] = t * x * z + s * y;
    out->m[1][0] = t * x * y + s * z;
    out->m[1][1] = t * y * y + c;
    out->m[1][2] = t * y * z - s * x;
    out->m[2][0] = t * x * z - s * y;
    out->m[2][1] = t * y * z + s * x;
    out->m[2][2] = t * z * z + c;
}

}  // namespace

FMatrix4 FMatrix4::operator*(const FMatrix4& b) const {
    FMatrix4 r;
    FtMatrixMultiply(&r, this, &b);
    return r;
}

FMatrix4& FMatrix4::Identity() {
    FtMemZero(m, sizeof(m));
    m[0][0] = 1.0f;
    m[1][1] = 1.0f;
    m[2][2] = 1.0f;
    m[3][3] = 1.0f;
    return *this;
}

FMatrix4& FMatrix4::Translation(float x, float y, float z) {
    FtMatrixTranslation(this, x, y, z);
    return *this;
}

FMatrix4& FMatrix4::Translation(const FVector3& v) { return Translation(v.x, v.y, v.z); }

FMatrix4& FMatrix4::Scaling(float x, float y, float z) {
    FtMatrixScaling(this, x, y, z);
    return *this;
}

FMatrix4& FMatrix4::RotationX(float angle) {
    FtMatrixRotationX(this, angle);
    return *this;
}

FMatrix4& FMatrix4::RotationZ(float angle) {
    FtMatrixRotationZ(this, angle);
    return *this;
}

FMatrix4& FMatrix4::RotationAxisAngle(const FVector3& axis, float angle) {
    FtMatrixRotationAxis(this, &axis, angle);
    return *this;
}

FMatrix4& FMatrix4::RotationQuaternion(const FQuaternion& q) {
    FtMatrixRotationQuaternion(this, &q);
    return *this;
}

FMatrix4& FMatrix4::Transformation(const FVector3& xAxis, const FVector3& yAxis, const FVector3& zAxis,
                                   const FVector3& origin) {
    // Each vector fills a column, not a row. The bottom row is 0 for the axes, which are
    // directions, and 1 for the origin, which is a point.
    const FVector3* cols[4] = {&xAxis, &yAxis, &zAxis, &origin};
    for (int c = 0; c < 4; ++c) {
        m[0][c] = cols[c]->x;
        m[1][c] = cols[c]->y;
        m[2][c] = cols[c]->z;
        m[3][c] = c == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

FMatrix4& FMatrix4::LookAt(const FVector3& eye, const FVector3& at, const FVector3& up) {
    // Eye, target and up must all be mirrored alike, or the view would tilt. The resulting matrix
    // takes the mirrored eye (eye.x, eye.y, -eye.z) to the view origin, so it expects points whose
    // z has been negated in the same way.
    Vec e{eye.x, eye.y, -eye.z};
    Vec a{at.x, at.y, -at.z};
    Vec u{up.x, up.y, -up.z};
    Mtx view;
    // The library call takes the up vector before the target and fills three rows of four. The
    // fourth row is therefore written by hand below.
    C_MTXLookAt(view, &e, &u, &a);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = view[r][c];
        }
    }
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
    m[3][3] = 1.0f;
    return *this;
}

FMatrix4& FMatrix4::PerspectiveFov(float fovY, float aspect, float zNear, float zFar) {
    // The library wants the field of view in degrees: pi / 2 becomes 90.
    C_MTXPerspective(m, fovY / FT_PI * 180.0f, aspect, zNear, zFar);
    return *this;
}

FMatrix4& FMatrix4::Ortho(float width, float height, float zNear, float zFar) {
    // The order is top, bottom, left, right. Passing 0 as the top and height as the bottom is what
    // makes y grow downwards: y = 0 lands on +1 and y = height on -1.
    C_MTXOrtho(m, 0.0f, height, 0.0f, width, zNear, zFar);
    return *this;
}

FMatrix4& FMatrix4::Ortho(float top, float bottom, float left, float right, float zNear, float zFar) {
    C_MTXOrtho(m, top, bottom, left, right, zNear, zFar);
    return *this;
}

FMatrix4& FMatrix4::BlendParameter(const FMatrix4& a, const FMatrix4& b, float t, int32_t normalise) {
    // Blended into a local so that a or b may be this matrix.
    FMatrix4 blend;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            blend.m[r][c] = (1.0f - t) * a.m[r][c] + t * b.m[r][c];
        }
    }
    // Blending shortens the axes. Halfway between the identity and a quarter turn about z, the x
    // axis is (0.5, 0.5, 0), about 0.707 long, and normalising restores it to (0.707, 0.707, 0).
    // Any scale held in a or b is lost on this path, and Transformation resets the bottom row to
    // 0, 0, 0, 1.
    if (normalise != 0) {
        FVector3 zero(0.0f, 0.0f, 0.0f);
        FVector3 units[3] = {FVector3(1.0f, 0.0f, 0.0f), FVector3(0.0f, 1.0f, 0.0f), FVector3(0.0f, 0.0f, 1.0f)};
        FVector3 origin, axes[3];
        FtVec3TransformCoord(&origin, &zero, &blend);
        for (int i = 0; i < 3; ++i) {
            FtVec3TransformNormal(&axes[i], &units[i], &blend);
            FtVec3Normalize(&axes[i], &axes[i]);
        }
        blend.Transformation(axes[0], axes[1], axes[2], origin);
    }
    FtMemCopy(m, blend.m, sizeof(m));
    return *this;
}

// A singular matrix becomes all zeros here, with no other sign of failure, so a caller that cares
// has to test the result.
FMatrix4& FMatrix4::Inverse() {
    FtMatrixInverse(this, this);
    return *this;
}

FMatrix4* FtMatrixMultiply(FMatrix4* out, const FMatrix4* a, const FMatrix4* b) {
    // Column vectors: applying a first means the stored product b a.
    PSMTX44Concat(b->m, a->m, out->m);
    return out;
}

FMatrix4* FtMatrixTranspose(FMatrix4* out, const FMatrix4* m) {
    // Writing straight into out would overwrite entries still to be read when out is m.
    FMatrix4 t;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            t.m[r][c] = m->m[c][r];
        }
    }
    *out = t;
    return out;
}

FMatrix4* FtMatrixInverse(FMatrix4* out, const FMatrix4* m) {
    // Every row operation that turns a into the identity is applied to inv as well, so inv holds
    // the inverse once a has been reduced. For a translation by 3 in x, the last column subtracts
    // 3 times row 3 from row 0 and leaves -3 in inv.m[0][3].
    FMatrix4 a = *m;
    FMatrix4 inv = FMatrix4::IDENTITY;
    for (int col = 0; col < 4; ++col) {
        // The row with the largest entry in this column becomes the pivot row. This avoids
        // dividing by a zero or tiny diagonal entry when a lower row offers a better one. Rows
        // above col are finished and must not be swapped back in.
        int pivot = col;
        float best = FtFAbs(a.m[col][col]);
        for (int r = col + 1; r < 4; ++r) {
            float v = FtFAbs(a.m[r][col]);
            if (v > best) {
                best = v;
                pivot = r;
            }
        }
        if (!(best > 0.0f)) {
            // Singular (or NaN): nothing sensible to return, so return zeros
            // rather than infinities.
            FtMemZero(out->m, sizeof(out->m));
            return out;
        }
        if (pivot != col) {
            for (int c = 0; c < 4; ++c) {
                float t = a.m[col][c];
                a.m[col][c] = a.m[pivot][c];
                a.m[pivot][c] = t;
                t = inv.m[col][c];
                inv.m[col][c] = inv.m[pivot][c];
                inv.m[pivot][c] = t;
            }
        }
        // Taken before the loop, because the loop changes a.m[col][col] itself.
        float scale = 1.0f / a.m[col][col];
        for (int c = 0; c < 4; ++c) {
            a.m[col][c] *= scale;
            inv.m[col][c] *= scale;
        }
        // The column is cleared above the pivot as well as below it, so no back substitution is
        // needed afterwards.
        for (int r = 0; r < 4; ++r) {
            if (r == col) {
                continue;
            }
            // Saved first, since the subtraction turns a.m[r][col] into 0 while the factor is
            // still needed for the other columns.
            float f = a.m[r][col];
            if (f == 0.0f) {
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                a.m[r][c] -= f * a.m[col][c];
                inv.m[r][c] -= f * inv.m[col][c];
            }
        }
    }
    *out = inv;
    return out;
}

FMatrix4* FtMatrixTranslation(FMatrix4* out, float x, float y, float z) {
    SetIdentity(out);
    out->m[0][3] = x;
    out->m[1][3] = y;
    out->m[2][3] = z;
    return out;
}

FMatrix4* FtMatrixScaling(FMatrix4* out, float x, float y, float z) {
    SetIdentity(out);
    out->m[0][0] = x;
    out->m[1][1] = y;
    out->m[2][2] = z;
    return out;
}

FMatrix4* FtMatrixRotationX(FMatrix4* out, float angle) {
    float c = LibCos(angle), s = LibSin(angle);
    SetIdentity(out);
    out->m[1][1] = c;
    out->m[1][2] = -s;
    out->m[2][1] = s;
    out->m[2][2] = c;
    return out;
}

// The signs sit the other way round from the X and Z builders, because the cyclic order runs from
// z to x: a quarter turn takes z to x, so m[0][2] is +s.
FMatrix4* FtMatrixRotationY(FMatrix4* out, float angle) {
    float c = LibCos(angle), s = LibSin(angle);
    SetIdentity(out);
    out->m[0][0] = c;
    out->m[0][2] = s;
    out->m[2][0] = -s;
    out->m[2][2] = c;
    return out;
}

FMatrix4* FtMatrixRotationZ(FMatrix4* out, float angle) {
    float c = LibCos(angle), s = LibSin(angle);
    SetIdentity(out);
    out->m[0][0] = c;
    out->m[0][1] = -s;
    out->m[1][0] = s;
    out->m[1][1] = c;
    return out;
}

FMatrix4* FtMatrixRotationAxis(FMatrix4* out, const FVector3* axis, float angle) {
    FVector3 n;
    FtVec3Normalize(&n, axis);
    SetAxisRotation(out, n.x, n.y, n.z, LibCos(angle), LibSin(angle));
    return out;
}

FMatrix4* FtMatrixRotationQuaternion(FMatrix4* out, const FQuaternion* q) {
    // Rounding can leave w just outside [-1, 1], where the arc cosine would be NaN. A w that is
    // already NaN passes through the clamp.
    float w = FtClamp(q->w, -1.0f, 1.0f);
    float theta = 2.0f * FtACos(w);
    float s = FtSin(theta * 0.5f);
    FVector3 axis(1.0f, 0.0f, 0.0f);
    // The vector part is the axis times the sine of the half angle. For (0, 0, 0.7071, 0.7071) the
    // half angle is pi / 4 and the division gives (0, 0, 1). Near zero the axis can't be recovered
    // reliably, so x stands in; the turn is then almost none or almost a full one.
    if (FtFAbs(s) > 0.001f) {
        FVector3 raw(q->x / s, q->y / s, q->z / s);
        FtVec3Normalize(&axis, &raw);
    }
    float x = axis.x, y = axis.y, z = axis.z;
    float c = FtCos(theta);
    // FtSin gives a NaN angle back with its sign flipped, FtCos as it is.
    // With both NaNs in the turn, which one a sum passes on depends on the
    // order the compiler puts its operands in, which differs between
    // optimisation levels; the angle's own NaN as the sine leaves every
    // entry that one NaN.
    s = std::isnan(theta) ? theta : FtSin(theta);
    // Must come before the three diagonal writes below, since it fills the whole matrix, diagonal
    // included.
    SetAxisRotation(out, x, y, z, c, s);
    // The diagonal in the form x^2 + c (y^2 + z^2), exact for a unit axis.
    out->m[0][0] = x * x + c * (y * y + z * z);
    out->m[1][1] = y * y + c * (x * x + z * z);
    out->m[2][2] = z * z + c * (x * x + y * y);
    return out;
}

FMatrix4* FtMatrixRotationYawPitchRoll(FMatrix4* out, float yaw, float pitch, float roll) {
    float sy = FtSin(yaw), cy = FtCos(yaw);
    float sp = FtSin(pitch), cp = FtCos(pitch);
    float sr = FtSin(roll), cr = FtCos(roll);
    SetIdentity(out);
    // The product of yaw, pitch and roll matrices, multiplied out. The third column is where the z
    // axis goes: a yaw of 90 degrees alone gives (1, 0, 0), and a positive pitch tips it towards
    // -y.
    out->m[0][0] = cr * cy + sr * sp * sy;
    out->m[0][1] = -sr * cy + cr * sp * sy;
    out->m[0][2] = cp * sy;
    out->m[1][0] = sr * cp;
    out->m[1][1] = cr * cp;
    out->m[1][2] = -sp;
    out->m[2][0] = -cr * sy + sr * sp * cy;
    out->m[2][1] = sr * sy + cr * sp * cy;
    out->m[2][2] = cp * cy;
    return out;
}
