/*
 * Decides whether two placed collision shapes overlap, giving 1 or 0. FtShapeOverlap filters the
 * pair by flags and dimension, then hands it to Overlap2D or Overlap3D, which swap the two into a
 * fixed order so that one test serves both orders. Planar pairs are worked out here: circles by
 * distance, rectangles by projection on their four axes, and pairs with a polygon but no circle by
 * separating axes in world coordinates. Volumes become spheres, capsules and boxes for the math
 * library's tests. Nothing is kept between calls.
 */
#include "engine/physics/shapeoverlap.h"

#include "engine/math/box.h"
#include "engine/math/capsule.h"
#include "engine/math/matrix4.h"
#include "engine/math/sphere.h"
#include "engine/math/vector3.h"

namespace {
typedef FGeometry::Shape Shape;

float Dot(const FVector2& a, const FVector2& b) { return a.x * b.x + a.y * b.y; }
float Abs(float value) { return value < 0.0f ? -value : value; }
FVector2 Scaled(const FVector2& v, float s) { return FVector2(v.x * s, v.y * s); }

// The turn of a 2D shape's frame: RotZ(angle) then the owner matrix, as directions.
FMatrix4 Turn2D(const FGeometry::Shape2D* shape, const FMatrix4& m) {
    // The shape's position is left out, because only directions go through this matrix and a
    // translation does not act on them.
    FMatrix4 turn;
    FtMatrixRotationZ(&turn, shape->Angle);
    FtMatrixMultiply(&turn, &turn, &m);
    return turn;
}

// The whole placement of a 2D shape: RotZ(angle), then T(x, y, 0), then the owner matrix.
FMatrix4 World2D(const FGeometry::Shape2D* shape, const FMatrix4& m) {
    // Turning comes before moving, so the shape spins about its own centre. With a quarter turn
    // and Position (5, 0), the local point (1, 0) goes to (0, 1) and then (5, 1); moving first
    // would swing it to (0, 6) instead.
    FMatrix4 rotation, translation, world;
    FtMatrixRotationZ(&rotation, shape->Angle);
    FtMatrixTranslation(&translation, shape->Position.x, shape->Position.y, 0.0f);
    FtMatrixMultiply(&world, &rotation, &translation);
    FtMatrixMultiply(&world, &world, &m);
    return world;
}

// The world centre of a 2D shape: its position through the owner matrix.
FVector2 Centre2D(const FGeometry::Shape2D* shape, const FMatrix4& m) {
    FVector2 centre;
    FtVec2TransformCoord(&centre, &shape->Position, &m);
    return centre;
}

// The placement of a box or a capsule: its rotation, then its position, then the owner matrix.
FMatrix4 World3D(const FGeometry::Shape3D* shape, const FMatrix4& m) {
    FMatrix4 rotation, translation, world;
    FtMatrixRotationQuaternion(&rotation, &shape->Rotation);
    FtMatrixTranslation(&translation, shape->Position.x, shape->Position.y, shape->Position.z);
    FtMatrixMultiply(&world, &rotation, &translation);
    FtMatrixMultiply(&world, &world, &m);
    return world;
}

// The vertices of a polygon shape in world coordinates.
_Polygon WorldPolygon(const FGeometry::PolygonShape* shape, const FMatrix4& m) {
    FMatrix4 world = World2D(shape, m);
    _Polygon polygon;
    polygon.Count = shape->GetSafeVertexCount();
    for (int i = 0; i < FGeometry::MAX_POLYGON_VERTICES; i++) {
        if (i < polygon.Count) {
            FtVec2TransformCoord(&polygon.Vertices[i], &shape->Vertices[i], &world);
        } else {
            polygon.Vertices[i] = FVector2(0.0f, 0.0f);
        }
    }
    return polygon;
}

// The corners of a rectangle, clockwise from its upper left, in its own frame.
void RectangleCorners(const FVector2& half, FVector2* corners) {
    corners[0] = FVector2(-half.x, half.y);
    corners[1] = FVector2(half.x, half.y);
    corners[2] = FVector2(half.x, -half.y);
    corners[3] = FVector2(-half.x, -half.y);
}

// A rectangle as a polygon shape of four vertices, for the polygon test.
void RectangleAsPolygon(const FGeometry::RectangleShape* rectangle, FGeometry::PolygonShape& polygon) {
    polygon.Position = rectangle->Position;
    polygon.Angle = rectangle->Angle;
    polygon.VertexCount = 4;
    RectangleCorners(rectangle->HalfSize, polygon.Vertices);
}

// A swap happens at most once, since equal types are left as they are. The casts rest on the type
// values rising from circle through rectangle to polygon: b is then never a lower kind than a, and
// polygon against polygon is what remains at the end.
int Overlap2D(Shape* a, const FMatrix4& ma, Shape* b, const FMatrix4& mb) {
    using enum FGeometry::TYPE;
    // The pair is put in the order the pair tests take it.
    if (a->Type > b->Type) return Overlap2D(b, mb, a, ma);
    if (a->Type == TYPE_CIRCLE) {
        FGeometry::CircleShape* circle = static_cast<FGeometry::CircleShape*>(a);
        if (b->Type == TYPE_CIRCLE) {
            FGeometry::CircleShape* other = static_cast<FGeometry::CircleShape*>(b);
            FVector2 d = Centre2D(circle, ma) - Centre2D(other, mb);
            float reach = circle->Radius + other->Radius;
            // Squared lengths spare a square root. Touching circles do not overlap: radii 1 and 2
            // with centres 3 apart compare 9 < 9 and give 0.
            return d.MagnitudeSquared() < reach * reach ? 1 : 0;
        }
        if (b->Type == TYPE_RECTANGLE) {
            return _FtShapeCircleRectangleOverlap(circle, ma, static_cast<FGeometry::RectangleShape*>(b), mb);
        }
        return _FtShapeCiclePolygonOverlap(circle, ma, static_cast<FGeometry::PolygonShape*>(b), mb);
    }
    if (a->Type == TYPE_RECTANGLE) {
        FGeometry::RectangleShape* rectangle = static_cast<FGeometry::RectangleShape*>(a);
        if (b->Type == TYPE_RECTANGLE) {
            return _FtShapeRectangleRectangleOverlap(rectangle, ma, static_cast<FGeometry::RectangleShape*>(b), mb);
        }
        FGeometry::PolygonShape temporary;
        RectangleAsPolygon(rectangle, temporary);
        return _FtShapePolygonPolygonOverlap(&temporary, ma, static_cast<FGeometry::PolygonShape*>(b), mb);
    }
    return _FtShapePolygonPolygonOverlap(static_cast<FGeometry::PolygonShape*>(a), ma,
                                         static_cast<FGeometry::PolygonShape*>(b), mb);
}

int Overlap3D(Shape* a, const FMatrix4& ma, Shape* b, const FMatrix4& mb, float tolerance) {
    using enum FGeometry::TYPE;
    // Spheres first, then capsules, then boxes; the tests take the box first
    // and the sphere before the capsule.
    auto rank = [](uint8_t type) { return type == TYPE_SPHERE ? 0 : type == TYPE_CAPSULE ? 1 : 2; };
    if (rank(a->Type) > rank(b->Type)) return Overlap3D(b, mb, a, ma, tolerance);
    if (a->Type == TYPE_SPHERE) {
        FGeometry::SphereShape* shape = static_cast<FGeometry::SphereShape*>(a);
        // A sphere looks the same however it is turned, so it keeps its local centre and goes in
        // with the bare owner matrix. Boxes and capsules are centred on the origin instead, with
        // their position and rotation folded into World3D.
        FSphere sphere(shape->Position, shape->Radius);
        if (b->Type == TYPE_SPHERE) {
            FGeometry::SphereShape* other = static_cast<FGeometry::SphereShape*>(b);
            return FtSphereSphereOverlap(sphere, ma, FSphere(other->Position, other->Radius), mb, tolerance) ? 1 : 0;
        }
        FMatrix4 world = World3D(static_cast<FGeometry::Shape3D*>(b), mb);
        if (b->Type == TYPE_CAPSULE) {
            FGeometry::CapsuleShape* other = static_cast<FGeometry::CapsuleShape*>(b);
            FCapsule capsule(FVector3(0.0f, 0.0f, 0.0f), other->Radius, other->Height);
            return FtSphereCapsuleOverlap(sphere, ma, capsule, world, tolerance) ? 1 : 0;
        }
        FBox box(FVector3(0.0f, 0.0f, 0.0f), static_cast<FGeometry::BoxShape*>(b)->HalfSize);
        return FtBoxSphereOverlap(box, world, sphere, ma, tolerance) ? 1 : 0;
    }
    FMatrix4 worldA = World3D(static_cast<FGeometry::Shape3D*>(a), ma);
    FMatrix4 worldB = World3D(static_cast<FGeometry::Shape3D*>(b), mb);
    if (a->Type == TYPE_CAPSULE) {
        FGeometry::CapsuleShape* shape = static_cast<FGeometry::CapsuleShape*>(a);
        FCapsule capsule(FVector3(0.0f, 0.0f, 0.0f), shape->Radius, shape->Height);
        if (b->Type == TYPE_CAPSULE) {
            FGeometry::CapsuleShape* other = static_cast<FGeometry::CapsuleShape*>(b);
            FCapsule second(FVector3(0.0f, 0.0f, 0.0f), other->Radius, other->Height);
            return FtCapsuleCapsuleOverlap(capsule, worldA, second, worldB, tolerance) ? 1 : 0;
        }
        FBox box(FVector3(0.0f, 0.0f, 0.0f), static_cast<FGeometry::BoxShape*>(b)->HalfSize);
        return FtBoxCapsuleOverlap(box, worldB, capsule, worldA, tolerance) ? 1 : 0;
    }
    FBox box(FVector3(0.0f, 0.0f, 0.0f), static_cast<FGeometry::BoxShape*>(a)->HalfSize);
    FBox other(FVector3(0.0f, 0.0f, 0.0f), static_cast<FGeometry::BoxShape*>(b)->HalfSize);
    return FtBoxBoxOverlap(box, worldA, other, worldB, tolerance) ? 1 : 0;
}

// Keeps the last casts of Overlap3D valid: it treats whatever is neither sphere nor capsule as a
// box.
bool IsVolume(uint8_t type) {
    return type == FGeometry::TYPE_SPHERE || type == FGeometry::TYPE_CAPSULE || type == FGeometry::TYPE_BOX;
}
}  // namespace

int FtShapeOverlap(Shape* a, const FMatrix4& ma, Shape* b, const FMatrix4& mb, float tolerance, int mask) {
    if (!a || !b) return 0;
    if ((a->Flags & FGeometry::SHAPE_SENSOR) || (b->Flags & FGeometry::SHAPE_SENSOR)) return 0;
    bool both2D = a->Is2D() && b->Is2D();
    bool both3D = a->Is3D() && b->Is3D();
    if (!both2D && !both3D) return 0;
    // Each shape is matched against mask by itself, not against the other: with mask 0x03, flags
    // 0x01 and 0x02 both pass this line although they share no bit.
    if (!(a->Flags & mask) || !(b->Flags & mask)) return 0;
    if ((a->Flags & FGeometry::SHAPE_IGNORE) || (b->Flags & FGeometry::SHAPE_IGNORE)) return 0;
    if (both2D) return Overlap2D(a, ma, b, mb);
    // Meshes are never tested.
    if (!IsVolume(a->Type) || !IsVolume(b->Type)) return 0;
    return Overlap3D(a, ma, b, mb, tolerance);
}

int _FtShapeCircleRectangleOverlap(FGeometry::CircleShape* circle, const FMatrix4& mc,
                                   FGeometry::RectangleShape* rectangle, const FMatrix4& mr) {
    float r = circle->Radius;
    float w = rectangle->HalfSize.x, h = rectangle->HalfSize.y;
    FVector2 offset = Centre2D(circle, mc) - Centre2D(rectangle, mr);
    FMatrix4 turn = Turn2D(rectangle, mr);
    FVector2 d;
    // The problem moves into the rectangle's frame, where its sides lie along the axes. Turn2D
    // maps local directions to world ones, so the transposed product maps the offset back; the
    // transpose equals the inverse only while the owner matrix rotates without scaling.
    FtVec2TransformNormalT(&d, &offset, &turn);

    if (d.x >= -w && d.x <= w && d.y >= -h && d.y <= h) return 1;
    // A centre outside the rectangle grown by r on each side is out of reach. What passes still
    // includes the square corners of the grown box, which the edge loop below decides.
    if (d.x < -w - r || d.x > w + r || d.y < -h - r || d.y > h + r) return 0;
    FVector2 corners[4];
    RectangleCorners(rectangle->HalfSize, corners);
    // With half sizes 2 and 1, r = 1 and d = (2.8, 1.8), the top edge gives t = 4.8 * 4 / 16 =
    // 1.2, clamped to 1. The closest point is the corner (2, 1), at squared distance 1.28, so
    // there is no hit; the other edges come no nearer and the result is 0.
    for (int k = 0; k < 4; k++) {
        const FVector2& p = corners[k];
        FVector2 e = corners[(k + 1) % 4] - p;
        float length = e.MagnitudeSquared();
        float t = length > 0.0f ? Dot(d - p, e) / length : 0.0f;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        FVector2 closest = p + Scaled(e, t);
        if ((d - closest).MagnitudeSquared() < r * r) return 1;
    }
    return 0;
}

int _FtShapeCiclePolygonOverlap(FGeometry::CircleShape* circle, const FMatrix4& mc, FGeometry::PolygonShape* polygon,
                                const FMatrix4& mp) {
    // A polygon without vertices has no area to reach.
    int n = polygon->GetSafeVertexCount();
    if (n == 0) return 0;
    float r = circle->Radius;
    FVector2 offset = Centre2D(circle, mc) - Centre2D(polygon, mp);
    FMatrix4 turn = Turn2D(polygon, mp);
    FVector2 d;
    FtVec2TransformNormalT(&d, &offset, &turn);

    int inside = 0;
    for (int k = 0; k < n; k++) {
        const FVector2& a = polygon->Vertices[k];
        FVector2 e = polygon->Vertices[(k + 1) % n] - a;
        // Clockwise vertices in a y-up frame: (-e.y, e.x) points out of the polygon.
        FVector2 normal(-e.y, e.x), m;
        FtVec2Normalize(&m, &normal);
        float s = Dot(m, d - a);
        // s is the signed distance from the edge's line. A convex polygon lies wholly behind that
        // line, so a centre more than r in front of it rules out contact.
        if (s > r) return 0;
        if (s < 0.0f) {
            inside++;
            continue;
        }
        FVector2 foot = d - Scaled(m, s);
        float t = 0.0f;
        // The foot lies on the edge's line, so either coordinate gives the same t; x is used
        // unless the edge is vertical, which would divide by zero.
        if (e.x != 0.0f) {
            t = (foot.x - a.x) / e.x;
        } else if (e.y != 0.0f) {
            t = (foot.y - a.y) / e.y;
        }
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        FVector2 q = a + Scaled(e, t);
        if ((d - q).MagnitudeSquared() < r * r) return 1;
    }
    // Reached when no edge point was near enough. The circle then overlaps only if its centre is
    // behind all n edges, as for a small circle deep inside; a lower count means the centre is not
    // inside.
    return inside == n ? 1 : 0;
}

int _FtShapeRectangleRectangleOverlap(FGeometry::RectangleShape* a, const FMatrix4& ma, FGeometry::RectangleShape* b,
                                      const FMatrix4& mb) {
    FVector2 t = Centre2D(b, mb) - Centre2D(a, ma);
    FMatrix4 turnA = Turn2D(a, ma), turnB = Turn2D(b, mb);
    FVector2 unitX(1.0f, 0.0f), unitY(0.0f, 1.0f), ax, ay, bx, by;
    FtVec2TransformNormal(&ax, &unitX, &turnA);
    FtVec2TransformNormal(&ay, &unitY, &turnA);
    FtVec2TransformNormal(&bx, &unitX, &turnB);
    FtVec2TransformNormal(&by, &unitY, &turnB);
    float wa = a->HalfSize.x, ha = a->HalfSize.y, wb = b->HalfSize.x, hb = b->HalfSize.y;
    float axbx = Abs(Dot(ax, bx)), axby = Abs(Dot(ax, by)), aybx = Abs(Dot(ay, bx)), ayby = Abs(Dot(ay, by));
    // Two rectangles are apart exactly when one of these four axes separates them, so all four
    // must show an overlap. With unit half sizes, a unturned, b turned 45 degrees and t = (2.3,
    // 0), the first reads 2.3 <= 1 + 0.707 + 0.707, which holds; equality counts as overlap too.
    return Abs(Dot(t, ax)) <= wa + wb * axbx + hb * axby && Abs(Dot(t, ay)) <= ha + wb * aybx + hb * ayby &&
                   Abs(Dot(t, bx)) <= wb + wa * axbx + ha * aybx && Abs(Dot(t, by)) <= hb + wa * axby + ha * ayby
               ? 1
               : 0;
}

int _FtShapePolygonPolygonOverlap(FGeometry::PolygonShape* a, const FMatrix4& ma, FGeometry::PolygonShape* b,
                                  const FMatrix4& mb) {
    return _FtPolyCollide(WorldPolygon(a, ma), WorldPolygon(b, mb));
}

namespace {
// Whether an edge of first, as an axis, separates the two polygons.
bool Separates(const _Polygon& first, const _Polygon& other) {
    for (int k = 0; k < first.Count; k++) {
        const FVector2& from = first.Vertices[k == 0 ? first.Count - 1 : k - 1];
        FVector2 edge = first.Vertices[k] - from;
        // The axis is left unnormalised: its length scales both projections alike, and only the
        // sign of the gap matters below.
        FVector2 axis(-edge.y, edge.x);
        float minFirst = Dot(first.Vertices[0], axis), maxFirst = minFirst;
        for (int i = 1; i < first.Count; i++) {
            float p = Dot(first.Vertices[i], axis);
            minFirst = p < minFirst ? p : minFirst;
            maxFirst = p > maxFirst ? p : maxFirst;
        }
        float minOther = Dot(other.Vertices[0], axis), maxOther = minOther;
        for (int i = 1; i < other.Count; i++) {
            float p = Dot(other.Vertices[i], axis);
            minOther = p < minOther ? p : minOther;
            maxOther = p > maxOther ? p : maxOther;
        }
        // A gap of exactly 0 does not separate. A square from -1 to 1 in x and another from 1 to
        // 3, projected on (2, 0), span -2 to 2 and 2 to 6: 2 - 2 is not above 0.
        if (minFirst - maxOther > 0.0f || minOther - maxFirst > 0.0f) return true;
    }
    return false;
}

int SafeCount(int32_t count) {
    return count < 0 ? 0 : count > FGeometry::MAX_POLYGON_VERTICES ? FGeometry::MAX_POLYGON_VERTICES : count;
}
}  // namespace

int _FtPolyCollide(const _Polygon& a, const _Polygon& b) {
    // An empty polygon has no extent to project; it overlaps nothing.
    _Polygon first = a, second = b;
    first.Count = SafeCount(a.Count);
    second.Count = SafeCount(b.Count);
    if (first.Count == 0 || second.Count == 0) return 0;
    // The separating axis of two convex outlines may be normal to an edge of either one, so both
    // sets of edges are tried.
    if (Separates(first, second) || Separates(second, first)) return 0;
    return 1;
}
