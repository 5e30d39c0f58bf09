// A part's value for the laser system, named "LaserSystem" from its
// construction. Its source shapes are the part's emitters, from whose
// origin a beam leaves along their x axis while the part has power; its
// receiver shapes are the mirrors and lenses that bend a beam where it meets
// the body and collision shape they name, and the targets that note where a
// beam reached the part.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/colorvec4.h"
#include "engine/math/vector3.h"
#include "game/systems/zbwiisystemvalue.h"

class ZBWiiLaserValue : public ZBWiiSystemValue {
    FDECLARE_CLASS(ZBWiiLaserValue, ZBWiiSystemValue)

public:
    // A beam source (the kind number of a rectangle). The system appends the
    // corner points of the beam it traced; the emitting part reads and
    // empties them.
    class Emitter : public Shape {
    public:
        Emitter() : Shape(KIND_RECT), Color(1.0f, 1.0f, 1.0f, 1.0f) { PathPoints.SetGrow(8); }
        ~Emitter() override { PathPoints.Empty(0); }
        // The beam's particle colour.
        FColorVec4 Color;
        FTArray<FVector3> PathPoints;
    };

    // A surface that reflects a beam hitting the body with this bone index
    // and its collision shape with this index, while bits 0 and 1 are set.
    class Mirror : public Shape {
    public:
        Mirror() : Shape(KIND_MIRROR), m_BoneID(-1), m_ShapeID(-1) {}
        int32_t GetBoneID() const { return m_BoneID; }
        int32_t GetShapeID() const { return m_ShapeID; }
        void SetBoneID(int32_t id) { m_BoneID = id; }
        void SetShapeID(int32_t id) { m_ShapeID = id; }

    private:
        int32_t m_BoneID;
        int32_t m_ShapeID;
    };

    // A body that refracts a beam entering it, on the same conditions as a
    // mirror.
    class Lens : public Shape {
    public:
        Lens() : Shape(KIND_LENS), m_BoneID(-1), m_ShapeID(-1) {}
        int32_t GetBoneID() const { return m_BoneID; }
        int32_t GetShapeID() const { return m_ShapeID; }
        void SetBoneID(int32_t id) { m_BoneID = id; }
        void SetShapeID(int32_t id) { m_ShapeID = id; }

    private:
        int32_t m_BoneID;
        int32_t m_ShapeID;
    };

    // A target: while active, the system raises its bit 1 when a beam hits
    // the part and notes the body hit and where.
    class Hit : public Shape {
    public:
        Hit() : Shape(KIND_HIT), BodyIndex(-1), HitPoint(0.0f, 0.0f, 0.0f) {}
        int32_t BodyIndex;
        FVector3 HitPoint;
    };

    ZBWiiLaserValue();

    static void StaticInitClass() {}
};

// The object as a laser value, or null (also for null).
template <typename T>
T* cast(FObject* object);
template <>
inline ZBWiiLaserValue* cast<ZBWiiLaserValue>(FObject* object) {
    return object && object->IsKindOf(ZBWiiLaserValue::StaticGetClass()) ? static_cast<ZBWiiLaserValue*>(object)
                                                                         : nullptr;
}
