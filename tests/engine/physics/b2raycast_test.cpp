#include "engine/physics/b2raycast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2world.h"
#include "engine/physics/b2worldcallbacks.h"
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

namespace {
// What a walk over every body and shape answers for a ray: the shapes the
// ray casts must return, in the order they must return them.
struct WalkHit {
    b2RayCastData data;
    float lambda;
};

std::vector<WalkHit> WalkRay(b2World& world, const FVector2& origin, const FVector2& direction, unsigned int mask) {
    std::vector<WalkHit> hits;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) {
        if (b->IsFrozen()) continue;
        const b2XForm xf = b->GetXForm();
        for (b2Shape* s = b->GetShapeList(); s; s = s->GetNext()) {
            if (s->IsSensor() || (s->GetFilterData().categoryBits & mask) == 0) continue;
            b2AABB box;
            s->ComputeAABB(&box, xf);
            if (!rayAABBIntersect(origin, direction, box)) continue;
            WalkHit hit;
            if (!s->TestSegment(xf, &hit.lambda, &hit.data.normal, origin, origin + direction, 1.0f)) continue;
            hit.data.body = b;
            hit.data.shapeIndex = s->GetShapeIndex();
            hit.data.point = FVector2(origin.x + hit.lambda * direction.x, origin.y + hit.lambda * direction.y);
            hits.push_back(hit);
        }
    }
    return hits;
}

bool Same(const b2RayCastData& a, const b2RayCastData& b) {
    return a.body == b.body && a.shapeIndex == b.shapeIndex && a.point.x == b.point.x && a.point.y == b.point.y &&
           a.normal.x == b.normal.x && a.normal.y == b.normal.y;
}

// Both ray casts against the walk, to the last bit; returns the rays that
// differ, described.
std::string CompareWithWalk(b2World& world, const FVector2& origin, const FVector2& direction, unsigned int mask) {
    const std::vector<WalkHit> walk = WalkRay(world, origin, direction, mask);
    std::string what;
    const std::string ray = "ray (" + std::to_string(origin.x) + ", " + std::to_string(origin.y) + ") + (" +
                            std::to_string(direction.x) + ", " + std::to_string(direction.y) + ") mask " +
                            std::to_string(mask);
    FTArray<b2RayCastData> all;
    const int count = world.RayCast(origin, direction, all, mask);
    bool sameList = count == static_cast<int>(walk.size()) && all.GetCount() == count;
    for (int i = 0; sameList && i < count; ++i) sameList = Same(all[i], walk[size_t(i)].data);
    if (!sameList) what += ray + ": the list has " + std::to_string(count) + " hits, the walk " +
                           std::to_string(walk.size()) + " (or they differ)\n";
    const WalkHit* nearest = nullptr;
    for (const WalkHit& h : walk)
        if (!nearest || h.lambda < nearest->lambda) nearest = &h;
    b2RayCastData hit;
    const bool found = world.RayCast(origin, direction, hit, mask);
    if (found != (nearest != nullptr) || (found && !Same(hit, nearest->data)))
        what += ray + ": the nearest hit differs from the walk's\n";
    return what;
}

// A small random generator of its own, so the scene is the same on every run.
struct Dice {
    uint32_t state = 12345u;
    float Next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};

class RayCastAgainstWalk : public ::testing::Test {
protected:
    RayCastAgainstWalk() : world(Box(-60, -60, 60, 60), FVector2(0, -10), true) {}

    // A body of one or two shapes (boxes turned and circles), moving or fixed,
    // some of them sensors or of category 2.
    b2Body* AddBody(bool moving) {
        b2BodyDef bd;
        bd.position = FVector2(dice.Next(-30, 30), dice.Next(-20, 30));
        bd.angle = dice.Next(-3, 3);
        b2Body* body = world.CreateBody(&bd);
        const int shapes = dice.Next(0, 1) < 0.3f ? 2 : 1;
        for (int k = 0; k < shapes; ++k) {
            const bool sensor = dice.Next(0, 1) < 0.1f;
            const uint16_t category = dice.Next(0, 1) < 0.2f ? 2 : 1;
            const uint8_t index = static_cast<uint8_t>(++shapeCount);
            if (dice.Next(0, 1) < 0.5f) {
                b2PolygonDef pd;
                pd.SetAsBox(dice.Next(0.2f, 2.5f), dice.Next(0.1f, 1.0f), FVector2(float(k), 0), dice.Next(-1, 1));
                pd.density = 1;
                pd.isSensor = sensor;
                pd.filter.categoryBits = category;
                pd.shapeIndex = index;
                body->CreateShape(&pd);
            } else {
                b2CircleDef cd;
                cd.radius = dice.Next(0.2f, 1.5f);
                cd.localPosition = FVector2(0, float(k));
                cd.density = 1;
                cd.isSensor = sensor;
                cd.filter.categoryBits = category;
                cd.shapeIndex = index;
                body->CreateShape(&cd);
            }
        }
        if (moving) body->SetMassFromShapes();
        return body;
    }

    // A fan of rays from a few places, of the device's length, short and of
    // no length, and rays along the edges of axis-aligned boxes.
    void CheckRays(const char* phase) {
        std::string differ;
        const FVector2 origins[] = {{-40, 10}, {0, 0}, {12.5f, -3}, {35, 35}, {-5, 40}};
        for (const FVector2& o : origins) {
            for (int a = 0; a < 48; ++a) {
                const float angle = 6.2831853f * float(a) / 48.0f;
                const FVector2 unit(std::cos(angle), std::sin(angle));
                for (float length : {100.0f, 7.0f}) {
                    for (unsigned int mask : {0xFFFFu, 0x1u}) {
                        differ += CompareWithWalk(world, o, FVector2(unit.x * length, unit.y * length), mask);
                    }
                }
            }
            differ += CompareWithWalk(world, o, FVector2(0, 0), 0xFFFF);
        }
        for (const FVector2& edge : edges) {
            differ += CompareWithWalk(world, FVector2(-59, edge.y), FVector2(118, 0), 0xFFFF);
            differ += CompareWithWalk(world, FVector2(edge.x, -59), FVector2(0, 118), 0xFFFF);
        }
        EXPECT_EQ(differ.substr(0, 600), "") << phase;
    }

    Dice dice;
    int shapeCount = 0;
    // Corners of the axis-aligned boxes whose edges rays run along.
    std::vector<FVector2> edges;
    b2World world;
};

// Destroys a body and, from the report of that, grows a circle of another
// body while the world cannot yet refresh the circle's box in its tree.
class GrowInReport : public b2DestructionListener {
public:
    void SayGoodbye(b2Joint*) override {}
    void SayGoodbye(b2Body*) override {
        if (!circle) return;
        b2CircleDef cd;
        cd.radius = 6.0f;
        circle->Update(&cd);
        circle = nullptr;
    }
    b2Shape* circle = nullptr;
};

// Casts rays from inside the step, where the solver has moved the bodies
// but not yet their boxes in its tree: across the square where a long bar
// spins too fast for its box in the tree to keep up.
class RaysInStep : public b2ContactListener {
public:
    explicit RaysInStep(b2World& w) : world(w) {}
    void Result(const b2ContactResult*) override {
        if (++calls > 40) return;
        for (float across = -5.0f; across <= 5.0f; across += 0.625f) {
            differ += CompareWithWalk(world, FVector2(-7, 45 + across), FVector2(14, 0.5f), 0xFFFF);
            differ += CompareWithWalk(world, FVector2(across, 38), FVector2(-0.5f, 14), 0xFFFF);
        }
    }
    b2World& world;
    int calls = 0;
    std::string differ;
};
}  // namespace

TEST_F(RayCastAgainstWalk, SameHitsInTheSameOrderAsBodiesMoveComeAndGo) {
    // A floor, fixed bodies, and axis-aligned boxes to run rays along.
    b2BodyDef floorDef;
    floorDef.position = FVector2(0, -25);
    b2Body* floor = world.CreateBody(&floorDef);
    b2PolygonDef floorShape;
    floorShape.SetAsBox(50, 1);
    floor->CreateShape(&floorShape);
    edges.push_back(FVector2(-50, -24));
    for (int i = 0; i < 4; ++i) {
        b2BodyDef bd;
        bd.position = FVector2(-20.0f + 10.0f * float(i), -10.0f + 2.5f * float(i));
        b2Body* b = world.CreateBody(&bd);
        b2PolygonDef pd;
        pd.SetAsBox(1.5f, 0.5f);
        b->CreateShape(&pd);
        edges.push_back(FVector2(bd.position.x - 1.5f, bd.position.y + 0.5f));
        edges.push_back(FVector2(bd.position.x + 1.5f, bd.position.y - 0.5f));
    }
    std::vector<b2Body*> bodies;
    for (int i = 0; i < 60; ++i) bodies.push_back(AddBody(i % 4 != 0));
    CheckRays("as made");

    for (int i = 0; i < 45; ++i) world.Step(kDt, 8, 3);
    CheckRays("after falling");

    // Moved by hand, fixed and moving ones, some far across the world.
    for (size_t i = 0; i < bodies.size(); i += 5) {
        ASSERT_TRUE(bodies[i]->SetXForm(FVector2(dice.Next(-40, 40), dice.Next(-20, 40)), dice.Next(-3, 3)));
    }
    CheckRays("after moves");

    // New bodies after the old ones, then some of the old ones and one
    // shape of a two-shape body gone.
    for (int i = 0; i < 15; ++i) bodies.push_back(AddBody(i % 3 != 0));
    for (size_t i = 3; i < bodies.size(); i += 7) {
        world.DestroyBody(bodies[i]);
        bodies[i] = nullptr;
    }
    for (b2Body* b : bodies) {
        if (b && b->GetShapeList() && b->GetShapeList()->GetNext()) {
            b->DestroyShape(b->GetShapeList());
            break;
        }
    }
    CheckRays("after adding and removing");

    // One body is put outside the world box and is frozen; the others step on.
    b2Body* leaving = nullptr;
    for (b2Body* b : bodies) {
        if (b && b->IsDynamic()) {
            leaving = b;
            break;
        }
    }
    ASSERT_NE(leaving, nullptr);
    EXPECT_FALSE(leaving->SetXForm(FVector2(0, 100), 0));
    EXPECT_TRUE(leaving->IsFrozen());
    for (int i = 0; i < 20; ++i) world.Step(kDt, 8, 3);
    CheckRays("after a body froze");
}

TEST_F(RayCastAgainstWalk, SameHitsInsideTheStepAndAfterAShapeGrewInAReport) {
    b2BodyDef floorDef;
    floorDef.position = FVector2(0, -25);
    b2PolygonDef floorShape;
    floorShape.SetAsBox(50, 1);
    world.CreateBody(&floorDef)->CreateShape(&floorShape);
    for (int i = 0; i < 40; ++i) AddBody(true);
    b2BodyDef barDef;
    barDef.position = FVector2(0, 45);
    barDef.noGravity = true;
    barDef.allowSleep = false;
    b2PolygonDef bar;
    bar.SetAsBox(5.0f, 0.1f);
    bar.density = 1;
    b2Body* spinning = world.CreateBody(&barDef);
    spinning->CreateShape(&bar);
    spinning->SetMassFromShapes();
    spinning->SetAngularVelocity(20.0f);

    RaysInStep inStep(world);
    world.SetContactListener(&inStep);
    for (int i = 0; i < 240 && inStep.calls < 40; ++i) world.Step(kDt, 8, 3);
    world.SetContactListener(nullptr);
    EXPECT_GT(inStep.calls, 0);
    EXPECT_EQ(inStep.differ.substr(0, 600), "");

    // A fixed circle far from everything grows from 0.5 m to 6 m while the
    // world reports a destruction: the rays that only its new size meets
    // must hit it, at once and after it is placed again.
    b2BodyDef bd;
    bd.position = FVector2(40, 40);
    b2Body* holder = world.CreateBody(&bd);
    b2CircleDef cd;
    cd.radius = 0.5f;
    cd.shapeIndex = 99;
    b2Shape* circle = holder->CreateShape(&cd);
    GrowInReport grow;
    grow.circle = circle;
    world.SetDestructionListener(&grow);
    world.DestroyBody(AddBody(false));
    world.SetDestructionListener(nullptr);
    ASSERT_EQ(grow.circle, nullptr);
    b2RayCastData hit;
    ASSERT_TRUE(world.RayCast(FVector2(35, 20), FVector2(0, 40), hit, 0xFFFF));
    EXPECT_EQ(hit.body, holder);
    CheckRays("after the circle grew");
    ASSERT_TRUE(holder->SetXForm(FVector2(40, 39), 0));
    CheckRays("after the grown circle moved");
}

}  // namespace orvix2d
