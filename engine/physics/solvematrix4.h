// The 2x2 linear solve used wherever the solver keeps a 2x2 matrix in the
// upper-left block of a 4x4 matrix.
#pragma once

#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"

namespace orvix2d {

// Solves A x = b for the upper-left 2x2 block of a (element a.m[row][column]);
// the rest of the matrix is not read. The block must not be singular.
FVector2 SolveMatrix4(const FMatrix4& a, const FVector2& b);

}  // namespace orvix2d
