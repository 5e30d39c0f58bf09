// Shapes: creation checks, the polygon's derived data, updates from a new
// definition, and surface velocity.
#include "engine/physics/b2shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2world.h"
#include "b2testscene.h"

namespace orvix2d {

namespace {
// Holds one body at (1, 2) with angle left at its default, so a point in the world is the local
// point plus (1, 2). SetMassFromShapes is not called on it, so it stays fixed while others are
// pushed off it.
class ShapeScene : public ::testing::Test {
protected:
    // No gravity: a body here moves only if a contact pushes it, which lets a test compare
    // positions exactly.
    ShapeScene() : world(Box(-50, -50, 50, 50), FVector2(0, 0), true) {
        b2BodyDef bd;
        bd.position = FVector2(1, 2);
        body = world.CreateBody(&bd);
    }

    b2World world;
    // Made by the world, which must outlive it; shapes a test adds stay on it until that test
    // destroys them.
    b2Body* body;
};
}  // namespace

TEST_F(ShapeScene, DegeneratePolygonsAreRefused) {
    struct Case {
        const char* name;
        int count;
        // Sized for the longest row, the one with nine vertices; shorter rows leave the rest zero.
        FVector2 v[9];
    } cases[] = {
        {"two vertices", 2, {{0, 0}, {1, 0}}},
        {"nine vertices", 9, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {-1, 1}}},
        {"repeated neighbour", 4, {{0, 0}, {1, 0}, {1, 0}, {0, 1}}},
        {"collinear", 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"smaller than the weld distance", 3, {{0, 0}, {0.001f, 0}, {0, 0.001f}}},
        {"concave", 5, {{0, 0}, {2, 0}, {2, 2}, {1, 0.5f}, {0, 2}}},
        {"crossing itself", 4, {{0, 0}, {1, 1}, {1, 0}, {0, 1}}},
        {"a vertex on a straight edge", 4, {{0, 0}, {1, 0}, {2, 0}, {1, 1}}},
        {"a corner nearly flat", 4, {{0, 0}, {1, 0}, {2, 1e-5f}, {1, 1}}},
        {"a corner like a needle", 3, {{0, 0}, {10, 0}, {10, 1e-4f}}},
        {"a corner nearly flat, clockwise", 4, {{0, 0}, {1, 1}, {2, 1e-5f}, {1, 0}}},
    };
    for (const Case& c : cases) {
        b2PolygonDef pd;
        pd.vertexCount = c.count;
        // The copy stops at kMaxVertices while vertexCount keeps the row's own count, so the
        // nine-vertex row asks for too many without writing past the definition's array.
        for (int i = 0; i < c.count && i < b2PolygonDef::kMaxVertices; ++i) pd.vertices[i] = c.v[i];
        EXPECT_EQ(body->CreateShape(&pd), nullptr) << c.name;
    }
    // A refused shape must not stay linked to the body either: after eleven refusals the list is
    // still empty.
    EXPECT_EQ(body->GetShapeList(), nullptr);
    b2CircleDef cd;
    cd.radius = -1;
    EXPECT_EQ(body->CreateShape(&cd), nullptr);
}

TEST_F(ShapeScene, PolygonKeepsItsVerticesAndDerivedData) {
    b2PolygonDef pd;
    // Half sizes 1 and 0.5 around (2, 0): the box covers x 1..3 and y -0.5..0.5, and vertex 0 is
    // its lower left corner.
    pd.SetAsBox(1.0f, 0.5f, FVector2(2, 0), 0.0f);
    b2PolygonShape* shape = static_cast<b2PolygonShape*>(body->CreateShape(&pd));
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->GetVertexCount(), 4);
    EXPECT_EQ(shape->GetVertices()[0].x, 1.0f);
    EXPECT_EQ(shape->GetVertices()[0].y, -0.5f);
    EXPECT_NEAR(shape->GetCentroid().x, 2.0f, 1e-6f);
    EXPECT_NEAR(shape->GetNormals()[0].y, -1.0f, 1e-6f);  // the bottom edge faces down
    // The product is compared, not each extent, so the check holds whichever of the box's axes
    // comes first: 1 * 0.5 = 0.5.
    EXPECT_NEAR(shape->GetOBB().extents.x * shape->GetOBB().extents.y, 0.5f, 1e-5f);
    // Core vertices sit 0.02 inside both neighbouring edges.
    EXPECT_NEAR(shape->GetCoreVertices()[0].x, 1.02f, 1e-5f);
    EXPECT_NEAR(shape->GetCoreVertices()[0].y, -0.48f, 1e-5f);
    // Vertex 2 is the opposite corner (3, 0.5), so moving inwards subtracts here: 3 - 0.02 = 2.98
    // and 0.5 - 0.02 = 0.48.
    EXPECT_NEAR(shape->GetCoreVertices()[2].x, 2.98f, 1e-5f);
    EXPECT_NEAR(shape->GetCoreVertices()[2].y, 0.48f, 1e-5f);
}

// The update definition leaves position, filter and index at their defaults. The circle must keep
// the values it was made with and take over the rest, and the contact with the neighbour must
// follow the new radius and sensor flag.
TEST_F(ShapeScene, UpdatingACircleKeepsItsPlaceAndFilter) {
    b2CircleDef cd;
    cd.localPosition = FVector2(0.5f, 0);
    cd.radius = 0.25f;
    cd.filter.categoryBits = 0x4;
    cd.filter.maskBits = 0x6;
    cd.shapeIndex = 3;
    b2CircleShape* circle = static_cast<b2CircleShape*>(body->CreateShape(&cd));
    ASSERT_NE(circle, nullptr);
    // A box 1 m to the right of the circle, clear of it until it grows.
    b2BodyDef bd;
    bd.position = FVector2(2.5f + 0.5f, 2);
    b2Body* neighbour = world.CreateBody(&bd);
    b2PolygonDef pd;
    pd.SetAsBox(0.5f, 0.5f);
    pd.density = 1;
    // Category 0x2 lies in the circle's mask 0x6, so the filter lets the two collide once they
    // touch.
    pd.filter.categoryBits = 0x2;
    neighbour->CreateShape(&pd);
    neighbour->SetMassFromShapes();
    world.Step(1.0f / 60.0f, 10, 8);
    // The circle reaches x = 1 + 0.5 + 0.25 = 1.75 and the box starts at 2.5, so nothing has
    // touched it and the position is exact.
    EXPECT_EQ(neighbour->GetPosition().x, 3.0f);

    b2CircleDef update;
    update.radius = 1.5f;
    update.friction = 0.9f;
    update.restitution = 0.4f;
    update.density = 3.0f;
    update.surfaceVelocity = 2.0f;
    update.isSensor = true;
    circle->Update(&update);
    EXPECT_FLOAT_EQ(circle->GetRadius(), 1.5f);
    EXPECT_FLOAT_EQ(circle->GetLocalPosition().x, 0.5f);
    EXPECT_EQ(circle->GetFilterData().categoryBits, 0x4);
    EXPECT_EQ(circle->GetFilterData().maskBits, 0x6);
    EXPECT_EQ(circle->GetShapeIndex(), 3);
    EXPECT_FLOAT_EQ(circle->GetFriction(), 0.9f);
    EXPECT_FLOAT_EQ(circle->GetRestitution(), 0.4f);
    EXPECT_FLOAT_EQ(circle->GetDensity(), 3.0f);
    EXPECT_FLOAT_EQ(circle->GetSurfaceVelocity(), 2.0f);
    EXPECT_TRUE(circle->IsSensor());
    // A sensor would not push, so the flag is cleared before the steps below. At radius 1.5 the
    // circle reaches x = 3.0, half a metre into the box.
    update.isSensor = false;
    circle->Update(&update);
    // The grown circle now pushes the box away.
    world.Step(1.0f / 60.0f, 10, 8);
    world.Step(1.0f / 60.0f, 10, 8);
    EXPECT_GT(neighbour->GetPosition().x, 3.0f);
    // The body's mass waits for SetMassFromShapes.
    EXPECT_EQ(body->GetMass(), 0.0f);
    // The solver sees the new size at once.
    b2AABB box;
    circle->ComputeAABB(&box, body->GetXForm());
    // Body 1 + local position 0.5 + radius 1.5 = 3.0.
    EXPECT_NEAR(box.upperBound.x, 3.0f, 1e-5f);
    // 1.4 from the centre at (1.5, 2): inside the new radius, far outside the old 0.25.
    EXPECT_TRUE(circle->TestPoint(body->GetXForm(), FVector2(2.9f, 2)));
}

TEST_F(ShapeScene, UpdatingAPolygonToFewerVerticesClearsTheRest) {
    b2PolygonDef pd;
    pd.SetAsBox(1, 1);
    b2PolygonShape* shape = static_cast<b2PolygonShape*>(body->CreateShape(&pd));
    ASSERT_NE(shape, nullptr);
    b2PolygonDef triangle;
    triangle.vertexCount = 3;
    triangle.vertices[0] = FVector2(0, 0);
    triangle.vertices[1] = FVector2(2, 0);
    triangle.vertices[2] = FVector2(0, 2);
    shape->Update(&triangle);
    ASSERT_EQ(shape->GetVertexCount(), 3);
    // Slot 3 held a corner of the box; with three vertices in use it must read zero, not the old
    // corner.
    EXPECT_EQ(shape->GetVertices()[3].x, 0.0f);
    EXPECT_EQ(shape->GetVertices()[3].y, 0.0f);
    // Mean of the three corners: (0 + 2 + 0) / 3.
    EXPECT_NEAR(shape->GetCentroid().x, 2.0f / 3.0f, 1e-5f);
    EXPECT_FALSE(shape->TestPoint(body->GetXForm(), FVector2(0.5f, 1.5f)));  // (-0.5, -0.5) in the body
    // (0.5, 0.5) in the body: below the slanted edge x + y = 2.
    EXPECT_TRUE(shape->TestPoint(body->GetXForm(), FVector2(1.5f, 2.5f)));

    // A degenerate update leaves the shape as it was.
    b2PolygonDef line;
    line.vertexCount = 3;
    line.vertices[1] = FVector2(1, 1);
    line.vertices[2] = FVector2(2, 2);
    shape->Update(&line);
    EXPECT_EQ(shape->GetVertexCount(), 3);
    // Vertex 1 is still the triangle's (2, 0); the refused line would have put 1 there.
    EXPECT_EQ(shape->GetVertices()[1].x, 2.0f);
}

TEST_F(ShapeScene, ShapesKeepTheOrderTheyWereMadeIn) {
    b2CircleDef cd;
    for (uint8_t i = 0; i < 3; ++i) {
        cd.shapeIndex = i;
        body->CreateShape(&cd);
    }
    uint8_t expected = 0;
    // Shapes come back oldest first, the reverse of the world's body list, which the ray cast
    // tests expect newest first.
    for (b2Shape* s = body->GetShapeList(); s; s = s->GetNext()) EXPECT_EQ(s->GetShapeIndex(), expected++);
    // Guards the loop above, which would pass without checking anything on an empty list.
    EXPECT_EQ(expected, 3);
}

TEST(SurfaceVelocity, AMovingSurfaceCarriesWhatRestsOnIt) {
    b2World world(Box(-50, -50, 50, 50), FVector2(0, -10), true);
    b2BodyDef gd;
    gd.position = FVector2(0, -1);
    b2Body* ground = world.CreateBody(&gd);
    b2PolygonDef belt;
    // The top of the belt is at y = -1 + 1 = 0, just where the box's lower side starts, so the box
    // rests on it from the beginning.
    belt.SetAsBox(20, 1);
    belt.friction = 0.8f;
    belt.surfaceVelocity = 3.0f;
    ground->CreateShape(&belt);

    b2BodyDef bd;
    bd.position = FVector2(0, 0.5f);
    b2Body* box = world.CreateBody(&bd);
    b2PolygonDef pd;
    pd.SetAsBox(0.5f, 0.5f);
    pd.density = 1;
    pd.friction = 0.8f;
    box->CreateShape(&pd);
    box->SetMassFromShapes();
    // One second is enough: friction 0.8 under gravity 10 gives about 8 m/s², so 3 m/s takes some
    // 0.4 s.
    for (int i = 0; i < 60; ++i) world.Step(1.0f / 60.0f, 10, 8);
    EXPECT_NEAR(box->GetLinearVelocity().x, 3.0f, 0.1f);
    // A speed changed while the box rests on the belt carries it from then on.
    ground->GetShapeList()->SetSurfaceVelocity(-2.0f);
    for (int i = 0; i < 60; ++i) world.Step(1.0f / 60.0f, 10, 8);
    // The change from 3 to -2 is 5 m/s, about 0.6 s at the same friction, again within the 60
    // steps.
    EXPECT_NEAR(box->GetLinearVelocity().x, -2.0f, 0.1f);
}

TEST_F(ShapeScene, AClockwisePolygonIsTurnedCounterClockwise) {
    b2PolygonDef pd;
    pd.vertexCount = 4;
    // (-1, -1), (-1, 1), (1, 1), (1, -1): clockwise.
    pd.vertices[0] = FVector2(-1, -1);
    pd.vertices[1] = FVector2(-1, 1);
    pd.vertices[2] = FVector2(1, 1);
    pd.vertices[3] = FVector2(1, -1);
    b2PolygonShape* shape = static_cast<b2PolygonShape*>(body->CreateShape(&pd));
    ASSERT_NE(shape, nullptr);
    // Vertex i traded places with vertex 3 - i.
    const FVector2 expected[] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shape->GetVertices()[i].x, expected[i].x) << i;
        EXPECT_EQ(shape->GetVertices()[i].y, expected[i].y) << i;
        // Every normal points away from the centre.
        const FVector2 mid = shape->GetVertices()[i] + shape->GetVertices()[(i + 1) % 4];
        // The sum of an edge's two ends is twice its midpoint. As the polygon is centred on the
        // local origin, a positive dot product with the normal means that the normal points
        // outwards.
        EXPECT_GT(mid.x * shape->GetNormals()[i].x + mid.y * shape->GetNormals()[i].y, 0.0f) << i;
        // Core vertices lie inside.
        EXPECT_LT(std::fabs(shape->GetCoreVertices()[i].x), 1.0f) << i;
    }
    // The body stands at (1, 2): the polygon covers (0..2, 1..3).
    EXPECT_TRUE(shape->TestPoint(body->GetXForm(), FVector2(1.5f, 2.5f)));
}

// A body refitted every step sends mostly unchanged shapes; each single
// change after an unchanged update must still arrive, on both kinds.
TEST_F(ShapeScene, AnUpdateChangingOneValueAfterAnUnchangedOneTakesEffect) {
    // The change works on the base definition, so one row serves polygon and circle alike. The
    // value is read back as a float, with the sensor flag as 0 or 1.
    struct Case {
        const char* what;
        void (*change)(b2ShapeDef& def);
        float (*read)(const b2Shape& shape);
        float expected;
    };
    const Case cases[] = {
        {"friction", [](b2ShapeDef& d) { d.friction = 0.7f; }, [](const b2Shape& s) { return s.GetFriction(); }, 0.7f},
        {"restitution", [](b2ShapeDef& d) { d.restitution = 0.3f; },
         [](const b2Shape& s) { return s.GetRestitution(); }, 0.3f},
        {"density", [](b2ShapeDef& d) { d.density = 4.0f; }, [](const b2Shape& s) { return s.GetDensity(); }, 4.0f},
        {"surface", [](b2ShapeDef& d) { d.surfaceVelocity = -1.5f; },
         [](const b2Shape& s) { return s.GetSurfaceVelocity(); }, -1.5f},
        {"sensor", [](b2ShapeDef& d) { d.isSensor = true; },
         [](const b2Shape& s) { return s.IsSensor() ? 1.0f : 0.0f; }, 1.0f},
    };
    for (const Case& c : cases) {
        // Definitions and shapes are made anew for each row, so a value changed by one row cannot
        // carry over into the next.
        b2PolygonDef pd;
        pd.SetAsBox(0.5f, 0.25f);
        pd.density = 1.0f;
        b2CircleDef cd;
        cd.radius = 0.5f;
        cd.density = 1.0f;
        b2Shape* polygon = body->CreateShape(&pd);
        b2Shape* circle = body->CreateShape(&cd);
        ASSERT_NE(polygon, nullptr);
        ASSERT_NE(circle, nullptr);
        // Sends the very definition the shape was made from. An update that skips unchanged input
        // must not go on skipping when the next one differs in a single value.
        polygon->Update(&pd);
        circle->Update(&cd);
        c.change(pd);
        c.change(cd);
        polygon->Update(&pd);
        circle->Update(&cd);
        EXPECT_EQ(c.read(*polygon), c.expected) << c.what << " (polygon)";
        EXPECT_EQ(c.read(*circle), c.expected) << c.what << " (circle)";
        body->DestroyShape(polygon);
        body->DestroyShape(circle);
    }

    // The geometry: one vertex moved, and the radius.
    b2PolygonDef pd;
    pd.SetAsBox(0.5f, 0.25f);
    auto* polygon = static_cast<b2PolygonShape*>(body->CreateShape(&pd));
    b2CircleDef cd;
    cd.radius = 0.5f;
    auto* circle = static_cast<b2CircleShape*>(body->CreateShape(&cd));
    ASSERT_NE(polygon, nullptr);
    ASSERT_NE(circle, nullptr);
    polygon->Update(&pd);
    circle->Update(&cd);
    // Moves the upper right corner from (0.5, 0.25) to (0.75, 0.25); the polygon stays convex, so
    // the update is accepted.
    pd.vertices[2].x = 0.75f;
    cd.radius = 0.6f;
    polygon->Update(&pd);
    circle->Update(&cd);
    EXPECT_EQ(polygon->GetVertices()[2].x, 0.75f);
    // (0.7, 0.2) in the body: outside the old box, which ended at x = 0.5, but inside the new
    // slanted edge, which is at x = 0.725 for y = 0.2.
    EXPECT_TRUE(polygon->TestPoint(body->GetXForm(), FVector2(1.7f, 2.2f)));
    EXPECT_FLOAT_EQ(circle->GetRadius(), 0.6f);
}

}  // namespace orvix2d
