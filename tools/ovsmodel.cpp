#include "tools/ovsmodel.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <set>

#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/standardshader.h"
#include "engine/graphics/texture.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"

namespace ovsmodel {
using Json = nlohmann::json;

// Bounds on what a description may ask for: enough for any part of the game,
// small enough that no count from a file can make an allocation fail.
const size_t kMaxPoints = 256;
const int kMaxSegments = 256;
const size_t kMaxParts = 64;
const size_t kMaxShapes = 64;
const size_t kMaxTags = 64;
const float kMaxCoordinate = 1.0e6f;

// Reads a description, remembering the file and the first fault.
struct Reader {
    std::string File;
    std::string Error;

    bool Fail(const std::string& key, const std::string& reason) {
        if (Error.empty()) Error = File + ": " + (key.empty() ? std::string("(top)") : key) + ": " + reason;
        return false;
    }

    static std::string Key(const std::string& outer, const std::string& key) {
        return outer.empty() ? key : outer + "." + key;
    }
    static std::string Index(const std::string& outer, size_t i) { return outer + "[" + std::to_string(i) + "]"; }

    // An object holding only the keys named.
    bool Object(const Json& j, const std::string& key, std::initializer_list<const char*> keys) {
        if (!j.is_object()) return Fail(key, "is not an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) return Fail(Key(key, it.key()), "unknown key");
        }
        return true;
    }

    bool Number(const Json& j, const std::string& key, float& out) {
        if (!j.is_number()) return Fail(key, "is not a number");
        double value = j.get<double>();
        if (!std::isfinite(value) || std::fabs(value) > kMaxCoordinate) {
            return Fail(key, "is not a finite number of at most 1e6");
        }
        out = static_cast<float>(value);
        return true;
    }
    // The member's number when present; out keeps its value otherwise.
    bool Number(const Json& j, const std::string& outer, const char* name, float& out) {
        if (!j.contains(name)) return true;
        return Number(j[name], Key(outer, name), out);
    }
    bool Positive(const Json& j, const std::string& key, float& out) {
        if (!Number(j, key, out)) return false;
        return out > 0.0f || Fail(key, "is not above 0");
    }
    bool Integer(const Json& j, const std::string& key, int low, int high, int& out) {
        if (!j.is_number_integer()) return Fail(key, "is not a whole number");
        long long value = j.get<long long>();
        if (value < low || value > high) {
            return Fail(key, "is not from " + std::to_string(low) + " to " + std::to_string(high));
        }
        out = static_cast<int>(value);
        return true;
    }
    bool String(const Json& j, const std::string& key, std::string& out) {
        if (!j.is_string()) return Fail(key, "is not a text");
        out = j.get<std::string>();
        return true;
    }
    // An array of count numbers (low to high numbers when count is a range).
    bool Numbers(const Json& j, const std::string& key, size_t low, size_t high, std::vector<float>& out) {
        if (!j.is_array()) return Fail(key, "is not an array");
        if (j.size() < low || j.size() > high) {
            return Fail(key, low == high ? "does not hold " + std::to_string(low) + " numbers"
                                         : "does not hold " + std::to_string(low) + " to " + std::to_string(high) +
                                               " numbers");
        }
        out.resize(j.size());
        for (size_t i = 0; i < j.size(); i++) {
            if (!Number(j[i], Index(key, i), out[i])) return false;
        }
        return true;
    }
    bool Required(const Json& j, const std::string& outer, const char* name) {
        return j.contains(name) || Fail(Key(outer, name), "is missing");
    }
    // A list of points [x, y]: at least 3, at most high.
    bool Points(const Json& j, const std::string& key, size_t high, std::vector<FVector2>& out) {
        if (!j.is_array()) return Fail(key, "is not an array of points");
        if (j.size() < 3) return Fail(key, "has fewer than 3 points");
        if (j.size() > high) return Fail(key, "has more than " + std::to_string(high) + " points");
        for (size_t i = 0; i < j.size(); i++) {
            std::vector<float> xy;
            if (!Numbers(j[i], Index(key, i), 2, 2, xy)) return false;
            out.emplace_back(xy[0], xy[1]);
        }
        return true;
    }
};

float Cross(const FVector2& a, const FVector2& b, const FVector2& c) {
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

// True when the points make a convex polygon of some area that goes once
// around (no point repeated, no turn back, not crossing itself).
bool IsConvex(const std::vector<FVector2>& points) {
    size_t n = points.size();
    int sign = 0;
    double turning = 0.0;
    for (size_t i = 0; i < n; i++) {
        const FVector2& a = points[i];
        const FVector2& b = points[(i + 1) % n];
        const FVector2& c = points[(i + 2) % n];
        float cross = Cross(a, b, c);
        if (b.x == a.x && b.y == a.y) return false;
        if (std::fabs(cross) < 1e-9f) return false;
        int s = cross > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
        double ex = b.x - a.x, ey = b.y - a.y, fx = c.x - b.x, fy = c.y - b.y;
        turning += std::atan2(ex * fy - ey * fx, ex * fx + ey * fy);
    }
    // Once around: the turns add up to one full circle.
    return std::fabs(std::fabs(turning) - 2.0 * M_PI) < 1e-3;
}

// The points in clockwise order (y up), as collision polygons keep them.
std::vector<FVector2> Clockwise(std::vector<FVector2> points) {
    double area = 0.0;
    for (size_t i = 0; i < points.size(); i++) {
        const FVector2& a = points[i];
        const FVector2& b = points[(i + 1) % points.size()];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (area > 0.0) std::reverse(points.begin(), points.end());
    return points;
}

// A visible shape: an outline in the plane and a depth along z (0: flat,
// facing -z, the viewer).
struct Outline {
    std::string Type;
    std::vector<FVector2> Points;
    float Depth = 0.0f;
    float Radius = 0.0f;         // discs: the collision circle
    FVector2 HalfSize{0, 0};     // boxes and quads: the collision rectangle
};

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
        if (out.Depth < 0.0f) return r.Fail(Reader::Key(key, "depth"), "is below 0");
        for (int i = 0; i < segments; i++) {
            float a = FT_TWO_PI * static_cast<float>(i) / static_cast<float>(segments);
            out.Points.emplace_back(out.Radius * std::cos(a), out.Radius * std::sin(a));
        }
    } else if (type == "polygon" || type == "extrude") {
        bool extrude = type == "extrude";
        if (!r.Object(j, key, {"type", "points", "depth"}) || !r.Required(j, key, "points")) return false;
        if (!r.Points(j["points"], Reader::Key(key, "points"), kMaxPoints, out.Points)) return false;
        if (!IsConvex(out.Points)) return r.Fail(Reader::Key(key, "points"), "is not a convex polygon");
        if (extrude) {
            if (!r.Required(j, key, "depth") || !r.Positive(j["depth"], Reader::Key(key, "depth"), out.Depth)) {
                return false;
            }
        } else if (j.contains("depth")) {
            return r.Fail(Reader::Key(key, "depth"), "unknown key (a polygon is flat; use \"extrude\")");
        }
    } else {
        return r.Fail(Reader::Key(key, "type"), "\"" + type + "\" is no shape (box, disc, polygon, extrude or quad)");
    }
    return true;
}

// Collects faces of a mesh: positions, one normal per face, texture
// coordinates per position from the outline's box.
struct MeshData {
    std::vector<FVector3> Positions;
    std::vector<uint32_t> Faces;
    std::vector<FVector3> Normals;
    std::vector<uint32_t> NormalEntries;

    // A convex planar face, turned so that it faces along normal.
    void AddFace(const std::vector<FVector3>& ring, const FVector3& normal) {
        uint32_t base = static_cast<uint32_t>(Positions.size());
        Positions.insert(Positions.end(), ring.begin(), ring.end());
        uint32_t n = static_cast<uint32_t>(Normals.size());
        Normals.push_back(normal);
        for (uint32_t i = 1; i + 1 < ring.size(); i++) {
            const FVector3 &a = ring[0], &b = ring[i], &c = ring[i + 1];
            FVector3 e(b.x - a.x, b.y - a.y, b.z - a.z), f(c.x - a.x, c.y - a.y, c.z - a.z);
            FVector3 cross(e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x);
            bool along = cross.x * normal.x + cross.y * normal.y + cross.z * normal.z >= 0.0f;
            Faces.insert(Faces.end(), {base, base + (along ? i : i + 1), base + (along ? i + 1 : i)});
            NormalEntries.insert(NormalEntries.end(), 3, n);
        }
    }
};

void BuildOutline(const Outline& outline, MeshData& data) {
    const std::vector<FVector2>& p = outline.Points;
    float half = outline.Depth / 2;
    std::vector<FVector3> front, back;
    for (const FVector2& point : p) {
        front.emplace_back(point.x, point.y, -half);
        back.emplace_back(point.x, point.y, half);
    }
    data.AddFace(front, FVector3(0, 0, -1));
    if (outline.Depth <= 0.0f) return;
    data.AddFace(back, FVector3(0, 0, 1));
    // Sides face away from the outline's centre.
    FVector2 centre(0, 0);
    for (const FVector2& point : p) centre = FVector2(centre.x + point.x / p.size(), centre.y + point.y / p.size());
    for (size_t i = 0; i < p.size(); i++) {
        const FVector2& a = p[i];
        const FVector2& b = p[(i + 1) % p.size()];
        FVector2 normal(b.y - a.y, a.x - b.x);
        float length = std::sqrt(normal.x * normal.x + normal.y * normal.y);
        normal = FVector2(normal.x / length, normal.y / length);
        float mx = (a.x + b.x) / 2 - centre.x, my = (a.y + b.y) / 2 - centre.y;
        if (normal.x * mx + normal.y * my < 0) normal = FVector2(-normal.x, -normal.y);
        data.AddFace({FVector3(a.x, a.y, -half), FVector3(b.x, b.y, -half), FVector3(b.x, b.y, half),
                      FVector3(a.x, a.y, half)},
                     FVector3(normal.x, normal.y, 0));
    }
}

template <typename T>
T* Construct(FObject* outer, const std::string& name, const FName& storage) {
    return static_cast<T*>(FObject::StaticConstructObject(T::StaticGetClass(), outer, FName(name.c_str()), storage, 0));
}

FMesh* MakeMesh(const Outline& outline, FObject* outer, const std::string& name, const FName& storage) {
    MeshData data;
    BuildOutline(outline, data);
    FMesh* mesh = Construct<FMesh>(outer, name, storage);
    if (!mesh) return nullptr;
    if (!mesh->SetFaceCount(static_cast<uint32_t>(data.Faces.size() / 3)) ||
        !mesh->SetVertexCount(static_cast<uint32_t>(data.Positions.size()))) {
        mesh->Release();
        return nullptr;
    }
    std::memcpy(static_cast<void*>(mesh->GetVertexPtr(0)), data.Positions.data(),
                data.Positions.size() * sizeof(FVector3));
    std::memcpy(mesh->GetFaceIndices()->GetIndexPtr(), data.Faces.data(), data.Faces.size() * 4);

    FMesh::Attribute* normals = new FMesh::Attribute(FMesh::UsageNormal, FMesh::KIND_FLOAT3, 0);
    normals->SetAttributeCount(static_cast<uint32_t>(data.Normals.size()));
    std::memcpy(normals->GetAttributePtr(), data.Normals.data(), data.Normals.size() * sizeof(FVector3));
    FMesh::Indices* normalIndices = new FMesh::Indices();
    normalIndices->SetIndexCount(static_cast<uint32_t>(data.NormalEntries.size()));
    std::memcpy(normalIndices->GetIndexPtr(), data.NormalEntries.data(), data.NormalEntries.size() * 4);
    mesh->AddChannel(normals, normalIndices, -1, 0);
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
        uvs.emplace_back((position.x - x0) / (x1 - x0), (y1 - position.y) / (y1 - y0));
    }
    FMesh::Attribute* texCoords = new FMesh::Attribute(FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, 0);
    texCoords->SetAttributeCount(static_cast<uint32_t>(uvs.size()));
    std::memcpy(texCoords->GetAttributePtr(), uvs.data(), uvs.size() * sizeof(FVector2));
    FMesh::Indices* uvIndices = new FMesh::Indices();
    uvIndices->SetIndexCount(static_cast<uint32_t>(data.Faces.size()));
    std::memcpy(uvIndices->GetIndexPtr(), data.Faces.data(), data.Faces.size() * 4);
    mesh->AddChannel(texCoords, uvIndices, -1, 0);
    texCoords->Release();
    uvIndices->Release();
    return mesh;
}

// A placement in the plane: "position" [x, y] or [x, y, z], "angle" in degrees about z.
bool ReadPlacement(Reader& r, const Json& j, const std::string& key, FVector3& position, float& angle) {
    position = FVector3(0, 0, 0);
    angle = 0.0f;
    if (j.contains("position")) {
        std::vector<float> p;
        if (!r.Numbers(j["position"], Reader::Key(key, "position"), 2, 3, p)) return false;
        position = FVector3(p[0], p[1], p.size() > 2 ? p[2] : 0.0f);
    }
    float degrees = 0.0f;
    if (!r.Number(j, key, "angle", degrees)) return false;
    angle = FtDegreeToRadian(degrees);
    return true;
}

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
const ShapeFlag kShapeFlags[] = {{"sensor", FGeometry::SHAPE_SENSOR},
                                 {"overlap", FGeometry::SHAPE_OVERLAP},
                                 {"ignore", FGeometry::SHAPE_IGNORE},
                                 {"notphysics", FGeometry::SHAPE_NOT_PHYSICS}};

// "flags" (names) and "groups" (overlap-group bits) into a flags byte.
bool ReadShapeFlags(Reader& r, const Json& j, const std::string& key, uint8_t& flags) {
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
                return r.Fail(Reader::Index(listKey, i), "\"" + name + "\" is no flag (sensor, overlap, ignore or notphysics)");
            }
        }
    }
    if (j.contains("groups")) {
        int groups = 0;
        if (!r.Integer(j["groups"], Reader::Key(key, "groups"), 0, 255, groups)) return false;
        flags |= static_cast<uint8_t>(groups);
    }
    return true;
}

// Rotates and moves a 2D shape's frame by the part's placement in the plane.
void PlaceShape(FGeometry::Shape2D* shape, const FVector3& partPosition, float partAngle) {
    float c = std::cos(partAngle), s = std::sin(partAngle);
    FVector2 p = shape->Position;
    shape->Position = FVector2(partPosition.x + c * p.x - s * p.y, partPosition.y + s * p.x + c * p.y);
    shape->Angle += partAngle;
}

FGeometry::PolygonShape* MakePolygon(const std::vector<FVector2>& points) {
    FGeometry::PolygonShape* polygon = new FGeometry::PolygonShape();
    std::vector<FVector2> clockwise = Clockwise(points);
    polygon->VertexCount = static_cast<int32_t>(clockwise.size());
    for (size_t i = 0; i < clockwise.size(); i++) polygon->Vertices[i] = clockwise[i];
    return polygon;
}

// The collision shape of a visible shape, or null with a refusal.
FGeometry::Shape2D* DeriveShape(Reader& r, const Outline& outline, const std::string& key) {
    if (outline.Type == "disc") {
        FGeometry::CircleShape* circle = new FGeometry::CircleShape();
        circle->Radius = outline.Radius;
        return circle;
    }
    if (outline.Type == "box" || outline.Type == "quad") {
        FGeometry::RectangleShape* rectangle = new FGeometry::RectangleShape();
        rectangle->HalfSize = outline.HalfSize;
        return rectangle;
    }
    if (outline.Points.size() > FGeometry::MAX_POLYGON_VERTICES) {
        r.Fail(key, "the outline has more than 8 points, too many for a collision polygon: give \"collision\" shapes");
        return nullptr;
    }
    return MakePolygon(outline.Points);
}

// A collision shape described in the file, in the part's frame.
FGeometry::Shape2D* ReadShape(Reader& r, const Json& j, const std::string& key) {
    if (!j.is_object()) {
        r.Fail(key, "is not an object");
        return nullptr;
    }
    if (!r.Required(j, key, "type")) return nullptr;
    std::string type;
    if (!r.String(j["type"], Reader::Key(key, "type"), type)) return nullptr;
    FGeometry::Shape2D* shape = nullptr;
    if (type == "circle") {
        if (!r.Object(j, key, {"type", "radius", "position", "angle", "flags", "groups"}) ||
            !r.Required(j, key, "radius")) {
            return nullptr;
        }
        float radius = 0;
        if (!r.Positive(j["radius"], Reader::Key(key, "radius"), radius)) return nullptr;
        FGeometry::CircleShape* circle = new FGeometry::CircleShape();
        circle->Radius = radius;
        shape = circle;
    } else if (type == "rectangle") {
        if (!r.Object(j, key, {"type", "size", "position", "angle", "flags", "groups"}) ||
            !r.Required(j, key, "size")) {
            return nullptr;
        }
        std::vector<float> size;
        if (!r.Numbers(j["size"], Reader::Key(key, "size"), 2, 2, size)) return nullptr;
        for (int i = 0; i < 2; i++) {
            if (size[i] <= 0.0f) {
                r.Fail(Reader::Index(Reader::Key(key, "size"), i), "is not above 0");
                return nullptr;
            }
        }
        FGeometry::RectangleShape* rectangle = new FGeometry::RectangleShape();
        rectangle->HalfSize = FVector2(size[0] / 2, size[1] / 2);
        shape = rectangle;
    } else if (type == "polygon") {
        if (!r.Object(j, key, {"type", "points", "position", "angle", "flags", "groups"}) ||
            !r.Required(j, key, "points")) {
            return nullptr;
        }
        std::vector<FVector2> points;
        if (!r.Points(j["points"], Reader::Key(key, "points"), FGeometry::MAX_POLYGON_VERTICES, points)) return nullptr;
        if (!IsConvex(points)) {
            r.Fail(Reader::Key(key, "points"), "is not a convex polygon");
            return nullptr;
        }
        shape = MakePolygon(points);
    } else {
        r.Fail(Reader::Key(key, "type"), "\"" + type + "\" is no collision shape (circle, rectangle or polygon)");
        return nullptr;
    }
    FVector3 position;
    float angle = 0;
    if (!ReadPlacement(r, j, key, position, angle) || !ReadShapeFlags(r, j, key, shape->Flags)) {
        shape->Release();
        return nullptr;
    }
    shape->Position = FVector2(position.x, position.y);
    shape->Angle = angle;
    return shape;
}

bool ReadColour(Reader& r, const Json& j, const std::string& outer, const char* name, FVector4& colour) {
    if (!j.contains(name)) return true;
    std::vector<float> c;
    std::string key = Reader::Key(outer, name);
    if (!r.Numbers(j[name], key, 3, 4, c)) return false;
    colour = FVector4(c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0f);
    return true;
}

// A texture the shader refers to: {"storage": S, "path": P}.
FTexture* ReadTextureReference(Reader& r, const Json& j, const std::string& key, const FOvsModel::Resolver& resolve) {
    if (!r.Object(j, key, {"storage", "path"}) || !r.Required(j, key, "storage") || !r.Required(j, key, "path")) {
        return nullptr;
    }
    std::string storage, path, reason;
    if (!r.String(j["storage"], Reader::Key(key, "storage"), storage) ||
        !r.String(j["path"], Reader::Key(key, "path"), path)) {
        return nullptr;
    }
    FObject* object = resolve(storage, path, reason);
    if (!object) {
        r.Fail(key, "\"" + path + "\" of the storage \"" + storage + "\" cannot be found: " + reason);
        return nullptr;
    }
    if (!object->IsKindOf(FTexture::StaticGetClass())) {
        object->Release();
        r.Fail(key, "\"" + path + "\" of the storage \"" + storage + "\" is not a texture");
        return nullptr;
    }
    return static_cast<FTexture*>(object);
}

bool ReadShader(Reader& r, const Json& j, const std::string& key, FStandardShader* shader,
                const FOvsModel::Resolver& resolve) {
    if (!r.Object(j, key,
                  {"ambient", "diffuse", "specular", "emissive", "power", "diffuseMap", "specularMap", "emissiveMap",
                   "normalMap"})) {
        return false;
    }
    FVector4 ambient = shader->GetAmbientColor(), diffuse = shader->GetDiffuseColor();
    FVector4 specular = shader->GetSpecularColor(), emissive = shader->GetEmissiveColor();
    float power = shader->GetSpecularPower();
    if (!ReadColour(r, j, key, "ambient", ambient) || !ReadColour(r, j, key, "diffuse", diffuse) ||
        !ReadColour(r, j, key, "specular", specular) || !ReadColour(r, j, key, "emissive", emissive) ||
        !r.Number(j, key, "power", power)) {
        return false;
    }
    shader->SetAmbientColor(ambient);
    shader->SetDiffuseColor(diffuse);
    shader->SetSpecularColor(specular);
    shader->SetEmissiveColor(emissive);
    shader->SetSpecularPower(power);
    struct Map {
        const char* Name;
        void (FStandardShader::*Set)(FTexture*);
    };
    const Map maps[] = {{"diffuseMap", &FStandardShader::SetDiffuseMap},
                        {"specularMap", &FStandardShader::SetSpecularMap},
                        {"emissiveMap", &FStandardShader::SetEmissiveMap},
                        {"normalMap", &FStandardShader::SetNormalMap}};
    for (const Map& map : maps) {
        if (!j.contains(map.Name)) continue;
        FTexture* texture = ReadTextureReference(r, j[map.Name], Reader::Key(key, map.Name), resolve);
        if (!texture) return false;
        (shader->*map.Set)(texture);
        texture->Release();
    }
    return true;
}

// Names of parts and tags: 1 to 63 characters, without the path's ".".
bool ReadName(Reader& r, const Json& j, const std::string& key, size_t room, std::string& name) {
    if (!r.String(j, key, name)) return false;
    if (name.empty() || name.size() > room) {
        return r.Fail(key, "is not a name of 1 to " + std::to_string(room) + " characters");
    }
    if (name.find('.') != std::string::npos || name.find('"') != std::string::npos) {
        return r.Fail(key, "holds \".\" or a quote");
    }
    return true;
}

bool BuildModel(Reader& r, const Json& j, FObject* outer, const FName& name, const FName& storage,
                const FOvsModel::Resolver& resolve, std::vector<FObject*>& objects) {
    if (!r.Object(j, "", {"kind", "parts", "material", "tags"})) return false;
    if (j.contains("kind")) {
        std::string kind;
        if (!r.String(j["kind"], "kind", kind)) return false;
        if (kind != "simple") {
            return r.Fail("kind", "\"" + kind + "\" is no model kind this tool builds (simple)");
        }
    }
    if (!r.Required(j, "", "parts")) return false;
    const Json& parts = j["parts"];
    if (!parts.is_array()) return r.Fail("parts", "is not an array");
    if (parts.empty()) return r.Fail("parts", "is empty: a model has at least one part");
    if (parts.size() > kMaxParts) return r.Fail("parts", "has more than " + std::to_string(kMaxParts) + " parts");

    FSimpleModel* model = Construct<FSimpleModel>(outer, static_cast<const char*>(name), storage);
    if (!model) return r.Fail("", "no model can be made");
    objects.push_back(model);
    FGeometry* geometry = Construct<FGeometry>(model, "Geometry", storage);
    if (!geometry) return r.Fail("", "no geometry can be made");
    objects.push_back(geometry);
    model->SetGeometry(geometry);

    std::set<std::string> partNames;
    for (size_t i = 0; i < parts.size(); i++) {
        const Json& part = parts[i];
        std::string key = Reader::Index("parts", i);
        if (!r.Object(part, key, {"name", "shape", "position", "angle", "shader", "collision", "groups"}) ||
            !r.Required(part, key, "name") || !r.Required(part, key, "shape")) {
            return false;
        }
        std::string partName;
        // Room for the longest suffix of the part's objects ("Shader").
        if (!ReadName(r, part["name"], Reader::Key(key, "name"), 57, partName)) return false;
        if (!partNames.insert(partName).second) return r.Fail(Reader::Key(key, "name"), "names an earlier part");
        Outline outline;
        if (!ReadOutline(r, part["shape"], Reader::Key(key, "shape"), outline)) return false;
        FVector3 position;
        float angle = 0;
        if (!ReadPlacement(r, part, key, position, angle)) return false;

        FMesh* mesh = MakeMesh(outline, model, partName + "Mesh", storage);
        if (!mesh) return r.Fail(key, "no mesh can be made");
        objects.push_back(mesh);
        FStandardShader* shader = Construct<FStandardShader>(model, partName + "Shader", storage);
        if (!shader) return r.Fail(key, "no shader can be made");
        objects.push_back(shader);
        if (part.contains("shader") && !ReadShader(r, part["shader"], Reader::Key(key, "shader"), shader, resolve)) {
            return false;
        }
        int index = model->AddPart(FName(partName.c_str()), mesh, shader);
        FModel::ModelPart* added = index >= 0 ? model->GetPart(0, index) : nullptr;
        if (!added) return r.Fail(key, "the part cannot be added");
        static_cast<FModel::SimpleModelPart*>(added)->SetTransform(Placement(position, angle));

        std::vector<FGeometry::Shape2D*> shapes;
        if (part.contains("collision")) {
            const Json& list = part["collision"];
            std::string listKey = Reader::Key(key, "collision");
            if (!list.is_array()) return r.Fail(listKey, "is not an array of shapes");
            if (list.size() > kMaxShapes) return r.Fail(listKey, "has more than " + std::to_string(kMaxShapes) + " shapes");
            if (part.contains("groups")) return r.Fail(Reader::Key(key, "groups"), "is for derived shapes; give each shape its groups");
            for (size_t s = 0; s < list.size(); s++) {
                FGeometry::Shape2D* shape = ReadShape(r, list[s], Reader::Index(listKey, s));
                if (!shape) {
                    for (FGeometry::Shape2D* made : shapes) made->Release();
                    return false;
                }
                shapes.push_back(shape);
            }
        } else {
            FGeometry::Shape2D* shape = DeriveShape(r, outline, Reader::Key(key, "shape"));
            if (!shape) return false;
            if (!ReadShapeFlags(r, part, key, shape->Flags)) {
                shape->Release();
                return false;
            }
            shapes.push_back(shape);
        }
        for (FGeometry::Shape2D* shape : shapes) {
            PlaceShape(shape, position, angle);
            geometry->AddShape(shape);
            shape->Release();
        }
    }

    if (j.contains("material")) {
        const Json& m = j["material"];
        if (!r.Object(m, "material", {"density", "friction", "restitution"})) return false;
        FMaterial* material = Construct<FMaterial>(model, "Material", storage);
        if (!material) return r.Fail("material", "no material can be made");
        objects.push_back(material);
        float friction = material->DynamicFriction;
        if (!r.Number(m, "material", "density", material->Density) || !r.Number(m, "material", "friction", friction) ||
            !r.Number(m, "material", "restitution", material->Restitution)) {
            return false;
        }
        if (material->Density < 0) return r.Fail("material.density", "is below 0");
        if (friction < 0) return r.Fail("material.friction", "is below 0");
        if (material->Restitution < 0) return r.Fail("material.restitution", "is below 0");
        material->DynamicFriction = material->StaticFriction = friction;
        model->SetMaterial(material);
    }

    if (j.contains("tags")) {
        const Json& tags = j["tags"];
        if (!tags.is_array()) return r.Fail("tags", "is not an array");
        if (tags.size() > kMaxTags) return r.Fail("tags", "has more than " + std::to_string(kMaxTags) + " tags");
        std::set<std::string> tagNames;
        for (size_t i = 0; i < tags.size(); i++) {
            const Json& tag = tags[i];
            std::string key = Reader::Index("tags", i);
            if (!r.Object(tag, key, {"name", "position", "angle"}) || !r.Required(tag, key, "name")) return false;
            std::string tagName;
            if (!ReadName(r, tag["name"], Reader::Key(key, "name"), 63, tagName)) return false;
            if (!tagNames.insert(tagName).second) return r.Fail(Reader::Key(key, "name"), "names an earlier tag");
            FVector3 position;
            float angle = 0;
            if (!ReadPlacement(r, tag, key, position, angle)) return false;
            model->AddTag(FName(tagName.c_str()), Placement(position, angle));
        }
    }
    model->UpdateBounds();
    return true;
}
}  // namespace ovsmodel

using namespace ovsmodel;

bool FOvsModel::Build(bool model, const std::string& file, const std::string& text, FObject* outer,
                      const FName& name, const FName& storageName, const Resolver& resolve,
                      std::vector<FObject*>& objects, std::string& error) {
    objects.clear();
    Reader r;
    r.File = file;
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        // Parsed again for the parser's own account of the fault (its
        // position, or a number beyond the range of a double).
        try {
            j = Json::parse(text);
        } catch (const Json::exception& e) {
            error = file + ": not a JSON text: " + e.what();
            return false;
        }
        error = file + ": not a JSON text";
        return false;
    }
    bool ok;
    if (model) {
        ok = BuildModel(r, j, outer, name, storageName, resolve, objects);
    } else {
        Outline outline;
        ok = ReadOutline(r, j, "", outline);
        if (ok) {
            FMesh* mesh = MakeMesh(outline, outer, static_cast<const char*>(name), storageName);
            if (mesh) {
                objects.push_back(mesh);
            } else {
                ok = r.Fail("", "no mesh can be made");
            }
        }
    }
    if (!ok) {
        error = r.Error.empty() ? file + ": the description cannot be built" : r.Error;
        // Inner objects first.
        for (size_t i = objects.size(); i > 0; i--) objects[i - 1]->Release();
        objects.clear();
    }
    return ok;
}
