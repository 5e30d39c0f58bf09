#include "engine/physics/solvematrix4.h"

namespace orvix2d {

b2Vec2 SolveMatrix4(const float (&a)[4][4], const b2Vec2& b) {
    const float a11 = a[0][0], a12 = a[0][1];
    const float a21 = a[1][0], a22 = a[1][1];
    const float det = a11 * a22 - a12 * a21;
    return b2Vec2((a22 * b.x - a12 * b.y) / det, (a11 * b.y - a21 * b.x) / det);
}

}  // namespace orvix2d
