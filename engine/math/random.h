// The table-driven pseudo-random numbers: 1024 values filled once at
// start-up and handed out in a ring; and the integer generator for picks
// among discrete cases ("one of n" as FtRand() % n).
#pragma once

#include <cstdint>

// Number of values in the random table.
constexpr int32_t FT_RAND_TABLE_SIZE = 1024;

// Fills the random table and rewinds it (the argument is not used). Until it
// has run, FtFRand returns zeros.
void _FtInitMath(int32_t unused);

// The next table value, in [0, 1]. Not thread-safe: the ring index is a
// plain global.
float FtFRand();
// range * (2u - 1) with u the next table value, in [-range, range].
float FtFRand(float range);

// Largest value FtRand returns.
constexpr int32_t FT_RAND_MAX = 0x7FFFFFFF;
// The seed _FtInitMath gives the integer generator.
constexpr uint64_t FT_RAND_DEFAULT_SEED = 1;

// The next integer of the engine's generator, 0 to FT_RAND_MAX: a fixed
// 64-bit linear congruential step whose upper 31 bits are returned, so every
// host draws the same sequence from the same seed (unlike the C library's
// rand, which differs between hosts and is shared with everything else in
// the process). Not thread-safe: the state is a plain global.
int32_t FtRand();
// Restarts the integer generator from a seed (_FtInitMath seeds it with
// FT_RAND_DEFAULT_SEED).
void FtSeedRand(uint64_t seed);
