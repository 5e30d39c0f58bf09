#include "engine/math/random.h"

namespace {

float s_Table[FT_RAND_TABLE_SIZE];
int32_t s_Index = 0;

}  // namespace

void _FtInitMath(int32_t) {
    // A fixed linear congruential generator seeded with 0, so every machine
    // gets the same sequence.
    uint32_t state = 0;
    for (int32_t i = 0; i < FT_RAND_TABLE_SIZE; ++i) {
        state = state * 1103515245u + 12345u;
        int32_t value = static_cast<int32_t>((state >> 16) & 0x7FFFu);
        s_Table[i] = static_cast<float>(value) / 32767.0f;
    }
    s_Index = 0;
}

float FtFRand() {
    s_Index = s_Index < FT_RAND_TABLE_SIZE - 1 ? s_Index + 1 : 0;
    return s_Table[s_Index];
}

float FtFRand(float range) { return range * (2.0f * FtFRand() - 1.0f); }
