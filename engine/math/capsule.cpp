#include "engine/math/capsule.h"

#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/placement.h"

namespace {

constexpr float kFloatEpsilon = 1.1920929e-07f;

// Below this |1 - a01^2| (about 1.8 degrees between the segments) the
// region choice rests on differences lost to float rounding.
constexpr float kNearlyParallel = 0.001f;

float Clamp(float x, float limit) { return x < -limit ? -limit : (x > limit ? limit : x); }

// Squared distance from p to the segment c +- h d.
float PointSegment(const FVector3& p, const FVector3& c, const FVector3& d, float h) {
    float t = Clamp((p - c) | d, h);
    return (p - (c + d * t)).MagnitudeSquared();
}

}  // namespace

float _FtCapsuleCapslueLineSegDist(const FVector3& ca, const FVector3& da, float ha, const FVector3& cb,
                                   const FVector3& db, float hb) {
    // Squared distance of the points ca + s0 da and cb + s1 db is
    // s0^2 + 2 a01 s0 s1 + s1^2 + 2 b0 s0 + 2 b1 s1 + c, minimised over the
    // rectangle |s0| <= ha, |s1| <= hb by the region method of Eberly
    // (Geometric Tools).
    FVector3 diff = ca - cb;
    float a01 = -(da | db);
    float b0 = diff | da;
    float b1 = -(diff | db);
    float c = diff.MagnitudeSquared();
    float det = FtFAbs(1.0f - a01 * a01);

    if (!(det >= kFloatEpsilon)) {
        // Parallel segments: slide along the common direction.
        float reach = ha + hb;
        float lambda = Clamp(-b0, reach);
        return lambda * (lambda + 2.0f * b0) + c;
    }

    float s0 = a01 * b1 - b0;
    float s1 = a01 * b0 - b1;
    float lim0 = ha * det;
    float lim1 = hb * det;
    // Which side of the rectangle the unconstrained minimum lies on, per
    // parameter: -1 below, 0 inside, 1 above.
    int side0 = s0 < -lim0 ? -1 : (s0 > lim0 ? 1 : 0);
    int side1 = s1 < -lim1 ? -1 : (s1 > lim1 ? 1 : 0);

    if (side0 == 0 && side1 == 0) {
        float inv = 1.0f / det;
        s0 *= inv;
        s1 *= inv;
    } else if (side0 == 0) {
        // Edge s1 = +-hb.
        s1 = side1 * hb;
        s0 = Clamp(-(a01 * s1 + b0), ha);
    } else if (side1 == 0) {
        // Edge s0 = +-ha.
        s0 = side0 * ha;
        s1 = Clamp(-(a01 * s0 + b1), hb);
    } else {
        // Corner: the best point of the s1 edge, unless it runs past the
        // corner's s0 side, in which case the s0 edge holds the minimum.
        s1 = side1 * hb;
        float t0 = -(a01 * s1 + b0);
        if (side0 * t0 > ha) {
            s0 = side0 * ha;
            s1 = Clamp(-(a01 * s0 + b1), hb);
        } else {
            s0 = Clamp(t0, ha);
        }
    }
    float sqr = s0 * (s0 + a01 * s1 + 2.0f * b0) + s1 * (a01 * s0 + s1 + 2.0f * b1) + c;
    if (det < kNearlyParallel) {
        // Nearly parallel: rounding can send the choice to the wrong region,
        // which only ever overestimates. The four end points against the
        // other segment cover every boundary minimum exactly.
        float ends[4] = {PointSegment(ca - da * ha, cb, db, hb), PointSegment(ca + da * ha, cb, db, hb),
                         PointSegment(cb - db * hb, ca, da, ha), PointSegment(cb + db * hb, ca, da, ha)};
        for (float e : ends) {
            sqr = e < sqr ? e : sqr;
        }
    }
    return sqr;
}

int32_t FtCapsuleCapsuleOverlap(const FCapsule& a, const FMatrix4& aMatrix, const FCapsule& b,
                                const FMatrix4& bMatrix, float eps) {
    float sqr = _FtCapsuleCapslueLineSegDist(FtPlacement::Centre(aMatrix, a.centre), FtPlacement::Axis(aMatrix, 1),
                                             a.height * 0.5f, FtPlacement::Centre(bMatrix, b.centre),
                                             FtPlacement::Axis(bMatrix, 1), b.height * 0.5f);
    float reach = a.radius + b.radius;
    return sqr <= reach * reach - eps * eps ? 1 : 0;
}
