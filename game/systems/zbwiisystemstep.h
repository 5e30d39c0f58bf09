// What the systems read of their shapes once a step. The overlap strength
// between a source shape and a receiver shape is split in two so that a
// system testing every source against every receiver reads each shape once:
// Take copies a shape's position and geometry into a flat record, Test
// compares two records. ZBWiiSystem's overlap test is Test on the records
// of its two shapes, so both give the same bits. Also the shape origin and
// unit vectors as the engine's functions give them, a cheap check of a
// shape record's class, and room for a step's records in an array.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiicone.h"
#include "game/systems/zbwiisystemvalue.h"

namespace zbwiisystemstep {

using Shape = ZBWiiSystemValue::Shape;
using V = ZBWiiSystemValue;

// What the test reads of a receiver shape.
struct Flat {
    const Shape* shape;  // a rectangle's transform is read from it
    uint8_t kind;
    // The transform's origin in x and y.
    float x, y;
    // A circle's radius.
    float radius;
};

// What the test reads of a source shape: a cone also gives whether its
// radius passes its near radius, its apex and axis through the transform,
// its squares and factors, and its radius.
struct SourceFlat : Flat {
    bool falls;
    float apexX, apexY, axisX, axisY;
    float r2, n2, falloff, cosine, aperture, reach;
};

inline Flat Take(const Shape* shape) {
    const FMatrix4& m = shape->GetTransform();
    const uint8_t kind = shape->GetType();
    return Flat{shape, kind, m.m[0][3], m.m[1][3],
                kind == V::KIND_CIRCLE ? static_cast<const V::CircleShape*>(shape)->GetRadius() : 0.0f};
}

// A cone source's record without its reach, which only the reach test reads.
inline void TakeCone(const Shape* shape, SourceFlat& f) {
    const FMatrix4& m = shape->GetTransform();
    const ZBWii2DCone& c = static_cast<const V::ConeShape*>(shape)->GetCone();
    const FVector2& p = c.GetPosition();
    const FVector2& d = c.GetDirection();
    f.falls = c.GetRadius() > c.GetNearRadius();
    f.apexX = m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][3];
    f.apexY = m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][3];
    f.axisX = m.m[0][0] * d.x + m.m[0][1] * d.y;
    f.axisY = m.m[1][0] * d.x + m.m[1][1] * d.y;
    f.r2 = c.GetRadiusSquared();
    f.n2 = c.GetNearRadiusSquared();
    f.falloff = c.GetFalloffFactor();
    f.cosine = c.GetApertureCosine();
    f.aperture = c.GetApertureFactor();
}

inline SourceFlat TakeSource(const Shape* shape) {
    SourceFlat f;
    static_cast<Flat&>(f) = Take(shape);
    f.falls = false;
    f.apexX = f.apexY = f.axisX = f.axisY = 0.0f;
    f.r2 = f.n2 = f.falloff = f.cosine = f.aperture = f.reach = 0.0f;
    if (f.kind == V::KIND_CONE) {
        TakeCone(shape, f);
        f.reach = std::sqrt(f.r2);
    }
    return f;
}

// The inverse square root estimate with one refinement step.
inline float InverseSquareRoot(float d2) {
    uint32_t bits;
    std::memcpy(&bits, &d2, sizeof bits);
    bits = 0x5F3759D5u - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - 0.5f * d2 * y * y);
}

// A cone's strength at a test point.
inline float ConeStrength(const SourceFlat& c, float qx, float qy) {
    // A cone whose radius does not pass its near radius has no falloff.
    if (!c.falls) return 0.0f;
    float vx = qx - c.apexX;
    float vy = qy - c.apexY;
    const float d2 = vx * vx + vy * vy;
    if (!(d2 <= c.r2) || d2 < c.n2) return 0.0f;
    // At the apex itself there is no direction to compare.
    if (!(d2 > 0.0f)) return 0.0f;
    const float y = InverseSquareRoot(d2);
    vx *= y;
    vy *= y;
    const float along = vx * c.axisX + vy * c.axisY;
    if (!(along >= c.cosine)) return 0.0f;
    const float f = (1.0f - c.falloff * (d2 - c.n2)) * c.aperture * (along - c.cosine);
    const float strength = f * f;
    return std::isfinite(strength) ? strength : 0.0f;
}

// The point in the rectangle's frame (its plane, local z = 0); false for a
// transform that cannot be undone there. A point that is not finite ends as
// a coordinate no comparison accepts.
inline bool IntoRect(const Shape* rect, float x, float y, float& lx, float& ly) {
    const FMatrix4& m = rect->GetTransform();
    const float det = m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0];
    if (!(det != 0.0f)) return false;
    const float inverse = 1.0f / det;
    const float dx = x - m.m[0][3];
    const float dy = y - m.m[1][3];
    lx = (m.m[1][1] * dx - m.m[0][1] * dy) * inverse;
    ly = (m.m[0][0] * dy - m.m[1][0] * dx) * inverse;
    return true;
}

inline float RectCircle(float x, float y, float hx, float hy, float r) {
    if (-hx <= x && x <= hx && -hy <= y && y <= hy) return 1.0f;
    if (x < -hx - r || x > hx + r || y < -hy - r || y > hy + r) return 0.0f;
    const float corners[5][2] = {{-hx, hy}, {hx, hy}, {hx, -hy}, {-hx, -hy}, {-hx, hy}};
    const float r2 = r * r;
    for (int e = 0; e < 4; e++) {
        const float ax = corners[e][0], ay = corners[e][1];
        const float ex = corners[e + 1][0] - ax, ey = corners[e + 1][1] - ay;
        const float length2 = ex * ex + ey * ey;
        float t = length2 > 0.0f ? ((x - ax) * ex + (y - ay) * ey) / length2 : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float dx = x - (ax + t * ex), dy = y - (ay + t * ey);
        if (dx * dx + dy * dy < r2) return 1.0f;
    }
    return 0.0f;
}

// A rectangle's strength on a point or a circle.
inline float RectTest(const Flat& rect, const Flat& q) {
    const V::RectShape* shape = static_cast<const V::RectShape*>(rect.shape);
    const float hx = shape->GetExtents().x, hy = shape->GetExtents().y;
    float x, y;
    if (!IntoRect(shape, q.x, q.y, x, y)) return 0.0f;
    if (q.kind == V::KIND_POINT) return (-hx <= x && x <= hx && -hy <= y && y <= hy) ? 1.0f : 0.0f;
    return RectCircle(x, y, hx, hy, q.radius);
}

// A circle source's strength on a point or a circle receiver.
inline float CircleTest(float ax, float ay, float ra, const Flat& b) {
    const float dx = b.x - ax, dy = b.y - ay;
    const float d2 = dx * dx + dy * dy;
    if (b.kind == V::KIND_POINT) {
        const float r2 = ra * ra;
        return d2 < r2 ? 1.0f - d2 / r2 : 0.0f;
    }
    const float sum = ra * ra + b.radius * b.radius;
    return d2 < sum ? 1.0f - d2 / sum : 0.0f;
}

// A cone source's strength on a point or a circle receiver.
inline float ConeTest(const SourceFlat& a, const Flat& b) {
    if (b.kind == V::KIND_POINT) return ConeStrength(a, b.x, b.y);
    // The circle's point nearest the apex; a circle centred on the apex
    // tests its centre.
    const float r = b.radius;
    float nx = a.apexX - b.x, ny = a.apexY - b.y;
    const float length = std::sqrt(nx * nx + ny * ny);
    if (length > 0.0f) {
        nx /= length;
        ny /= length;
    } else {
        nx = ny = 0.0f;
    }
    return ConeStrength(a, b.x + r * nx, b.y + r * ny);
}

// The strength, 0 to 1, with which shape a reaches shape b (source first).
// A rectangle against a point or a circle tests from the rectangle's side
// whichever of the two is the source. Only a source's cone is read: a cone
// tests as the source only.
inline float Test(const SourceFlat& a, const Flat& b) {
    const bool round = b.kind == V::KIND_POINT || b.kind == V::KIND_CIRCLE;
    if (a.kind == V::KIND_CIRCLE && round) return CircleTest(a.x, a.y, a.radius, b);
    if (a.kind == V::KIND_CONE && round) return ConeTest(a, b);
    if (a.kind == V::KIND_RECT && round) return RectTest(a, b);
    if (b.kind == V::KIND_RECT && (a.kind == V::KIND_POINT || a.kind == V::KIND_CIRCLE)) return RectTest(b, a);
    // Any other pair does not overlap. Every comparison above fails for a
    // value that is not a number, so only the cone's product can be one; it
    // is tested there.
    return 0.0f;
}

// Test of two shapes as they are, for a single pair: the same formulas on
// the same values, so the same bits, reading of each shape only what its
// pair's formula needs instead of making both records whole.
inline float TestShapes(const Shape* a, const Shape* b) {
    const uint8_t ka = a->GetType(), kb = b->GetType();
    if (kb == V::KIND_POINT || kb == V::KIND_CIRCLE) {
        if (ka == V::KIND_CIRCLE) {
            const FMatrix4& m = a->GetTransform();
            return CircleTest(m.m[0][3], m.m[1][3], static_cast<const V::CircleShape*>(a)->GetRadius(), Take(b));
        }
        if (ka == V::KIND_CONE) {
            SourceFlat cone;
            TakeCone(a, cone);
            return ConeTest(cone, Take(b));
        }
        if (ka == V::KIND_RECT) return RectTest(Flat{a, ka, 0.0f, 0.0f, 0.0f}, Take(b));
        return 0.0f;
    }
    if (kb == V::KIND_RECT && (ka == V::KIND_POINT || ka == V::KIND_CIRCLE)) {
        return RectTest(Flat{b, kb, 0.0f, 0.0f, 0.0f}, Take(a));
    }
    return 0.0f;
}

// The margin of the reach test below: a factor on the two radii, plus an
// amount in metres that grows with the coordinates (their rounding grows
// with them).
constexpr float kReachFactor = 1.001f;
constexpr float kReachSlack = 0.001f;
constexpr float kReachSlackPerMetre = 1.0e-5f;

// The square around a cone's apex or a circle source's centre beyond which
// Test gives 0 for every point and circle receiver whose own radius is
// added to it: the radius (the cone's, or the circle's size), and a slack
// in metres that grows with the coordinates, as their rounding does. A
// source of another kind, or one whose values are not numbers, reaches
// everywhere.
struct Reach {
    float x, y, radius, slack;
};

inline Reach ReachOf(const SourceFlat& a) {
    const float inf = INFINITY;
    if (a.kind == V::KIND_CONE) {
        return Reach{a.apexX, a.apexY, a.reach,
                     kReachSlack + kReachSlackPerMetre * (std::fabs(a.apexX) + std::fabs(a.apexY))};
    }
    if (a.kind == V::KIND_CIRCLE) {
        return Reach{a.x, a.y, std::fabs(a.radius),
                     kReachSlack + kReachSlackPerMetre * (std::fabs(a.x) + std::fabs(a.y))};
    }
    return Reach{0.0f, 0.0f, inf, inf};
}

// A receiver's side of the reach test. A point or a circle gives its place
// and size; any other kind is never beyond a reach (a rectangle receiver
// can be met far from its centre).
struct Reached {
    explicit Reached(const Flat& b)
        : x(b.x),
          y(b.y),
          radius(b.kind == V::KIND_CIRCLE ? std::fabs(b.radius) : 0.0f),
          slack(kReachSlackPerMetre * (std::fabs(b.x) + std::fabs(b.y))),
          round(b.kind == V::KIND_POINT || b.kind == V::KIND_CIRCLE) {}
    // True only where Test of the source against this receiver gives 0:
    // the margin (a factor of kReachFactor on the radii and both slacks) is
    // far above the rounding of the test, and every comparison with a value
    // that is not a number fails.
    bool Beyond(const Reach& r) const {
        if (!round) return false;
        const float limit = (r.radius + radius) * kReachFactor + r.slack + slack;
        return std::fabs(x - r.x) > limit || std::fabs(y - r.y) > limit;
    }
    float x, y, radius, slack;
    bool round;
};

// The shape's origin through its transform: FtVec3TransformCoord of the
// zero vector, inline, with the same arithmetic.
inline FVector3 Origin(const Shape* shape) {
    const float(*a)[4] = shape->GetTransform().m;
    const float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    float x = a[0][0] * vx + a[0][1] * vy + a[0][2] * vz + a[0][3];
    float y = a[1][0] * vx + a[1][1] * vy + a[1][2] * vz + a[1][3];
    float z = a[2][0] * vx + a[2][1] * vy + a[2][2] * vz + a[2][3];
    const float w = a[3][0] * vx + a[3][1] * vy + a[3][2] * vz + a[3][3];
    if (w != 1.0f) {
        const float inv = 1.0f / w;
        x *= inv;
        y *= inv;
        z *= inv;
    }
    return FVector3(x, y, z);
}

// The unit vector as FtVec2Normalize and FtVec3Normalize give it, inline:
// zero for a vector without length.
inline void Normalize(FVector2& v) {
    const float sum = v.x * v.x + v.y * v.y;
    if (!(sum > 0.0f)) {
        v.x = v.y = 0.0f;
        return;
    }
    const float inv = 1.0f / std::sqrt(sum);
    v.x *= inv;
    v.y *= inv;
}

inline void Normalize(FVector3& v) {
    const float n = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(n > 0.0f)) {
        v.x = v.y = v.z = 0.0f;
        return;
    }
    const float r = 1.0f / std::sqrt(n);
    v.x *= r;
    v.y *= r;
    v.z *= r;
}

// The shape's record as T, or null: the exact class is checked first, which
// costs a comparison, and only a record of another class goes through the
// full cast (a record of a class derived from T is still a T).
template <typename T>
inline T* DataAs(ZBWiiSystemValue::ShapeData* data) {
    if (data && typeid(*data) == typeid(T)) return static_cast<T*>(data);
    return dynamic_cast<T*>(data);
}

// Room for n more records past the array's count, which stays: the caller
// builds them in place and raises the count. Records of plain data only.
template <typename T>
inline T* Room(FTArray<T>& array, int n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (array.GetCount() + n > array.GetCapacity()) array.GrowTo(array.GetCount() + n, sizeof(T), alignof(T));
    return array.GetData() + array.GetCount();
}

}  // namespace zbwiisystemstep
