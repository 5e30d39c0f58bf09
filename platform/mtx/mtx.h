// Host version of the console's matrix and vector library: 3x4 and 4x4
// matrices stored row by row and applied to column vectors (translation in
// the last column), three-component vectors. The paired-single forms are the
// same functions as the plain ones on this host.
#pragma once

// A three-component vector.
struct Vec {
    float x, y, z;
};

// An affine 3x4 matrix (the fourth row is implied as 0, 0, 0, 1).
typedef float Mtx[3][4];
// A full 4x4 matrix.
typedef float Mtx44[4][4];

// ab = a * b with column vectors: the product applies b first, then a.
// ab may be the same matrix as a or b.
void C_MTX44Concat(const Mtx44 a, const Mtx44 b, Mtx44 ab);
inline void PSMTX44Concat(const Mtx44 a, const Mtx44 b, Mtx44 ab) { C_MTX44Concat(a, b, ab); }

// View matrix looking from camPos at target with the given up direction; the
// view space looks down its -z axis.
void C_MTXLookAt(Mtx m, const Vec* camPos, const Vec* camUp, const Vec* target);

// Perspective projection; fovY is the vertical field of view in degrees.
// Depth -n maps to -1 and -f to 0 after the division by w.
void C_MTXPerspective(Mtx44 m, float fovY, float aspect, float n, float f);

// Orthographic projection of the box [l, r] x [b, t] x [-n, -f] onto
// x, y in [-1, 1] and depth in [-1, 0].
void C_MTXOrtho(Mtx44 m, float t, float b, float l, float r, float n, float f);

// Orthographic projection into texture space: x in [l, r] maps to
// [transS - scaleS, transS + scaleS], y in [b, t] likewise with scaleT and
// transT; the third row is (0, 0, 0, 1).
void C_MTXLightOrtho(Mtx m, float t, float b, float l, float r, float scaleS, float scaleT, float transS,
                     float transT);

// The small vector functions are inline: the engine's vector operators call
// them in every inner loop.

// ab = a + b (ab may be a or b).
inline void C_VECAdd(const Vec* a, const Vec* b, Vec* ab) {
    ab->x = a->x + b->x;
    ab->y = a->y + b->y;
    ab->z = a->z + b->z;
}
inline void PSVECAdd(const Vec* a, const Vec* b, Vec* ab) { C_VECAdd(a, b, ab); }

// axb = a x b (axb may be a or b).
inline void C_VECCrossProduct(const Vec* a, const Vec* b, Vec* axb) {
    Vec t{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *axb = t;
}
inline void PSVECCrossProduct(const Vec* a, const Vec* b, Vec* axb) { C_VECCrossProduct(a, b, axb); }

inline float C_VECDotProduct(const Vec* a, const Vec* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
inline float PSVECDotProduct(const Vec* a, const Vec* b) { return C_VECDotProduct(a, b); }

inline float C_VECSquareMag(const Vec* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }
inline float PSVECSquareMag(const Vec* v) { return C_VECSquareMag(v); }

float C_VECMag(const Vec* v);
inline float PSVECMag(const Vec* v) { return C_VECMag(v); }
