#include "engine/physics/b2raycast.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2world.h"
#include "b2testscene.h"

namespace orvix2d {

namespace {
}  // namespace

TEST(RayAABBIntersect, SlabCases) {
    const b2AABB box = Box(0, 0, 2, 2);
    struct Case {
        const char* name;
        FVector2 origin;
        FVector2 direction;
        bool hit;
    } cases[] = {
        {"crosses", {-1, 1}, {4, 0}, true},
        {"stops short", {-3, 1}, {2, 0}, false},
        {"ends on the face", {-2, 1}, {2, 0}, true},
        {"starts past the box", {3, 1}, {2, 0}, false},
        {"parallel outside the slab", {-1, 3}, {5, 0}, false},
        {"parallel along the edge", {-1, 2}, {5, 0}, true},
        {"vertical through", {1, -1}, {0, 4}, true},
        {"vertical beside", {2.5f, -1}, {0, 4}, false},
        {"diagonal through a corner", {-1, -1}, {2, 2}, true},
        {"diagonal missing a corner", {-1, 1.5f}, {1.4f, 1.4f}, false},
        {"zero length inside", {1, 1}, {0, 0}, true},
        {"zero length outside", {3, 1}, {0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(rayAABBIntersect(c.origin, c.direction, box), c.hit) << c.name;
}

namespace {
// Shapes along the x axis, hit by a ray from x = -10 going right.
class RayCastScene : public ::testing::Test {
protected:
    RayCastScene() : world(Box(-100, -100, 100, 100), FVector2(0, 0), true) {}

    b2Body* AddBox(float x, uint16_t category, bool sensor, uint8_t index) {
        b2BodyDef bd;
        bd.position = FVector2(x, 0);
        b2Body* body = world.CreateBody(&bd);
        b2PolygonDef pd;
        pd.SetAsBox(0.5f, 0.5f);
        pd.density = 1;
        pd.isSensor = sensor;
        pd.filter.categoryBits = category;
        pd.shapeIndex = index;
        body->CreateShape(&pd);
        body->SetMassFromShapes();
        return body;
    }

    b2World world;
};
}  // namespace

TEST_F(RayCastScene, NearestSkipsSensorsAndMaskedCategories) {
    AddBox(0, 1, true, 1);   // sensor: never hit
    AddBox(2, 4, false, 2);  // category outside the mask
    b2Body* target = AddBox(4, 1, false, 3);
    AddBox(6, 1, false, 4);  // farther

    b2RayCastData hit;
    ASSERT_TRUE(world.RayCast(FVector2(-10, 0), FVector2(30, 0), hit, 0x3));
    EXPECT_EQ(hit.body, target);
    EXPECT_EQ(hit.shapeIndex, 3);
    EXPECT_NEAR(hit.point.x, 3.5f, 0.02f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);

    // With the category in the mask, the nearer box wins.
    ASSERT_TRUE(world.RayCast(FVector2(-10, 0), FVector2(30, 0), hit, 0x7));
    EXPECT_EQ(hit.shapeIndex, 2);
}

TEST_F(RayCastScene, ShapeIndicesUpTo255ComeBackUnchanged) {
    b2Body* body = AddBox(0, 1, false, 200);
    EXPECT_EQ(body->GetShapeList()->GetShapeIndex(), 200);
    b2RayCastData hit;
    ASSERT_TRUE(world.RayCast(FVector2(-10, 0), FVector2(30, 0), hit, 0xFFFF));
    EXPECT_EQ(hit.shapeIndex, 200);
    AddBox(-3, 1, false, 255);
    ASSERT_TRUE(world.RayCast(FVector2(-10, 0), FVector2(30, 0), hit, 0xFFFF));
    EXPECT_EQ(hit.shapeIndex, 255);
}

TEST_F(RayCastScene, ListKeepsBodyListOrderAndAppends) {
    b2Body* first = AddBox(0, 1, false, 1);
    b2Body* second = AddBox(4, 1, false, 2);
    AddBox(8, 1, true, 3);
    b2Body* third = AddBox(2, 1, false, 4);

    FTArray<b2RayCastData> hits;
    hits.AddZeroed(1);  // an earlier entry stays in front
    EXPECT_EQ(world.RayCast(FVector2(-10, 0), FVector2(30, 0), hits, 0xFFFF), 3);
    ASSERT_EQ(hits.GetCount(), 4);
    // Newest body first, whatever the distance.
    EXPECT_EQ(hits[1].body, third);
    EXPECT_EQ(hits[2].body, second);
    EXPECT_EQ(hits[3].body, first);
    EXPECT_NEAR(hits[1].point.x, 1.5f, 0.02f);
}

TEST_F(RayCastScene, CandidatesWhoseShapesMissGiveNothing) {
    // The ray crosses the circle's box corner but not the circle.
    b2BodyDef bd;
    b2Body* body = world.CreateBody(&bd);
    b2CircleDef cd;
    cd.radius = 1;
    body->CreateShape(&cd);
    b2RayCastData hit;
    hit.shapeIndex = 77;
    const FVector2 origin(-1.5f, 0.9f), direction(1.0f, 1.0f);
    EXPECT_FALSE(world.RayCast(origin, direction, hit, 0xFFFF));
    EXPECT_EQ(hit.shapeIndex, 77);
    FTArray<b2RayCastData> hits;
    EXPECT_EQ(world.RayCast(origin, direction, hits, 0xFFFF), 0);
    EXPECT_EQ(hits.GetCount(), 0);
}

TEST_F(RayCastScene, ManyCandidatesAreAllTested) {
    // More shapes on the ray than the original fixed candidate list held.
    for (int i = 0; i < 300; ++i) AddBox(static_cast<float>(i) * 0.3f - 50.0f, 1, false, 0);
    FTArray<b2RayCastData> hits;
    EXPECT_EQ(world.RayCast(FVector2(-60, 0), FVector2(120, 0), hits, 0xFFFF), 300);
}

}  // namespace orvix2d
