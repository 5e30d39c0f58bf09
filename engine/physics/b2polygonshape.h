// A convex polygon shape of up to 8 vertices in the body's frame, with the
// edge normals, centroid, oriented box and core vertices the game reads.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/physics/b2shape.h"

namespace orvix2d {

// An oriented bounding box: its axes as the columns of the upper-left 2x2
// block of R (the rest identity), its centre and its half extents.
struct b2OBB {
    FMatrix4 R = FMatrix4::IDENTITY;
    FVector2 center{0.0f, 0.0f};
    FVector2 extents{0.0f, 0.0f};
};

struct b2PolygonDef : b2ShapeDef {
    static constexpr int32_t kMaxVertices = 8;

    b2PolygonDef();

    // An axis-aligned box of half extents hx, hy around the body origin.
    void SetAsBox(float hx, float hy);
    // A box of half extents hx, hy turned by angle around center.
    void SetAsBox(float hx, float hy, const FVector2& center, float angle);

    // A convex polygon in either winding; a clockwise one is turned
    // counter-clockwise (vertex i trades places with vertex count - 1 - i).
    FVector2 vertices[kMaxVertices];
    int32_t vertexCount = 0;
};

class b2PolygonShape : public b2Shape {
public:
    b2PolygonShape(const b2PolygonDef* def, const FVector2* vertices, b2Body* body);

    // Null (logged) when the definition does not describe a polygon the
    // solver keeps exactly as given: fewer than 3 or more than 8 vertices,
    // coordinates that are not finite or too large, vertices the solver would
    // merge, no area, a concave or self-crossing outline, or a corner so flat
    // or so sharp that the solver could drop it (a sliver).
    static b2PolygonShape* Create(const b2PolygonDef* def, b2Body* body);

    int32_t GetVertexCount() const { return m_vertexCount; }
    // Counter-clockwise.
    const FVector2* GetVertices() const { return m_vertices; }
    const FVector2* GetNormals() const { return m_normals; }
    // The vertices moved 0.02 inward along both neighbouring edge normals.
    const FVector2* GetCoreVertices() const { return m_coreVertices; }
    const FVector2& GetCentroid() const { return m_centroid; }
    const b2OBB& GetOBB() const { return m_obb; }

    // Replaces the geometry with the definition's, then the common fields. A
    // definition that Create would refuse changes nothing (logged).
    void Update(const b2ShapeDef* def) override;

private:
    // Copies the definition's vertices into vertices, counter-clockwise,
    // when the polygon is usable; logs the reason under caller when not.
    static bool PrepareVertices(const b2PolygonDef* def, FVector2* vertices, const wchar_t* caller);
    void SetGeometry(const FVector2* vertices, int32_t count);

    FVector2 m_centroid{0.0f, 0.0f};
    b2OBB m_obb;
    FVector2 m_vertices[b2PolygonDef::kMaxVertices];
    FVector2 m_normals[b2PolygonDef::kMaxVertices];
    FVector2 m_coreVertices[b2PolygonDef::kMaxVertices];
    int32_t m_vertexCount = 0;
};

}  // namespace orvix2d
