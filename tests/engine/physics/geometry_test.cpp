/*
 * Exercises the shape list of a geometry: adding, finding and removing shapes, sharing them by
 * reference count, and writing and reading them as bytes. Fill builds a mixed list, RoundTrip
 * carries it from one geometry to another, and ExpectSameShapes compares the two sides. Other
 * tests spell out the expected bytes by hand, which catches a writer and a reader that agree with
 * each other but have both drifted from the stored layout. An object made with new or Make starts
 * with one reference that belongs to the test and has to be released by it.
 */
#include "engine/physics/geometry.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/arrayproperty.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/structproperty.h"
#include "physicsfixture.h"

namespace geometrytest {

typedef FGeometry::Shape Shape;

// Fill and ExpectSameShapes work as a pair: a field that Fill leaves at its default compares equal
// even when the reader skips it, so a new field needs a distinctive value in the one and a
// comparison in the other.
class GeometryTest : public PhysicsResourceTest {
protected:
    // One shape of every kind, with names and flags, as a builder makes them.
    void Fill(FGeometry* geometry, FObject* mesh) {
        FGeometry::CircleShape* circle = new FGeometry::CircleShape();
        circle->Name = FName("Wheel");
        circle->Flags = FGeometry::SHAPE_SENSOR;
        circle->Position = FVector2(1.5f, -2.0f);
        circle->Angle = 0.25f;
        circle->Radius = 0.5f;

        FGeometry::RectangleShape* rectangle = new FGeometry::RectangleShape();
        rectangle->Flags = FGeometry::SHAPE_NOT_PHYSICS;
        rectangle->Position = FVector2(-3, 4);
        rectangle->Angle = -1.0f;
        rectangle->HalfSize = FVector2(0.5f, 0.75f);

        FGeometry::PolygonShape* polygon = new FGeometry::PolygonShape();
        polygon->Name = FName("Hull");
        polygon->Position = FVector2(7, 8);
        polygon->Angle = 2.0f;
        polygon->VertexCount = 5;
        // Vertex i is (i, -2i), so vertex 4 is (4, -8). From vertex 1 on x and y differ, so
        // swapped coordinates or shifted vertices show up in a comparison.
        for (int i = 0; i < 5; i++) polygon->Vertices[i] = FVector2(i * 1.0f, -i * 2.0f);

        // This polygon keeps its defaults, with no name and no vertices, so the list also covers a
        // record without vertex data between two fuller ones.
        FGeometry::PolygonShape* empty = new FGeometry::PolygonShape();

        FGeometry::SphereShape* sphere = new FGeometry::SphereShape();
        sphere->Flags = FGeometry::SHAPE_OVERLAP | FGeometry::SHAPE_IGNORE;
        sphere->Position = FVector3(1, 2, 3);
        sphere->Rotation = FQuaternion(0.1f, 0.2f, 0.3f, 0.9f);
        sphere->Radius = 4;

        FGeometry::CapsuleShape* capsule = new FGeometry::CapsuleShape();
        capsule->Flags = FGeometry::SHAPE_OVERLAP;
        capsule->Position = FVector3(-1, -2, -3);
        capsule->Rotation = FQuaternion(0.7071068f, 0, 0, 0.7071068f);
        capsule->Height = 1;
        capsule->Radius = 0.5f;

        FGeometry::BoxShape* box = new FGeometry::BoxShape();
        box->Flags = FGeometry::SHAPE_OVERLAPPING;
        box->Position = FVector3(9, 8, 7);
        box->HalfSize = FVector3(0.5f, 0.6f, 0.7f);

        FGeometry::MeshShape* meshShape = new FGeometry::MeshShape();
        meshShape->Name = FName("Body");
        meshShape->Position = FVector3(0, 1, 0);
        meshShape->pMesh = mesh;
        // The mesh shape gives up a reference to its mesh when it is destroyed, so one has to be
        // taken for it here. Without it the mesh would lose the reference that belongs to the
        // caller.
        if (mesh) mesh->AddRef();

        FGeometry::ConvexMeshShape* convex = new FGeometry::ConvexMeshShape();
        convex->Rotation = FQuaternion(0, 1, 0, 0);

        // The order matters to the tests: index 0 is the circle and index 7 is the shape that
        // holds the mesh.
        Shape* shapes[] = {circle, rectangle, polygon, empty, sphere, capsule, box, meshShape, convex};
        for (Shape* shape : shapes) {
            geometry->AddShape(shape);
            // AddShape has taken a reference of its own, so dropping the one from new leaves the
            // geometry as the only owner.
            FtSafeRelease(shape);
        }
    }

    // Floats are compared exactly, since storing and loading should keep their bits. A failing
    // ASSERT in here leaves only this helper, and the calling test runs on.
    static void ExpectSameShapes(FGeometry* a, FGeometry* b) {
        // The loop indexes both lists with the count of a, so a shorter b has to stop the
        // comparison here.
        ASSERT_EQ(a->GetShapeCount(), b->GetShapeCount());
        for (int i = 0; i < a->GetShapeCount(); i++) {
            Shape* x = a->GetShape(i);
            Shape* y = b->GetShape(i);
            SCOPED_TRACE(i);
            // The casts below apply the type of x to y as well, so a mismatch must end the helper
            // before y is read as the wrong struct.
            ASSERT_EQ(x->Type, y->Type);
            EXPECT_EQ(x->Flags, y->Flags);
            EXPECT_EQ(x->Name, y->Name);
            // Equal pointers would mean that both geometries hold one shape, and the field
            // comparisons would then prove nothing.
            EXPECT_NE(x, y);
            if (x->Is2D()) {
                auto* p = static_cast<FGeometry::Shape2D*>(x);
                auto* q = static_cast<FGeometry::Shape2D*>(y);
                EXPECT_EQ(p->Position.x, q->Position.x);
                EXPECT_EQ(p->Position.y, q->Position.y);
                EXPECT_EQ(p->Angle, q->Angle);
            } else {
                auto* p = static_cast<FGeometry::Shape3D*>(x);
                auto* q = static_cast<FGeometry::Shape3D*>(y);
                EXPECT_EQ(p->Position.x, q->Position.x);
                EXPECT_EQ(p->Position.y, q->Position.y);
                EXPECT_EQ(p->Position.z, q->Position.z);
                EXPECT_EQ(p->Rotation.x, q->Rotation.x);
                EXPECT_EQ(p->Rotation.y, q->Rotation.y);
                EXPECT_EQ(p->Rotation.z, q->Rotation.z);
                EXPECT_EQ(p->Rotation.w, q->Rotation.w);
            }
            switch (x->Type) {
                case FGeometry::TYPE_CIRCLE:
                    EXPECT_EQ(static_cast<FGeometry::CircleShape*>(x)->Radius,
                              static_cast<FGeometry::CircleShape*>(y)->Radius);
                    break;
                case FGeometry::TYPE_RECTANGLE:
                    EXPECT_EQ(static_cast<FGeometry::RectangleShape*>(x)->HalfSize.x,
                              static_cast<FGeometry::RectangleShape*>(y)->HalfSize.x);
                    EXPECT_EQ(static_cast<FGeometry::RectangleShape*>(x)->HalfSize.y,
                              static_cast<FGeometry::RectangleShape*>(y)->HalfSize.y);
                    break;
                case FGeometry::TYPE_POLYGON: {
                    auto* p = static_cast<FGeometry::PolygonShape*>(x);
                    auto* q = static_cast<FGeometry::PolygonShape*>(y);
                    // The count of p bounds the loop over both arrays, so unequal counts must stop
                    // here.
                    ASSERT_EQ(p->VertexCount, q->VertexCount);
                    for (int v = 0; v < p->VertexCount; v++) {
                        EXPECT_EQ(p->Vertices[v].x, q->Vertices[v].x);
                        EXPECT_EQ(p->Vertices[v].y, q->Vertices[v].y);
                    }
                    break;
                }
                case FGeometry::TYPE_SPHERE:
                    EXPECT_EQ(static_cast<FGeometry::SphereShape*>(x)->Radius,
                              static_cast<FGeometry::SphereShape*>(y)->Radius);
                    break;
                case FGeometry::TYPE_CAPSULE:
                    EXPECT_EQ(static_cast<FGeometry::CapsuleShape*>(x)->Height,
                              static_cast<FGeometry::CapsuleShape*>(y)->Height);
                    EXPECT_EQ(static_cast<FGeometry::CapsuleShape*>(x)->Radius,
                              static_cast<FGeometry::CapsuleShape*>(y)->Radius);
                    break;
                case FGeometry::TYPE_BOX:
                    EXPECT_EQ(static_cast<FGeometry::BoxShape*>(x)->HalfSize.x,
                              static_cast<FGeometry::BoxShape*>(y)->HalfSize.x);
                    EXPECT_EQ(static_cast<FGeometry::BoxShape*>(x)->HalfSize.z,
                              static_cast<FGeometry::BoxShape*>(y)->HalfSize.z);
                    break;
                case FGeometry::TYPE_MESH:
                    // The pointers themselves are compared: a loaded shape has to refer to the
                    // same mesh object, not to a copy of it.
                    EXPECT_EQ(static_cast<FGeometry::MeshShape*>(x)->pMesh,
                              static_cast<FGeometry::MeshShape*>(y)->pMesh);
                    break;
                case FGeometry::TYPE_CONVEX_MESH:
                    EXPECT_EQ(static_cast<FGeometry::ConvexMeshShape*>(x)->pMesh,
                              static_cast<FGeometry::ConvexMeshShape*>(y)->pMesh);
                    break;
                // A type without a case of its own fails here instead of passing with only its
                // common fields compared.
                default: ADD_FAILURE() << "unexpected type";
            }
        }
    }
};

// The type codes are written as plain numbers because they are stored in streams: renumbering the
// enumeration would make existing data unreadable, and this test would fail.
TEST_F(GeometryTest, NewShapesCarryTheirTypeAndDefaults) {
    struct TypeCase {
        uint8_t Type;
        bool Is2D;
    };
    const TypeCase cases[] = {{1, true}, {2, true}, {3, true}, {10, false}, {11, false}, {12, false}, {13, false},
                              {14, false}};
    for (const TypeCase& c : cases) {
        Shape* shape = FGeometry::StaticCreateShape(c.Type);
        // The cast to int makes the message print a number, since a uint8_t would be streamed as a
        // character.
        ASSERT_NE(shape, nullptr) << int(c.Type);
        EXPECT_EQ(shape->Type, c.Type);
        EXPECT_EQ(shape->Flags, 0);
        EXPECT_EQ(shape->Name, FName::NONE);
        EXPECT_EQ(shape->GetRefCount(), 1);
        EXPECT_EQ(shape->Is2D(), c.Is2D);
        if (!c.Is2D) {
            auto* shape3D = static_cast<FGeometry::Shape3D*>(shape);
            EXPECT_EQ(shape3D->Rotation.w, 1.0f);
            EXPECT_EQ(shape3D->Rotation.x, 0.0f);
        }
        shape->Release();
    }
    // These codes sit at the edges of the valid ranges 1 to 3 and 10 to 14, with 255 as the
    // largest value a byte can hold.
    for (int type : {0, 4, 9, 15, 255}) EXPECT_EQ(FGeometry::StaticCreateShape(uint8_t(type)), nullptr) << type;
}

TEST_F(GeometryTest, ArchiveRoundTripsInBothByteOrders) {
    // The mesh pointer of a shape accepts any FObject, so a second geometry serves as the mesh and
    // its reference count can be watched.
    FObject* mesh = Make<FGeometry>("MeshStandIn");
    FGeometry* source = Make<FGeometry>();
    Fill(source, mesh);
    for (uint32_t order : {kBig, kLittle}) {
        SCOPED_TRACE(order);
        FGeometry* copy = Make<FGeometry>();
        ASSERT_TRUE(RoundTrip(source, copy, order));
        ExpectSameShapes(source, copy);
        // Index 7 is the mesh shape of Fill. Comparing with mesh itself rules out that source and
        // copy agree only because both pointers are null.
        EXPECT_EQ(static_cast<FGeometry::MeshShape*>(copy->GetShape(7))->pMesh, mesh);
        copy->Release();
    }
    // The two byte orders differ but hold the same number of bytes.
    Bytes big = Written(source, kBig), little = Written(source, kLittle);
    EXPECT_EQ(big.size(), little.size());
    EXPECT_NE(big, little);
    source->Release();
    // Only the mesh shapes of the copies and the source held the mesh; all are gone.
    EXPECT_EQ(mesh->GetRefCount(), 1);
    mesh->Release();
    EXPECT_EQ(TakeErrors(), L"");
}

// The layout is a head, a 32-bit shape count, then one record per shape. An empty polygon takes 1
// + 1 + 4 + 12 + 4 = 22 bytes: type, flags, name, three floats and the vertex count.
TEST_F(GeometryTest, EmptyGeometryAndEmptyPolygonStoreOnlyWhatTheyHold) {
    FGeometry* geometry = Make<FGeometry>();
    Bytes expected = ObjectHead();
    PushI32(expected, 0);
    EXPECT_EQ(Written(geometry, kBig), expected);

    FGeometry::PolygonShape* polygon = new FGeometry::PolygonShape();
    // The value 0x84 sets the top bit of the byte, which shows that the flags are stored whole and
    // come back without a sign problem.
    polygon->Flags = 0x84;
    polygon->Position = FVector2(1, 2);
    polygon->Angle = 0.5f;
    geometry->AddShape(polygon);
    polygon->Release();
    expected = ObjectHead();
    PushI32(expected, 1);
    expected.push_back(3);
    expected.push_back(0x84);
    PushI32(expected, -1);  // the name NONE
    PushF32(expected, 1);
    PushF32(expected, 2);
    PushF32(expected, 0.5f);
    // The record ends with the vertex count. With a count of 0 no vertex follows, although the
    // shape has slots for eight.
    PushI32(expected, 0);
    EXPECT_EQ(Written(geometry, kBig), expected);

    FGeometry* copy = Make<FGeometry>();
    // The reader gets the hand-built bytes, so it is tested against the layout and not against
    // whatever the writer produced.
    ASSERT_TRUE(ReadBytes(copy, expected));
    ASSERT_EQ(copy->GetShapeCount(), 1);
    EXPECT_EQ(copy->GetShape(0)->Type, FGeometry::TYPE_POLYGON);
    EXPECT_EQ(copy->GetShape(0)->Flags, 0x84);
    EXPECT_EQ(static_cast<FGeometry::PolygonShape*>(copy->GetShape(0))->VertexCount, 0);
    geometry->Release();
    copy->Release();
}

TEST_F(GeometryTest, LoadingReplacesTheShapesHeld) {
    FGeometry* source = Make<FGeometry>();
    FGeometry::CircleShape* circle = new FGeometry::CircleShape();
    circle->Radius = 3;
    source->AddShape(circle);
    circle->Release();

    FGeometry* target = Make<FGeometry>();
    Fill(target, nullptr);
    Shape* old = target->GetShape(0);
    // The extra reference keeps the old circle alive through the load, so that its count can still
    // be read afterwards: 2 before, 1 once the geometry has let go.
    old->AddRef();
    ASSERT_TRUE(RoundTrip(source, target, kBig));
    // Appending instead of replacing would give 10 shapes here, the nine from Fill and the loaded
    // one.
    ASSERT_EQ(target->GetShapeCount(), 1);
    EXPECT_EQ(static_cast<FGeometry::CircleShape*>(target->GetShape(0))->Radius, 3.0f);
    // The replaced shape was released by the geometry.
    EXPECT_EQ(old->GetRefCount(), 1);
    old->Release();
    source->Release();
    target->Release();
}

// The name A is used twice, at indices 0 and 2, so that a lookup has to choose between duplicates
// and a removal can be followed by watching the second A move.
TEST_F(GeometryTest, FindRemoveAndShareShapes) {
    FGeometry* geometry = Make<FGeometry>();
    FGeometry* other = Make<FGeometry>();
    const char* names[] = {"A", "B", "A", "C"};
    Shape* shared = nullptr;
    for (const char* name : names) {
        Shape* shape = new FGeometry::SphereShape();
        shape->Name = FName(name);
        int index = geometry->AddShape(shape);
        EXPECT_EQ(index, geometry->GetShapeCount() - 1);
        // Only the first shape goes into both geometries. Its count runs from 1 to 3 with the two
        // AddShape calls and falls to 2 at the Release below.
        if (!shared) {
            shared = shape;
            other->AddShape(shape);
        }
        shape->Release();
    }
    // With duplicate names the lowest index wins.
    EXPECT_EQ(geometry->FindShape(FName("A")), 0);
    EXPECT_EQ(geometry->FindShape(FName("C")), 3);
    EXPECT_EQ(geometry->FindShape(FName("Z")), -1);
    EXPECT_EQ(geometry->FindShape(FName::NONE), -1);

    // The last index: one shorter, nothing moves.
    Shape* third = geometry->GetShape(2);
    geometry->RemoveShape(3);
    EXPECT_EQ(geometry->GetShapeCount(), 3);
    EXPECT_EQ(geometry->GetShape(2), third);
    // A middle index: the later shapes move down.
    geometry->RemoveShape(1);
    EXPECT_EQ(geometry->GetShapeCount(), 2);
    // The shape from index 2 is now at index 1, so an index kept across a removal may point to
    // another shape.
    EXPECT_EQ(geometry->GetShape(1), third);
    EXPECT_EQ(geometry->FindShape(FName("A")), 0);
    // Out of range: nothing happens.
    geometry->RemoveShape(5);
    geometry->RemoveShape(-1);
    EXPECT_EQ(geometry->GetShapeCount(), 2);

    // A shape held by two geometries lives until both have let it go.
    EXPECT_EQ(shared->GetRefCount(), 2);
    geometry->Release();
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(other->GetShape(0)->Name, FName("A"));
    // Reset drops the last reference to the shared shape, so the pointer must not be used after
    // this line.
    other->Reset();
    EXPECT_EQ(other->GetShapeCount(), 0);
    other->Release();
}

// A refused shape is reported in two ways, by the index -1 and by a logged error, and the list
// stays as it was.
TEST_F(GeometryTest, NullShapeIsRefused) {
    FGeometry* geometry = Make<FGeometry>();
    EXPECT_EQ(geometry->AddShape(nullptr), -1);
    EXPECT_EQ(geometry->GetShapeCount(), 0);
    EXPECT_NE(TakeErrors(), L"");
    geometry->Release();
}

TEST_F(GeometryTest, WriterNeverStoresMoreThanEightVertices) {
    FGeometry* geometry = Make<FGeometry>();
    FGeometry::PolygonShape* polygon = new FGeometry::PolygonShape();
    // Only the count is raised, and no slot past the eighth is written. The writer has to cut 12
    // down to 8, because the reader refuses a polygon that claims more than eight vertices.
    polygon->VertexCount = 12;
    geometry->AddShape(polygon);
    polygon->Release();
    FGeometry* copy = Make<FGeometry>();
    ASSERT_TRUE(RoundTrip(geometry, copy, kBig));
    EXPECT_EQ(static_cast<FGeometry::PolygonShape*>(copy->GetShape(0))->VertexCount, 8);
    geometry->Release();
    copy->Release();
}

// Bytes of a geometry holding one circle, then whatever follows.
Bytes OneCircle(int32_t count) {
    // The count is what the stream claims, while one circle record always follows: type 1, flags
    // 0, no name, then position, angle and radius as four floats. Passing 2 lets a caller append
    // the bytes of a second, broken shape.
    Bytes bytes = ObjectHead();
    PushI32(bytes, count);
    bytes.push_back(1);
    bytes.push_back(0);
    PushI32(bytes, -1);
    for (int i = 0; i < 4; i++) PushF32(bytes, 1.0f);
    return bytes;
}

TEST_F(GeometryTest, CorruptStreamsAreRefusedWithALoggedError) {
    struct CorruptCase {
        const char* Name;
        Bytes Stream;
    };
    std::vector<CorruptCase> cases;
    {
        Bytes b = OneCircle(2);
        b.push_back(5);  // no shape has type 5
        b.push_back(0);
        PushI32(b, -1);
        // The padding gives the reader enough bytes to go on, so the refusal has to come from the
        // type code and not from the end of the stream.
        for (int i = 0; i < 8; i++) PushF32(b, 0);
        cases.push_back({"unknown type code", b});
    }
    // The value 9 is one past the eight slots. The 18 floats below are nine full vertices, so for
    // that count the data is present and only the limit on slots can refuse it.
    for (int32_t count : {9, -1, 1000}) {
        Bytes b = OneCircle(2);
        b.push_back(3);
        b.push_back(0);
        PushI32(b, -1);
        for (int i = 0; i < 3; i++) PushF32(b, 0);
        PushI32(b, count);
        for (int i = 0; i < 18; i++) PushF32(b, 0);
        cases.push_back({"polygon vertex count out of its slots", b});
    }
    {
        Bytes b = ObjectHead();
        PushI32(b, -1);
        cases.push_back({"negative shape count", b});
    }
    {
        Bytes b = OneCircle(1000000);
        cases.push_back({"shape count beyond the stream", b});
    }
    {
        // This is the largest positive 32-bit integer, so a byte size worked out from it in 32
        // bits would overflow.
        Bytes b = OneCircle(0x7FFFFFFF);
        cases.push_back({"huge shape count", b});
    }
    {
        Bytes b = OneCircle(1);
        // Cutting two bytes leaves half of the last float, the radius of the circle.
        b.resize(b.size() - 2);
        cases.push_back({"stream ending inside a shape", b});
    }
    {
        Bytes b = OneCircle(2);
        b.push_back(12);
        cases.push_back({"stream ending after a type code", b});
    }
    {
        Bytes b = OneCircle(2);
        b.push_back(2);
        b.push_back(0);
        PushI32(b, 200);  // a name longer than any name
        // Only 20 bytes follow a name that claims a length of 200.
        for (int i = 0; i < 5; i++) PushF32(b, 0);
        cases.push_back({"name of impossible length", b});
    }
    for (const CorruptCase& c : cases) {
        FGeometry* geometry = Make<FGeometry>();
        // The geometry starts with nine shapes, so a count of 0 after the failed read shows that
        // the old ones went as well.
        Fill(geometry, nullptr);
        EXPECT_FALSE(ReadBytes(geometry, c.Stream)) << c.Name;
        // Nothing of a broken stream stays, and nothing it held before.
        EXPECT_EQ(geometry->GetShapeCount(), 0) << c.Name;
        // TakeErrors also empties the log, so each case has to produce its own error and the valid
        // read at the end can expect none.
        EXPECT_NE(TakeErrors(), L"") << c.Name;
        geometry->Release();
    }
    // The well-formed head of these streams reads.
    FGeometry* geometry = Make<FGeometry>();
    EXPECT_TRUE(ReadBytes(geometry, OneCircle(1)));
    EXPECT_EQ(geometry->GetShapeCount(), 1);
    EXPECT_EQ(TakeErrors(), L"");
    geometry->Release();
}

TEST_F(GeometryTest, ReflectsTheShapeListAndTheIgnoreFlag) {
    FClass* geometryClass = FGeometry::StaticGetClass();
    EXPECT_EQ(std::string(geometryClass->GetName()), "FGeometry");
    EXPECT_EQ(geometryClass->GetSuperClass(), FObject::StaticGetClass());
    FGeometry* geometry = Make<FGeometry>();
    // A failed lookup stays null through the static_cast, so the assertion below still catches a
    // missing property. The cast itself does not check the kind of property.
    auto* shapes = static_cast<FArrayProperty*>(geometry->FindProperty(FName("Shapes")));
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->GetCategory(), FName("Graphics"));
    EXPECT_EQ(shapes->GetFlags(), 2u);
    auto* inner = static_cast<FStructProperty*>(shapes->GetInner());
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->IsPointer());
    FStruct* shapeStruct = inner->GetStruct();
    ASSERT_NE(shapeStruct, nullptr);
    EXPECT_EQ(std::string(shapeStruct->GetName()), "Shape");

    // "IgnoreShape" works on bit 0x08 of a shape's flags and on nothing else.
    auto* ignore = static_cast<FBoolProperty*>(shapeStruct->FindField(FName("IgnoreShape")));
    ASSERT_NE(ignore, nullptr);
    EXPECT_EQ(ignore->GetCategory(), FName("Shape"));
    FGeometry::BoxShape* box = new FGeometry::BoxShape();
    // In 0x84 the bit 0x08 is clear while bits on both sides of it are set. Setting it gives 0x8C
    // and clearing it gives 0x84 again, so a write to the whole byte would be noticed.
    box->Flags = 0x84;
    box->Name = FName("Lid");
    EXPECT_EQ(ignore->SetValue(ignore->GetValueAddress(box), L"true"), 1);
    EXPECT_EQ(box->Flags, 0x8C);
    // The type and the name are checked because a write wider than the flag byte could spill into
    // other fields of the shape.
    EXPECT_EQ(box->Type, FGeometry::TYPE_BOX);
    EXPECT_EQ(box->Name, FName("Lid"));
    ignore->SetValue(ignore->GetValueAddress(box), L"0");
    EXPECT_EQ(box->Flags, 0x84);
    EXPECT_NE(shapeStruct->FindField(FName("Name")), nullptr);
    box->Release();
    geometry->Release();
}

}  // namespace geometrytest
