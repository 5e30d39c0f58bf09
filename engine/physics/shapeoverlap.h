// Whether two collision shapes, each placed by its owner's transform, overlap:
// the pairwise test of the model overlap test. Pairs of 2D shapes are decided
// here; pairs of 3D shapes by the bounding-volume tests, with the tolerance.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/physics/geometry.h"

class FMatrix4;

// A polygon in world coordinates, for the separating-axis test.
struct _Polygon {
    int32_t Count;  // at most 8
    FVector2 Vertices[FGeometry::MAX_POLYGON_VERTICES];
};

// 1 when the placed shapes overlap, else 0. Sensors never overlap; each shape
// must share a bit with mask and neither may be ignored (0x08); a 2D shape
// never overlaps a 3D one, and meshes overlap nothing.
int FtShapeOverlap(FGeometry::Shape* a, const FMatrix4& ma, FGeometry::Shape* b, const FMatrix4& mb, float tolerance,
                   int mask);

// The pair tests, each on two placed shapes of the kinds named.
int _FtShapeCircleRectangleOverlap(FGeometry::CircleShape* circle, const FMatrix4& mc,
                                   FGeometry::RectangleShape* rectangle, const FMatrix4& mr);
int _FtShapeCiclePolygonOverlap(FGeometry::CircleShape* circle, const FMatrix4& mc, FGeometry::PolygonShape* polygon,
                                const FMatrix4& mp);
int _FtShapeRectangleRectangleOverlap(FGeometry::RectangleShape* a, const FMatrix4& ma, FGeometry::RectangleShape* b,
                                      const FMatrix4& mb);
int _FtShapePolygonPolygonOverlap(FGeometry::PolygonShape* a, const FMatrix4& ma, FGeometry::PolygonShape* b,
                                  const FMatrix4& mb);
// Separating-axis test of two world polygons; touching counts as overlap.
int _FtPolyCollide(const _Polygon& a, const _Polygon& b);
