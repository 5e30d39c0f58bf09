/*
 * Builds, combines and interpolates rotation quaternions with the vector part in x, y, z and the
 * scalar in w. Products follow the matrix convention, first operand applied first, and angles are
 * halved on the way in. Results are assembled as a whole before being stored, so out may be one of
 * the inputs.
 */
#include "engine/math/quaternion.h"

#include <cmath>

#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"

FQuaternion& FQuaternion::RotationYawPitchRoll(float yaw, float pitch, float roll) {
    FtQuaternionRotationYawPitchRoll(this, yaw, pitch, roll);
    return *this;
}

FQuaternion& FQuaternion::RotationMatrix(const FMatrix4& m) {
    FtQuaternionRotationMatrix(this, &m);
    return *this;
}

FQuaternion* FtQuaternionMultiply(FQuaternion* out, const FQuaternion* a, const FQuaternion* b) {
    // Hamilton product p q with p = b, q = a.
    const FQuaternion& p = *b;
    const FQuaternion& q = *a;
    FQuaternion r(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
                  p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z,
                  p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x,
                  p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
    *out = r;
    return out;
}

FQuaternion* FtQuaternionNormalize(FQuaternion* out, const FQuaternion* q) {
    float n = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
    // Squared length, so anything shorter than about 0.003 becomes the zero quaternion instead of
    // being blown up. A NaN fails the comparison and also gives zeros.
    if (n >= 0.00001f) {
        float r = 1.0f / std::sqrt(n);
        *out = FQuaternion(q->x * r, q->y * r, q->z * r, q->w * r);
    } else {
        *out = FQuaternion(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return out;
}

FQuaternion* FtQuaternionInverse(FQuaternion* out, const FQuaternion* q) {
    float n = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
    // The inverse is the conjugate over the squared length: (0, 0, 0, 2) gives w = 2 / 4 = 0.5. A
    // zero length skips the division.
    if (n == 0.0f) {
        *out = FQuaternion(-q->x, -q->y, -q->z, q->w);
    } else {
        float r = 1.0f / n;
        *out = FQuaternion(-q->x * r, -q->y * r, -q->z * r, q->w * r);
    }
    return out;
}

FQuaternion* FtQuaternionRotationAxis(FQuaternion* out, const FVector3* axis, float angle) {
    FVector3 n;
    FtVec3Normalize(&n, axis);
    double half = static_cast<double>(angle) * 0.5;
    float s = static_cast<float>(std::sin(half));
    float c = static_cast<float>(std::cos(half));
    *out = FQuaternion(n.x * s, n.y * s, n.z * s, c);
    return out;
}

FQuaternion* FtQuaternionRotationYawPitchRoll(FQuaternion* out, float yaw, float pitch, float roll) {
    // The product yaw * pitch * roll multiplied out, which turns by roll first, as
    // FtMatrixRotationYawPitchRoll does.
    float cy = FtCos(yaw * 0.5f), sy = FtSin(yaw * 0.5f);
    float cp = FtCos(pitch * 0.5f), sp = FtSin(pitch * 0.5f);
    float cr = FtCos(roll * 0.5f), sr = FtSin(roll * 0.5f);
    *out = FQuaternion(cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
                       cy * cp * cr + sy * sp * sr);
    return out;
}

FQuaternion* FtQuaternionRotationMatrix(FQuaternion* out, const FMatrix4* m) {
    const float(*a)[4] = m->m;
    float trace = a[0][0] + a[1][1] + a[2][2];
    float c[3];
    float w;
    // For a rotation matrix the trace is 4w^2 - 1, so s is 2w. The identity has trace 3, which
    // gives s = 2 and w = 1.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        w = s * 0.5f;
        float k = 0.5f / s;
        c[0] = k * (a[2][1] - a[1][2]);
        c[1] = k * (a[0][2] - a[2][0]);
        c[2] = k * (a[1][0] - a[0][1]);
    } else {
        // With w small, dividing by it would lose precision, so the largest diagonal entry picks
        // the component to solve first. A half turn about z has diagonal (-1, -1, 1): i = 2, s =
        // 2, c[2] = 1 and w = 0.
        int i = 0;
        if (a[1][1] > a[0][0]) {
            i = 1;
        }
        if (a[2][2] > a[i][i]) {
            i = 2;
        }
        // j and k follow i cyclically, which keeps the sign of w right for each choice of i.
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        float s = std::sqrt(a[i][i] - (a[j][j] + a[k][k]) + 1.0f);
        c[i] = s * 0.5f;
        if (s != 0.0f) {
            s = 0.5f / s;
        }
        w = s * (a[k][j] - a[j][k]);
        c[j] = s * (a[i][j] + a[j][i]);
        c[k] = s * (a[i][k] + a[k][i]);
    }
    *out = FQuaternion(c[0], c[1], c[2], w);
    return out;
}

FQuaternion* FtQuaternionSlerp(FQuaternion* out, const FQuaternion* a, const FQuaternion* b, float t) {
    float c = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
    float sign = 1.0f;
    // q and -q are the same rotation, so a negative dot product flips b to take the shorter way
    // round.
    if (c < 0.0f) {
        c = -c;
        sign = -1.0f;
    }
    float wa, wb;
    // Nearly equal inputs would divide by a sine close to 0, so they get linear weights, and the
    // result is not renormalised. At a dot product of 0 and t = 0.5, both weights are 0.7071.
    if (c <= 0.99999f) {
        double theta = std::acos(static_cast<double>(c));
        double sinTheta = std::sin(theta);
        wa = static_cast<float>(std::sin((1.0 - t) * theta) / sinTheta);
        wb = sign * static_cast<float>(std::sin(t * theta) / sinTheta);
    } else {
        wa = 1.0f - t;
        wb = sign * t;
    }
    *out = FQuaternion(wa * a->x + wb * b->x, wa * a->y + wb * b->y, wa * a->z + wb * b->z, wa * a->w + wb * b->w);
    return out;
}
