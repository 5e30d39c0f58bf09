#include "engine/physics/b2broadphase.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2world.h"

namespace orvix2d {

namespace {
b2AABB Box(float x0, float y0, float x1, float y1) {
    b2AABB b;
    b.lowerBound.Set(x0, y0);
    b.upperBound.Set(x1, y1);
    return b;
}

class ContactlessTable : public ::testing::Test {
protected:
    ContactlessTable() : world(Box(-100, -100, 100, 100), b2Vec2(0, 0), true) {
        b2BodyDef bd;
        body = world.CreateBody(&bd);
    }

    b2Shape* NewShape() {
        b2CircleDef cd;
        cd.radius = 0.5f;
        return body->CreateShape(&cd);
    }

    b2World world;
    b2Body* body;
    b2BroadPhase& table() { return *world.GetBroadPhase(); }
};
}  // namespace

TEST_F(ContactlessTable, APairIsOneEntryInEitherOrder) {
    b2Shape* a = NewShape();
    b2Shape* b = NewShape();
    const uint32_t entry = table().AddContactlessPair(a, b);
    ASSERT_NE(entry, b2BroadPhase::kNullEntry);
    EXPECT_EQ(table().AddContactlessPair(b, a), entry);
    EXPECT_EQ(table().AddContactlessPair(a, b), entry);
    EXPECT_EQ(table().GetContactlessPairCount(), 1);
    EXPECT_TRUE(table().IsContactlessPair(b, a));

    table().RemoveContactlessPair(b, a);
    EXPECT_EQ(table().GetContactlessPairCount(), 0);
    EXPECT_FALSE(table().IsContactlessPair(a, b));
    // Removing a pair that is not there changes nothing.
    table().RemoveContactlessPair(a, b);
    EXPECT_EQ(table().GetContactlessPairCount(), 0);
}

TEST_F(ContactlessTable, RemovingAShapeRemovesOnlyItsPairs) {
    b2Shape* a = NewShape();
    b2Shape* b = NewShape();
    b2Shape* c = NewShape();
    table().AddContactlessPair(a, b);
    table().AddContactlessPair(c, a);
    table().AddContactlessPair(b, c);
    table().RemoveContactlessPair(a);
    EXPECT_EQ(table().GetContactlessPairCount(), 1);
    EXPECT_FALSE(table().IsContactlessPair(a, b));
    EXPECT_FALSE(table().IsContactlessPair(a, c));
    EXPECT_TRUE(table().IsContactlessPair(c, b));
}

TEST_F(ContactlessTable, GrowsPastItsFirst256Pairs) {
    std::vector<b2Shape*> shapes;
    for (int i = 0; i < 30; ++i) shapes.push_back(NewShape());
    // 30 * 29 / 2 = 435 pairs.
    for (size_t i = 0; i < shapes.size(); ++i)
        for (size_t j = i + 1; j < shapes.size(); ++j)
            ASSERT_NE(table().AddContactlessPair(shapes[i], shapes[j]), b2BroadPhase::kNullEntry);
    EXPECT_EQ(table().GetContactlessPairCount(), 435);
    EXPECT_GE(table().GetContactlessCapacity(), 435u);
    for (size_t i = 0; i < shapes.size(); ++i)
        for (size_t j = i + 1; j < shapes.size(); ++j) EXPECT_TRUE(table().IsContactlessPair(shapes[j], shapes[i]));
    table().RemoveContactlessPair(shapes[0]);
    EXPECT_EQ(table().GetContactlessPairCount(), 435 - 29);
}

TEST_F(ContactlessTable, DestroyingShapesAndBodiesDropsTheirPairs) {
    b2Shape* a = NewShape();
    b2Shape* b = NewShape();
    b2BodyDef bd;
    b2Body* other = world.CreateBody(&bd);
    b2CircleDef cd;
    b2Shape* c = other->CreateShape(&cd);
    table().AddContactlessPair(a, b);
    table().AddContactlessPair(a, c);
    body->DestroyShape(b);
    EXPECT_EQ(table().GetContactlessPairCount(), 1);
    world.DestroyBody(other);
    EXPECT_EQ(table().GetContactlessPairCount(), 0);
}

TEST(BroadPhaseWorldBox, InRangeMeansOverlapping) {
    b2BroadPhase bp(Box(-10, -10, 10, 10));
    EXPECT_TRUE(bp.InRange(Box(-1, -1, 1, 1)));
    EXPECT_TRUE(bp.InRange(Box(9, 9, 12, 12)));  // partly outside
    EXPECT_FALSE(bp.InRange(Box(11, 0, 12, 1)));
    bp.SetWorldAABB(Box(0, 0, 50, 50));
    EXPECT_TRUE(bp.InRange(Box(11, 0, 12, 1)));
    EXPECT_FALSE(bp.InRange(Box(-2, -2, -1, -1)));
}

}  // namespace orvix2d
