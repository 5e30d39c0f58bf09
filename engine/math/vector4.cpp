/*
 * Takes the dot product of each matrix row with v, collecting them in r so out may alias v.
 */
#include "engine/math/vector4.h"

#include "engine/math/matrix4.h"

FVector4* FtVec4Transform(FVector4* out, const FVector4* v, const FMatrix4* m) {
    float r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = m->m[i][0] * v->x + m->m[i][1] * v->y + m->m[i][2] * v->z + m->m[i][3] * v->w;
    }
    out->x = r[0];
    out->y = r[1];
    out->z = r[2];
    out->w = r[3];
    return out;
}
