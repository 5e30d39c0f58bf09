/*
 * Checks the two things the broad phase answers here: which pairs of shapes are to have no
 * contact, and whether a box overlaps the world's bounds. The pair tests reach the table through a
 * world, since it holds real shapes and has to follow their destruction, but they run no steps.
 * The order of calls matters in them, because the entry numbers handed out depend on the pairs
 * added and removed before. The bounds tests build a broad phase of their own and need no bodies.
 */
#include "engine/physics/b2broadphase.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2world.h"
#include "b2testscene.h"

namespace orvix2d {

namespace {
class ContactlessTable : public ::testing::Test {
protected:
    ContactlessTable() : world(Box(-100, -100, 100, 100), FVector2(0, 0), true) {
        b2BodyDef bd;
        body = world.CreateBody(&bd);
    }

    // The circles all sit on one body and in the same place. That does no harm, as the table goes
    // by the shapes and not by where they are.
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

// Adding a pair again, in either order, returns the entry it has. Additions are not counted: after
// three of them a single removal, with the shapes swapped, empties the table.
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

// The form with one shape removes its pairs whichever side it was given on: a came first in (a, b)
// and second in (c, a). Only (b, c) is left.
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
    // Each pair was added once, as j starts after i. The lookups below swap the two shapes, so
    // every pair must be found in either order after the table has grown.
    EXPECT_EQ(table().GetContactlessPairCount(), 435);
    EXPECT_GE(table().GetContactlessCapacity(), 435u);
    for (size_t i = 0; i < shapes.size(); ++i)
        for (size_t j = i + 1; j < shapes.size(); ++j) EXPECT_TRUE(table().IsContactlessPair(shapes[j], shapes[i]));
    table().RemoveContactlessPair(shapes[0]);
    // The first shape was paired with each of the other 29, which leaves 406.
    EXPECT_EQ(table().GetContactlessPairCount(), 435 - 29);
}

// A pair must not outlive its shapes, or the table would keep pointers to destroyed ones.
// Destroying b takes (a, b) along, and destroying the other body does the same for (a, c) through
// its shape.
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

TEST_F(ContactlessTable, AShapesPairsGoBackToTheFreeListInEntryOrder) {
    b2Shape* a = NewShape();
    std::vector<b2Shape*> others;
    for (int i = 0; i < 6; ++i) others.push_back(NewShape());
    // Entries 0 to 5; a is in 0, 2 and 5, added out of order.
    std::vector<uint32_t> entries;
    entries.push_back(table().AddContactlessPair(others[0], a));
    entries.push_back(table().AddContactlessPair(others[1], others[2]));
    entries.push_back(table().AddContactlessPair(a, others[3]));
    entries.push_back(table().AddContactlessPair(others[2], others[3]));
    entries.push_back(table().AddContactlessPair(others[4], others[5]));
    entries.push_back(table().AddContactlessPair(others[4], a));
    // The steps below rely on a new table handing out its entries in rising order.
    for (uint32_t i = 0; i < entries.size(); ++i) ASSERT_EQ(entries[i], i);
    // Frees 0, 2 and 5 in that order, so the free list then reads 5, 2, 0.
    table().RemoveContactlessPair(a);
    EXPECT_EQ(table().GetContactlessPairCount(), 3);
    // Freed in entry order, each to the front: the last one freed comes first.
    EXPECT_EQ(table().AddContactlessPair(others[0], others[1]), 5u);
    EXPECT_EQ(table().AddContactlessPair(others[0], others[2]), 2u);
    EXPECT_EQ(table().AddContactlessPair(others[0], others[3]), 0u);
    // The three freed entries are used up, so this pair gets the first one never used.
    EXPECT_EQ(table().AddContactlessPair(others[0], others[4]), 6u);
    // The other shapes' pairs are intact and still removable one by one.
    EXPECT_TRUE(table().IsContactlessPair(others[2], others[1]));
    // Takes away the four pairs just added and leaves entries 1, 3 and 4. Removing others[3] then
    // frees entry 3 and removing others[5] frees entry 4, so only (others[1], others[2]) remains.
    table().RemoveContactlessPair(others[0]);
    EXPECT_EQ(table().GetContactlessPairCount(), 3);
    table().RemoveContactlessPair(others[3]);
    table().RemoveContactlessPair(others[5]);
    EXPECT_EQ(table().GetContactlessPairCount(), 1);
    EXPECT_TRUE(table().IsContactlessPair(others[1], others[2]));
}

TEST(BroadPhaseWorldBox, InRangeMeansOverlapping) {
    b2BroadPhase bp(Box(-10, -10, 10, 10));
    EXPECT_TRUE(bp.InRange(Box(-1, -1, 1, 1)));
    EXPECT_TRUE(bp.InRange(Box(9, 9, 12, 12)));  // partly outside
    EXPECT_FALSE(bp.InRange(Box(11, 0, 12, 1)));
    // The new bounds replace the old ones and are not joined to them: the box at -2 to -1 was
    // inside before and is now out.
    bp.SetWorldAABB(Box(0, 0, 50, 50));
    EXPECT_TRUE(bp.InRange(Box(11, 0, 12, 1)));
    EXPECT_FALSE(bp.InRange(Box(-2, -2, -1, -1)));
}

// Every ordered comparison with NaN is false. A test that looks for a gap would find none and call
// such a box overlapping, so the overlap itself has to be what is proved. Each coordinate gets its
// turn, as each enters a different comparison.
TEST(BroadPhaseWorldBox, ABoxWithANaNIsNeverInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    b2BroadPhase bp(Box(-10, -10, 10, 10));
    struct Case {
        const char* name;
        b2AABB box;
    } cases[] = {
        {"lower x", Box(nan, 0, 1, 1)}, {"lower y", Box(0, nan, 1, 1)},       {"upper x", Box(0, 0, nan, 1)},
        {"upper y", Box(0, 0, 1, nan)}, {"both x", Box(nan, 0, nan, 1)},      {"all", Box(nan, nan, nan, nan)},
    };
    for (const Case& c : cases) EXPECT_FALSE(bp.InRange(c.box)) << c.name;
}

}  // namespace orvix2d
