// The collision description of a model: an ordered list of shapes, 2D ones
// for the physics world and 3D ones for overlap tests. Models, model instances
// and the bodies of physics set-ups point to a geometry.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

class FArchive;

class FGeometry : public FObject {
    FDECLARE_CLASS(FGeometry, FObject)

public:
    // Type codes of the shapes, as stored.
    enum TYPE : uint8_t {
        TYPE_CIRCLE = 1,
        TYPE_RECTANGLE = 2,
        TYPE_POLYGON = 3,
        TYPE_SPHERE = 10,
        TYPE_CAPSULE = 11,
        TYPE_BOX = 12,
        TYPE_MESH = 13,
        TYPE_CONVEX_MESH = 14,
    };

    // Bits of a shape's flags byte. Any bit also serves as an overlap group.
    enum SHAPE_FLAG : uint8_t {
        SHAPE_SENSOR = 0x01,       // a sensor in the physics world; overlap tests skip it
        SHAPE_OVERLAP = 0x04,      // used only by overlap tests, left out of the physics world
        SHAPE_IGNORE = 0x08,       // left out of the physics world and of overlap tests
        SHAPE_NOT_PHYSICS = 0x10,  // left out of the physics world
        SHAPE_OVERLAPPING = 0x80,  // marked by the model overlap test on the first shape of a pair
    };

    // The most vertices a polygon holds.
    enum { MAX_POLYGON_VERTICES = 8 };

    // A shape: counted, so that several geometries can share it.
    class Shape : public FRefCount {
    public:
        uint8_t Type;   // the type code
        uint8_t Flags;  // SHAPE_FLAG bits
        FName Name;     // NONE when new

        bool IsOverlap() const { return (Flags & SHAPE_OVERLAP) != 0; }
        // ORs the low 8 bits of bits into the flags byte.
        void RaiseShapeFlags(int bits) { Flags = static_cast<uint8_t>(Flags | (bits & 0xFF)); }

        bool Is2D() const { return Type >= TYPE_CIRCLE && Type <= TYPE_POLYGON; }
        bool Is3D() const { return Type >= TYPE_SPHERE && Type <= TYPE_CONVEX_MESH; }

    protected:
        explicit Shape(uint8_t type) : Type(type), Flags(0) {}
    };

    // A shape of the plane, placed by its position and its angle about z.
    class Shape2D : public Shape {
    public:
        FVector2 Position;
        float Angle;  // radians

    protected:
        explicit Shape2D(uint8_t type) : Shape(type), Position(0.0f, 0.0f), Angle(0.0f) {}
    };

    class CircleShape : public Shape2D {
    public:
        CircleShape() : Shape2D(TYPE_CIRCLE), Radius(0.0f) {}
        float Radius;
    };

    // Spans minus to plus the half size on both axes of its frame.
    class RectangleShape : public Shape2D {
    public:
        RectangleShape() : Shape2D(TYPE_RECTANGLE), HalfSize(0.0f, 0.0f) {}
        FVector2 HalfSize;  // half width, half height
    };

    // A convex polygon of up to 8 vertices, clockwise in a y-up frame, in the
    // shape's own frame.
    class PolygonShape : public Shape2D {
    public:
        PolygonShape();
        int32_t VertexCount;  // 0 to 8
        FVector2 Vertices[MAX_POLYGON_VERTICES];

        // The vertex count brought into 0 to 8, for code that walks the vertices.
        int GetSafeVertexCount() const;
    };

    // A shape of space, placed by its rotation and then its position.
    class Shape3D : public Shape {
    public:
        FVector3 Position;
        FQuaternion Rotation;  // x, y, z, w

    protected:
        explicit Shape3D(uint8_t type)
            : Shape(type), Position(0.0f, 0.0f, 0.0f), Rotation(0.0f, 0.0f, 0.0f, 1.0f) {}
    };

    // Ignores its rotation.
    class SphereShape : public Shape3D {
    public:
        SphereShape() : Shape3D(TYPE_SPHERE), Radius(0.0f) {}
        float Radius;
    };

    // Along the local y axis.
    class CapsuleShape : public Shape3D {
    public:
        CapsuleShape() : Shape3D(TYPE_CAPSULE), Height(0.0f), Radius(0.0f) {}
        float Height;
        float Radius;
    };

    class BoxShape : public Shape3D {
    public:
        BoxShape() : Shape3D(TYPE_BOX), HalfSize(0.0f, 0.0f, 0.0f) {}
        FVector3 HalfSize;
    };

    // A triangle mesh; holds a counted reference to its mesh object.
    class MeshShape : public Shape3D {
    public:
        MeshShape() : Shape3D(TYPE_MESH), pMesh(nullptr) {}
        ~MeshShape() override { FtSafeRelease(pMesh); }
        FObject* pMesh;
    };

    class ConvexMeshShape : public Shape3D {
    public:
        ConvexMeshShape() : Shape3D(TYPE_CONVEX_MESH), pMesh(nullptr) {}
        ~ConvexMeshShape() override { FtSafeRelease(pMesh); }
        FObject* pMesh;
    };

    FGeometry();
    // Releases every shape.
    ~FGeometry() override;

    // Takes a counted reference to the shape and appends it; returns its index.
    int AddShape(Shape* shape);
    // Releases the shape at index; the later shapes move down one place.
    void RemoveShape(int index);
    // Index of the first shape of that name, -1 if none.
    int FindShape(const FName& name) const;
    // No reference taken, no range check.
    Shape* GetShape(int index) const { return m_apShapes[index]; }
    int GetShapeCount() const { return m_apShapes.GetCount(); }
    // Releases every shape; the list keeps its storage.
    void Reset();

    // The shape count, then each shape: type code, flags, name and its fields.
    // Loading replaces the shapes; a stream that cannot be read on (an unknown
    // type code, a polygon of more than 8 vertices, a count beyond the stream)
    // fails the archive and leaves the geometry empty.
    void Serialize(FArchive& archive) override;

    // A new shape of the type code, or null for a code no shape has.
    static Shape* StaticCreateShape(uint8_t type);

    // Registers the value struct "Shape" and the property "Shapes".
    static void StaticInitClass();

private:
    // Reads one shape's fields after its type code; false when the archive failed.
    static bool ReadShape(FArchive& archive, Shape* shape);
    static void WriteShape(FArchive& archive, Shape* shape);

    FTArray<Shape*> m_apShapes;
};
