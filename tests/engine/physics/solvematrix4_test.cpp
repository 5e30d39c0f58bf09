/*
 * Checks that SolveMatrix4 solves a 2x2 linear system, first with the identity and then with a
 * system worked out by hand.
 */
#include "engine/physics/solvematrix4.h"

#include <gtest/gtest.h>

namespace solvematrix4test {

using orvix2d::SolveMatrix4;

TEST(SolveMatrix4, IdentityReturnsTheVector) {
    const FVector2 x = SolveMatrix4(FMatrix4::IDENTITY, FVector2(3.5f, -2.0f));
    EXPECT_FLOAT_EQ(x.x, 3.5f);
    EXPECT_FLOAT_EQ(x.y, -2.0f);
}

TEST(SolveMatrix4, SolvesTheUpperLeftBlockOnly) {
    // [2 1; 1 3] x = (5, 10) gives x = (1, 3); the rest of the matrix is noise.
    FMatrix4 m;
    // A solver that read a cell outside the block would pick up a 99 and miss (1, 3).
    for (auto& row : m.m) {
        for (float& value : row) value = 99.0f;
    }
    m.m[0][0] = 2;
    m.m[0][1] = 1;
    m.m[1][0] = 1;
    m.m[1][1] = 3;
    const FVector2 x = SolveMatrix4(m, FVector2(5.0f, 10.0f));
    EXPECT_FLOAT_EQ(x.x, 1.0f);
    EXPECT_FLOAT_EQ(x.y, 3.0f);
}

}  // namespace solvematrix4test
