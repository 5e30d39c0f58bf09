// A convex polygon shape of up to 8 vertices in the body's frame, with the
// edge normals, centroid, oriented box and core vertices the game reads.
#pragma once

#include <cstdint>

#include <box2d/b2_settings.h>

#include "engine/physics/b2shape.h"

namespace orvix2d {

// An oriented bounding box: axes as the columns of R, centre and half extents.
struct b2OBB {
    b2Mat22 R{b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 1.0f)};
    b2Vec2 center{0.0f, 0.0f};
    b2Vec2 extents{0.0f, 0.0f};
};

struct b2PolygonDef : b2ShapeDef {
    b2PolygonDef();

    // An axis-aligned box of half extents hx, hy around the body origin.
    void SetAsBox(float hx, float hy);
    // A box of half extents hx, hy turned by angle around center.
    void SetAsBox(float hx, float hy, const b2Vec2& center, float angle);

    // Counter-clockwise, convex.
    b2Vec2 vertices[b2_maxPolygonVertices];
    int32_t vertexCount = 0;
};

class b2PolygonShape : public b2Shape {
public:
    b2PolygonShape(const b2PolygonDef* def, b2Body* body);

    // Null when the definition does not describe a usable polygon: fewer than
    // 3 or more than 8 vertices, coinciding neighbours, no area.
    static b2PolygonShape* Create(const b2PolygonDef* def, b2Body* body);

    int32_t GetVertexCount() const { return m_vertexCount; }
    const b2Vec2* GetVertices() const { return m_vertices; }
    const b2Vec2* GetNormals() const { return m_normals; }
    // The vertices moved 0.02 inward along both neighbouring edge normals.
    const b2Vec2* GetCoreVertices() const { return m_coreVertices; }
    const b2Vec2& GetCentroid() const { return m_centroid; }
    const b2OBB& GetOBB() const { return m_obb; }

    // Replaces the geometry with the definition's, then the common fields.
    void Update(const b2ShapeDef* def) override;

private:
    static bool IsValid(const b2PolygonDef* def);
    void SetGeometry(const b2PolygonDef* def);

    b2Vec2 m_centroid{0.0f, 0.0f};
    b2OBB m_obb;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    b2Vec2 m_coreVertices[b2_maxPolygonVertices];
    int32_t m_vertexCount = 0;
};

}  // namespace orvix2d
