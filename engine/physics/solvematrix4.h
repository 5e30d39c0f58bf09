// The 2x2 linear solve used wherever the solver keeps a 2x2 matrix in the
// upper-left block of a 4x4 matrix.
#pragma once

#include <box2d/b2_math.h>

namespace orvix2d {

// Solves A x = b for the upper-left 2x2 block of a (element a[row][column]);
// the rest of the matrix is not read. The block must not be singular.
b2Vec2 SolveMatrix4(const float (&a)[4][4], const b2Vec2& b);

}  // namespace orvix2d
