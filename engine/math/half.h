// 16-bit half floats: sign bit 15, exponent bits 14-10 (bias 15), mantissa
// bits 9-0. Exponent 31 is an ordinary exponent (no infinities or NaNs), so
// the largest magnitude is 131008; magnitudes below 2^-14 become zero.
#pragma once

#include <cstdint>

typedef uint16_t HALF;

// Converts count floats to halves, rounding to nearest with ties to even.
// Does nothing when out or in is null or count is 0.
void FtFloatToHalfArray(HALF* out, const float* in, uint32_t count);
