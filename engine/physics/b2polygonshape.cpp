#include "engine/physics/b2polygonshape.h"

#include <cfloat>
#include <cmath>

#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/solvematrix4.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

namespace {
// How far the core vertices lie inside the polygon.
constexpr float kCoreInset = 0.02f;
// The solver merges vertices closer than this.
constexpr float kWeldDistance = 0.5f * b2_linearSlop;

void ClearVertices(b2Vec2* vs) {
    for (int32_t i = 0; i < b2_maxPolygonVertices; ++i) vs[i].SetZero();
}

b2Vec2 ComputeCentroid(const b2Vec2* vs, int32_t count) {
    // Fan of triangles from the first vertex, weighted by area.
    b2Vec2 c(0.0f, 0.0f);
    float area = 0.0f;
    const b2Vec2 p1 = vs[0];
    for (int32_t i = 1; i + 1 < count; ++i) {
        const b2Vec2 e1 = vs[i] - p1;
        const b2Vec2 e2 = vs[i + 1] - p1;
        const float triangleArea = 0.5f * b2Cross(e1, e2);
        area += triangleArea;
        c += (triangleArea / 3.0f) * (p1 + vs[i] + vs[i + 1]);
    }
    return (1.0f / area) * c;
}

// The smallest box aligned with one of the polygon's edges.
b2OBB ComputeOBB(const b2Vec2* vs, int32_t count) {
    b2OBB obb;
    float minArea = FLT_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 root = vs[i];
        b2Vec2 ux = vs[(i + 1) % count] - root;
        ux.Normalize();
        const b2Vec2 uy(-ux.y, ux.x);
        b2Vec2 lower(FLT_MAX, FLT_MAX);
        b2Vec2 upper(-FLT_MAX, -FLT_MAX);
        for (int32_t j = 0; j < count; ++j) {
            const b2Vec2 d = vs[j] - root;
            const b2Vec2 r(b2Dot(ux, d), b2Dot(uy, d));
            lower = b2Min(lower, r);
            upper = b2Max(upper, r);
        }
        const float area = (upper.x - lower.x) * (upper.y - lower.y);
        // A clearly smaller box wins, so near ties keep the earlier edge.
        if (area < 0.95f * minArea) {
            minArea = area;
            obb.R = b2Mat22(ux, uy);
            obb.center = root + b2Mul(obb.R, 0.5f * (lower + upper));
            obb.extents = 0.5f * (upper - lower);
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
    vertices[0].Set(-hx, -hy);
    vertices[1].Set(hx, -hy);
    vertices[2].Set(hx, hy);
    vertices[3].Set(-hx, hy);
}

void b2PolygonDef::SetAsBox(float hx, float hy, const b2Vec2& center, float angle) {
    SetAsBox(hx, hy);
    b2Transform xf;
    xf.Set(center, angle);
    for (int32_t i = 0; i < vertexCount; ++i) vertices[i] = b2Mul(xf, vertices[i]);
}

b2PolygonShape::b2PolygonShape(const b2PolygonDef* def, b2Body* body) : b2Shape(def, body) {
    ClearVertices(m_vertices);
    ClearVertices(m_normals);
    ClearVertices(m_coreVertices);
    SetGeometry(def);
}

bool b2PolygonShape::IsValid(const b2PolygonDef* def) {
    const int32_t n = def->vertexCount;
    if (n < 3 || n > b2_maxPolygonVertices) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!def->vertices[i].IsValid()) return false;
        // Every edge needs a direction for its normal.
        if ((def->vertices[(i + 1) % n] - def->vertices[i]).Length() <= b2_epsilon) return false;
    }
    // The solver merges nearly equal vertices; at least three must remain,
    // and they must enclose some area.
    b2Vec2 kept[b2_maxPolygonVertices];
    int32_t keptCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        bool unique = true;
        for (int32_t j = 0; j < keptCount; ++j) {
            if (b2DistanceSquared(def->vertices[i], kept[j]) < kWeldDistance * kWeldDistance) unique = false;
        }
        if (unique) kept[keptCount++] = def->vertices[i];
    }
    if (keptCount < 3) return false;
    for (int32_t i = 0; i < keptCount; ++i)
        for (int32_t j = i + 1; j < keptCount; ++j)
            for (int32_t k = j + 1; k < keptCount; ++k)
                if (0.5f * std::fabs(b2Cross(kept[j] - kept[i], kept[k] - kept[i])) > b2_epsilon) return true;
    return false;
}

void b2PolygonShape::SetGeometry(const b2PolygonDef* def) {
    ClearVertices(m_vertices);
    m_vertexCount = def->vertexCount;
    for (int32_t i = 0; i < m_vertexCount; ++i) m_vertices[i] = def->vertices[i];
    for (int32_t i = 0; i < m_vertexCount; ++i) {
        const b2Vec2 edge = m_vertices[(i + 1) % m_vertexCount] - m_vertices[i];
        m_normals[i] = b2Vec2(edge.y, -edge.x);
        m_normals[i].Normalize();
    }
    m_centroid = ComputeCentroid(m_vertices, m_vertexCount);
    m_obb = ComputeOBB(m_vertices, m_vertexCount);
    for (int32_t i = 0; i < m_vertexCount; ++i) {
        const b2Vec2 a = m_normals[i == 0 ? m_vertexCount - 1 : i - 1];
        const b2Vec2 b = m_normals[i];
        const b2Vec2 u = m_vertices[i] - m_centroid;
        float m[4][4] = {{a.x, a.y, 0.0f, 0.0f}, {b.x, b.y, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
        if (std::fabs(a.x * b.y - a.y * b.x) > b2_epsilon) {
            m_coreVertices[i] = m_centroid + SolveMatrix4(m, b2Vec2(b2Dot(a, u) - kCoreInset, b2Dot(b, u) - kCoreInset));
        } else {
            // A vertex on a straight run between parallel edges moves along
            // their common normal only.
            m_coreVertices[i] = m_vertices[i] - kCoreInset * b;
        }
    }
}

b2PolygonShape* b2PolygonShape::Create(const b2PolygonDef* def, b2Body* body) {
    if (!IsValid(def)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2PolygonShape: degenerate polygon of %d vertices\n", (int)def->vertexCount);
        return nullptr;
    }
    ::b2PolygonShape geometry;
    geometry.Set(def->vertices, def->vertexCount);
    b2PolygonShape* shape = b2New<b2PolygonShape>(def, body);
    if (!shape) return nullptr;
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
    if (!IsValid(polygon)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2PolygonShape::Update: degenerate polygon of %d vertices\n",
               (int)polygon->vertexCount);
        return;
    }
    SetGeometry(polygon);
    static_cast<::b2PolygonShape*>(GetFixture()->GetShape())->Set(polygon->vertices, polygon->vertexCount);
    b2Shape::Update(def);
    GeometryChanged();
}

}  // namespace orvix2d
