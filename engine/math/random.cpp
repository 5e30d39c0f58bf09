#include "engine/math/random.h"

namespace {

float s_Table[FT_RAND_TABLE_SIZE];
int32_t s_Index = 0;
uint64_t s_RandState = FT_RAND_DEFAULT_SEED;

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
    FtSeedRand(FT_RAND_DEFAULT_SEED);
}

float FtFRand() {
    s_Index = s_Index < FT_RAND_TABLE_SIZE - 1 ? s_Index + 1 : 0;
    return s_Table[s_Index];
}

float FtFRand(float range) { return range * (2.0f * FtFRand() - 1.0f); }

int32_t FtRand() {
    // Knuth's MMIX multiplier and increment; the low bits of an LCG repeat
    // quickly, so only the upper 31 are handed out.
    s_RandState = s_RandState * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int32_t>(s_RandState >> 33);
}

void FtSeedRand(uint64_t seed) { s_RandState = seed; }
