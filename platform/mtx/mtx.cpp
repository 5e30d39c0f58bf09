/*
 * Fills caller-owned matrices for camera, projection and texture mapping, and multiplies 4x4
 * matrices. The builders share no state and write every element of their output, so it needs no
 * prior setup. Bounds that must differ (near and far, left and right, top and bottom) are divided
 * by unchecked.
 */
#include "platform/mtx/mtx.h"

#include <cmath>

namespace {

// Degrees to radians, the factor the projection builders use.
constexpr float kDegToRad = 0.017453292f;

// Unit vector of v; a zero-length vector stays zero rather than becoming NaN.
Vec Unit(const Vec& v) {
    float n = v.x * v.x + v.y * v.y + v.z * v.z;
    // Written as a negated test so that a NaN length also gives the zero vector.
    if (!(n > 0.0f)) {
        return Vec{0.0f, 0.0f, 0.0f};
    }
    float r = 1.0f / std::sqrt(n);
    return Vec{v.x * r, v.y * r, v.z * r};
}

}  // namespace

void C_MTX44Concat(const Mtx44 a, const Mtx44 b, Mtx44 ab) {
    // The product is gathered here first because ab may alias a or b, whose elements are still
    // being read.
    float t[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            ab[r][c] = t[r][c];
        }
    }
}

void C_MTXLookAt(Mtx m, const Vec* camPos, const Vec* camUp, const Vec* target) {
    // Points from the target back to the camera, which puts the target on the negative z axis.
    Vec look = Unit(Vec{camPos->x - target->x, camPos->y - target->y, camPos->z - target->z});
    Vec right;
    C_VECCrossProduct(camUp, &look, &right);
    // Normalised because camUp need be neither unit length nor perpendicular to look; if parallel
    // to it, right and up both become zero.
    right = Unit(right);
    Vec up;
    C_VECCrossProduct(&look, &right, &up);

    const Vec* rows[3] = {&right, &up, &look};
    for (int r = 0; r < 3; ++r) {
        m[r][0] = rows[r]->x;
        m[r][1] = rows[r]->y;
        m[r][2] = rows[r]->z;
        // Moves camPos to the view-space origin.
        m[r][3] = -C_VECDotProduct(camPos, rows[r]);
    }
}

void C_MTXPerspective(Mtx44 m, float fovY, float aspect, float n, float f) {
    float angle = fovY * 0.5f * kDegToRad;
    // A fovY of 90 gives an angle of 45 degrees and a cot of about 1.
    float cot = 1.0f / static_cast<float>(std::tan(static_cast<double>(angle)));
    float range = 1.0f / (f - n);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = 0.0f;
        }
    }
    m[0][0] = cot / aspect;
    m[1][1] = cot;
    m[2][2] = -n * range;
    m[2][3] = -(f * n) * range;
    // Makes w equal to -z, the distance in front of the camera.
    m[3][2] = -1.0f;
}

void C_MTXOrtho(Mtx44 m, float t, float b, float l, float r, float n, float f) {
    float w = 1.0f / (r - l);
    float h = 1.0f / (t - b);
    float d = 1.0f / (f - n);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i][j] = 0.0f;
        }
    }
    m[0][0] = 2.0f * w;
    m[0][3] = -(r + l) * w;
    m[1][1] = 2.0f * h;
    m[1][3] = -(t + b) * h;
    m[2][2] = -1.0f * d;
    m[2][3] = -f * d;
    m[3][3] = 1.0f;
}

void C_MTXLightOrtho(Mtx m, float t, float b, float l, float r, float scaleS, float scaleT, float transS,
                     float transT) {
    float w = 1.0f / (r - l);
    float h = 1.0f / (t - b);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i][j] = 0.0f;
        }
    }
    m[0][0] = 2.0f * w * scaleS;
    // With l = 0, r = 640 and both scaleS and transS 0.5, x = 0 gives 0 and x = 640 gives 1.
    m[0][3] = -(r + l) * w * scaleS + transS;
    m[1][1] = 2.0f * h * scaleT;
    m[1][3] = -(t + b) * h * scaleT + transT;
    m[2][3] = 1.0f;
}

float C_VECMag(const Vec* v) { return std::sqrt(C_VECSquareMag(v)); }
