// A part's share in one simulation system: the system's name and two lists
// of shapes, where the part gives something to the system (source shapes)
// and where it takes something from it (receiver shapes). A shape is a small
// counted record with a kind, a world transform, a flags word (bit 0 active,
// bit 1 reached or on) and an optional record of the system's own data. The
// four geometric kinds (point, circle, cone, rectangle) can append their
// outlines to a system's debug lines.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiicone.h"

class FArchive;

class ZBWiiSystemValue : public FObject {
    FDECLARE_CLASS(ZBWiiSystemValue, FObject)

public:
    // Shape kinds.
    enum KIND : uint8_t {
        KIND_POINT = 1,
        KIND_CIRCLE = 2,
        KIND_CONE = 3,
        KIND_RECT = 4,  // also the laser emitter and the logic connector
        KIND_MIRROR = 5,  // also the logic wire
        KIND_LENS = 6,
        KIND_HIT = 7,
    };
    // Bits of a shape's flags word.
    enum SHAPEFLAGS : uint32_t {
        SHAPE_ACTIVE = 0x1,
        SHAPE_REACHED = 0x2,  // reached by the system, or switched on by the part
    };

    // A system's own record on a shape.
    class ShapeData : public FRefCount {
    public:
        ShapeData() {}
        ~ShapeData() override {}
    };

    class Shape : public FRefCount {
    public:
        // Releases the data.
        ~Shape() override;
        uint8_t GetType() const { return m_Kind; }
        uint32_t GetShapeFlags() const { return m_Flags; }
        void SetShapeFlags(uint32_t flags) { m_Flags = flags; }
        void RaiseShapeFlags(uint32_t bits) { m_Flags |= bits; }
        void ClearShapeFlags(uint32_t bits) { m_Flags &= ~bits; }
        ShapeData* GetShapeData() const { return m_pData; }
        // Takes the new record's reference first, then releases the old one.
        void SetShapeData(ShapeData* data);
        const FMatrix4& GetTransform() const { return m_Transform; }
        void SetTransform(const FMatrix4& transform) { m_Transform = transform; }

    protected:
        explicit Shape(uint8_t kind);

        uint8_t m_Kind;
        FMatrix4 m_Transform;
        uint32_t m_Flags;
        ShapeData* m_pData;  // counted
    };

    // The transform's origin.
    class PointShape : public Shape {
    public:
        PointShape() : Shape(KIND_POINT) {}
        // A cross of half-size 0.1 in world units: two segments.
        void PushLines(FTArray<FVector3>& lines) const;
    };

    class CircleShape : public Shape {
    public:
        CircleShape() : Shape(KIND_CIRCLE), m_Radius(0.0f) {}
        float GetRadius() const { return m_Radius; }
        void SetRadius(float radius) { m_Radius = radius; }
        // The circle in the x-y plane as segments clockwise from its top.
        void PushLines(FTArray<FVector3>& lines, uint32_t segments) const;

    private:
        float m_Radius;
    };

    class ConeShape : public Shape {
    public:
        ConeShape() : Shape(KIND_CONE) {}
        const ZBWii2DCone& GetCone() const { return m_Cone; }
        void SetCone(const ZBWii2DCone& cone) { m_Cone = cone; }
        // Both edges, both arcs and the axis: 2 × segments + 3 segments.
        void PushLines(FTArray<FVector3>& lines, uint32_t segments) const;

    private:
        ZBWii2DCone m_Cone;
    };

    // A rectangle spanning minus to plus its half extents around its origin.
    class RectShape : public Shape {
    public:
        RectShape() : Shape(KIND_RECT), m_Extents(0.0f, 0.0f) {}
        const FVector2& GetExtents() const { return m_Extents; }
        void SetExtents(const FVector2& extents) { m_Extents = extents; }
        // The four edges; the count is not used.
        void PushLines(FTArray<FVector3>& lines, uint32_t segments) const;

    private:
        FVector2 m_Extents;
    };

    ZBWiiSystemValue();
    // Releases the receiver shapes, then the source shapes.
    ~ZBWiiSystemValue() override;

    // The object's form and the two shape counts. Shapes are never written
    // nor rebuilt from an archive: reading leaves the lists as they are.
    void Serialize(FArchive& archive) override;

    const FName& GetSystemName() const { return m_SystemName; }
    void SetSystemName(const FName& name) { m_SystemName = name; }
    // Take a reference and append (a shape added twice is held twice).
    void AddSourceShape(Shape* shape);
    void AddReceiverShape(Shape* shape);
    int GetSourceShapeCount() const { return m_apSourceShapes.GetCount(); }
    int GetReceiverShapeCount() const { return m_apReceiverShapes.GetCount(); }
    // Null for an index outside the list. Inline: the systems ask for every
    // shape of every value in each step.
    Shape* GetSourceShape(int index) const {
        return index >= 0 && index < m_apSourceShapes.GetCount() ? m_apSourceShapes[index] : nullptr;
    }
    Shape* GetReceiverShape(int index) const {
        return index >= 0 && index < m_apReceiverShapes.GetCount() ? m_apReceiverShapes[index] : nullptr;
    }
    // Release every shape of the list in order; the storage stays.
    void RemoveAllSourceShapes();
    void RemoveAllReceiverShapes();

    static void StaticInitClass() {}

private:
    FName m_SystemName;
    FTArray<Shape*> m_apSourceShapes;
    FTArray<Shape*> m_apReceiverShapes;
};
