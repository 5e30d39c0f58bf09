/*
 * Turns a polygon definition into checked, counter-clockwise vertices and keeps two copies in
 * step: the solver's shape and the geometry the game reads. Create and Update both run
 * PrepareVertices before changing anything, so the later steps can rely on a convex polygon with
 * real area and distinct corners. SetGeometry then derives normals, centroid, box and core
 * vertices, the last needing both normals and centroid. SetSolverPolygon hands the same vertices
 * to the solver, and Update calls GeometryChanged last, once both copies agree.
 */
#include "engine/physics/b2polygonshape.h"

#include <cfloat>
#include <cmath>

#include <box2d/b2_polygon_shape.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2convert.h"
#include "engine/physics/solvematrix4.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

// SetSolverPolygon fills an array of the solver's size with up to kMaxVertices points, so a
// difference between the two limits has to stop the build.
static_assert(b2PolygonDef::kMaxVertices == b2_maxPolygonVertices, "the solver's polygons hold as many vertices");

namespace {
// How far the core vertices lie inside the polygon.
constexpr float kCoreInset = 0.02f;
// The solver merges vertices closer than this.
constexpr float kWeldDistance = 0.5f * b2_linearSlop;
// Smallest area kept; the solver needs more than its epsilon to find a centroid.
constexpr float kMinArea = 1.0e-6f;
// Smallest sine of a corner's turn: flatter or sharper corners could be
// dropped by the solver's hull, leaving it another polygon than ours.
constexpr float kMinSine = 1.0e-4f;

// Positive when b points to the left of a: (1, 0) and (0, 1) give 1. The winding, area and
// convexity tests all rest on this sign.
float Cross(const FVector2& a, const FVector2& b) { return a.x * b.y - a.y * b.x; }
float Dot(const FVector2& a, const FVector2& b) { return a.x * b.x + a.y * b.y; }
FVector2 Scale(float s, const FVector2& v) { return FVector2(s * v.x, s * v.y); }

// A zero vector comes back unchanged, which avoids a division by zero.
FVector2 Normalized(const FVector2& v) {
    const float length = v.Magnitude();
    return length > 0.0f ? Scale(1.0f / length, v) : v;
}

void ClearVertices(FVector2* vs) {
    for (int32_t i = 0; i < b2PolygonDef::kMaxVertices; ++i) vs[i] = FVector2(0.0f, 0.0f);
}

// Needs a non-zero area, which PrepareVertices ensures. For the unit square from (0, 0), the two
// triangles weigh 0.5 each and their corner sums are (2, 1) and (1, 2), so the result is (0.5,
// 0.5).
FVector2 ComputeCentroid(const FVector2* vs, int32_t count) {
    // Fan of triangles from the first vertex, weighted by area.
    FVector2 c(0.0f, 0.0f);
    float area = 0.0f;
    const FVector2 p1 = vs[0];
    for (int32_t i = 1; i + 1 < count; ++i) {
        const float triangleArea = 0.5f * Cross(vs[i] - p1, vs[i + 1] - p1);
        area += triangleArea;
        c = c + Scale(triangleArea / 3.0f, p1 + vs[i] + vs[i + 1]);
    }
    return Scale(1.0f / area, c);
}

// The smallest box aligned with one of the polygon's edges.
b2OBB ComputeOBB(const FVector2* vs, int32_t count) {
    // Each edge direction is tried as the x axis, with all vertices measured from the edge's
    // start. A box of half extents 2 and 1 gives area 8 for its first edge; the next edges also
    // give 8, not below 7.6, so the first stays, with centre (0, 0) and extents (2, 1).
    b2OBB obb;
    float minArea = FLT_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const FVector2 root = vs[i];
        const FVector2 ux = Normalized(vs[(i + 1) % count] - root);
        const FVector2 uy(-ux.y, ux.x);
        FVector2 lower(FLT_MAX, FLT_MAX);
        FVector2 upper(-FLT_MAX, -FLT_MAX);
        for (int32_t j = 0; j < count; ++j) {
            const FVector2 d = vs[j] - root;
            const FVector2 r(Dot(ux, d), Dot(uy, d));
            lower = FVector2(std::fmin(lower.x, r.x), std::fmin(lower.y, r.y));
            upper = FVector2(std::fmax(upper.x, r.x), std::fmax(upper.y, r.y));
        }
        const float area = (upper.x - lower.x) * (upper.y - lower.y);
        // A clearly smaller box wins, so near ties keep the earlier edge.
        if (area < 0.95f * minArea) {
            minArea = area;
            obb.R.m[0][0] = ux.x;
            obb.R.m[1][0] = ux.y;
            obb.R.m[0][1] = uy.x;
            obb.R.m[1][1] = uy.y;
            // The middle is still in the edge's frame; the next line carries it back to the body's
            // frame.
            const FVector2 mid = Scale(0.5f, lower + upper);
            obb.center = root + Scale(mid.x, ux) + Scale(mid.y, uy);
            obb.extents = Scale(0.5f, upper - lower);
        }
    }
    return obb;
}
}  // namespace

b2PolygonDef::b2PolygonDef() {
    type = e_polygonShape;
    ClearVertices(vertices);
}

void b2PolygonDef::SetAsBox(float hx, float hy) {
    vertexCount = 4;
    vertices[0] = FVector2(-hx, -hy);
    vertices[1] = FVector2(hx, -hy);
    vertices[2] = FVector2(hx, hy);
    vertices[3] = FVector2(-hx, hy);
}

// Builds the box around the origin, then rotates each corner (radians) and moves it. With half
// extents 2 and 1, a quarter turn and centre (5, 0), corner (-2, -1) lands on (6, -2).
void b2PolygonDef::SetAsBox(float hx, float hy, const FVector2& center, float angle) {
    SetAsBox(hx, hy);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (int32_t i = 0; i < vertexCount; ++i) {
        const FVector2 v = vertices[i];
        vertices[i] = FVector2(center.x + c * v.x - s * v.y, center.y + s * v.x + c * v.y);
    }
}

// The vertices must come from PrepareVertices, not from the definition, whose winding may be
// clockwise; only the count is taken from def.
b2PolygonShape::b2PolygonShape(const b2PolygonDef* def, const FVector2* vertices, b2Body* body)
    : b2Shape(def, body) {
    ClearVertices(m_vertices);
    ClearVertices(m_normals);
    ClearVertices(m_coreVertices);
    SetGeometry(vertices, def->vertexCount);
}

bool b2PolygonShape::PrepareVertices(const b2PolygonDef* def, FVector2* vs, const wchar_t* caller) {
    const int32_t n = def->vertexCount;
    if (n < 3 || n > b2PolygonDef::kMaxVertices) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"%ls: a polygon needs 3 to 8 vertices, not %d\n", caller, (int)n);
        return false;
    }
    // The range check runs before any arithmetic, so NaN, infinite or huge coordinates never reach
    // the area and distance tests.
    for (int32_t i = 0; i < n; ++i) {
        if (!Within(def->vertices[i], kLargestCoordinate)) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"%ls: vertex %d (%f, %f) out of range\n", caller, (int)i,
                   (double)def->vertices[i].x, (double)def->vertices[i].y);
            return false;
        }
        vs[i] = def->vertices[i];
    }
    // The sign of the summed cross products gives the winding, and half their size the area.
    float twiceArea = 0.0f;
    for (int32_t i = 1; i + 1 < n; ++i) twiceArea += Cross(vs[i] - vs[0], vs[i + 1] - vs[0]);
    if (twiceArea < 0.0f) {
        // Clockwise: the solver and the normals want the other winding.
        for (int32_t i = 0; i < n / 2; ++i) {
            // With 4 vertices, 0 trades with 3 and 1 with 2; with an odd count the middle one
            // stays. Vertex numbers logged after this refer to the new order.
            const FVector2 t = vs[i];
            vs[i] = vs[n - 1 - i];
            vs[n - 1 - i] = t;
        }
        twiceArea = -twiceArea;
    }
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if ((vs[j] - vs[i]).MagnitudeSquared() < kWeldDistance * kWeldDistance) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"%ls: vertices %d and %d are closer than %f\n", caller, (int)i,
                       (int)j, (double)kWeldDistance);
                return false;
            }
        }
    }
    // Written as a negated comparison so that a NaN area is refused too.
    if (!(0.5f * twiceArea >= kMinArea)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"%ls: the polygon encloses no area\n", caller);
        return false;
    }
    // Every other vertex lies clearly to the left of every edge: convex,
    // counter-clockwise, without a straight or needle-sharp corner.
    for (int32_t i = 0; i < n; ++i) {
        const FVector2 edge = vs[(i + 1) % n] - vs[i];
        const float edgeLength = edge.Magnitude();
        for (int32_t k = 2; k < n; ++k) {
            const FVector2 d = vs[(i + k) % n] - vs[i];
            // This equals edge length times the length of d times the sine of the angle between
            // them, so the test below compares the sine alone, whatever the polygon's size. Edge
            // (1, 0) and d (2, 0.0001) give 0.0001 against a limit of 0.0002: a sliver.
            const float side = Cross(edge, d);
            if (side <= 0.0f) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"%ls: the polygon is not convex at vertex %d\n", caller,
                       (int)((i + k) % n));
                return false;
            }
            if (side <= kMinSine * edgeLength * d.Magnitude()) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"%ls: the polygon is a sliver at vertex %d\n", caller,
                       (int)((i + k) % n));
                return false;
            }
        }
    }
    return true;
}

void b2PolygonShape::SetGeometry(const FVector2* vertices, int32_t count) {
    ClearVertices(m_vertices);
    m_vertexCount = count;
    for (int32_t i = 0; i < m_vertexCount; ++i) m_vertices[i] = vertices[i];
    for (int32_t i = 0; i < m_vertexCount; ++i) {
        const FVector2 edge = m_vertices[(i + 1) % m_vertexCount] - m_vertices[i];
        // Turning a counter-clockwise edge to the right points outward: the bottom edge (2, 0)
        // gives (0, -1).
        m_normals[i] = Normalized(FVector2(edge.y, -edge.x));
    }
    m_centroid = ComputeCentroid(m_vertices, m_vertexCount);
    m_obb = ComputeOBB(m_vertices, m_vertexCount);
    // Each core vertex is where the two edges meeting at the vertex would cross if both moved
    // inward by kCoreInset. For a box of half extents 1, vertex (-1, -1) has normals (-1, 0) and
    // (0, -1), both distances drop from 1 to 0.98, and the result is (-0.98, -0.98). Neighbouring
    // normals are never parallel because PrepareVertices refuses straight corners.
    for (int32_t i = 0; i < m_vertexCount; ++i) {
        const FVector2 a = m_normals[i == 0 ? m_vertexCount - 1 : i - 1];
        const FVector2 b = m_normals[i];
        const FVector2 u = m_vertices[i] - m_centroid;
        // The rows of the 2x2 system are the two neighbouring normals.
        FMatrix4 m = FMatrix4::IDENTITY;
        m.m[0][0] = a.x;
        m.m[0][1] = a.y;
        m.m[1][0] = b.x;
        m.m[1][1] = b.y;
        m_coreVertices[i] = m_centroid + SolveMatrix4(m, FVector2(Dot(a, u) - kCoreInset, Dot(b, u) - kCoreInset));
    }
}

namespace {
// Gives the solver's polygon the prepared vertices.
void SetSolverPolygon(::b2PolygonShape* geometry, const FVector2* vertices, int32_t count) {
    b2Vec2 solverVertices[b2_maxPolygonVertices];
    for (int32_t i = 0; i < count; ++i) solverVertices[i] = ToSolver(vertices[i]);
    // Set builds its own hull, so the solver's vertex order need not match m_vertices.
    geometry->Set(solverVertices, count);
}
}  // namespace

b2PolygonShape* b2PolygonShape::Create(const b2PolygonDef* def, b2Body* body) {
    FVector2 vertices[b2PolygonDef::kMaxVertices];
    if (!IsValidDef(def, L"b2PolygonShape") || !PrepareVertices(def, vertices, L"b2PolygonShape")) return nullptr;
    ::b2PolygonShape geometry;
    SetSolverPolygon(&geometry, vertices, def->vertexCount);
    b2PolygonShape* shape = b2New<b2PolygonShape>(def, vertices, body);
    if (!shape) return nullptr;
    // Until Attach succeeds nobody else gets the shape, so a failure deletes it here.
    if (!shape->Attach(geometry)) {
        b2Delete(shape);
        return nullptr;
    }
    return shape;
}

void b2PolygonShape::Update(const b2ShapeDef* def) {
    if (!def || def->type != e_polygonShape) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2PolygonShape::Update: not a polygon definition\n");
        return;
    }
    const b2PolygonDef* polygon = static_cast<const b2PolygonDef*>(def);
    // A body refitted every step mostly brings shapes that did not change:
    // they keep their solver shape and its bounding boxes as they are.
    if (polygon->vertexCount == m_vertexCount && HoldsCommon(def)) {
        // Exact comparison against the stored counter-clockwise order: a clockwise definition
        // never matches and takes the full path, and so does one with a NaN.
        bool same = true;
        for (int32_t i = 0; i < m_vertexCount && same; ++i) {
            same = polygon->vertices[i].x == m_vertices[i].x && polygon->vertices[i].y == m_vertices[i].y;
        }
        if (same) return;
    }
    FVector2 vertices[b2PolygonDef::kMaxVertices];
    if (!IsValidDef(def, L"b2PolygonShape::Update") ||
        !PrepareVertices(polygon, vertices, L"b2PolygonShape::Update"))
        return;
    // Nothing has been modified up to here, which is how a refused definition leaves the shape as
    // it was.
    SetGeometry(vertices, polygon->vertexCount);
    SetSolverPolygon(static_cast<::b2PolygonShape*>(GetSolverShape()), vertices, polygon->vertexCount);
    b2Shape::Update(def);
    GeometryChanged();
}

}  // namespace orvix2d
