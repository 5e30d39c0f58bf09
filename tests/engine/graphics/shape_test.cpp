/*
 * Checks reading and writing of a shape, which is a counted list of points followed by eight float
 * values. StoredShape builds the expected bytes by hand, so the tests can compare a written shape
 * with them or damage a chosen part. A refused read must leave the shape with no points, whatever
 * it held before.
 */
#include "engine/graphics/shape.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "graphicsfixture.h"

namespace shapetest {

class ShapeTest : public GraphicsTest {};

// A stored shape of two points; the eight values are stored with the first
// two exchanged.
Bytes StoredShape(int32_t count, bool big = true) {
    Bytes bytes = ObjectHead();
    PushU32(bytes, uint32_t(count), big);
    // Each point takes three floats counting up from 1, so point 1 is (4, 5, 6). A count of -1
    // writes no points at all, which leaves a negative count followed directly by the eight
    // values.
    for (int i = 0; i < 3 * count; i++) PushF32(bytes, 1.0f + static_cast<float>(i), big);
    for (float value : {20.0f, 10.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f}) PushF32(bytes, value, big);
    return bytes;
}

TEST_F(ShapeTest, ReadsPointsAndValuesWithTheFirstTwoExchanged) {
    FShape* shape = Make<FShape>();
    EXPECT_EQ(shape->GetVertexCount(), 0);
    EXPECT_EQ(shape->Values[7], 0.0f);
    ASSERT_TRUE(Read(shape, StoredShape(2), kBig));
    ASSERT_EQ(shape->GetVertexCount(), 2);
    EXPECT_EQ(shape->GetVertex(0)->x, 1.0f);
    EXPECT_EQ(shape->GetVertex(1)->z, 6.0f);
    // The stream starts 20, 10, 30, yet Values must run 10, 20, 30 up to 80, so the reader swaps
    // the first two back.
    for (int i = 0; i < 8; i++) EXPECT_EQ(shape->Values[i], 10.0f * static_cast<float>(i + 1)) << i;
    // Written back as read, in both byte orders.
    EXPECT_EQ(Written(shape, kBig), StoredShape(2));
    EXPECT_EQ(Written(shape, kLittle), StoredShape(2, false));
    FShape* copy = Make<FShape>();
    ASSERT_TRUE(RoundTrip(shape, copy, kLittle));
    EXPECT_EQ(copy->Values[0], 10.0f);
    EXPECT_EQ(copy->Values[1], 20.0f);
    EXPECT_EQ(copy->GetVertex(1)->y, 5.0f);
    copy->Release();
    shape->Release();
}

TEST_F(ShapeTest, AnEqualCountReusesThePoints) {
    FShape* shape = Make<FShape>();
    ASSERT_TRUE(Read(shape, StoredShape(2), kBig));
    FVector3* points = shape->GetVertex(0);
    // Spoils the point on purpose. Finding 1.0 there after the second read proves that the kept
    // memory was filled again and not just left alone.
    points[0].x = -1.0f;
    ASSERT_TRUE(Read(shape, StoredShape(2), kBig));
    EXPECT_EQ(shape->GetVertex(0), points);
    EXPECT_EQ(points[0].x, 1.0f);
    ASSERT_TRUE(Read(shape, StoredShape(3), kBig));
    EXPECT_EQ(shape->GetVertexCount(), 3);
    EXPECT_EQ(shape->GetVertex(2)->z, 9.0f);
    ASSERT_TRUE(Read(shape, StoredShape(0), kBig));
    EXPECT_EQ(shape->GetVertexCount(), 0);
    shape->Release();
}

TEST_F(ShapeTest, CorruptStoredShapesAreRefused) {
    Bytes beyond = StoredShape(2);
    // The offsets 11 here and 8 below count from the start of the stream, object head included. A
    // change to the length of ObjectHead moves what they hit.
    beyond[11] = 100;
    Bytes cut = StoredShape(2);
    cut.pop_back();
    Bytes huge = StoredShape(0);
    huge[8] = 0x40;
    Bytes head = ObjectHead();
    // Six bytes cannot hold the head, a count and eight floats, so the stream ends early.
    head.resize(6);
    const Bytes cases[] = {StoredShape(-1), beyond, cut, huge, head};
    for (const Bytes& bytes : cases) {
        FShape* shape = Make<FShape>();
        // A good read comes first, so that the count of 0 below shows the refused read dropped two
        // real points.
        ASSERT_TRUE(Read(shape, StoredShape(2), kBig));
        EXPECT_FALSE(Read(shape, bytes, kBig));
        EXPECT_EQ(TakeErrors(), 1);
        EXPECT_EQ(shape->GetVertexCount(), 0);
        shape->Release();
    }
}

TEST_F(ShapeTest, ReflectsItsVertexCount) {
    FProperty* property = FShape::StaticGetClass()->GetProperties();
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->GetNextProperty(), nullptr);
    EXPECT_EQ(std::string(property->GetName()), "VertexCount");
    EXPECT_TRUE(property->IsKindOf(FIntProperty::StaticGetClass()));
    EXPECT_EQ(property->GetCategory(), FName("Info"));
    EXPECT_EQ(property->GetFlags(), 2u);
    FShape* shape = Make<FShape>();
    ASSERT_TRUE(Read(shape, StoredShape(3), kBig));
    // Reads the count through the reflected address, which must lead to the live int32_t of this
    // shape.
    EXPECT_EQ(*static_cast<int32_t*>(property->GetValueAddress(shape)), 3);
    shape->Release();
}

}  // namespace shapetest
