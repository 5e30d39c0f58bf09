// The table-driven pseudo-random numbers: 1024 values filled once at
// start-up and handed out in a ring.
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
