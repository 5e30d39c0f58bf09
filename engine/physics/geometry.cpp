/*
 * Keeps an ordered list of counted shapes and moves it to and from an archive. Each list entry
 * owns one reference, which AddShape takes and RemoveShape or Reset gives back. Storing writes the
 * count, then WriteShape puts down each shape's type code and fields. Loading reads the code
 * first, has StaticCreateShape make the matching class and lets ReadShape fill it, so the switches
 * of the reader and the writer must agree field by field.
 */
#include "engine/physics/geometry.h"

#include "engine/core/archive.h"
#include <bit>

#include "engine/core/arrayproperty.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/nameproperty.h"
#include "engine/core/structproperty.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FGeometry, FObject)

namespace {
// The smallest stored shape: type code, flags, a NONE name and the four
// values of a circle (a polygon without vertices is as long).
const uint32_t kMinStoredShape = 1 + 1 + 4 + 4 * 4;
// A bound on stored counts for streams that do not know their size.
const int32_t kMaxStoredShapes = 0x10000;
}  // namespace

FGeometry::PolygonShape::PolygonShape() : Shape2D(TYPE_POLYGON), VertexCount(0) {
    // All 8 slots get a value, including those past VertexCount, so raising the count before
    // writing vertices yields points at the origin.
    for (FVector2& vertex : Vertices) vertex = FVector2(0.0f, 0.0f);
}

// VertexCount is a public field that other code can set freely, hence the clamp: -3 gives 0, 5
// stays 5 and 12 gives 8.
int FGeometry::PolygonShape::GetSafeVertexCount() const {
    if (VertexCount < 0) return 0;
    return VertexCount > MAX_POLYGON_VERTICES ? MAX_POLYGON_VERTICES : VertexCount;
}

void FGeometry::StaticInitClass() {
    // Describes the base class Shape only; fields of the kinds, such as a radius, are not
    // registered here.
    FStruct* shapeStruct = FtRegisterStruct("Shape", sizeof(Shape), nullptr);
    FName category("Shape");
    new (shapeStruct, FName("Name"), FName::NONE, 0) FNameProperty(FPROPERTY_OFFSET(Shape, Name), category, 0);
    // A flag property covers a 32-bit word. The word that begins at the type
    // byte holds the type, the flags byte and padding only, so the flags bit
    // is reached there without touching the name that follows.
    uint32_t ignoreBit = std::endian::native == std::endian::little ? uint32_t(SHAPE_IGNORE) << 8
                                                                     : uint32_t(SHAPE_IGNORE) << 16;
    // On a little-endian machine the flags byte is bits 8 to 15 of that word, so 0x08 becomes
    // 0x800; on a big-endian one it is bits 16 to 23, which gives 0x80000.
    new (shapeStruct, FName("IgnoreShape"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(Shape, Type), category, 0, ignoreBit);

    // The list holds references to shapes, not the shapes themselves.
    FProperty* inner = new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, shapeStruct, 1);
    new (ms_pClass, FName("Shapes"), FName::NONE, 0)
        FArrayProperty(FPROPERTY_OFFSET(FGeometry, m_apShapes), FName("Graphics"), inner, 2);
    // The array holds the element property from here on.
    inner->Release();
}

FGeometry::FGeometry() : m_apShapes(FMEM_HEAP_DEFAULT) { m_apShapes.SetGrow(8); }

FGeometry::~FGeometry() {
    // Has to come before the list is emptied: the entries are bare pointers, and emptying alone
    // would lose their references.
    Reset();
    m_apShapes.Empty(0);
}

int FGeometry::AddShape(Shape* shape) {
    // Every user of the list reads its shapes without a null test.
    if (!shape) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FGeometry: a null shape cannot be added\n");
        return -1;
    }
    // This reference belongs to the list entry, and the caller keeps its own. A shape added twice
    // is counted twice, so each entry can be removed by itself.
    shape->AddRef();
    return m_apShapes.PushBack(shape);
}

void FGeometry::RemoveShape(int index) {
    // An index outside the list is ignored without a message.
    if (index < 0 || index >= m_apShapes.GetCount()) return;
    // The pointer is kept aside and the entry taken out before the release, so the list never
    // holds a shape that the release may have destroyed.
    Shape* shape = m_apShapes[index];
    m_apShapes.Remove(index);
    if (shape) shape->Release();
}

// A linear search in list order. New shapes are named NONE, so looking for NONE finds the first
// shape that was never named.
int FGeometry::FindShape(const FName& name) const {
    for (int i = 0; i < m_apShapes.GetCount(); i++) {
        if (m_apShapes[i] && m_apShapes[i]->Name == name) return i;
    }
    return -1;
}

void FGeometry::Reset() {
    for (int i = 0; i < m_apShapes.GetCount(); i++) FtSafeRelease(m_apShapes[i]);
    // The storage stays for the shapes to come, as when Serialize refills the list.
    m_apShapes.Empty(-1);
}

// The caller receives the shape with one reference and has to release it, as Serialize does once
// AddShape has taken its own. Codes in the gaps, such as 0 or 4 to 9, give null.
FGeometry::Shape* FGeometry::StaticCreateShape(uint8_t type) {
    switch (type) {
        case TYPE_CIRCLE: return new CircleShape();
        case TYPE_RECTANGLE: return new RectangleShape();
        case TYPE_POLYGON: return new PolygonShape();
        case TYPE_SPHERE: return new SphereShape();
        case TYPE_CAPSULE: return new CapsuleShape();
        case TYPE_BOX: return new BoxShape();
        case TYPE_MESH: return new MeshShape();
        case TYPE_CONVEX_MESH: return new ConvexMeshShape();
        default: return nullptr;
    }
}

namespace {
// These operators handle each component by itself, so the stored order rests on these lines and
// not on the memory layout of the math types. Each pair must change together.
FArchive& operator<<(FArchive& archive, const FVector2& v) { return archive << v.x << v.y; }
FArchive& operator>>(FArchive& archive, FVector2& v) { return archive >> v.x >> v.y; }
FArchive& operator<<(FArchive& archive, const FVector3& v) { return archive << v.x << v.y << v.z; }
FArchive& operator>>(FArchive& archive, FVector3& v) { return archive >> v.x >> v.y >> v.z; }
FArchive& operator<<(FArchive& archive, const FQuaternion& q) { return archive << q.x << q.y << q.z << q.w; }
FArchive& operator>>(FArchive& archive, FQuaternion& q) { return archive >> q.x >> q.y >> q.z >> q.w; }

// Position and rotation of a 3D shape, in either direction.
void Serialize3D(FArchive& archive, FGeometry::Shape3D* shape) {
    if (archive.IsLoading()) {
        archive >> shape->Position >> shape->Rotation;
    } else {
        archive << shape->Position << shape->Rotation;
    }
}

// Three values, the position and then the angle. With a circle's radius, or a polygon's vertex
// count, they make up the four values counted in kMinStoredShape.
void Serialize2D(FArchive& archive, FGeometry::Shape2D* shape) {
    if (archive.IsLoading()) {
        archive >> shape->Position >> shape->Angle;
    } else {
        archive << shape->Position << shape->Angle;
    }
}
}  // namespace

// The type byte has already been read and has chosen the class. The constructor set shape->Type
// from it, so each static_cast below matches the real object.
bool FGeometry::ReadShape(FArchive& archive, Shape* shape) {
    archive >> shape->Flags >> shape->Name;
    switch (shape->Type) {
        case TYPE_CIRCLE: {
            CircleShape* circle = static_cast<CircleShape*>(shape);
            Serialize2D(archive, circle);
            archive >> circle->Radius;
            break;
        }
        case TYPE_RECTANGLE: {
            RectangleShape* rectangle = static_cast<RectangleShape*>(shape);
            Serialize2D(archive, rectangle);
            archive >> rectangle->HalfSize;
            break;
        }
        case TYPE_POLYGON: {
            PolygonShape* polygon = static_cast<PolygonShape*>(shape);
            Serialize2D(archive, polygon);
            int32_t count = 0;
            archive >> count;
            // Tested before the count is looked at, because after a failed read the value does not
            // come from the stream.
            if (archive.IsFailed()) return false;
            // The record's length depends on the count, and a polygon has 8 slots.
            if (count < 0 || count > MAX_POLYGON_VERTICES) {
                wchar_t reason[96];
                FtStrPrintFW(reason, 96, L"FGeometry: stored polygon vertex count %d (0 to %d)", count,
                             static_cast<int>(MAX_POLYGON_VERTICES));
                archive.Fail(reason);
                return false;
            }
            // Set only after the range test, so the loop below stays within the slots: 8 fills
            // them all, while 9 has failed the archive above.
            polygon->VertexCount = count;
            for (int i = 0; i < count; i++) archive >> polygon->Vertices[i];
            break;
        }
        case TYPE_SPHERE: {
            SphereShape* sphere = static_cast<SphereShape*>(shape);
            Serialize3D(archive, sphere);
            archive >> sphere->Radius;
            break;
        }
        case TYPE_CAPSULE: {
            CapsuleShape* capsule = static_cast<CapsuleShape*>(shape);
            Serialize3D(archive, capsule);
            archive >> capsule->Height >> capsule->Radius;
            break;
        }
        case TYPE_BOX: {
            BoxShape* box = static_cast<BoxShape*>(shape);
            Serialize3D(archive, box);
            archive >> box->HalfSize;
            break;
        }
        case TYPE_MESH: {
            MeshShape* mesh = static_cast<MeshShape*>(shape);
            Serialize3D(archive, mesh);
            // The shape's destructor releases pMesh, so the pointer left here must carry a
            // reference of its own.
            archive >> mesh->pMesh;
            break;
        }
        case TYPE_CONVEX_MESH: {
            ConvexMeshShape* mesh = static_cast<ConvexMeshShape*>(shape);
            Serialize3D(archive, mesh);
            archive >> mesh->pMesh;
            break;
        }
        default: return false;
    }
    // One test covers all the fields of fixed length; only the polygon count needs its own,
    // because it steers a loop.
    return !archive.IsFailed();
}

void FGeometry::WriteShape(FArchive& archive, Shape* shape) {
    // The type code goes first because the loader must create the object before ReadShape can fill
    // it. From the flags on, the order mirrors ReadShape.
    archive << shape->Type << shape->Flags << shape->Name;
    switch (shape->Type) {
        case TYPE_CIRCLE: {
            CircleShape* circle = static_cast<CircleShape*>(shape);
            Serialize2D(archive, circle);
            archive << circle->Radius;
            break;
        }
        case TYPE_RECTANGLE: {
            RectangleShape* rectangle = static_cast<RectangleShape*>(shape);
            Serialize2D(archive, rectangle);
            archive << rectangle->HalfSize;
            break;
        }
        case TYPE_POLYGON: {
            PolygonShape* polygon = static_cast<PolygonShape*>(shape);
            Serialize2D(archive, polygon);
            // Only the counted vertices are written, never more than the slots hold.
            int32_t count = polygon->GetSafeVertexCount();
            // The clamped count is stored, not the field: a VertexCount of 12 is written as 8 with
            // 8 vertices, which ReadShape accepts.
            archive << count;
            for (int i = 0; i < count; i++) archive << polygon->Vertices[i];
            break;
        }
        case TYPE_SPHERE: {
            SphereShape* sphere = static_cast<SphereShape*>(shape);
            Serialize3D(archive, sphere);
            archive << sphere->Radius;
            break;
        }
        case TYPE_CAPSULE: {
            CapsuleShape* capsule = static_cast<CapsuleShape*>(shape);
            Serialize3D(archive, capsule);
            archive << capsule->Height << capsule->Radius;
            break;
        }
        case TYPE_BOX: {
            BoxShape* box = static_cast<BoxShape*>(shape);
            Serialize3D(archive, box);
            archive << box->HalfSize;
            break;
        }
        case TYPE_MESH: {
            MeshShape* mesh = static_cast<MeshShape*>(shape);
            Serialize3D(archive, mesh);
            archive << mesh->pMesh;
            break;
        }
        case TYPE_CONVEX_MESH: {
            ConvexMeshShape* mesh = static_cast<ConvexMeshShape*>(shape);
            Serialize3D(archive, mesh);
            archive << mesh->pMesh;
            break;
        }
        default: break;
    }
}

void FGeometry::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    if (archive.IsLoading()) {
        // The old shapes go before anything is read, because the early returns below skip the
        // Reset at the end and must leave the list empty too.
        Reset();
        int32_t count = 0;
        archive >> count;
        if (archive.IsFailed()) return;
        // The bound is 65536: that count still passes here, and 65537 fails the archive.
        if (count > kMaxStoredShapes) {
            wchar_t reason[80];
            FtStrPrintFW(reason, 80, L"FGeometry: stored shape count %d", count);
            archive.Fail(reason);
            return;
        }
        // The least record is 1 + 1 + 4 + 16 = 22 bytes, so the count is checked against that size
        // before any shape is allocated.
        if (!archive.CheckCount(count, kMinStoredShape, L"shapes")) return;
        for (int32_t i = 0; i < count; i++) {
            uint8_t type = 0;
            archive >> type;
            if (archive.IsFailed()) break;
            Shape* shape = StaticCreateShape(type);
            if (!shape) {
                // The record's length depends on its type: nothing after it can be read.
                wchar_t reason[80];
                FtStrPrintFW(reason, 80, L"FGeometry: unknown shape type %d", static_cast<int>(type));
                archive.Fail(reason);
                break;
            }
            bool read = ReadShape(archive, shape);
            if (read) AddShape(shape);
            // The new shape starts with one reference. After a good read AddShape makes it two and
            // this leaves the list's one; after a failed read this destroys the shape.
            shape->Release();
            if (!read) break;
        }
        // A stream that could not be read to its end leaves no partial list.
        if (archive.IsFailed()) Reset();
    } else if (archive.IsStoring()) {
        int32_t count = m_apShapes.GetCount();
        archive << count;
        for (int i = 0; i < count; i++) WriteShape(archive, m_apShapes[i]);
    }
}
