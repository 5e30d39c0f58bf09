// The shaped emitter: defaults, properties, the four samplers of each shape,
// the placement order and the stored form.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/property.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "particlefixture.h"

namespace particleemittertest {

using Shape = FParticleEmitter::SHAPE;

// Emitters here stand alone, without a cluster, and the fixture keeps them in one list that it
// releases at the end, so a test may stop early at a failed ASSERT. Samplers are checked in two
// ways: against the rule their points must meet, and against a replay of the generators. The
// replay works because integers from FtRand choose discrete cases and table values from FtFRand
// place points along them, and both can be set back to a known start.
class ParticleEmitterTest : public ParticleTest {
protected:
    // The shape is a plain integer so that a test can also pass a value outside the enumeration,
    // such as 9.
    FParticleEmitter* Emitter(int32_t shape) {
        FParticleEmitter* emitter = Make<FParticleEmitter>("Source");
        emitter->SetShape(shape);
        m_Owned.push_back(emitter);
        return emitter;
    }
    void TearDown() override {
        // Releases the test's objects before the base fixture takes down its own state. Whatever a
        // test creates with Make has to be added to the list to be released here.
        for (FObject* object : m_Owned) object->Release();
        ParticleTest::TearDown();
    }
    std::vector<FObject*> m_Owned;
};

// Compares per component. A tolerance of 0 demands equal values, though 0 and -0 still match, and
// a NaN fails since its comparison is false.
bool Near(const FVector3& a, const FVector3& b, float tolerance = 1e-5f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Prints six decimals, so a failure smaller than that shows two texts that look alike.
std::string Text(const FVector3& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

TEST_F(ParticleEmitterTest, DefaultsAndProperties) {
    FParticleEmitter* emitter = Emitter(FParticleEmitter::SHAPE_BOX);
    // Left as constructed, so the shape it reports is the default and not one set by the helper.
    FParticleEmitter* fresh = Make<FParticleEmitter>();
    m_Owned.push_back(fresh);
    EXPECT_TRUE(fresh->IsEnabled());
    EXPECT_EQ(fresh->GetShape(), FParticleEmitter::SHAPE_BOX);
    EXPECT_EQ(fresh->GetBuffer(), -1);
    EXPECT_EQ(fresh->GetMesh(), nullptr);
    EXPECT_TRUE(Near(fresh->GetScale(), FVector3(1, 1, 1)));
    EXPECT_EQ(fresh->GetRotation().w, 1.0f);
    for (const char* name : {"Enabled", "Position", "Rotation", "Scale", "Shape", "Mesh"}) {
        FProperty* property = emitter->FindProperty(FName(name));
        ASSERT_NE(property, nullptr) << name;
        EXPECT_EQ(property->GetCategory(), FName("ParticleEmitter")) << name;
    }
    EXPECT_TRUE(FParticleEmitter::StaticGetClass()->IsDerivedFrom(FMutable::StaticGetClass()));
    // The default emitter's vertices are the unit cube's corners.
    for (int i = 0; i < 64; i++) {
        FVector3 p = emitter->GetShapeVertexPosition();
        // The comparison is exact: corners are taken as they are and not computed, and with the
        // default placement nothing rounds them.
        for (float c : {p.x, p.y, p.z}) ASSERT_EQ(std::fabs(c), 0.5f) << Text(p);
    }
}

// Every sampler of every shape stays on its shape: a table of the rules a
// point of the unit shape must meet.
TEST_F(ParticleEmitterTest, SamplersStayOnTheirShapes) {
    auto radius = [](const FVector3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); };
    // Counts the coordinates that lie on a face of the unit cube: 1 inside a face, 2 on an edge, 3
    // at a corner. (0.5, -0.5, 0.2) gives 2, so it passes the edge rule as well as the surface
    // rule.
    auto onCubeFaces = [](const FVector3& p) {
        int faces = 0;
        for (float c : {p.x, p.y, p.z}) faces += std::fabs(std::fabs(c) - 0.5f) < 1e-6f;
        return faces;
    };
    // The limits are inclusive and have no tolerance, so a sampler may reach a face but not pass
    // it.
    auto inside = [](const FVector3& p) {
        return std::fabs(p.x) <= 0.5f && std::fabs(p.y) <= 0.5f && std::fabs(p.z) <= 0.5f;
    };
    // The emitters in this table keep their default placement, so a sampled point is still in unit
    // shape coordinates and the rules can use 0.5 directly. Shapes without points to offer, an
    // unknown number or a mesh shape with no mesh, must give the origin.
    struct Case {
        const char* name;
        int32_t shape;
        int sampler;  // 0 vertex, 1 edge, 2 surface, 3 volume
        std::function<bool(const FVector3&)> rule;
    } cases[] = {
        {"point", Shape::SHAPE_POINT, 0, [&](const FVector3& p) { return radius(p) == 0.0f; }},
        {"point volume", Shape::SHAPE_POINT, 3, [&](const FVector3& p) { return radius(p) == 0.0f; }},
        {"circle vertex", Shape::SHAPE_CIRCLE, 0,
         [&](const FVector3& p) {
             // Circle vertices are the four points on the axes, so x or z is exactly 0. The edge
             // rule below drops that condition and allows a wider error in the radius.
             return p.y == 0.0f && std::fabs(radius(p) - 0.5f) < 1e-6f && (p.x == 0 || p.z == 0);
         }},
        {"circle edge", Shape::SHAPE_CIRCLE, 1,
         [&](const FVector3& p) { return p.y == 0.0f && std::fabs(radius(p) - 0.5f) < 1e-3f; }},
        {"circle surface", Shape::SHAPE_CIRCLE, 2,
         [&](const FVector3& p) { return p.y == 0.0f && radius(p) <= 0.5001f; }},
        {"circle volume", Shape::SHAPE_CIRCLE, 3,
         [&](const FVector3& p) { return p.y == 0.0f && radius(p) <= 0.5001f; }},
        {"rectangle vertex", Shape::SHAPE_RECTANGLE, 0,
         [&](const FVector3& p) { return p.y == 0.0f && std::fabs(p.x) == 0.5f && std::fabs(p.z) == 0.5f; }},
        {"rectangle edge", Shape::SHAPE_RECTANGLE, 1,
         [&](const FVector3& p) {
             return p.y == 0.0f && inside(p) && (std::fabs(p.x) == 0.5f || std::fabs(p.z) == 0.5f);
         }},
        {"rectangle surface", Shape::SHAPE_RECTANGLE, 2, [&](const FVector3& p) { return p.y == 0.0f && inside(p); }},
        {"rectangle volume", Shape::SHAPE_RECTANGLE, 3, [&](const FVector3& p) { return p.y == 0.0f && inside(p); }},
        {"sphere vertex", Shape::SHAPE_SPHERE, 0,
         [&](const FVector3& p) { return radius(p) == 0.5f && (p.x == 0) + (p.y == 0) + (p.z == 0) == 2; }},
        {"sphere edge", Shape::SHAPE_SPHERE, 1,
         [&](const FVector3& p) { return std::fabs(radius(p) - 0.5f) < 1e-3f && (p.x == 0 || p.y == 0 || p.z == 0); }},
        {"sphere surface", Shape::SHAPE_SPHERE, 2,
         [&](const FVector3& p) { return std::fabs(radius(p) - 0.5f) < 1e-3f; }},
        {"sphere volume (on the sphere)", Shape::SHAPE_SPHERE, 3,
         [&](const FVector3& p) { return std::fabs(radius(p) - 0.5f) < 1e-3f; }},
        {"box edge", Shape::SHAPE_BOX, 1, [&](const FVector3& p) { return inside(p) && onCubeFaces(p) >= 2; }},
        {"box surface", Shape::SHAPE_BOX, 2, [&](const FVector3& p) { return inside(p) && onCubeFaces(p) >= 1; }},
        {"box volume", Shape::SHAPE_BOX, 3, [&](const FVector3& p) { return inside(p); }},
        {"unknown shape", 9, 2, [&](const FVector3& p) { return radius(p) == 0.0f; }},
        {"mesh without a mesh", Shape::SHAPE_MESH, 1, [&](const FVector3& p) { return radius(p) == 0.0f; }},
    };
    for (const Case& c : cases) {
        FParticleEmitter* emitter = Emitter(c.shape);
        float spread = 0.0f;
        for (int i = 0; i < 200; i++) {
            FVector3 p = c.sampler == 0   ? emitter->GetShapeVertexPosition()
                         : c.sampler == 1 ? emitter->GetShapeEdgePosition()
                         : c.sampler == 2 ? emitter->GetShapeSurfacePosition()
                                          : emitter->GetShapeVolumePosition();
            ASSERT_TRUE(c.rule(p)) << c.name << " " << Text(p);
            // Keeps the largest sum of absolute coordinates. It starts at 0 and a sampler stuck at
            // the origin leaves it there, which fails the check after the loop.
            spread = std::max(spread, std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
        }
        // Continuous samplers really spread (not all at one point).
        if (c.shape != Shape::SHAPE_POINT && c.shape != 9 && c.shape != Shape::SHAPE_MESH) {
            EXPECT_GT(spread, 0.4f) << c.name;
        }
    }
}

// The discrete picks follow the integer generator in the listed orders, and
// the continuous values follow the table draws in the listed order.
TEST_F(ParticleEmitterTest, DiscretePicksFollowTheListedOrders) {
    // The order of the points is part of the contract: changing it in a sampler would change what
    // a given seed produces. A draw of 13 picks 13 % 8 = 5 for the box, the corner (-0.5, -0.5,
    // 0.5), and 13 % 4 = 1 for the rectangle, (-0.5, 0, 0.5).
    struct Case {
        const char* name;
        int32_t shape;
        bool edge;
        uint32_t cases;
        std::vector<FVector3> points;  // vertex points, in pick order
    } cases[] = {
        {"circle", Shape::SHAPE_CIRCLE, false, 4, {{0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.5f}}},
        {"rectangle",
         Shape::SHAPE_RECTANGLE,
         false,
         4,
         {{0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}}},
        {"sphere",
         Shape::SHAPE_SPHERE,
         false,
         6,
         {{0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.5f}, {0, 0.5f, 0}, {0, -0.5f, 0}}},
        {"box",
         Shape::SHAPE_BOX,
         false,
         8,
         {{0.5f, 0.5f, 0.5f},
          {-0.5f, 0.5f, 0.5f},
          {-0.5f, 0.5f, -0.5f},
          {0.5f, 0.5f, -0.5f},
          {0.5f, -0.5f, 0.5f},
          {-0.5f, -0.5f, 0.5f},
          {-0.5f, -0.5f, -0.5f},
          {0.5f, -0.5f, -0.5f}}},
    };
    for (const Case& c : cases) {
        FParticleEmitter* emitter = Emitter(c.shape);
        FtSeedRand(77);
        std::vector<uint32_t> picks;
        // The cast comes before the remainder, so the pick can't be negative whatever the sign of
        // the draw. The picks are collected in advance because the sampler uses the same
        // generator.
        for (int i = 0; i < 32; i++) picks.push_back(uint32_t(FtRand()) % c.cases);
        FtSeedRand(77);
        for (uint32_t pick : picks) {
            FVector3 p = emitter->GetShapeVertexPosition();
            // Matching 32 picks in a row also proves that a call takes exactly one integer. One
            // more or one fewer would put the later picks out of step.
            ASSERT_TRUE(Near(p, c.points[pick], 0.0f)) << c.name << " pick " << pick << " gave " << Text(p);
        }
    }
    // Edges: the side (or edge) is picked first, then t from one table draw.
    FParticleEmitter* rectangle = Emitter(Shape::SHAPE_RECTANGLE);
    FParticleEmitter* box = Emitter(Shape::SHAPE_BOX);
    // Table draws rewound, skip values passed, and the integer generator seeded.
    auto rewind = [](int skip, uint64_t seed) {
        _FtInitMath(0);
        for (int i = 0; i < skip; i++) FtFRand();
        FtSeedRand(seed);
    };
    for (int i = 0; i < 24; i++) {
        rewind(i, 1000 + i);
        // The side uses the first integer of the seed and the edge the second. Their order here
        // must match the draws made before the samplers below.
        const uint32_t side = uint32_t(FtRand()) % 4;
        const uint32_t edge = uint32_t(FtRand()) % 12;
        // Maps a table value onto the side's length: 0.75 gives 0.5 * (1.5 - 1) = 0.25, and 0
        // gives the end at -0.5.
        const float t = 0.5f * (2.0f * FtFRand() - 1.0f);
        // Sides run in another order than the corners above: z at -0.5, z at 0.5, then x at -0.5
        // and x at 0.5.
        const FVector3 sides[4] = {{t, 0, -0.5f}, {t, 0, 0.5f}, {-0.5f, 0, t}, {0.5f, 0, t}};
        // Three groups of four, along x, y and z. Within a group the last fixed coordinate changes
        // sign fastest. Edge 7 is 4 + 3, so it runs along y with both others positive: (0.5, t,
        // 0.5).
        const FVector3 edges[12] = {{t, -0.5f, -0.5f}, {t, -0.5f, 0.5f}, {t, 0.5f, -0.5f}, {t, 0.5f, 0.5f},
                                    {-0.5f, t, -0.5f}, {-0.5f, t, 0.5f}, {0.5f, t, -0.5f}, {0.5f, t, 0.5f},
                                    {-0.5f, -0.5f, t}, {-0.5f, 0.5f, t}, {0.5f, -0.5f, t}, {0.5f, 0.5f, t}};
        rewind(i, 1000 + i);
        EXPECT_TRUE(Near(rectangle->GetShapeEdgePosition(), sides[side], 0.0f)) << i;
        rewind(i, 1000 + i);
        // Without this the box would choose with the first integer, while the expected edge was
        // built from the second.
        FtRand();  // the draw the side took
        // The box takes its edge from the second integer of this seed.
        EXPECT_TRUE(Near(box->GetShapeEdgePosition(), edges[edge], 0.0f)) << i;
    }
    // The box volume takes z, then y, then x.
    _FtInitMath(0);
    // Declarators in one declaration are initialised from left to right, so z gets the first draw.
    // Written as arguments of the vector's constructor call, the three draws would have no fixed
    // order.
    const float z = FtFRand(0.5f), y = FtFRand(0.5f), x = FtFRand(0.5f);
    _FtInitMath(0);
    EXPECT_TRUE(Near(box->GetShapeVolumePosition(), FVector3(x, y, z), 0.0f));
    // The rectangle surface takes z first, then x.
    _FtInitMath(0);
    // A flat shape takes two draws and not three: y is 0 and uses up no table value.
    const float rz = FtFRand(0.5f), rx = FtFRand(0.5f);
    _FtInitMath(0);
    EXPECT_TRUE(Near(rectangle->GetShapeSurfacePosition(), FVector3(rx, 0, rz), 0.0f));
}

// Scaled first, then rotated, then moved; and the bounds of a stretched box.
TEST_F(ParticleEmitterTest, PlacementScalesThenRotatesThenMoves) {
    FParticleEmitter* emitter = Emitter(Shape::SHAPE_BOX);
    emitter->SetScale(FVector3(2.0f, 1.0f, 1.0f));
    FQuaternion quarter;
    FVector3 z(0.0f, 0.0f, 1.0f);
    // A quarter turn about z takes (x, y) to (-y, x), and the scale stretches x alone, so the
    // order of the two steps shows. Turning first would put corner 0 at (9, 0.5, 0.5) and not at
    // (9.5, 1, 0.5).
    FtQuaternionRotationAxis(&quarter, &z, FT_PI / 2.0f);
    emitter->SetRotation(quarter);
    emitter->SetPosition(FVector3(10.0f, 0.0f, 0.0f));
    // Corner 0 is (0.5, 0.5, 0.5): scaled (1, 0.5, 0.5), turned about z (-0.5, 1, 0.5), moved.
    FtSeedRand(5);
    // Counts the draws before the first one that picks corner 0. With remainders 3, 6, 0 it ends
    // at 2: after seeding again, two calls are thrown away and the third returns corner 0.
    uint32_t pick = 0;
    while (uint32_t(FtRand()) % 8 != 0) pick++;
    FtSeedRand(5);
    for (uint32_t i = 0; i < pick; i++) emitter->GetShapeVertexPosition();
    // Uses the default tolerance, because the rotation goes through sines and cosines and rounds.
    EXPECT_TRUE(Near(emitter->GetShapeVertexPosition(), FVector3(9.5f, 1.0f, 0.5f))) << pick;
    // The same as the product our matrix library builds in that order.
    FMatrix4 s, r, t, sr, placement;
    FtMatrixScaling(&s, 2.0f, 1.0f, 1.0f);
    FtMatrixRotationQuaternion(&r, &quarter);
    FtMatrixTranslation(&t, 10.0f, 0.0f, 0.0f);
    // The left factor acts first on a point in this library, so scale times rotation times
    // translation matches the order of the steps. Swapping factors would give another matrix.
    FtMatrixMultiply(&sr, &s, &r);
    FtMatrixMultiply(&placement, &sr, &t);
    FMatrix4 placed = emitter->GetPlacement();
    // Walks the 4 by 4 matrix with one counter: i = 6 is row 1, column 2.
    for (int i = 0; i < 16; i++) EXPECT_NEAR(placed.m[i / 4][i % 4], placement.m[i / 4][i % 4], 1e-6f) << i;

    FParticleEmitter* backdrop = Emitter(Shape::SHAPE_BOX);
    backdrop->SetPosition(FVector3(0.0f, 4.0f, -0.5f));
    backdrop->SetScale(FVector3(20.0f, 12.0f, 0.25f));
    // The unit box reaches 0.5 from its centre, so the scale (20, 12, 0.25) gives half sizes of
    // 10, 6 and 0.125 around the position. In y that is -2 to 10, and in z -0.625 to -0.375.
    for (int i = 0; i < 300; i++) {
        FVector3 p = backdrop->GetShapeVolumePosition();
        ASSERT_LE(std::fabs(p.x), 10.0f);
        ASSERT_LE(std::fabs(p.y - 4.0f), 6.0f);
        ASSERT_LE(std::fabs(p.z + 0.5f), 0.125f);
    }
}

TEST_F(ParticleEmitterTest, MeshShapePicksItsVerticesAndRepeatsAfterAReseed) {
    FMesh* mesh = Make<FMesh>("Tetra");
    m_Owned.push_back(mesh);
    FParticleEmitter* emitter = Emitter(Shape::SHAPE_MESH);
    emitter->SetPosition(FVector3(0.0f, 0.0f, 5.0f));
    emitter->SetMesh(mesh);
    // An empty mesh has no vertex: the origin of the shape (the position).
    EXPECT_TRUE(Near(emitter->GetShapeVertexPosition(), FVector3(0, 0, 5)));
    EXPECT_TRUE(Near(emitter->GetShapeSurfacePosition(), FVector3(0, 0, 5)));
    // The mesh is filled after the emitter got it, so the sampler has to read the mesh as it is at
    // the time of the call. The counts come first because the pointers written through below need
    // storage of that size.
    mesh->SetVertexCount(4);
    mesh->SetFaceCount(4);
    const FVector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; i++) *mesh->GetVertexPtr(i) = corners[i];
    // Three vertex indices per face, twelve for four triangles. Each index stays below the vertex
    // count of 4.
    const uint32_t faces[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    uint32_t* indices = mesh->GetFaceIndices()->GetIndexPtr();
    for (int i = 0; i < 12; i++) indices[i] = faces[i];
    FtSeedRand(9);
    std::vector<uint32_t> picks;
    for (int i = 0; i < 16; i++) picks.push_back(uint32_t(FtRand()) % 4);
    FtSeedRand(9);
    for (uint32_t pick : picks) {
        // Scale and rotation are at their defaults, so placing a vertex just adds the position.
        FVector3 expected = corners[pick] + FVector3(0, 0, 5);
        ASSERT_TRUE(Near(emitter->GetShapeVertexPosition(), expected));
    }
    // Mixes the three samplers in a fixed order, 24 points in all. One that took a varying number
    // of draws would shift those after it, but after the same seeds the whole list must still
    // repeat.
    auto draw = [&]() {
        std::vector<FVector3> points;
        for (int i = 0; i < 8; i++) {
            points.push_back(emitter->GetShapeEdgePosition());
            points.push_back(emitter->GetShapeSurfacePosition());
            points.push_back(emitter->GetShapeVolumePosition());
        }
        return points;
    };
    // Both generators are set back, as a sampler may use integers for the choice and table values
    // for the place. Resetting one alone would not pin the result.
    _FtInitMath(0);
    FtSeedRand(31);
    std::vector<FVector3> first = draw();
    _FtInitMath(0);
    FtSeedRand(31);
    std::vector<FVector3> second = draw();
    for (size_t i = 0; i < first.size(); i++) {
        EXPECT_TRUE(Near(first[i], second[i], 0.0f)) << i;
        // Edges, faces and volume of the tetrahedron have no negative coordinate and reach at most
        // 1 in z, which the position moves to between 5 and 6.
        EXPECT_TRUE(first[i].x >= 0 && first[i].y >= 0 && first[i].z >= 5.0f && first[i].z <= 6.0f) << Text(first[i]);
    }
}

TEST_F(ParticleEmitterTest, StoredFormRoundTripsInBothByteOrders) {
    FMesh* mesh = Make<FMesh>("Shape");
    m_Owned.push_back(mesh);
    FParticleEmitter* emitter = Emitter(Shape::SHAPE_SPHERE);
    emitter->Disable();
    emitter->SetPosition(FVector3(1, 2, 3));
    // A unit quaternion, since 0.36 + 0.64 = 1.
    emitter->SetRotation(FQuaternion(0, 0.6f, 0, 0.8f));
    emitter->SetScale(FVector3(4, 5, 6));
    emitter->SetMesh(mesh);
    // Set to something other than the default of -1, so the check at the end can tell that the
    // buffer stays out of the stream.
    emitter->SetBuffer(1);
    for (bool little : {kLittle, kBig}) {
        ByteArchive archive(little);
        Write(emitter, archive);
        // Mutable part (object part 8 bytes, entry count 4), flags, ten floats, shape, reference.
        ASSERT_EQ(archive.bytes.size(), 12u + 4 + 40 + 4 + 4);
        const size_t flagsAt = 12;
        // Looks at the low byte of the flags word, at 12 in little-endian order and at 15 in
        // big-endian order.
        EXPECT_EQ(archive.bytes[little ? flagsAt : flagsAt + 3], 0u);  // disabled
        // Starts enabled, as a box and without a mesh, so the values checked below must have come
        // from the stream.
        FParticleEmitter* copy = Emitter(Shape::SHAPE_BOX);
        ASSERT_TRUE(ReadInto(copy, archive));
        EXPECT_FALSE(copy->IsEnabled());
        EXPECT_TRUE(Near(copy->GetPosition(), FVector3(1, 2, 3), 0.0f));
        EXPECT_EQ(copy->GetRotation().y, 0.6f);
        EXPECT_TRUE(Near(copy->GetScale(), FVector3(4, 5, 6), 0.0f));
        EXPECT_EQ(copy->GetShape(), FParticleEmitter::SHAPE_SPHERE);
        EXPECT_EQ(copy->GetMesh(), mesh);
        EXPECT_EQ(copy->GetBuffer(), -1);  // not stored
    }
}

TEST_F(ParticleEmitterTest, DamagedStreamsLeaveTheEmitterAsItWas) {
    FParticleEmitter* emitter = Emitter(Shape::SHAPE_CIRCLE);
    FShader* shader = Make<FShader>("NotAMesh");
    m_Owned.push_back(shader);
    ByteArchive archive(kLittle);
    Write(emitter, archive);
    // The mesh reference (the last four bytes, no mesh) now names a shader.
    ASSERT_EQ(archive.Add(shader), 1u);
    // In little-endian order this is the low byte of the reference. The other three are already 0,
    // so the four bytes now read as 1.
    archive.bytes[archive.bytes.size() - 4] = 1;
    FParticleEmitter* target = Emitter(Shape::SHAPE_POINT);
    target->SetPosition(FVector3(7, 7, 7));
    // The bad reference is the last field, so position and shape have been read by the time it is
    // refused. The target must still show its own values, which means the reader applies nothing
    // before the reference has passed.
    EXPECT_FALSE(ReadInto(target, archive));
    EXPECT_EQ(target->GetShape(), FParticleEmitter::SHAPE_POINT);
    EXPECT_TRUE(Near(target->GetPosition(), FVector3(7, 7, 7), 0.0f));
    EXPECT_EQ(TakeProblems(), 1);
    // A cut stream.
    archive.bytes.resize(30);
    EXPECT_FALSE(ReadInto(target, archive));
    EXPECT_EQ(target->GetShape(), FParticleEmitter::SHAPE_POINT);
    EXPECT_EQ(TakeProblems(), 1);
}

}  // namespace particleemittertest
