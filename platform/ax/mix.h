// Host stand-in for the console's mixer channels: per voice an input level,
// a pan, a fader and auxiliary sends on top of the voice's own levels.
//
// Levels are in tenths of a decibel (0 is full level, -960 and below is
// silence, at most +60). A channel's gain per side is pan x input x fader,
// as Q15 numbers; the pan is a balance: both sides are full at 64 and the far
// side falls linearly to 0 at 0 (right silent) and at 127 (left silent).
// MIXInitChannel sets the voice's main levels to 0x8000 once; afterwards the
// mixer channel only scales them, so a later AXSetVoiceMix always shows.
// In mono mode both output sides carry (L + R) >> 1. Span, auxiliary sends
// and the surround mode are kept, not mixed.
#pragma once

#include <cstdint>

struct AXVoice;

enum : uint32_t {
    MIX_SOUND_MODE_MONO = 0,
    MIX_SOUND_MODE_STEREO = 1,
    MIX_SOUND_MODE_SURROUND = 3,
};

constexpr int MIX_LEVEL_SILENT = -960;
constexpr int MIX_PAN_LEFT = 0;
constexpr int MIX_PAN_CENTRE = 64;
constexpr int MIX_PAN_RIGHT = 127;

// memory: work memory on the console; unused here.
void MIXInitSpecifyMem(void* memory);
void MIXQuit();
void MIXSetSoundMode(uint32_t mode);
uint32_t MIXGetSoundMode();

// Pans outside 0..127 are limited to it.
void MIXInitChannel(AXVoice* voice, uint32_t mode, int input, int auxA, int auxB, int auxC, int pan, int span,
                    int fader);
void MIXSetPan(AXVoice* voice, int pan);
int MIXGetPan(AXVoice* voice);
void MIXReleaseChannel(AXVoice* voice);
// Changes take effect at once on the host; kept for the callers' order.
void MIXUpdateSettings();

// The Q15 gains of a voice's channel for the left and right side (0x8000
// both for a voice without a channel).
void MIXHostGetGains(const AXVoice* voice, int32_t* left, int32_t* right);
