// The reciprocal square root the field systems use for their cones (one
// Newton step from the bit estimate), for the plain loops benchmarks hold
// them against: both sides must do the same arithmetic.
#pragma once

#include <cstdint>
#include <cstring>

inline float BenchInvSqrt(float d2) {
    uint32_t bits;
    std::memcpy(&bits, &d2, 4);
    bits = 0x5F3759D5u - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, 4);
    return y * (1.5f - 0.5f * d2 * y * y);
}
