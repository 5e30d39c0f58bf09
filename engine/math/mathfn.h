// Scalar helpers of the math library: the engine's polynomial sine and
// cosine, and small float and integer functions.
#pragma once

// Pi and its multiples as the single-precision constants the math code uses.
constexpr float FT_PI = 3.1415927f;
constexpr float FT_HALF_PI = 1.5707964f;
constexpr float FT_THREE_HALVES_PI = 4.712389f;
constexpr float FT_TWO_PI = 6.2831855f;

// Polynomial sine and cosine of an angle in radians (any range); within 2e-6
// of the exact values.
float FtSin(float angle);
float FtCos(float angle);

// Arc cosine and floor, computed in double precision and rounded to float.
float FtACos(float x);
float FtFloor(float x);

inline float FtFAbs(float x) { return x < 0.0f ? -x : x; }

// lo if x < lo, else hi if x > hi, else x.
inline float FtClamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

inline int FtMax(int a, int b) { return a > b ? a : b; }

inline float FtDegreeToRadian(float degrees) { return FT_PI * degrees / 180.0f; }

// Square root that reports a negative or NaN input on the log before
// returning the root of it.
float FSqrt(float x);
