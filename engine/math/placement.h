// How the overlap tests place a shape with its world matrix: the centre is
// the image of the origin plus the direction part applied to the local
// centre, and the axes are the direction part's columns, used without
// normalisation.
#pragma once

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"

namespace FtPlacement {

inline FVector3 Centre(const FMatrix4& m, const FVector3& local) {
    FVector3 zero(0.0f, 0.0f, 0.0f), origin, offset;
    FtVec3TransformCoord(&origin, &zero, &m);
    FtVec3TransformNormal(&offset, &local, &m);
    return origin + offset;
}

// The image of local axis i (0 x, 1 y, 2 z) under the direction part of m.
inline FVector3 Axis(const FMatrix4& m, int i) { return FVector3(m.m[0][i], m.m[1][i], m.m[2][i]); }

}  // namespace FtPlacement
