// The value types are reflected and stored by member offsets, so their
// layouts are fixed.
#include <gtest/gtest.h>

#include <cstddef>

#include "engine/math/box.h"
#include "engine/math/capsule.h"
#include "engine/math/colorvec3.h"
#include "engine/math/colorvec4.h"
#include "engine/math/matrix4.h"
#include "engine/math/plane.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/math/rect.h"
#include "engine/math/size.h"
#include "engine/math/sphere.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

// The offsets pin the field order, which a size alone cannot: swapping two floats leaves sizeof as
// it was. The u suffix keeps the comparisons unsigned, as sizeof and offsetof yield size_t.
TEST(Layout, ValueTypesHaveTheirFixedSizesAndOffsets) {
    // A size of 12 also rules out 16-byte alignment, because a size is a multiple of the type's
    // alignment.
    EXPECT_EQ(sizeof(FColorVec3), 12u);
    EXPECT_EQ(offsetof(FColorVec3, b), 8u);
    EXPECT_EQ(sizeof(FColorVec4), 16u);
    EXPECT_EQ(offsetof(FColorVec4, a), 12u);
    EXPECT_EQ(sizeof(FMatrix4), 64u);
    EXPECT_EQ(sizeof(FQuaternion), 16u);
    EXPECT_EQ(offsetof(FQuaternion, w), 12u);
    EXPECT_EQ(sizeof(FRect), 16u);
    EXPECT_EQ(offsetof(FRect, t), 4u);
    EXPECT_EQ(offsetof(FRect, b), 12u);
    EXPECT_EQ(sizeof(FSize), 8u);
    EXPECT_EQ(offsetof(FSize, h), 4u);
    EXPECT_EQ(sizeof(FVector2), 8u);
    EXPECT_EQ(sizeof(FVector3), 12u);
    EXPECT_EQ(offsetof(FVector3, z), 8u);
    EXPECT_EQ(sizeof(FVector4), 16u);
    EXPECT_EQ(offsetof(FVector4, w), 12u);
    // Bounding volumes: plain records of floats in field order.
    EXPECT_EQ(sizeof(FPlane), 16u);
    EXPECT_EQ(sizeof(FRay), 24u);
    // At 12 the direction directly follows one 12-byte vector, with no gap up to 16.
    EXPECT_EQ(offsetof(FRay, direction), 12u);
    EXPECT_EQ(sizeof(FBox), 24u);
    EXPECT_EQ(sizeof(FSphere), 16u);
    EXPECT_EQ(sizeof(FCapsule), 20u);
    // A float at 16 ends at byte 20, the whole size, so there is no tail padding.
    EXPECT_EQ(offsetof(FCapsule, height), 16u);
}
