#include "engine/math/box.h"

#include "engine/core/array.h"
#include "engine/math/capsule.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/placement.h"
#include "engine/math/sphere.h"

namespace {

// Distance between a line and a box, in the box's own coordinates, after the
// line direction has been reflected into the non-negative octant. The cases
// follow the method of Eberly (Geometric Tools): the direction's zero
// components pick the case, and for the general case the box face the line
// passes first.
struct LineBox {
    float p[3];    // line origin; becomes the closest box point
    float v[3];    // line direction, every component >= 0
    float e[3];    // half extents
    float sqr;     // squared distance accumulated
    float t;       // line parameter of the closest line point
};

// The line's closest approach to the box point q, which is taken as the
// closest box point.
void ToPoint(LineBox& s, const float q[3]) {
    float d[3] = {s.p[0] - q[0], s.p[1] - q[1], s.p[2] - q[2]};
    float len2 = s.v[0] * s.v[0] + s.v[1] * s.v[1] + s.v[2] * s.v[2];
    float delta = s.v[0] * d[0] + s.v[1] * d[1] + s.v[2] * d[2];
    float param = -delta / len2;
    s.sqr += d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + delta * param;
    s.t = param;
    for (int k = 0; k < 3; ++k) {
        s.p[k] = q[k];
    }
}

// Offset along free axis b, measured from -e[b], of the point on the edge
// {x[i0] = e[i0], x[a] = -e[a]} closest to the line.
float EdgeOffset(const LineBox& s, int i0, int a, int b, float* lenSqr) {
    float pmE0 = s.p[i0] - s.e[i0];
    float ppEa = s.p[a] + s.e[a];
    float ppEb = s.p[b] + s.e[b];
    *lenSqr = s.v[i0] * s.v[i0] + s.v[a] * s.v[a];
    return *lenSqr * ppEb - s.v[b] * (s.v[i0] * pmE0 + s.v[a] * ppEa);
}

// The line passes the face x[i0] = e[i0] beside the edge {x[i0] = e[i0],
// x[a] = -e[a]}: closest to that edge, or to its corner at x[b] = e[b].
void ToEdge(LineBox& s, int i0, int a, int b, float offset, float lenSqr) {
    float q[3];
    q[i0] = s.e[i0];
    q[a] = -s.e[a];
    q[b] = offset <= 2.0f * lenSqr * s.e[b] ? offset / lenSqr - s.e[b] : s.e[b];
    ToPoint(s, q);
}

}  // namespace

// The line crosses the plane x[i0] = e[i0] first; pmE holds p - e.
static void Face(int i0, int i1, int i2, LineBox& s, const float pmE[3]) {
    float ppE1 = s.p[i1] + s.e[i1];
    float ppE2 = s.p[i2] + s.e[i2];
    bool aboveLow1 = s.v[i0] * ppE1 >= s.v[i1] * pmE[i0];
    bool aboveLow2 = s.v[i0] * ppE2 >= s.v[i2] * pmE[i0];
    float lenSqr;
    if (aboveLow1 && aboveLow2) {
        // The line meets the face: distance 0.
        float inv = 1.0f / s.v[i0];
        s.p[i0] = s.e[i0];
        s.p[i1] -= s.v[i1] * pmE[i0] * inv;
        s.p[i2] -= s.v[i2] * pmE[i0] * inv;
        s.t = -pmE[i0] * inv;
        return;
    }
    if (aboveLow1) {
        float offset = EdgeOffset(s, i0, i2, i1, &lenSqr);
        ToEdge(s, i0, i2, i1, offset, lenSqr);
        return;
    }
    if (aboveLow2) {
        float offset = EdgeOffset(s, i0, i1, i2, &lenSqr);
        ToEdge(s, i0, i1, i2, offset, lenSqr);
        return;
    }
    // Below both low edges of the face: the edge along i1, the edge along
    // i2, or their common corner.
    float offset = EdgeOffset(s, i0, i2, i1, &lenSqr);
    if (offset >= 0.0f) {
        ToEdge(s, i0, i2, i1, offset, lenSqr);
        return;
    }
    offset = EdgeOffset(s, i0, i1, i2, &lenSqr);
    if (offset >= 0.0f) {
        ToEdge(s, i0, i1, i2, offset, lenSqr);
        return;
    }
    float q[3];
    q[i0] = s.e[i0];
    q[i1] = -s.e[i1];
    q[i2] = -s.e[i2];
    ToPoint(s, q);
}

// All three direction components positive.
static void CaseNoZeros(LineBox& s) {
    float pmE[3] = {s.p[0] - s.e[0], s.p[1] - s.e[1], s.p[2] - s.e[2]};
    const float* v = s.v;
    if (v[0] * pmE[1] <= v[1] * pmE[0]) {
        if (v[0] * pmE[2] <= v[2] * pmE[0]) {
            Face(0, 1, 2, s, pmE);
        } else {
            Face(2, 0, 1, s, pmE);
        }
    } else if (v[1] * pmE[2] <= v[2] * pmE[1]) {
        Face(1, 2, 0, s, pmE);
    } else {
        Face(2, 0, 1, s, pmE);
    }
}

// Clamps coordinate i into the box, adding the squared excess.
static void ClampAxis(LineBox& s, int i) {
    if (s.p[i] < -s.e[i]) {
        float d = s.p[i] + s.e[i];
        s.sqr += d * d;
        s.p[i] = -s.e[i];
    } else if (s.p[i] > s.e[i]) {
        float d = s.p[i] - s.e[i];
        s.sqr += d * d;
        s.p[i] = s.e[i];
    }
}

// Direction components i0 and i1 positive, i2 zero: a problem in the
// (i0, i1) plane, then a clamp along i2.
static void Case0(int i0, int i1, int i2, LineBox& s) {
    float pmE0 = s.p[i0] - s.e[i0];
    float pmE1 = s.p[i1] - s.e[i1];
    float prod0 = s.v[i1] * pmE0;
    float prod1 = s.v[i0] * pmE1;
    float len2 = s.v[i0] * s.v[i0] + s.v[i1] * s.v[i1];
    if (prod0 >= prod1) {
        // The line reaches x[i0] = e[i0] at or below x[i1] = e[i1].
        s.p[i0] = s.e[i0];
        float ppE1 = s.p[i1] + s.e[i1];
        float delta = prod0 - s.v[i0] * ppE1;
        if (delta >= 0.0f) {
            s.sqr += delta * delta / len2;
            s.p[i1] = -s.e[i1];
            s.t = -(s.v[i0] * pmE0 + s.v[i1] * ppE1) / len2;
        } else {
            s.p[i1] -= prod0 / s.v[i0];
            s.t = -pmE0 / s.v[i0];
        }
    } else {
        // The line reaches x[i1] = e[i1] first.
        s.p[i1] = s.e[i1];
        float ppE0 = s.p[i0] + s.e[i0];
        float delta = prod1 - s.v[i1] * ppE0;
        if (delta >= 0.0f) {
            s.sqr += delta * delta / len2;
            s.p[i0] = -s.e[i0];
            s.t = -(s.v[i0] * ppE0 + s.v[i1] * pmE1) / len2;
        } else {
            s.p[i0] -= prod1 / s.v[i1];
            s.t = -pmE1 / s.v[i1];
        }
    }
    ClampAxis(s, i2);
}

// Only direction component i0 positive.
static void Case00(int i0, int i1, int i2, LineBox& s) {
    s.t = (s.e[i0] - s.p[i0]) / s.v[i0];
    s.p[i0] = s.e[i0];
    ClampAxis(s, i1);
    ClampAxis(s, i2);
}

// A zero direction: the distance of the origin point.
static void Case000(LineBox& s) {
    ClampAxis(s, 0);
    ClampAxis(s, 1);
    ClampAxis(s, 2);
}

int32_t FBox::PushLines(FTArray<FVector3>& lines) const {
    // Corner k has the signs of x, y, z below; the bottom ring, the top ring,
    // then the four uprights.
    static const float kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1},
                                       {-1, 1, -1},  {1, 1, -1},  {1, 1, 1},  {-1, 1, 1}};
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    FVector3 corners[8];
    for (int k = 0; k < 8; ++k) {
        corners[k] = centre + FVector3(kSigns[k][0] * extents.x, kSigns[k][1] * extents.y, kSigns[k][2] * extents.z);
    }
    for (const auto& edge : kEdges) {
        lines.PushBack(corners[edge[0]]);
        lines.PushBack(corners[edge[1]]);
    }
    return 12;
}

FBox* FtBoxFromPoints(FBox* out, const FVector3* points, int32_t count) {
    if (points == nullptr || count <= 0) {
        // The empty set has no box; the starting values would overflow.
        out->centre = FVector3(0.0f, 0.0f, 0.0f);
        out->extents = FVector3(0.0f, 0.0f, 0.0f);
        return out;
    }
    FVector3 lo(3.4028235e+38f, 3.4028235e+38f, 3.4028235e+38f);
    FVector3 hi(-3.4028235e+38f, -3.4028235e+38f, -3.4028235e+38f);
    for (int32_t i = 0; i < count; ++i) {
        const FVector3& p = points[i];
        lo = FVector3(p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z);
        hi = FVector3(p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z);
    }
    out->extents = (hi - lo) * 0.5f;
    out->centre = lo + out->extents;
    return out;
}

float _FtDistBoxVec3(const FVector3& centre, const FVector3* axes, const FVector3& extents, const FVector3& point,
                     FVector3* closestBox) {
    FVector3 d = point - centre;
    const float e[3] = {extents.x, extents.y, extents.z};
    float sqr = 0.0f;
    FVector3 result = centre;
    for (int k = 0; k < 3; ++k) {
        float q = d | axes[k];
        if (q < -e[k]) {
            float x = q + e[k];
            sqr += x * x;
            q = -e[k];
        } else if (q > e[k]) {
            float x = q - e[k];
            sqr += x * x;
            q = e[k];
        }
        result += axes[k] * q;
    }
    if (closestBox != nullptr) {
        *closestBox = result;
    }
    return sqr;
}

float _FtBoxCapslueLineSegOverlap(const FVector3& centre, const FVector3* axes, const FVector3& extents,
                                  const FVector3& segCentre, const FVector3& segDirection, FVector3* closestBox,
                                  FVector3* closestSeg, float halfLength) {
    LineBox s;
    FVector3 diff = segCentre - centre;
    bool reflect[3];
    s.e[0] = extents.x;
    s.e[1] = extents.y;
    s.e[2] = extents.z;
    for (int k = 0; k < 3; ++k) {
        s.p[k] = diff | axes[k];
        s.v[k] = segDirection | axes[k];
        reflect[k] = s.v[k] < 0.0f;
        if (reflect[k]) {
            s.p[k] = -s.p[k];
            s.v[k] = -s.v[k];
        }
    }
    s.sqr = 0.0f;
    s.t = 0.0f;

    if (s.v[0] > 0.0f) {
        if (s.v[1] > 0.0f) {
            if (s.v[2] > 0.0f) {
                CaseNoZeros(s);
            } else {
                Case0(0, 1, 2, s);
            }
        } else if (s.v[2] > 0.0f) {
            Case0(0, 2, 1, s);
        } else {
            Case00(0, 1, 2, s);
        }
    } else if (s.v[1] > 0.0f) {
        if (s.v[2] > 0.0f) {
            Case0(1, 2, 0, s);
        } else {
            Case00(1, 0, 2, s);
        }
    } else if (s.v[2] > 0.0f) {
        Case00(2, 0, 1, s);
    } else {
        Case000(s);
    }

    FVector3 boxPoint = centre;
    for (int k = 0; k < 3; ++k) {
        boxPoint += axes[k] * (reflect[k] ? -s.p[k] : s.p[k]);
    }

    // Limit the line's closest point to the segment; at an end the end point
    // decides alone.
    float sqr = s.sqr;
    FVector3 segPoint;
    if (s.t < -halfLength) {
        segPoint = segCentre - segDirection * halfLength;
        sqr = _FtDistBoxVec3(centre, axes, extents, segPoint, &boxPoint);
    } else if (s.t <= halfLength) {
        segPoint = segCentre + segDirection * s.t;
    } else {
        segPoint = segCentre + segDirection * halfLength;
        sqr = _FtDistBoxVec3(centre, axes, extents, segPoint, &boxPoint);
    }
    if (closestBox != nullptr) {
        *closestBox = boxPoint;
    }
    if (closestSeg != nullptr) {
        *closestSeg = segPoint;
    }
    return sqr;
}

int32_t _FtBoxSphereOverlap(const FVector3& centre, const FVector3* axes, const FVector3& extents,
                            const FVector3& sphereCentre, float radius, float eps) {
    FVector3 d = sphereCentre - centre;
    const float e[3] = {extents.x, extents.y, extents.z};
    int outside = 0;
    float excess = 0.0f;
    float sumSq = 0.0f;
    for (int k = 0; k < 3; ++k) {
        float x = FtFAbs(d | axes[k]) - e[k];
        if (x > 0.0f) {
            ++outside;
            excess = x;
            sumSq += x * x;
        }
    }
    if (outside == 0) {
        return 1;
    }
    // Beside one face the reach compares linearly; beside an edge or corner
    // the squares compare.
    if (outside == 1) {
        return excess <= radius - eps ? 1 : 0;
    }
    return sumSq <= radius * radius - eps * eps ? 1 : 0;
}

int32_t FtBoxSphereOverlap(const FBox& box, const FMatrix4& boxMatrix, const FSphere& sphere,
                           const FMatrix4& sphereMatrix, float eps) {
    FVector3 axes[3] = {FtPlacement::Axis(boxMatrix, 0), FtPlacement::Axis(boxMatrix, 1),
                        FtPlacement::Axis(boxMatrix, 2)};
    return _FtBoxSphereOverlap(FtPlacement::Centre(boxMatrix, box.centre), axes, box.extents,
                               FtPlacement::Centre(sphereMatrix, sphere.centre), sphere.radius, eps);
}

int32_t FtBoxCapsuleOverlap(const FBox& box, const FMatrix4& boxMatrix, const FCapsule& capsule,
                            const FMatrix4& capsuleMatrix, float eps) {
    FVector3 axes[3] = {FtPlacement::Axis(boxMatrix, 0), FtPlacement::Axis(boxMatrix, 1),
                        FtPlacement::Axis(boxMatrix, 2)};
    FVector3 extents(box.extents.x - eps, box.extents.y - eps, box.extents.z - eps);
    FVector3 closestBox, closestSeg;
    float sqr = _FtBoxCapslueLineSegOverlap(FtPlacement::Centre(boxMatrix, box.centre), axes, extents,
                                            FtPlacement::Centre(capsuleMatrix, capsule.centre),
                                            FtPlacement::Axis(capsuleMatrix, 1), &closestBox, &closestSeg,
                                            capsule.height * 0.5f);
    return sqr < capsule.radius * capsule.radius ? 1 : 0;
}

namespace {

// Axis components this small count as zero, so that nearly parallel edges
// give a cross axis of zero rather than a noisy one.
FVector3 CleanAxis(const FVector3& a) {
    return FVector3(FtFAbs(a.x) < 0.0001f ? 0.0f : a.x, FtFAbs(a.y) < 0.0001f ? 0.0f : a.y,
                    FtFAbs(a.z) < 0.0001f ? 0.0f : a.z);
}

}  // namespace

int32_t FtBoxBoxOverlap(const FBox& a, const FMatrix4& aMatrix, const FBox& b, const FMatrix4& bMatrix, float eps) {
    FVector3 A[3], B[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = CleanAxis(FtPlacement::Axis(aMatrix, i));
        B[i] = CleanAxis(FtPlacement::Axis(bMatrix, i));
    }
    const float ea[3] = {a.extents.x - eps, a.extents.y - eps, a.extents.z - eps};
    const float eb[3] = {b.extents.x - eps, b.extents.y - eps, b.extents.z - eps};
    FVector3 T = FtPlacement::Centre(bMatrix, b.centre) - FtPlacement::Centre(aMatrix, a.centre);

    float c[3][3], ac[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            c[i][j] = A[i] | B[j];
            ac[i][j] = FtFAbs(c[i][j]);
        }
        t[i] = A[i] | T;
    }

    // The face axes of a.
    for (int k = 0; k < 3; ++k) {
        if (!(FtFAbs(t[k]) <= ea[k] + eb[0] * ac[k][0] + eb[1] * ac[k][1] + eb[2] * ac[k][2])) {
            return 0;
        }
    }
    // The face axes of b.
    for (int j = 0; j < 3; ++j) {
        if (!(FtFAbs(T | B[j]) <= eb[j] + ea[0] * ac[0][j] + ea[1] * ac[1][j] + ea[2] * ac[2][j])) {
            return 0;
        }
    }
    // The nine edge-edge axes Ai x Bj.
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float dist = FtFAbs(t[i2] * c[i1][j] - t[i1] * c[i2][j]);
            float reach = ea[i1] * ac[i2][j] + ea[i2] * ac[i1][j] + eb[j1] * ac[i][j2] + eb[j2] * ac[i][j1];
            if (!(dist <= reach)) {
                return 0;
            }
        }
    }
    return 1;
}
