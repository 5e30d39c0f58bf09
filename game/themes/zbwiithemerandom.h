// The themes' random choices. Every prop that picks among discrete cases
// ("one of n", a wait of 10 + r seconds) draws value mod n from the engine's
// integer generator, so runs with the same seed pick the same scenes. Tests
// install a scripted sequence that is handed out before the generator is
// asked again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The next random value mod n, 0 to n - 1; 0 for n of 0 or below (no draw
// is made then).
int32_t ZBWiiThemeRandom(int32_t n);

// The raw value the next ZBWiiThemeRandom reduces: the next scripted value,
// else the next FtRand.
int32_t ZBWiiThemeRandomValue();

// Installs values handed out, in order, before the generator is asked again
// (a test hook; an empty list removes the script). Negative values are
// taken as their magnitude so "value mod n" stays in range.
void ZBWiiThemeRandomScript(const std::vector<int32_t>& values);

// Scripted values not yet handed out.
size_t ZBWiiThemeRandomScriptLeft();
