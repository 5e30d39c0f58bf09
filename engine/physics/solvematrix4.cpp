/*
 * Solves a 2x2 system by Cramer's rule: rows (2, 1) and (1, 3) with right side (3, 4) give (1, 1).
 */
#include "engine/physics/solvematrix4.h"

namespace orvix2d {

FVector2 SolveMatrix4(const FMatrix4& a, const FVector2& b) {
    const float a11 = a.m[0][0], a12 = a.m[0][1];
    const float a21 = a.m[1][0], a22 = a.m[1][1];
    const float det = a11 * a22 - a12 * a21;
    return FVector2((a22 * b.x - a12 * b.y) / det, (a11 * b.y - a21 * b.x) / det);
}

}  // namespace orvix2d
