/*
 * Transforms, normalises and randomly picks 2D vectors. Matrices act on column vectors, with the
 * translation in the fourth column. The transforms compute into locals before writing, so out may
 * be the same object as v.
 */
#include "engine/math/vector2.h"

#include <cmath>

#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"

FVector2 FVector2::operator*(const FMatrix4& m) const {
    FVector2 r;
    FtVec2TransformCoord(&r, this, &m);
    return r;
}

float FVector2::Magnitude() const { return std::sqrt(MagnitudeSquared()); }

FVector2 FVector2::StaticRand(float radius) {
    // Draws the angle first, then a signed length, where a negative one lands on the opposite
    // side. Table values 0.75 and 0.25 with radius 2 give the angle pi / 2 and length -1, so about
    // (0, -1).
    float angle = FT_PI * (2.0f * FtFRand() - 1.0f);
    float length = radius * (2.0f * FtFRand() - 1.0f);
    return FVector2(length * FtCos(angle), length * FtSin(angle));
}

FVector2* FtVec2TransformCoord(FVector2* out, const FVector2* v, const FMatrix4* m) {
    float x = m->m[0][0] * v->x + m->m[0][1] * v->y + m->m[0][3];
    float y = m->m[1][0] * v->x + m->m[1][1] * v->y + m->m[1][3];
    float w = m->m[3][0] * v->x + m->m[3][1] * v->y + m->m[3][3];
    // Skips the division for matrices whose last row is (0, 0, 0, 1), where w comes out as exactly
    // 1.
    if (w != 1.0f) {
        float inv = 1.0f / w;
        x *= inv;
        y *= inv;
    }
    out->x = x;
    out->y = y;
    return out;
}

FVector2* FtVec2TransformNormal(FVector2* out, const FVector2* v, const FMatrix4* m) {
    float x = m->m[0][0] * v->x + m->m[0][1] * v->y;
    float y = m->m[1][0] * v->x + m->m[1][1] * v->y;
    out->x = x;
    out->y = y;
    return out;
}

// For a pure rotation the transpose is the inverse, so this undoes FtVec2TransformNormal.
FVector2* FtVec2TransformNormalT(FVector2* out, const FVector2* v, const FMatrix4* m) {
    float x = m->m[0][0] * v->x + m->m[1][0] * v->y;
    float y = m->m[0][1] * v->x + m->m[1][1] * v->y;
    out->x = x;
    out->y = y;
    return out;
}

FVector2* FtVec2Normalize(FVector2* out, const FVector2* v) {
    float sum = v->x * v->x + v->y * v->y;
    // Written as a negated test so that a NaN sum also ends in (0, 0).
    if (!(sum > 0.0f)) {
        // No direction to keep: zero rather than the NaN of 0 * (1/0).
        out->x = 0.0f;
        out->y = 0.0f;
        return out;
    }
    float inv = 1.0f / std::sqrt(sum);
    out->x = v->x * inv;
    out->y = v->y * inv;
    return out;
}
