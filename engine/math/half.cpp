#include "engine/math/half.h"

#include <bit>

void FtFloatToHalfArray(HALF* out, const float* in, uint32_t count) {
    if (out == nullptr || in == nullptr || count == 0) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bits = std::bit_cast<uint32_t>(in[i]);
        uint32_t sign = (bits >> 16) & 0x8000u;
        uint32_t a = bits & 0x7FFFFFFFu;
        if (a > 0x47FFEFFFu) {
            // From 131040 up, infinities and NaNs: the largest half.
            out[i] = static_cast<HALF>(sign | 0x7FFFu);
        } else if (a < 0x38800000u) {
            // Below the smallest normal half: a signed zero.
            out[i] = static_cast<HALF>(sign);
        } else {
            // Rebias the exponent and round the dropped 13 bits to nearest even.
            out[i] = static_cast<HALF>(sign | ((a - 0x38000000u + ((a >> 13) & 1u) + 0xFFFu) >> 13));
        }
    }
}
