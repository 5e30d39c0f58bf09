/*
 * Turns a JSON description into engine objects: a simple model, a skeletal model or a lone mesh.
 * Build parses the text and hands it to a builder, which checks a part's keys, reads its visible
 * shape into an Outline, makes a mesh from that, and then adds collision shapes, material and
 * tags. The order of the outline's points is shared ground: blend weights and morph offsets are
 * given per outline point and reach the mesh vertices through MeshData's Sources. Finished objects
 * collect in one list that holds a reference to each, the model first, and Build releases them
 * from last to first when a step refuses. The Reader carries the refusal message, so a failing
 * helper needs to return only false or null. MorphTargets stands apart: it parses the text again
 * for the target names of one part.
 */
#include "tools/ovsmodel.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "engine/app/simplemodel.h"
#include "engine/app/skeletalmodel.h"
#include "engine/core/class.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/graphics/shader.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicssetup.h"
#include "tools/ovsjsonreader.h"
#include "tools/ovsshader.h"

namespace ovsmodel {
using Json = nlohmann::json;

// Bounds on what a description may ask for: enough for any part of the game,
// small enough that no count from a file can make an allocation fail.
const size_t kMaxPoints = 256;
// An int because it is the upper bound handed to Integer. Half of it, 128, bounds a sphere's
// rings, so the largest sphere has two pole bands of 256 triangles and 126 bands of 256 quads:
// 130560 positions.
const int kMaxSegments = 256;
const size_t kMaxParts = 64;
// Bounds one list, not one geometry: the parts of a simple model share a geometry, so 64 parts
// with 64 shapes each can put 4096 shapes into it.
const size_t kMaxShapes = 64;
const size_t kMaxTags = 64;
// A description is a person's text: far below this.
const size_t kMaxDescriptionBytes = size_t(16) << 20;

// The shared checks and those only a model description needs.
struct Reader : FOvsJsonReader {
    // The value must be strictly above 0. Written as a test for what is accepted, it refuses a NaN
    // as well, since a comparison with NaN is false.
    bool Positive(const Json& j, const std::string& key, float& out) {
        if (!Number(j, key, out)) return false;
        return out > 0.0f || Fail(key, "is not above 0");
    }
    // A list of points [x, y]: at least 3, at most high.
    bool Points(const Json& j, const std::string& key, size_t high, std::vector<FVector2>& out) {
        if (!j.is_array()) return Fail(key, "is not an array of points");
        if (j.size() < 3) return Fail(key, "has fewer than 3 points");
        if (j.size() > high) return Fail(key, "has more than " + std::to_string(high) + " points");
        for (size_t i = 0; i < j.size(); i++) {
            std::vector<float> xy;
            // Low and high bound are both 2, so a point with a third coordinate is refused rather
            // than cut short.
            if (!Numbers(j[i], Index(key, i), 2, 2, xy)) return false;
            // Points are appended and nothing is cleared first, so out has to come in empty; after
            // a refusal it still holds the points read so far.
            out.emplace_back(xy[0], xy[1]);
        }
        return true;
    }
};

// The z component of edge ab crossed with edge bc: above 0 for a left turn at b (y up), below 0
// for a right turn, 0 when the three points are in line. For (0,0), (1,0), (1,1) it is 1 * 1 - 0 *
// 0 = 1, a left turn.
float Cross(const FVector2& a, const FVector2& b, const FVector2& c) {
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

// True when the points make a convex polygon of some area that goes once
// around (no point repeated, no turn back, not crossing itself).
bool IsConvex(const std::vector<FVector2>& points) {
    // Needs at least 3 points, which Points has made sure of for its callers. Either direction of
    // travel is accepted; Clockwise sorts that out later for collision polygons.
    size_t n = points.size();
    int sign = 0;
    double turning = 0.0;
    for (size_t i = 0; i < n; i++) {
        const FVector2& a = points[i];
        const FVector2& b = points[(i + 1) % n];
        const FVector2& c = points[(i + 2) % n];
        float cross = Cross(a, b, c);
        if (b.x == a.x && b.y == a.y) return false;
        // Refuses three points in line, and also corners too small to judge: the limit is an
        // absolute size, so two edges of length 0.00001 at a right angle give 1e-10 and fail.
        if (std::fabs(cross) < 1e-9f) return false;
        int s = cross > 0 ? 1 : -1;
        // A convex outline turns the same way at each corner, so the first corner's sign binds the
        // rest.
        if (sign != 0 && s != sign) return false;
        sign = s;
        double ex = b.x - a.x, ey = b.y - a.y, fx = c.x - b.x, fy = c.y - b.y;
        // The signed angle between the two edges, from their cross and dot products. The sum
        // catches what the sign test lets through: a square turns 4 times by 90 degrees, 360 in
        // all, while a five-pointed star drawn in one stroke turns 5 times by 144 degrees to the
        // same side, 720, and is refused.
        turning += std::atan2(ex * fy - ey * fx, ex * fx + ey * fy);
    }
    // Once around: the turns add up to one full circle.
    return std::fabs(std::fabs(turning) - 2.0 * M_PI) < 1e-3;
}

// The points in clockwise order (y up), as collision polygons keep them.
std::vector<FVector2> Clockwise(std::vector<FVector2> points) {
    // Works on its own copy of the points. The outline keeps its order, which matters because
    // weights and morph offsets are matched to outline points by index.
    double area = 0.0;
    for (size_t i = 0; i < points.size(); i++) {
        const FVector2& a = points[i];
        const FVector2& b = points[(i + 1) % points.size()];
        // The shoelace sum, twice the signed area, above 0 for counter-clockwise points. The unit
        // square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2 and is therefore reversed.
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (area > 0.0) std::reverse(points.begin(), points.end());
    return points;
}

// A visible shape: an outline in the plane and a depth along z (0: flat,
// facing -z, the viewer).
struct Outline {
    // The type word from the description. BuildOutline and DeriveShape branch on it, so a new type
    // accepted by ReadOutline needs a look at both.
    std::string Type;
    // At least 3 points, with the first not repeated at the end. Their order is the order in which
    // a description lists "pointWeights" and morph "offsets".
    std::vector<FVector2> Points;
    float Depth = 0.0f;
    float Radius = 0.0f;      // discs and spheres: the collision circle
    int Rings = 0;            // spheres: bands of faces from the front pole to the back one
    FVector2 HalfSize{0, 0};  // boxes and quads: the collision rectangle
};

// Reads the type first, because the set of keys allowed beside it depends on it. Sizes are full
// extents in the description and are halved here, so that the shape sits centred on its own
// origin. Expects a fresh out: fields that a type does not use keep their defaults, such as Depth
// 0 for a quad.
bool ReadOutline(Reader& r, const Json& j, const std::string& key, Outline& out) {
    if (!j.is_object()) return r.Fail(key, "is not an object");
    if (!r.Required(j, key, "type")) return false;
    if (!r.String(j["type"], Reader::Key(key, "type"), out.Type)) return false;
    const std::string& type = out.Type;
    if (type == "box") {
        if (!r.Object(j, key, {"type", "size"}) || !r.Required(j, key, "size")) return false;
        std::vector<float> size;
        if (!r.Numbers(j["size"], Reader::Key(key, "size"), 3, 3, size)) return false;
        for (int i = 0; i < 3; i++) {
            if (size[i] <= 0.0f) return r.Fail(Reader::Index(Reader::Key(key, "size"), i), "is not above 0");
        }
        float x = size[0] / 2, y = size[1] / 2;
        // Bottom left, top left, top right, bottom right, which is the order per-point weights and
        // offsets must follow. A size of [2, 1, 4] gives (-1,-0.5), (-1,0.5), (1,0.5), (1,-0.5),
        // with depth 4.
        out.Points = {FVector2(-x, -y), FVector2(-x, y), FVector2(x, y), FVector2(x, -y)};
        out.Depth = size[2];
        out.HalfSize = FVector2(x, y);
    } else if (type == "quad") {
        if (!r.Object(j, key, {"type", "size"}) || !r.Required(j, key, "size")) return false;
        std::vector<float> size;
        if (!r.Numbers(j["size"], Reader::Key(key, "size"), 2, 2, size)) return false;
        for (int i = 0; i < 2; i++) {
            if (size[i] <= 0.0f) return r.Fail(Reader::Index(Reader::Key(key, "size"), i), "is not above 0");
        }
        float x = size[0] / 2, y = size[1] / 2;
        // Same corner order as a box. Depth is left at 0, which makes BuildOutline stop after the
        // front face.
        out.Points = {FVector2(-x, -y), FVector2(-x, y), FVector2(x, y), FVector2(x, -y)};
        out.HalfSize = FVector2(x, y);
    } else if (type == "disc") {
        if (!r.Object(j, key, {"type", "radius", "segments", "depth"}) || !r.Required(j, key, "radius")) return false;
        if (!r.Positive(j["radius"], Reader::Key(key, "radius"), out.Radius)) return false;
        int segments = 24;
        if (j.contains("segments") &&
            !r.Integer(j["segments"], Reader::Key(key, "segments"), 3, kMaxSegments, segments)) {
            return false;
        }
        if (!r.Number(j, key, "depth", out.Depth)) return false;
        // A depth of exactly 0 is allowed and means a flat disc, whereas an extruded polygon must
        // have a depth above 0.
        if (out.Depth < 0.0f) return r.Fail(Reader::Key(key, "depth"), "is below 0");
        for (int i = 0; i < segments; i++) {
            // Point 0 lies at (radius, 0) and the rest follow counter-clockwise. Dividing by
            // segments rather than segments - 1 keeps the last point from falling on the first: 4
            // segments stand at 0, 90, 180 and 270 degrees.
            float a = FT_TWO_PI * static_cast<float>(i) / static_cast<float>(segments);
            out.Points.emplace_back(out.Radius * std::cos(a), out.Radius * std::sin(a));
        }
    } else if (type == "sphere") {
        if (!r.Object(j, key, {"type", "radius", "segments", "rings"}) || !r.Required(j, key, "radius")) return false;
        if (!r.Positive(j["radius"], Reader::Key(key, "radius"), out.Radius)) return false;
        int segments = 24;
        if (j.contains("segments") &&
            !r.Integer(j["segments"], Reader::Key(key, "segments"), 3, kMaxSegments, segments)) {
            return false;
        }
        // Half as many rings as segments keeps the faces near the equator about square: 24
        // segments give 12 rings. With 3 segments the division gives 1, which is raised to 2,
        // because the front and back poles need a band each.
        out.Rings = std::max(2, segments / 2);
        if (j.contains("rings") && !r.Integer(j["rings"], Reader::Key(key, "rings"), 2, kMaxSegments / 2, out.Rings)) {
            return false;
        }
        // The outline is the sphere's silhouette seen from the front, its equator.
        for (int i = 0; i < segments; i++) {
            // The same angles as BuildSphere uses for its columns, so outline point i and column i
            // share a longitude. That match is what lets the point's index serve as the source of
            // a sphere vertex.
            float a = FT_TWO_PI * static_cast<float>(i) / static_cast<float>(segments);
            out.Points.emplace_back(out.Radius * std::cos(a), out.Radius * std::sin(a));
        }
        out.Depth = 2.0f * out.Radius;
    } else if (type == "polygon" || type == "extrude") {
        bool extrude = type == "extrude";
        if (!r.Object(j, key, {"type", "points", "depth"}) || !r.Required(j, key, "points")) return false;
        if (!r.Points(j["points"], Reader::Key(key, "points"), kMaxPoints, out.Points)) return false;
        // Checked here because the mesh is cut as a fan from the first point and the sides are
        // turned away from the mean of the points; both need a convex outline.
        if (!IsConvex(out.Points)) return r.Fail(Reader::Key(key, "points"), "is not a convex polygon");
        if (extrude) {
            if (!r.Required(j, key, "depth") || !r.Positive(j["depth"], Reader::Key(key, "depth"), out.Depth)) {
                return false;
            }
        } else if (j.contains("depth")) {
            // "depth" is in the key list above for a plain polygon too, so that the mistake is met
            // here with a hint at "extrude".
            return r.Fail(Reader::Key(key, "depth"), "unknown key (a polygon is flat; use \"extrude\")");
        }
    } else {
        return r.Fail(Reader::Key(key, "type"), "\"" + type + "\" is no shape (box, disc, sphere, polygon, extrude or quad)");
    }
    return true;
}

// Collects faces of a mesh: positions, one normal per face, texture
// coordinates per position from the outline's box.
struct MeshData {
    // Faces share no positions: a corner is stored again for each face that touches it, so that it
    // can have a different normal there. A box of 4 outline points becomes 6 faces with 24
    // positions and 12 triangles.
    std::vector<FVector3> Positions;
    std::vector<uint32_t> Sources;  // the outline point each position stands on
    // Three entries per triangle, indexing Positions. The texture coordinate, morph and blend
    // channels reuse this list, as they have one value per position.
    std::vector<uint32_t> Faces;
    std::vector<FVector3> Normals;
    // Runs parallel to Faces but indexes Normals, which is shorter when faces are flat: a box has
    // 36 entries here over 6 normals.
    std::vector<uint32_t> NormalEntries;

    // A convex planar face, turned so that it faces along normal; shaded
    // flat with that normal, or, given one normal per point, smoothly.
    void AddFace(const std::vector<FVector3>& ring, const std::vector<uint32_t>& sources, const FVector3& normal,
                 const std::vector<FVector3>* pointNormals = nullptr) {
        // Taken before the insert, so that the face's local indices 0, 1, 2 can be shifted to
        // where its points land. The same is done for normals below.
        uint32_t base = static_cast<uint32_t>(Positions.size());
        Positions.insert(Positions.end(), ring.begin(), ring.end());
        Sources.insert(Sources.end(), sources.begin(), sources.end());
        uint32_t n = static_cast<uint32_t>(Normals.size());
        if (pointNormals) {
            Normals.insert(Normals.end(), pointNormals->begin(), pointNormals->end());
        } else {
            Normals.push_back(normal);
        }
        // A fan around ring[0]: a ring of n points gives n - 2 triangles. This covers a convex
        // ring exactly and would spill outside a concave one.
        for (uint32_t i = 1; i + 1 < ring.size(); i++) {
            const FVector3 &a = ring[0], &b = ring[i], &c = ring[i + 1];
            // Compares the triangle's own direction with the wanted normal, so callers may pass a
            // ring in either order. A box's front ring runs (-1,-0.5), (-1,0.5), (1,0.5): its
            // cross product has z = -2, which agrees with normal (0,0,-1) and is kept. The same
            // ring for the back face, normal (0,0,1), has its last two corners swapped.
            bool along = (((b - a) ^ (c - a)) | normal) >= 0.0f;
            const uint32_t second = along ? i : i + 1, third = along ? i + 1 : i;
            Faces.insert(Faces.end(), {base, base + second, base + third});
            if (pointNormals) {
                // Uses the same second and third as the positions, so that a corner keeps its own
                // normal after a swap. This needs pointNormals to hold one entry per ring point,
                // in ring order.
                NormalEntries.insert(NormalEntries.end(), {n, n + second, n + third});
            } else {
                // One normal was pushed for the whole face, so the three corners refer to the same
                // entry.
                NormalEntries.insert(NormalEntries.end(), 3, n);
            }
        }
    }
};

// A sphere with its poles on the z axis, the front pole facing the viewer:
// bands of faces between circles of latitude, each face turned outwards and
// shaded smoothly. A vertex stands on the outline (equator) point of its longitude,
// so weights and morph offsets given per outline point follow it.
void BuildSphere(const Outline& outline, MeshData& data) {
    // Adds rings times segments faces, triangles at the two poles and quads between. The defaults
    // of 24 segments and 12 rings give 48 triangles and 240 quads, so 1104 positions and 528
    // triangles.
    const size_t segments = outline.Points.size();
    const int rings = outline.Rings;
    // The point on circle ring (0 is the front pole at z = -radius, rings the back pole) at column
    // segment. Taking the column modulo segments makes the last column meet the first at exactly
    // the same coordinates, with no seam from rounding.
    auto at = [&](int ring, size_t segment) {
        const float polar = FT_PI * static_cast<float>(ring) / static_cast<float>(rings);
        const float around = FT_TWO_PI * static_cast<float>(segment % segments) / static_cast<float>(segments);
        const float r = outline.Radius, s = std::sin(polar);
        return FVector3(r * s * std::cos(around), r * s * std::sin(around), -r * std::cos(polar));
    };
    for (int ring = 0; ring < rings; ring++) {
        for (size_t segment = 0; segment < segments; segment++) {
            const uint32_t a = static_cast<uint32_t>(segment), b = static_cast<uint32_t>((segment + 1) % segments);
            std::vector<FVector3> face;
            std::vector<uint32_t> sources;
            if (ring == 0) {
                // The front pole's band: triangles, the pole being one point.
                face = {at(0, segment), at(1, segment), at(1, segment + 1)};
                // A pole has no longitude of its own, so its copy in this triangle takes outline
                // point a, the column the triangle starts at. The back pole's copy below does the
                // same.
                sources = {a, a, b};
            } else if (ring + 1 == rings) {
                // Here the pole is the far circle, so the two distinct points come from the near
                // one.
                face = {at(ring, segment), at(ring, segment + 1), at(rings, segment)};
                sources = {a, b, a};
            } else {
                face = {at(ring, segment), at(ring, segment + 1), at(ring + 1, segment + 1), at(ring + 1, segment)};
                sources = {a, b, b, a};
            }
            // Outwards: the face's own normal, turned away from the centre.
            FVector3 centre(0, 0, 0);
            // The mean of the face's points. The sphere is centred on the origin, so this vector
            // also points outwards.
            for (const FVector3& point : face) centre = centre + point * (1.0f / static_cast<float>(face.size()));
            FVector3 normal = (face[1] - face[0]) ^ (face[2] - face[0]);
            // This normal serves to turn the triangles in AddFace. The shading comes from the
            // normals per point, which are passed along with it.
            FtVec3Normalize(&normal, &normal);
            if ((normal | centre) < 0.0f) normal = normal * -1.0f;
            // Shaded as a ball: each point's normal points away from the centre.
            std::vector<FVector3> normals;
            // The point lies at distance radius from the origin, so dividing by the radius gives
            // unit length without a normalization.
            for (const FVector3& point : face) normals.push_back(point * (1.0f / outline.Radius));
            data.AddFace(face, sources, normal, &normals);
        }
    }
}

// A flat outline gives one face. One with depth gives a front, a back and a side per edge, 6
// positions per outline point in all: 1536 for the largest polygon of 256 points.
void BuildOutline(const Outline& outline, MeshData& data) {
    if (outline.Type == "sphere") return BuildSphere(outline, data);
    const std::vector<FVector2>& p = outline.Points;
    // The solid is centred on z = 0, so a depth of 4 runs from -2 to 2.
    float half = outline.Depth / 2;
    std::vector<FVector3> front, back;
    std::vector<uint32_t> sources;
    for (const FVector2& point : p) {
        front.emplace_back(point.x, point.y, -half);
        back.emplace_back(point.x, point.y, half);
        // The size before the push is the index of the current point, so sources becomes 0, 1, 2
        // and so on. Front and back share the list, and both ends of a point therefore follow the
        // same weights and offsets.
        sources.push_back(static_cast<uint32_t>(sources.size()));
    }
    data.AddFace(front, sources, FVector3(0, 0, -1));
    if (outline.Depth <= 0.0f) return;
    data.AddFace(back, sources, FVector3(0, 0, 1));
    // Sides face away from the outline's centre.
    FVector2 centre(0, 0);
    // The mean of the points lies inside a convex outline, which is what makes the side test below
    // valid.
    for (const FVector2& point : p) centre = FVector2(centre.x + point.x / p.size(), centre.y + point.y / p.size());
    for (size_t i = 0; i < p.size(); i++) {
        const FVector2& a = p[i];
        const FVector2& b = p[(i + 1) % p.size()];
        // The edge turned by a quarter. Whether that points in or out depends on the direction the
        // outline runs, and descriptions may use either.
        FVector2 normal(b.y - a.y, a.x - b.x);
        // An edge too short to give a direction gets none, not NaN.
        FtVec2Normalize(&normal, &normal);
        float mx = (a.x + b.x) / 2 - centre.x, my = (a.y + b.y) / 2 - centre.y;
        // Flips a normal that points towards the centre. For a box's left edge from (-1,-0.5) to
        // (-1,0.5) the turned edge is (1,0) and the edge's middle lies at (-1,0) from the centre;
        // the product is -1, so the normal becomes (-1,0).
        if (normal.x * mx + normal.y * my < 0) normal = FVector2(-normal.x, -normal.y);
        uint32_t ia = static_cast<uint32_t>(i), ib = static_cast<uint32_t>((i + 1) % p.size());
        // The ring goes along the front edge and returns along the back one, so its sources read
        // a, b, b, a.
        data.AddFace(
            {FVector3(a.x, a.y, -half), FVector3(b.x, b.y, -half), FVector3(b.x, b.y, half), FVector3(a.x, a.y, half)},
            {ia, ib, ib, ia}, FVector3(normal.x, normal.y, 0));
    }
}

template <typename T>
T* Construct(FObject* outer, const std::string& name, const FName& storage) {
    // The cast is sound because the class asked for is T's own. A null result stays null, so
    // callers test for it.
    return static_cast<T*>(FObject::StaticConstructObject(T::StaticGetClass(), outer, FName(name.c_str()), storage, 0));
}

// A morph target: its name and an offset for each point of the outline.
struct MorphTarget {
    std::string Name;
    std::vector<FVector3> Offsets;
};

// Up to four bones and their weights for a vertex.
struct Weights {
    // Slots are filled from the front; an unused one keeps bone 255 and weight 0. Weights of 0.25
    // for bone 0 and 0.75 for bone 1 give bones {0, 1, 255, 255} and values {0.25, 0.75, 0, 0}.
    uint8_t Bones[4] = {255, 255, 255, 255};
    float Values[4] = {0, 0, 0, 0};
};

// The mesh of the outline; with weights (one per outline point) it carries
// the blend weight and blend index channels too.
FMesh* MakeMesh(const Outline& outline, FObject* outer, const std::string& name, const FName& storage,
                const std::vector<Weights>* weights = nullptr, const std::vector<MorphTarget>* morphs = nullptr) {
    // Returns a mesh whose one reference goes to the caller, or null. If weights or morphs are
    // given, they must have one entry per outline point, since they are indexed through Sources
    // without a further check.
    MeshData data;
    BuildOutline(outline, data);
    FMesh* mesh = Construct<FMesh>(outer, name, storage);
    if (!mesh) return nullptr;
    // The counts come first because the copies below write into the storage they set up. On
    // failure the mesh is released here, as the caller has not seen it yet.
    if (!mesh->SetFaceCount(static_cast<uint32_t>(data.Faces.size() / 3)) ||
        !mesh->SetVertexCount(static_cast<uint32_t>(data.Positions.size()))) {
        mesh->Release();
        return nullptr;
    }
    // Copied as raw bytes, which relies on FVector3 being three packed floats. The normal channel,
    // declared as KIND_FLOAT3, relies on the same.
    std::memcpy(static_cast<void*>(mesh->GetVertexPtr(0)), data.Positions.data(),
                data.Positions.size() * sizeof(FVector3));
    std::memcpy(mesh->GetFaceIndices()->GetIndexPtr(), data.Faces.data(), data.Faces.size() * 4);

    FMesh::Attribute* normals = new FMesh::Attribute(FMesh::UsageNormal, FMesh::KIND_FLOAT3, 0);
    normals->SetAttributeCount(static_cast<uint32_t>(data.Normals.size()));
    std::memcpy(normals->GetAttributePtr(), data.Normals.data(), data.Normals.size() * sizeof(FVector3));
    // Normals need an index list of their own: on flat faces there is one normal for several
    // positions, so the face indices would not fit.
    FMesh::Indices* normalIndices = new FMesh::Indices();
    normalIndices->SetIndexCount(static_cast<uint32_t>(data.NormalEntries.size()));
    std::memcpy(normalIndices->GetIndexPtr(), data.NormalEntries.data(), data.NormalEntries.size() * 4);
    // The -1 marks a channel that belongs to no morph target; the targets below pass their number
    // there.
    mesh->AddChannel(normals, normalIndices, -1, 0);
    // Gives up the reference from new. The channel lives on through the one the mesh holds, and
    // the same pattern repeats for the other channels.
    normals->Release();
    normalIndices->Release();

    // Texture coordinates span the outline's box: u to the right, v down.
    float x0 = outline.Points[0].x, x1 = x0, y0 = outline.Points[0].y, y1 = y0;
    for (const FVector2& point : outline.Points) {
        x0 = std::min(x0, point.x);
        x1 = std::max(x1, point.x);
        y0 = std::min(y0, point.y);
        y1 = std::max(y1, point.y);
    }
    std::vector<FVector2> uvs;
    for (const FVector3& position : data.Positions) {
        // Neither divisor is 0, since an outline has some area. For a box of 2 by 1 the top left
        // (-1,0.5) maps to (0,0) and the bottom right (1,-0.5) to (1,1). z plays no part, so the
        // front and back ends of a side have equal coordinates.
        uvs.emplace_back((position.x - x0) / (x1 - x0), (y1 - position.y) / (y1 - y0));
    }
    FMesh::Attribute* texCoords = new FMesh::Attribute(FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, 0);
    texCoords->SetAttributeCount(static_cast<uint32_t>(uvs.size()));
    std::memcpy(texCoords->GetAttributePtr(), uvs.data(), uvs.size() * sizeof(FVector2));
    FMesh::Indices* uvIndices = new FMesh::Indices();
    uvIndices->SetIndexCount(static_cast<uint32_t>(data.Faces.size()));
    // There is one coordinate per position, in the same order, so the face indices serve
    // unchanged.
    std::memcpy(uvIndices->GetIndexPtr(), data.Faces.data(), data.Faces.size() * 4);
    mesh->AddChannel(texCoords, uvIndices, -1, 0);
    texCoords->Release();
    uvIndices->Release();

    // Target t: the positions of the morphed shape, one per vertex, in a
    // channel of sub-channel t, where the Wii shader's skinning reads it.
    for (size_t t = 0; morphs && t < morphs->size(); t++) {
        const MorphTarget& target = (*morphs)[t];
        FMesh::Attribute* positions = new FMesh::Attribute(FMesh::UsagePosition, FMesh::KIND_FLOAT3, 0);
        const uint32_t count = static_cast<uint32_t>(data.Positions.size());
        positions->SetAttributeCount(count);
        FVector3* moved = static_cast<FVector3*>(positions->GetAttributePtr());
        for (uint32_t v = 0; v < count; v++) {
            // Looked up by outline point, not by vertex. The copies of a corner in different faces
            // thus move together and the faces stay joined.
            const FVector3& offset = target.Offsets[data.Sources[v]];
            const FVector3& p = data.Positions[v];
            // The target stores where the vertex ends up, not how far it moves: an offset of [0.5,
            // 0] on (1, 0.5, -2) is stored as (1.5, 0.5, -2). The offset applies alike to the
            // front and back copies of a point.
            moved[v] = FVector3(p.x + offset.x, p.y + offset.y, p.z + offset.z);
        }
        FMesh::Indices* indices = new FMesh::Indices();
        indices->SetIndexCount(static_cast<uint32_t>(data.Faces.size()));
        std::memcpy(indices->GetIndexPtr(), data.Faces.data(), data.Faces.size() * 4);
        // The target's place in the list becomes its sub-channel, so the order of "morphs" in the
        // description carries meaning. MorphTargets returns the names in that order.
        mesh->AddChannel(positions, indices, static_cast<int32_t>(t), 0);
        positions->Release();
        indices->Release();
    }

    if (weights) {
        FMesh::Attribute* blendWeights = new FMesh::Attribute(FMesh::UsageBlendWeights, FMesh::KIND_FLOAT4, 0);
        FMesh::Attribute* blendIndices = new FMesh::Attribute(FMesh::UsageBlendIndices, FMesh::KIND_UBYTE4, 0);
        uint32_t count = static_cast<uint32_t>(data.Positions.size());
        blendWeights->SetAttributeCount(count);
        blendIndices->SetAttributeCount(count);
        float* values = static_cast<float*>(blendWeights->GetAttributePtr());
        uint8_t* bones = static_cast<uint8_t*>(blendIndices->GetAttributePtr());
        for (uint32_t v = 0; v < count; v++) {
            // Vertices made from the same outline point get identical weights, which keeps
            // neighbouring faces together when the bones move.
            const Weights& w = (*weights)[data.Sources[v]];
            std::memcpy(values + 4 * v, w.Values, sizeof w.Values);
            std::memcpy(bones + 4 * v, w.Bones, sizeof w.Bones);
        }
        // The two channels have an index list each, though the contents are the same, because a
        // list is handed over together with its attribute.
        for (FMesh::Attribute* attribute : {blendWeights, blendIndices}) {
            FMesh::Indices* indices = new FMesh::Indices();
            indices->SetIndexCount(static_cast<uint32_t>(data.Faces.size()));
            std::memcpy(indices->GetIndexPtr(), data.Faces.data(), data.Faces.size() * 4);
            mesh->AddChannel(attribute, indices, -1, 0);
            attribute->Release();
            indices->Release();
        }
    }
    return mesh;
}

// A placement in the plane: "position" [x, y] or [x, y, z], "angle" in degrees about z.
bool ReadPlacement(Reader& r, const Json& j, const std::string& key, FVector3& position, float& angle) {
    // The outputs are set before anything is read, so a description with neither key means the
    // origin without a turn.
    position = FVector3(0, 0, 0);
    angle = 0.0f;
    if (j.contains("position")) {
        std::vector<float> p;
        if (!r.Numbers(j["position"], Reader::Key(key, "position"), 2, 3, p)) return false;
        // A position of two numbers lies in the plane z = 0.
        position = FVector3(p[0], p[1], p.size() > 2 ? p[2] : 0.0f);
    }
    float degrees = 0.0f;
    if (!r.Number(j, key, "angle", degrees)) return false;
    angle = FtDegreeToRadian(degrees);
    return true;
}

// Turn about z first, then move, so that the turn goes around the object's own origin. PlaceShape
// applies the same order to collision shapes by hand; the two must agree or the shapes drift away
// from the visible part.
FMatrix4 Placement(const FVector3& position, float angle) {
    FMatrix4 rotation, translation, out;
    FtMatrixRotationZ(&rotation, angle);
    FtMatrixTranslation(&translation, position.x, position.y, position.z);
    FtMatrixMultiply(&out, &rotation, &translation);
    return out;
}

struct ShapeFlag {
    const char* Name;
    uint8_t Bit;
};
// Maps the words of a description to flag bits. The refusal in ReadShapeFlags spells the words out
// by hand, so a new entry has to be added there too.
const ShapeFlag kShapeFlags[] = {{"sensor", FGeometry::SHAPE_SENSOR},
                                 {"overlap", FGeometry::SHAPE_OVERLAP},
                                 {"ignore", FGeometry::SHAPE_IGNORE},
                                 {"notphysics", FGeometry::SHAPE_NOT_PHYSICS}};

// "flags" (names) and "groups" (overlap-group bits) into a flags byte.
bool ReadShapeFlags(Reader& r, const Json& j, const std::string& key, uint8_t& flags) {
    // Bits are added to flags and none is cleared, so whatever the caller set beforehand stays. A
    // flag named twice does no harm.
    if (j.contains("flags")) {
        const Json& list = j["flags"];
        std::string listKey = Reader::Key(key, "flags");
        if (!list.is_array()) return r.Fail(listKey, "is not an array of flag names");
        for (size_t i = 0; i < list.size(); i++) {
            std::string name;
            if (!r.String(list[i], Reader::Index(listKey, i), name)) return false;
            bool known = false;
            for (const ShapeFlag& flag : kShapeFlags) {
                if (name == flag.Name) {
                    flags |= flag.Bit;
                    known = true;
                }
            }
            if (!known) {
                return r.Fail(Reader::Index(listKey, i),
                              "\"" + name + "\" is no flag (sensor, overlap, ignore or notphysics)");
            }
        }
    }
    if (j.contains("groups")) {
        int groups = 0;
        if (!r.Integer(j["groups"], Reader::Key(key, "groups"), 0, 255, groups)) return false;
        // Groups go into the same byte as the named flags, and the range of 0 to 255 covers all
        // eight bits. A groups value can therefore set the bit of a named flag as well.
        flags |= static_cast<uint8_t>(groups);
    }
    return true;
}

// Rotates and moves a shape's frame by the part's placement: a 2D shape in
// the plane, a 3D shape in space (the part's depth included).
void PlaceShape(FGeometry::Shape* shape, const FVector3& partPosition, float partAngle) {
    // Expects the shape's frame to be set already, relative to the part, and changes it to the
    // model's frame. Calling it twice would apply the placement twice.
    float c = std::cos(partAngle), s = std::sin(partAngle);
    if (shape->Is2D()) {
        auto* flat = static_cast<FGeometry::Shape2D*>(shape);
        FVector2 p = flat->Position;
        // Turns the shape's position about the part's origin, then adds the part's position; the
        // part's z is dropped. With the part at (3,0) turned by 90 degrees, a shape at (1,0) lands
        // at (3 + 0 - 0, 0 + 1 + 0) = (3,1).
        flat->Position = FVector2(partPosition.x + c * p.x - s * p.y, partPosition.y + s * p.x + c * p.y);
        flat->Angle += partAngle;
        return;
    }
    auto* solid = static_cast<FGeometry::Shape3D*>(shape);
    FVector3 p = solid->Position;
    solid->Position =
        FVector3(partPosition.x + c * p.x - s * p.y, partPosition.y + s * p.x + c * p.y, partPosition.z + p.z);
    // The shape's own turn first, then the part's.
    FQuaternion turn, turned;
    FtQuaternionRotationYawPitchRoll(&turn, 0.0f, 0.0f, partAngle);
    FtQuaternionMultiply(&turned, &solid->Rotation, &turn);
    solid->Rotation = turned;
}

// Copies the points into the shape's fixed array without checking the count, so callers must keep
// to MAX_POLYGON_VERTICES: DeriveShape tests for it and ReadShape passes it as the limit to
// Points. The caller owns the reference returned.
FGeometry::PolygonShape* MakePolygon(const std::vector<FVector2>& points) {
    FGeometry::PolygonShape* polygon = new FGeometry::PolygonShape();
    std::vector<FVector2> clockwise = Clockwise(points);
    polygon->VertexCount = static_cast<int32_t>(clockwise.size());
    for (size_t i = 0; i < clockwise.size(); i++) polygon->Vertices[i] = clockwise[i];
    return polygon;
}

// The collision shape of a visible shape, or null with a refusal.
FGeometry::Shape2D* DeriveShape(Reader& r, const Outline& outline, const std::string& key) {
    // A sphere collides as its silhouette in the plane, a circle of the same radius. The number of
    // segments does not matter here, so a disc of 24 points is not held to the polygon limit
    // below.
    if (outline.Type == "disc" || outline.Type == "sphere") {
        FGeometry::CircleShape* circle = new FGeometry::CircleShape();
        circle->Radius = outline.Radius;
        return circle;
    }
    if (outline.Type == "box" || outline.Type == "quad") {
        FGeometry::RectangleShape* rectangle = new FGeometry::RectangleShape();
        rectangle->HalfSize = outline.HalfSize;
        return rectangle;
    }
    // Polygons and extruded ones are what reaches this point. A mesh outline may have up to 256
    // points, far more than a collision polygon can hold.
    if (outline.Points.size() > FGeometry::MAX_POLYGON_VERTICES) {
        r.Fail(key, "the outline has more than 8 points, too many for a collision polygon: give \"collision\" shapes");
        return nullptr;
    }
    return MakePolygon(outline.Points);
}

// Names of parts, tags and shapes: 1 to room characters, without the path's ".".
bool ReadName(Reader& r, const Json& j, const std::string& key, size_t room, std::string& name) {
    if (!r.String(j, key, name)) return false;
    // The size is counted in bytes, so a letter outside ASCII uses up more than one of the room.
    // Callers lower the room where a suffix will be added to the name.
    if (name.empty() || name.size() > room) {
        return r.Fail(key, "is not a name of 1 to " + std::to_string(room) + " characters");
    }
    if (name.find('.') != std::string::npos || name.find('"') != std::string::npos) {
        return r.Fail(key, "holds \".\" or a quote");
    }
    return true;
}

// Sizes above 0, count of them, at key.
bool ReadSizes(Reader& r, const Json& j, const std::string& key, size_t count, std::vector<float>& out) {
    if (!r.Numbers(j, key, count, count, out)) return false;
    for (size_t i = 0; i < count; i++) {
        if (out[i] <= 0.0f) return r.Fail(Reader::Index(key, i), "is not above 0");
    }
    return true;
}

// A collision shape described in the file, in the part's frame: a 2D shape
// for the physics world and overlap tests, or a 3D shape for overlap tests
// only (the physics device makes no bodies from them).
FGeometry::Shape* ReadShape(Reader& r, const Json& j, const std::string& key) {
    // Works in two stages. Up to the creation of the shape a refusal can simply return null; from
    // then on failures run through ok, so that the one exit below releases the shape. The caller
    // owns the shape returned.
    if (!j.is_object()) {
        r.Fail(key, "is not an object");
        return nullptr;
    }
    if (!r.Required(j, key, "type")) return nullptr;
    std::string type;
    if (!r.String(j["type"], Reader::Key(key, "type"), type)) return nullptr;
    // The one key that gives the shape its extent. For a capsule the value goes unused, as that
    // type lists its two keys itself.
    const char* sizeKey = type == "circle" || type == "sphere" ? "radius"
                          : type == "polygon"                  ? "points"
                                                               : "size";
    bool known = true;
    if (type == "capsule") {
        known = r.Object(j, key, {"type", "name", "radius", "height", "position", "angle", "flags", "groups"}) &&
                r.Required(j, key, "radius") && r.Required(j, key, "height");
    } else if (type == "circle" || type == "rectangle" || type == "polygon" || type == "sphere" || type == "box") {
        known = r.Object(j, key, {"type", "name", sizeKey, "position", "angle", "flags", "groups"}) &&
                r.Required(j, key, sizeKey);
    } else {
        r.Fail(Reader::Key(key, "type"), "\"" + type +
                                             "\" is no collision shape (circle, rectangle or polygon; box, sphere "
                                             "or capsule for overlap tests)");
        return nullptr;
    }
    if (!known) return nullptr;
    std::vector<float> size;
    FGeometry::Shape* shape = nullptr;
    if (type == "circle" || type == "sphere") {
        size.resize(1);
        // Extents are read before the shape is made, here and in the other branches, so the early
        // returns have nothing to release.
        if (!r.Positive(j["radius"], Reader::Key(key, "radius"), size[0])) return nullptr;
        if (type == "circle") {
            auto* circle = new FGeometry::CircleShape();
            circle->Radius = size[0];
            shape = circle;
        } else {
            auto* sphere = new FGeometry::SphereShape();
            sphere->Radius = size[0];
            shape = sphere;
        }
    } else if (type == "capsule") {
        float radius = 0, height = 0;
        if (!r.Positive(j["radius"], Reader::Key(key, "radius"), radius) ||
            !r.Positive(j["height"], Reader::Key(key, "height"), height)) {
            return nullptr;
        }
        auto* capsule = new FGeometry::CapsuleShape();
        capsule->Radius = radius;
        capsule->Height = height;
        shape = capsule;
    } else if (type == "rectangle") {
        if (!ReadSizes(r, j["size"], Reader::Key(key, "size"), 2, size)) return nullptr;
        auto* rectangle = new FGeometry::RectangleShape();
        // Sizes are full extents in the description and half extents in the shape: [2, 1] becomes
        // (1, 0.5).
        rectangle->HalfSize = FVector2(size[0] / 2, size[1] / 2);
        shape = rectangle;
    } else if (type == "box") {
        if (!ReadSizes(r, j["size"], Reader::Key(key, "size"), 3, size)) return nullptr;
        auto* box = new FGeometry::BoxShape();
        box->HalfSize = FVector3(size[0] / 2, size[1] / 2, size[2] / 2);
        shape = box;
    } else {
        std::vector<FVector2> points;
        // The limit is that of a collision polygon, so MakePolygon can copy the points without a
        // test.
        if (!r.Points(j["points"], Reader::Key(key, "points"), FGeometry::MAX_POLYGON_VERTICES, points)) return nullptr;
        if (!IsConvex(points)) {
            r.Fail(Reader::Key(key, "points"), "is not a convex polygon");
            return nullptr;
        }
        shape = MakePolygon(points);
    }
    FVector3 position;
    float angle = 0;
    std::string name;
    bool ok = ReadPlacement(r, j, key, position, angle) &&
              (!j.contains("name") || ReadName(r, j["name"], Reader::Key(key, "name"), 63, name));
    // A 3D shape is for overlap tests unless told otherwise. The presence of "flags" turns this
    // default off, even if the list is empty; "groups" alone does not.
    if (ok && shape->Is3D() && !j.contains("flags")) shape->Flags |= FGeometry::SHAPE_OVERLAP;
    ok = ok && ReadShapeFlags(r, j, key, shape->Flags);
    // The flags of which a 3D shape needs at least one. "sensor" is left out, so it does not
    // suffice by itself.
    const uint8_t outOfWorld = FGeometry::SHAPE_OVERLAP | FGeometry::SHAPE_IGNORE | FGeometry::SHAPE_NOT_PHYSICS;
    if (ok && shape->Is3D() && !(shape->Flags & outOfWorld)) {
        // Fail returns false, so this records the message and sets ok in one step.
        ok = r.Fail(Reader::Key(key, "flags"),
                    "asks a 3D shape to be a physics shape: give it \"overlap\", \"ignore\" or \"notphysics\"");
    }
    if (!ok) {
        shape->Release();
        return nullptr;
    }
    // An unnamed shape keeps the name it was made with; ReadShapeList compares with FName::NONE to
    // leave such shapes out of its check for duplicates.
    if (!name.empty()) shape->Name = FName(name.c_str());
    if (shape->Is2D()) {
        auto* flat = static_cast<FGeometry::Shape2D*>(shape);
        // A 2D shape has no depth, so a third coordinate in its "position" is read but not kept.
        flat->Position = FVector2(position.x, position.y);
        flat->Angle = angle;
    } else {
        auto* solid = static_cast<FGeometry::Shape3D*>(shape);
        solid->Position = position;
        // The angle is passed as roll, the turn about z, with yaw and pitch 0, just as PlaceShape
        // does for the part's turn.
        FtQuaternionRotationYawPitchRoll(&solid->Rotation, 0.0f, 0.0f, angle);
    }
    return shape;
}

// What the two kinds of model share in a part: its name, visible shape and
// placement, and its shader.
struct PartBase {
    std::string Name;
    Outline Shape;
    FVector3 Position{0, 0, 0};
    float Angle = 0;
    // A shader made for this part is owned through the objects list. One that belongs to another
    // object is owned here, with Referenced set.
    FShader* Shader = nullptr;
    // A shader of another object, held until the part holds it.
    bool Referenced = false;
    PartBase() = default;
    // A copy would release a referenced shader a second time, so copying is ruled out.
    PartBase(const PartBase&) = delete;
    PartBase& operator=(const PartBase&) = delete;
    ~PartBase() {
        // Runs at the end of a builder's loop step, after AddPart, and also on the early returns
        // in between, so a refusal cannot leak the reference.
        if (Referenced) Shader->Release();
    }
};

// Reads a part's common keys and makes its shader (kept in objects).
bool ReadPartBase(Reader& r, const Json& part, const std::string& key, std::set<std::string>& names, FObject* model,
                  const FName& storage, const FOvsModel::Resolver& resolve, std::vector<FObject*>& objects,
                  PartBase& out) {
    if (!r.Required(part, key, "name") || !r.Required(part, key, "shape")) return false;
    // Room for the longest suffix of the part's objects ("Shader").
    if (!ReadName(r, part["name"], Reader::Key(key, "name"), 57, out.Name)) return false;
    // The name is claimed at once, and a later part with the same name is the one reported. The
    // mesh and shader names are built from it, so they stay distinct too.
    if (!names.insert(out.Name).second) return r.Fail(Reader::Key(key, "name"), "names an earlier part");
    if (!ReadOutline(r, part["shape"], Reader::Key(key, "shape"), out.Shape)) return false;
    if (!ReadPlacement(r, part, key, out.Position, out.Angle)) return false;
    bool made = true;
    std::string error;
    // Without a description a part has a standard shader with its defaults.
    out.Shader = FOvsShader::Read(part.contains("shader") ? part["shader"] : Json::object(), r.File,
                                  Reader::Key(key, "shader"), model, out.Name + "Shader", storage, resolve, made, error);
    if (!out.Shader) {
        // The shader reader reports through its own error text; it is taken over only if the
        // Reader has not noted a message already.
        if (r.Error.empty()) r.Error = error;
        return false;
    }
    if (made) {
        // Comes after the model in the list, so a failed build releases the shader before the
        // model that is its outer.
        objects.push_back(out.Shader);
    } else {
        out.Referenced = true;
    }
    return true;
}

// The parts array: present, not empty, bounded.
bool ReadPartList(Reader& r, const Json& j, const Json*& parts) {
    if (!r.Required(j, "", "parts")) return false;
    // Points into j and copies nothing, so j has to outlive its use.
    parts = &j["parts"];
    if (!parts->is_array()) return r.Fail("parts", "is not an array");
    if (parts->empty()) return r.Fail("parts", "is empty: a model has at least one part");
    if (parts->size() > kMaxParts) return r.Fail("parts", "has more than " + std::to_string(kMaxParts) + " parts");
    return true;
}

// A list of collision shapes at key, each in the frame given.
// Shape names are unique within the list and names (the names the geometry
// holds already), so that parts find shapes by name.
bool ReadShapeList(Reader& r, const Json& list, const std::string& key, std::set<std::string>& names,
                   std::vector<FGeometry::Shape*>& shapes) {
    // All or nothing: on success the caller owns a reference to each shape in the list, on a
    // refusal none. The list must be empty on entry, because a refusal releases everything in it.
    if (!list.is_array()) return r.Fail(key, "is not an array of shapes");
    if (list.size() > kMaxShapes) return r.Fail(key, "has more than " + std::to_string(kMaxShapes) + " shapes");
    for (size_t s = 0; s < list.size(); s++) {
        FGeometry::Shape* shape = ReadShape(r, list[s], Reader::Index(key, s));
        // Inserting and testing are one step here. Names claimed by earlier lists count as well,
        // as the simple model passes the same set for all its parts.
        if (shape && shape->Name != FName::NONE && !names.insert(static_cast<const char*>(shape->Name)).second) {
            r.Fail(Reader::Key(Reader::Index(key, s), "name"),
                   "\"" + std::string(static_cast<const char*>(shape->Name)) + "\" names an earlier shape of the geometry");
            // This shape is not in the list yet, so it is released by itself; setting it to null
            // then leads into the common clean-up.
            shape->Release();
            shape = nullptr;
        }
        if (!shape) {
            for (FGeometry::Shape* made : shapes) made->Release();
            shapes.clear();
            return false;
        }
        shapes.push_back(shape);
    }
    return true;
}

// The model's material, when described (null otherwise, or on a refusal).
bool ReadMaterial(Reader& r, const Json& j, FObject* model, const FName& storage, std::vector<FObject*>& objects,
                  FMaterial*& material) {
    material = nullptr;
    if (!j.contains("material")) return true;
    const Json& m = j["material"];
    if (!r.Object(m, "material", {"density", "friction", "restitution"})) return false;
    material = Construct<FMaterial>(model, "Material", storage);
    if (!material) return r.Fail("material", "no material can be made");
    // Listed before the values are read, so a refusal below needs no release of its own.
    objects.push_back(material);
    // Starts from the friction the new material has, so leaving out "friction" keeps that value.
    float friction = material->DynamicFriction;
    if (!r.Number(m, "material", "density", material->Density) || !r.Number(m, "material", "friction", friction) ||
        !r.Number(m, "material", "restitution", material->Restitution)) {
        return false;
    }
    if (material->Density < 0) return r.Fail("material.density", "is below 0");
    if (friction < 0) return r.Fail("material.friction", "is below 0");
    if (material->Restitution < 0) return r.Fail("material.restitution", "is below 0");
    // The description knows a single friction, used for both the resting and the sliding case.
    // Without the key, the static value is set to the material's dynamic one.
    material->DynamicFriction = material->StaticFriction = friction;
    return true;
}

// Each tag's name, placement and (skeletal models) bone, handed to add.
bool ReadTags(Reader& r, const Json& j, const std::function<int(const std::string&)>* findBone,
              const std::function<void(int, const std::string&, const FMatrix4&)>& add) {
    if (!j.contains("tags")) return true;
    const Json& tags = j["tags"];
    if (!tags.is_array()) return r.Fail("tags", "is not an array");
    if (tags.size() > kMaxTags) return r.Fail("tags", "has more than " + std::to_string(kMaxTags) + " tags");
    std::set<std::string> names;
    for (size_t i = 0; i < tags.size(); i++) {
        const Json& tag = tags[i];
        std::string key = Reader::Index("tags", i);
        // findBone is null for a simple model, which has no bones; "bone" is then not among the
        // allowed keys.
        bool ok = findBone ? r.Object(tag, key, {"name", "bone", "position", "angle"})
                           : r.Object(tag, key, {"name", "position", "angle"});
        if (!ok || !r.Required(tag, key, "name")) return false;
        std::string tagName;
        if (!ReadName(r, tag["name"], Reader::Key(key, "name"), 63, tagName)) return false;
        if (!names.insert(tagName).second) return r.Fail(Reader::Key(key, "name"), "names an earlier tag");
        // -1 stands for a tag without a bone. It is passed on to add, and the simple model's
        // callback ignores it.
        int bone = -1;
        if (findBone && tag.contains("bone")) {
            std::string boneName;
            if (!r.String(tag["bone"], Reader::Key(key, "bone"), boneName)) return false;
            bone = (*findBone)(boneName);
            if (bone < 0) return r.Fail(Reader::Key(key, "bone"), "\"" + boneName + "\" is no bone of the model");
        }
        FVector3 position;
        float angle = 0;
        if (!ReadPlacement(r, tag, key, position, angle)) return false;
        // Handed over one by one, so tags before a faulty one are on the model already when the
        // refusal comes. The caller then gives up the whole model.
        add(bone, tagName, Placement(position, angle));
    }
    return true;
}

// Builds the model, its one geometry and then its parts. Objects are listed as soon as they exist,
// so any later return of false leaves the clean-up to Build. Collision shapes are the exception:
// they are not listed and have to be released here.
bool BuildModel(Reader& r, const Json& j, FObject* outer, const FName& name, const FName& storage,
                const FOvsModel::Resolver& resolve, std::vector<FObject*>& objects) {
    if (!r.Object(j, "", {"kind", "parts", "material", "tags"})) return false;
    const Json* parts = nullptr;
    if (!ReadPartList(r, j, parts)) return false;

    FSimpleModel* model = Construct<FSimpleModel>(outer, static_cast<const char*>(name), storage);
    if (!model) return r.Fail("", "no model can be made");
    objects.push_back(model);
    FGeometry* geometry = Construct<FGeometry>(model, "Geometry", storage);
    if (!geometry) return r.Fail("", "no geometry can be made");
    objects.push_back(geometry);
    model->SetGeometry(geometry);

    std::set<std::string> partNames;
    // Every part's shapes go into the one geometry: their names are unique across the parts.
    std::set<std::string> shapeNames;
    for (size_t i = 0; i < parts->size(); i++) {
        const Json& part = (*parts)[i];
        std::string key = Reader::Index("parts", i);
        if (!r.Object(part, key, {"name", "shape", "position", "angle", "shader", "collision", "groups"})) return false;
        // Lives for one pass of the loop, which bounds how long a referenced shader is held.
        PartBase base;
        if (!ReadPartBase(r, part, key, partNames, model, storage, resolve, objects, base)) return false;
        FMesh* mesh = MakeMesh(base.Shape, model, base.Name + "Mesh", storage);
        if (!mesh) return r.Fail(key, "no mesh can be made");
        objects.push_back(mesh);
        int index = model->AddPart(FName(base.Name.c_str()), mesh, base.Shader);
        // A negative index means that the part was not added, and GetPart must not be asked for
        // it.
        FModel::ModelPart* added = index >= 0 ? model->GetPart(0, index) : nullptr;
        if (!added) return r.Fail(key, "the part cannot be added");
        static_cast<FModel::SimpleModelPart*>(added)->SetTransform(Placement(base.Position, base.Angle));

        std::vector<FGeometry::Shape*> shapes;
        // The presence of the key decides: an empty list gives the part no collision at all, while
        // leaving the key out derives a shape from the outline.
        if (part.contains("collision")) {
            if (part.contains("groups")) {
                return r.Fail(Reader::Key(key, "groups"), "is for derived shapes; give each shape its groups");
            }
            if (!ReadShapeList(r, part["collision"], Reader::Key(key, "collision"), shapeNames, shapes)) return false;
        } else {
            FGeometry::Shape2D* shape = DeriveShape(r, base.Shape, Reader::Key(key, "shape"));
            if (!shape) return false;
            shapes.push_back(shape);
            // On the part itself only "groups" can be present, as "flags" is not among the part's
            // keys. The shape is not held by the geometry yet, so a refusal releases it here.
            if (!ReadShapeFlags(r, part, key, shape->Flags)) {
                shape->Release();
                return false;
            }
        }
        for (FGeometry::Shape* shape : shapes) {
            // The geometry is shared by the parts and has no placement per part, so the part's
            // placement is worked into the shape before it is added.
            PlaceShape(shape, base.Position, base.Angle);
            geometry->AddShape(shape);
            // The geometry keeps its own reference; this one came from reading or deriving the
            // shape.
            shape->Release();
        }
    }

    FMaterial* material = nullptr;
    if (!ReadMaterial(r, j, model, storage, objects, material)) return false;
    if (material) model->SetMaterial(material);
    if (!ReadTags(r, j, nullptr, [&](int, const std::string& tag, const FMatrix4& placement) {
            model->AddTag(FName(tag.c_str()), placement);
        })) {
        return false;
    }
    // Comes last, when the parts, their transforms and the geometry are complete.
    model->UpdateBounds();
    return true;
}

// A weights object {"BONE": weight, ...}: one to four bones, each weight 0
// to 1, the sum 1 within 1e-3.
bool ReadWeights(Reader& r, const Json& j, const std::string& key, const std::map<std::string, int>& bones,
                 Weights& out) {
    // An out that has not been used before is expected, since slots beyond the named bones are not
    // reset here.
    if (!j.is_object() || j.empty()) return r.Fail(key, "is not an object of bone names and weights");
    // This limit also protects the loop below, where n indexes arrays of four.
    if (j.size() > 4) return r.Fail(key, "names more than 4 bones");
    double sum = 0;
    int n = 0;
    for (auto it = j.begin(); it != j.end(); ++it, n++) {
        std::string weightKey = Reader::Key(key, it.key());
        auto bone = bones.find(it.key());
        if (bone == bones.end()) return r.Fail(weightKey, "is no bone of the model");
        float weight = 0;
        if (!r.Number(it.value(), weightKey, weight)) return false;
        if (weight < 0 || weight > 1) return r.Fail(weightKey, "is not from 0 to 1");
        // Fits a byte and cannot be mistaken for the empty mark 255, because a model has at most
        // 254 bones.
        out.Bones[n] = static_cast<uint8_t>(bone->second);
        out.Values[n] = weight;
        sum += weight;
    }
    // Weights are stored as given and not rescaled, hence the narrow tolerance. Three times 0.3333
    // adds up to 0.9999 and passes; three times 0.33 gives 0.99 and is refused.
    if (std::fabs(sum - 1.0) > 1e-3) {
        return r.Fail(key, "the weights add up to " + std::to_string(sum) + ", not 1 (within 1e-3)");
    }
    return true;
}

// A part's "morphs": named targets, each an offset ([x, y] or [x, y, z]) for
// every point of the shape's outline, as "pointWeights" gives weights.
bool ReadMorphs(Reader& r, const Json& list, const std::string& key, size_t points, std::vector<MorphTarget>& out) {
    if (!list.is_array()) return r.Fail(key, "is not an array of morph targets");
    if (list.size() > FOvsModel::kMaxMorphTargets) {
        return r.Fail(key, "has more than " + std::to_string(FOvsModel::kMaxMorphTargets) +
                               " targets, the weights a draw record carries");
    }
    std::set<std::string> names;
    for (size_t i = 0; i < list.size(); i++) {
        const Json& morph = list[i];
        const std::string morphKey = Reader::Index(key, i);
        if (!r.Object(morph, morphKey, {"name", "offsets"}) || !r.Required(morph, morphKey, "name") ||
            !r.Required(morph, morphKey, "offsets")) {
            return false;
        }
        MorphTarget target;
        if (!ReadName(r, morph["name"], Reader::Key(morphKey, "name"), 63, target.Name)) return false;
        if (!names.insert(target.Name).second) return r.Fail(Reader::Key(morphKey, "name"), "names an earlier target");
        const Json& offsets = morph["offsets"];
        const std::string offsetsKey = Reader::Key(morphKey, "offsets");
        // The count must match exactly, because MakeMesh reads the offsets by outline point index.
        // A point that stays put still needs its [0, 0].
        if (!offsets.is_array() || offsets.size() != points) {
            return r.Fail(offsetsKey, "is not an array of one offset per point of the shape's outline (" +
                                          std::to_string(points) + ")");
        }
        for (size_t p = 0; p < offsets.size(); p++) {
            std::vector<float> xyz;
            if (!r.Numbers(offsets[p], Reader::Index(offsetsKey, p), 2, 3, xyz)) return false;
            target.Offsets.emplace_back(xyz[0], xyz[1], xyz.size() > 2 ? xyz[2] : 0.0f);
        }
        out.push_back(std::move(target));
    }
    return true;
}

// The steps depend on each other: bones are sorted and placed first, since weights, inverse bind
// matrices, bodies and tags need their final indices. As in BuildModel, objects are listed when
// made and Build cleans up after a refusal.
bool BuildSkeletal(Reader& r, const Json& j, FObject* outer, const FName& name, const FName& storage,
                   const FOvsModel::Resolver& resolve, std::vector<FObject*>& objects) {
    if (!r.Object(j, "", {"kind", "bones", "parts", "bodies", "material", "tags"})) return false;
    if (!r.Required(j, "", "bones")) return false;
    const Json& bones = j["bones"];
    if (!bones.is_array()) return r.Fail("bones", "is not an array");
    // Blend indices are bytes, 255 meaning none.
    if (bones.empty() || bones.size() > 254) return r.Fail("bones", "does not hold 1 to 254 bones");
    const Json* parts = nullptr;
    if (!ReadPartList(r, j, parts)) return false;

    // Bones by name, with their parents; each bone is made after its parent.
    struct BoneDescription {
        std::string Name, Parent;
        FMatrix4 Rest;
    };
    std::vector<BoneDescription> described;
    std::map<std::string, size_t> byName;
    for (size_t i = 0; i < bones.size(); i++) {
        const Json& bone = bones[i];
        std::string key = Reader::Index("bones", i);
        if (!r.Object(bone, key, {"name", "parent", "position", "angle"}) || !r.Required(bone, key, "name")) {
            return false;
        }
        BoneDescription d;
        // Room for the suffix of a body's geometry ("Geometry").
        if (!ReadName(r, bone["name"], Reader::Key(key, "name"), 55, d.Name)) return false;
        if (byName.count(d.Name)) return r.Fail(Reader::Key(key, "name"), "names an earlier bone");
        // A missing or null parent leaves Parent empty, which marks a root. Several roots are
        // allowed.
        if (bone.contains("parent") && !bone["parent"].is_null() &&
            !r.String(bone["parent"], Reader::Key(key, "parent"), d.Parent)) {
            return false;
        }
        FVector3 position;
        float angle = 0;
        if (!ReadPlacement(r, bone, key, position, angle)) return false;
        d.Rest = Placement(position, angle);
        // Keeps the place in the file, so described[i] and bones[i] are the same bone and messages
        // can point to it.
        byName[d.Name] = i;
        described.push_back(d);
    }
    // A pass of its own, since a parent may be listed after its child and is known only when all
    // names are in.
    for (size_t i = 0; i < described.size(); i++) {
        if (!described[i].Parent.empty() && !byName.count(described[i].Parent)) {
            return r.Fail(Reader::Key(Reader::Index("bones", i), "parent"),
                          "\"" + described[i].Parent + "\" is no bone of the model");
        }
    }
    // Parents first: a bone is placed once its parent is; what is left unplaced lies on a cycle.
    std::vector<size_t> order;
    std::vector<bool> placed(described.size(), false);
    // Repeats passes over the list until one places nothing. For hand (parent arm), arm (parent
    // root), root: the first pass places root, the second arm, the third hand, the fourth stops.
    // The order is then 2, 1, 0.
    for (bool progress = true; progress;) {
        progress = false;
        for (size_t i = 0; i < described.size(); i++) {
            if (placed[i]) continue;
            const std::string& parent = described[i].Parent;
            // The parent is known to exist from the check above, so this lookup by [] cannot add
            // an entry.
            if (parent.empty() || placed[byName[parent]]) {
                placed[i] = true;
                order.push_back(i);
                progress = true;
            }
        }
    }
    if (order.size() != described.size()) {
        for (size_t i = 0; i < described.size(); i++) {
            if (!placed[i]) {
                return r.Fail(Reader::Key(Reader::Index("bones", i), "parent"),
                              "the bone \"" + described[i].Name + "\" is its own ancestor (the parents form a cycle)");
            }
        }
    }

    FSkeletalModel* model = Construct<FSkeletalModel>(outer, static_cast<const char*>(name), storage);
    if (!model) return r.Fail("", "no model can be made");
    objects.push_back(model);
    FSkeleton* skeleton = Construct<FSkeleton>(model, "Skeleton", storage);
    if (!skeleton) return r.Fail("", "no skeleton can be made");
    objects.push_back(skeleton);
    // Index in the skeleton, not the place in the file: in the example above root is 0, arm 1 and
    // hand 2. Everything that follows must use this index.
    std::map<std::string, int> boneIndex;
    for (size_t i : order) {
        const BoneDescription& d = described[i];
        int index = skeleton->AddBone(FName(d.Name.c_str()), d.Parent.empty() ? FName::NONE : FName(d.Parent.c_str()));
        if (index < 0) return r.Fail(Reader::Index("bones", i), "the bone cannot be made");
        // The rest transform is given relative to the parent; GetBoneTransform below yields the
        // bone's place in the model.
        skeleton->GetBone(index)->SetTransform(d.Rest);
        boneIndex[d.Name] = index;
    }
    // The bones are stored under the skeleton; the caller holds one reference to each like the other objects.
    for (int i = 0; i < skeleton->GetBoneCount(); i++) {
        // Build releases each entry of the list when it fails, so the bones need a reference that
        // pays for it beside the skeleton's own.
        skeleton->GetBone(i)->AddRef();
        objects.push_back(skeleton->GetBone(i));
    }
    model->SetSkeleton(skeleton);

    std::set<std::string> partNames;
    for (size_t i = 0; i < parts->size(); i++) {
        const Json& part = (*parts)[i];
        std::string key = Reader::Index("parts", i);
        if (!r.Object(part, key,
                      {"name", "shape", "position", "angle", "shader", "bone", "weights", "pointWeights", "morphs"})) {
            return false;
        }
        PartBase base;
        if (!ReadPartBase(r, part, key, partNames, model, storage, resolve, objects, base)) return false;
        int given = int(part.contains("bone")) + int(part.contains("weights")) + int(part.contains("pointWeights"));
        // The three keys are rival ways to tie a part to bones: as a rigid whole, with one blend
        // for all points, or with a blend per point.
        if (given != 1) return r.Fail(key, "give exactly one of \"bone\", \"weights\" and \"pointWeights\"");
        int rigidBone = -1;
        std::vector<Weights> weights;
        if (part.contains("bone")) {
            std::string boneName;
            if (!r.String(part["bone"], Reader::Key(key, "bone"), boneName)) return false;
            // Tested before the lookup, as [] on the map would add an unknown name with index 0.
            if (!boneIndex.count(boneName)) {
                return r.Fail(Reader::Key(key, "bone"), "\"" + boneName + "\" is no bone of the model");
            }
            rigidBone = boneIndex[boneName];
        } else if (part.contains("weights")) {
            Weights w;
            if (!ReadWeights(r, part["weights"], Reader::Key(key, "weights"), boneIndex, w)) return false;
            // One blend for the part is spread over the outline points, so MakeMesh has a single
            // form of weights to deal with.
            weights.assign(base.Shape.Points.size(), w);
        } else {
            const Json& list = part["pointWeights"];
            std::string listKey = Reader::Key(key, "pointWeights");
            if (!list.is_array() || list.size() != base.Shape.Points.size()) {
                return r.Fail(listKey, "is not an array of one weights object per point of the shape's outline (" +
                                           std::to_string(base.Shape.Points.size()) + ")");
            }
            for (size_t p = 0; p < list.size(); p++) {
                // Made anew for each point, so slots a point does not use are empty and do not
                // show the previous point's bones.
                Weights w;
                if (!ReadWeights(r, list[p], Reader::Index(listKey, p), boneIndex, w)) return false;
                weights.push_back(w);
            }
        }
        std::vector<MorphTarget> morphs;
        if (part.contains("morphs") &&
            !ReadMorphs(r, part["morphs"], Reader::Key(key, "morphs"), base.Shape.Points.size(), morphs)) {
            return false;
        }
        // For a part with "bone" the weights are empty, and the mesh gets no blend channels. Morph
        // targets are independent of that choice.
        FMesh* mesh = MakeMesh(base.Shape, model, base.Name + "Mesh", storage, weights.empty() ? nullptr : &weights,
                               morphs.empty() ? nullptr : &morphs);
        if (!mesh) return r.Fail(key, "no mesh can be made");
        objects.push_back(mesh);
        int index = model->AddPart(FName(base.Name.c_str()), mesh, base.Shader);
        FModel::ModelPart* added = index >= 0 ? model->GetPart(0, index) : nullptr;
        if (!added) return r.Fail(key, "the part cannot be added");
        auto* skeletal = static_cast<FModel::SkeletalModelPart*>(added);
        // Takes the part's points into model space in the rest pose, the space the inverse
        // matrices below start from.
        skeletal->BindMatrix = Placement(base.Position, base.Angle);
        if (rigidBone >= 0) {
            skeletal->BoneIndex = rigidBone;
            // The index alone is not enough: the flag tells that the part follows one bone instead
            // of blend weights.
            skeletal->RaisePartFlags(FModel::PART_RIGID_BONE);
        }
        // Model space to each bone's space in the rest pose. A rigid part
        // needs them as much as a skinned one: its bone's palette matrix,
        // which places it, is the part's place, taken into its bone's space
        // at rest and out again where the bone stands now.
        for (int b = 0; b < skeleton->GetBoneCount(); b++) {
            // Pushed in bone order, so entry b belongs to bone b. For a bone resting at (2,0,0)
            // the inverse moves by (-2,0,0), and a model point at (3,0,0) becomes (1,0,0) in the
            // bone's space. The rest transforms must be set before this point.
            FMatrix4 inverse;
            FMatrix4 world = skeleton->GetBoneTransform(b);
            FtMatrixInverse(&inverse, &world);
            skeletal->InverseBindMatrices.PushBack(inverse);
        }
    }

    FMaterial* material = nullptr;
    // Read before the bodies, which are given the material as they are added; it is null when the
    // description has none.
    if (!ReadMaterial(r, j, model, storage, objects, material)) return false;
    // One body per entry of "bodies", in its bone's frame, stored in bone
    // order whatever the order of the list: the parts address body i as the
    // body of bone i.
    FPhysicsSetup* setup = Construct<FPhysicsSetup>(model, "PhysicsSetup", storage);
    // A set-up is made even if there are no "bodies"; it is then empty.
    if (!setup) return r.Fail("", "no physics set-up can be made");
    objects.push_back(setup);
    model->SetPhysicsSetup(setup);
    if (j.contains("bodies")) {
        const Json& bodies = j["bodies"];
        if (!bodies.is_array()) return r.Fail("bodies", "is not an array");
        if (bodies.size() > bones.size()) return r.Fail("bodies", "has more bodies than the model has bones");
        // Each body's geometry by bone index.
        std::map<int, FGeometry*> byBone;
        for (size_t i = 0; i < bodies.size(); i++) {
            const Json& body = bodies[i];
            std::string key = Reader::Index("bodies", i);
            if (!r.Object(body, key, {"bone", "collision"}) || !r.Required(body, key, "bone")) return false;
            std::string boneName;
            if (!r.String(body["bone"], Reader::Key(key, "bone"), boneName)) return false;
            if (!boneIndex.count(boneName)) {
                return r.Fail(Reader::Key(key, "bone"), "\"" + boneName + "\" is no bone of the model");
            }
            int bone = boneIndex[boneName];
            if (byBone.count(bone)) return r.Fail(Reader::Key(key, "bone"), "has a body already");
            // A body without shapes keeps its bone's place among the bodies.
            std::vector<FGeometry::Shape*> shapes;
            // A new set for each body, because each body has a geometry of its own; two bodies may
            // use the same shape name, unlike two parts of a simple model.
            std::set<std::string> shapeNames;
            if (body.contains("collision") &&
                !ReadShapeList(r, body["collision"], Reader::Key(key, "collision"), shapeNames, shapes)) {
                return false;
            }
            FGeometry* geometry = Construct<FGeometry>(model, boneName + "Geometry", storage);
            if (!geometry) {
                // The shapes are in no geometry yet and not in the objects list, so nothing else
                // would release them.
                for (FGeometry::Shape* shape : shapes) shape->Release();
                return r.Fail(key, "no geometry can be made");
            }
            objects.push_back(geometry);
            for (FGeometry::Shape* shape : shapes) {
                geometry->AddShape(shape);
                shape->Release();
            }
            byBone[bone] = geometry;
        }
        // Held back until the whole list is read, since only then is the order known.
        for (const auto& [bone, geometry] : byBone) setup->AddBody(geometry, material, bone, 0);
    }
    std::function<int(const std::string&)> findBone = [&](const std::string& bone) {
        auto found = boneIndex.find(bone);
        // Uses find, so a wrong name in a tag gives -1 and leaves the map unchanged.
        return found == boneIndex.end() ? -1 : found->second;
    };
    if (!ReadTags(r, j, &findBone, [&](int bone, const std::string& tag, const FMatrix4& placement) {
            model->AddTag(bone, FName(tag.c_str()), placement);
        })) {
        return false;
    }
    model->UpdateBounds();
    return true;
}
}  // namespace ovsmodel

// On success the caller gets a reference to each entry of objects, with the model or mesh itself
// first. On failure objects is empty and error is set. With model false the text describes a bare
// shape, without a "kind".
bool FOvsModel::Build(bool model, const std::string& file, const std::string& text, FObject* outer, const FName& name,
                      const FName& storageName, const Resolver& resolve, std::vector<FObject*>& objects,
                      std::string& error) {
    objects.clear();
    ovsmodel::Reader r;
    r.File = file;
    // Tested before parsing, since the parsed tree takes memory in step with the text.
    if (text.size() > ovsmodel::kMaxDescriptionBytes) {
        error = file + ": the description is larger than 16 MiB";
        return false;
    }
    ovsmodel::Json j;
    try {
        j = ovsmodel::Json::parse(text);
    } catch (const ovsmodel::Json::exception& e) {
        // The parser's own account of the fault: its position, or a number
        // beyond the range of a double.
        error = file + ": not a JSON text: " + e.what();
        return false;
    }
    bool ok;
    if (model) {
        std::string kind = "simple";
        // A root that is not an object skips this and goes on as "simple", where the check at the
        // start of BuildModel deals with it.
        if (j.is_object() && j.contains("kind") && !r.String(j["kind"], "kind", kind)) {
            ok = false;
        } else if (kind == "simple") {
            ok = ovsmodel::BuildModel(r, j, outer, name, storageName, resolve, objects);
        } else if (kind == "skeletal") {
            ok = ovsmodel::BuildSkeletal(r, j, outer, name, storageName, resolve, objects);
        } else {
            ok = r.Fail("kind", "\"" + kind + "\" is no model kind (simple or skeletal)");
        }
    } else {
        ovsmodel::Outline outline;
        // The whole text is the outline, so the key is empty and messages name the inner keys
        // alone.
        ok = ovsmodel::ReadOutline(r, j, "", outline);
        if (ok) {
            FMesh* mesh = ovsmodel::MakeMesh(outline, outer, static_cast<const char*>(name), storageName);
            if (mesh) {
                objects.push_back(mesh);
            } else {
                ok = r.Fail("", "no mesh can be made");
            }
        }
    }
    if (!ok) {
        // The general text covers a failure for which no message was recorded, so error is not
        // left blank.
        error = r.Error.empty() ? file + ": the description cannot be built" : r.Error;
        // Inner objects first.
        for (size_t i = objects.size(); i > 0; i--) objects[i - 1]->Release();
        objects.clear();
    }
    return ok;
}

// Reads just enough to find the names and does not check the rest of the description, so a true
// result does not mean that Build would accept it. A part without "morphs" is no error and gives
// an empty list.
bool FOvsModel::MorphTargets(const std::string& file, const std::string& text, const std::string& part,
                             std::vector<std::string>& targets, std::string& error) {
    targets.clear();
    if (text.size() > ovsmodel::kMaxDescriptionBytes) {
        error = file + ": the description is larger than 16 MiB";
        return false;
    }
    ovsmodel::Json j;
    try {
        j = ovsmodel::Json::parse(text);
    } catch (const ovsmodel::Json::exception& e) {
        error = file + ": not a JSON text: " + e.what();
        return false;
    }
    // Points into j, which stays alive until the function returns.
    const ovsmodel::Json* found = nullptr;
    if (j.is_object() && j.contains("parts") && j["parts"].is_array()) {
        for (const ovsmodel::Json& p : j["parts"]) {
            if (p.is_object() && p.contains("name") && p["name"].is_string() && p["name"].get<std::string>() == part) {
                found = &p;
            }
        }
    }
    if (!found) {
        error = file + ": the model description has no part \"" + part + "\"";
        return false;
    }
    // The model statement reads the targets in full; their names are all an animation needs.
    if (found->contains("morphs") && (*found)["morphs"].is_array()) {
        for (const ovsmodel::Json& morph : (*found)["morphs"]) {
            if (morph.is_object() && morph.contains("name") && morph["name"].is_string()) {
                // Names are kept in file order, so targets[t] is the target that MakeMesh puts in
                // sub-channel t. An entry without a usable name is passed over here; Build refuses
                // such a description.
                targets.push_back(morph["name"].get<std::string>());
            }
        }
    }
    return true;
}
