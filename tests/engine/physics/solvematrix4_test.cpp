#include "engine/physics/solvematrix4.h"

#include <gtest/gtest.h>

using orvix2d::SolveMatrix4;

TEST(SolveMatrix4, IdentityReturnsTheVector) {
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const b2Vec2 x = SolveMatrix4(identity, b2Vec2(3.5f, -2.0f));
    EXPECT_FLOAT_EQ(x.x, 3.5f);
    EXPECT_FLOAT_EQ(x.y, -2.0f);
}

TEST(SolveMatrix4, SolvesTheUpperLeftBlockOnly) {
    // [2 1; 1 3] x = (5, 10) gives x = (1, 3); the rest of the matrix is noise.
    const float m[4][4] = {{2, 1, 99, 99}, {1, 3, 99, 99}, {99, 99, 99, 99}, {99, 99, 99, 99}};
    const b2Vec2 x = SolveMatrix4(m, b2Vec2(5.0f, 10.0f));
    EXPECT_FLOAT_EQ(x.x, 1.0f);
    EXPECT_FLOAT_EQ(x.y, 3.0f);
}
