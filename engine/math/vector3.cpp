#include "engine/math/vector3.h"

#include <cmath>

#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"

FVector3 FVector3::operator*(const FMatrix4& m) const {
    FVector3 r;
    FtVec3TransformCoord(&r, this, &m);
    return r;
}

float FVector3::Magnitude() const {
    Vec a = ToVec();
    return C_VECMag(&a);
}

FVector3& FVector3::Normalize() {
    // Works in place because the scale is computed before the first write and each component is
    // read before it is replaced.
    FtVec3Normalize(this, this);
    return *this;
}

FVector3 FVector3::StaticRand(float radius) {
    // theta is the elevation from the XY plane and phi the turn about Z. The squares of the
    // components add up to radius squared, so the point lies on the surface, not inside: theta =
    // pi / 2 gives about (0, 0, radius).
    float theta = FT_PI * (2.0f * FtFRand() - 1.0f);
    float phi = FT_PI * (2.0f * FtFRand() - 1.0f);
    float ct = FtCos(theta);
    return FVector3(radius * ct * FtCos(phi), radius * ct * FtSin(phi), radius * FtSin(theta));
}

FVector3* FtVec3TransformCoord(FVector3* out, const FVector3* v, const FMatrix4* m) {
    const float(*a)[4] = m->m;
    float x = a[0][0] * v->x + a[0][1] * v->y + a[0][2] * v->z + a[0][3];
    float y = a[1][0] * v->x + a[1][1] * v->y + a[1][2] * v->z + a[1][3];
    float z = a[2][0] * v->x + a[2][1] * v->y + a[2][2] * v->z + a[2][3];
    float w = a[3][0] * v->x + a[3][1] * v->y + a[3][2] * v->z + a[3][3];
    // An affine matrix gives w = 1 and skips this. With w = 2 the point (4, 2, 6) becomes (2, 1,
    // 3).
    if (w != 1.0f) {
        float inv = 1.0f / w;
        x *= inv;
        y *= inv;
        z *= inv;
    }
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

// Ignores the fourth column, so translation has no effect. The result is not normalised, so any
// scale in m changes its length.
FVector3* FtVec3TransformNormal(FVector3* out, const FVector3* v, const FMatrix4* m) {
    const float(*a)[4] = m->m;
    float x = a[0][0] * v->x + a[0][1] * v->y + a[0][2] * v->z;
    float y = a[1][0] * v->x + a[1][1] * v->y + a[1][2] * v->z;
    float z = a[2][0] * v->x + a[2][1] * v->y + a[2][2] * v->z;
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

FVector3* FtVec3Normalize(FVector3* out, const FVector3* v) {
    float n = v->MagnitudeSquared();
    // The negated comparison also sends a NaN length to the zero result.
    if (!(n > 0.0f)) {
        // No direction to keep: zero rather than the NaN of 0 * (1/0).
        out->x = 0.0f;
        out->y = 0.0f;
        out->z = 0.0f;
        return out;
    }
    float r = 1.0f / std::sqrt(n);
    out->x = v->x * r;
    out->y = v->y * r;
    out->z = v->z * r;
    return out;
}

// The zero check applies here too, despite the name.
FVector3* FtVec3NormalizeUnsafe(FVector3* out, const FVector3* v) { return FtVec3Normalize(out, v); }
