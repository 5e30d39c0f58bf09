/*
 * Keeps one channel of level, pan and fader settings per voice index and turns them into a left
 * and a right Q15 gain. Setters check the voice, store the settings and recompute both gains at
 * once, so MIXHostGetGains only has to read them back. All channels live in one static table
 * shared with the frames, which is why the public calls that touch it hold an InterruptGuard.
 */
#include "platform/ax/mix.h"

#include <algorithm>
#include <cmath>

#include "platform/ax/ax.h"
#include "platform/ax/axinternal.h"

namespace mix {

using axinternal::InterruptGuard;

constexpr int kLevelMax = 60;  // +6 dB
constexpr int32_t kGainMax = 0xFFFF;

// Defaults describe a voice without a channel: inactive, centred and at unity gain. MIXInitChannel
// fills the fields by position, so their order matters.
struct Channel {
    bool active = false;
    uint32_t mode = 0;
    int input = 0, auxA = MIX_LEVEL_SILENT, auxB = MIX_LEVEL_SILENT, auxC = MIX_LEVEL_SILENT;
    int pan = MIX_PAN_CENTRE, span = MIX_PAN_CENTRE;
    int fader = 0;
    int32_t gainLeft = 0x8000, gainRight = 0x8000;
};

struct Mixer {
    bool init = false;
    uint32_t soundMode = MIX_SOUND_MODE_STEREO;
    Channel channels[AX_MAX_VOICES];
};
// Read and written with interrupts disabled.
Mixer s_Mixer;

// Tenths of a decibel as a Q15 gain.
int32_t Gain(int level) {
    // The early return makes silence exact: at -960 the formula gives about 0.52, which would
    // round to 1.
    if (level <= MIX_LEVEL_SILENT) return 0;
    level = std::min(level, kLevelMax);
    return int32_t(std::lround(32768.0 * std::pow(10.0, level / 200.0)));
}

// Must follow a change to pan, input or fader, since the gains are cached. The far side falls
// linearly: pan 96 gives left 0x8000 * 31 / 63 = 16123 and right 0x8000.
void Update(Channel& c) {
    int32_t panLeft = c.pan <= MIX_PAN_CENTRE ? 0x8000 : 0x8000 * (MIX_PAN_RIGHT - c.pan) / (MIX_PAN_RIGHT - MIX_PAN_CENTRE);
    int32_t panRight = c.pan >= MIX_PAN_CENTRE ? 0x8000 : 0x8000 * c.pan / MIX_PAN_CENTRE;
    int64_t input = Gain(c.input), fader = Gain(c.fader);
    // Input and fader at +60 are 65381 each, whose product is near 130000 in Q15, so the result is
    // capped at 0xFFFF.
    c.gainLeft = int32_t(std::min<int64_t>(((((panLeft * input) >> 15) * fader) >> 15), kGainMax));
    c.gainRight = int32_t(std::min<int64_t>(((((panRight * input) >> 15) * fader) >> 15), kGainMax));
}

}  // namespace mix

using namespace mix;

// Takes no guard itself; the caller must have interrupts disabled. An index out of range is
// ignored.
void axinternal::ResetMixChannel(uint32_t index) {
    if (index < AX_MAX_VOICES) s_Mixer.channels[index] = Channel{};
}

// Clears the channels only; the sound mode survives both MIXInitSpecifyMem and MIXQuit.
void axinternal::ResetMix() {
    for (Channel& c : s_Mixer.channels) c = Channel{};
}

void MIXInitSpecifyMem(void*) {
    InterruptGuard guard;
    axinternal::LogCall("MIXInitSpecifyMem");
    axinternal::ResetMix();
    s_Mixer.init = true;
}

void MIXQuit() {
    InterruptGuard guard;
    axinternal::LogCall("MIXQuit");
    axinternal::ResetMix();
    s_Mixer.init = false;
}

void MIXSetSoundMode(uint32_t mode) {
    InterruptGuard guard;
    axinternal::LogCall("MIXSetSoundMode %u", mode);
    if (mode != MIX_SOUND_MODE_MONO && mode != MIX_SOUND_MODE_STEREO && mode != MIX_SOUND_MODE_SURROUND) {
        OSReport("MIXSetSoundMode: unknown mode %u, stereo used\n", mode);
        mode = MIX_SOUND_MODE_STEREO;
    }
    s_Mixer.soundMode = mode;
}

uint32_t MIXGetSoundMode() {
    InterruptGuard guard;
    return s_Mixer.soundMode;
}

void MIXInitChannel(AXVoice* voice, uint32_t mode, int input, int auxA, int auxB, int auxC, int pan, int span,
                    int fader) {
    InterruptGuard guard;
    // The check comes first because the index is used for the log line and the table.
    if (!axinternal::CheckVoice(voice, "MIXInitChannel")) return;
    axinternal::LogCall("MIXInitChannel %u mode %u input %d aux %d %d %d pan %d span %d fader %d", voice->index, mode,
                        input, auxA, auxB, auxC, pan, span, fader);
    Channel& c = s_Mixer.channels[voice->index];
    c = Channel{true, mode, input, auxA, auxB, auxC, std::clamp(pan, MIX_PAN_LEFT, MIX_PAN_RIGHT),
                std::clamp(span, MIX_PAN_LEFT, MIX_PAN_RIGHT), fader};
    Update(c);
    voice->mix.left = 0x8000;
    voice->mix.right = 0x8000;
}

// On a channel that is not active the pan is stored, but MIXHostGetGains still reports 0x8000
// until MIXInitChannel, which replaces that pan.
void MIXSetPan(AXVoice* voice, int pan) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "MIXSetPan")) return;
    axinternal::LogCall("MIXSetPan %u %d", voice->index, pan);
    Channel& c = s_Mixer.channels[voice->index];
    c.pan = std::clamp(pan, MIX_PAN_LEFT, MIX_PAN_RIGHT);
    Update(c);
}

int MIXGetPan(AXVoice* voice) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "MIXGetPan")) return MIX_PAN_CENTRE;
    return s_Mixer.channels[voice->index].pan;
}

void MIXReleaseChannel(AXVoice* voice) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "MIXReleaseChannel")) return;
    axinternal::LogCall("MIXReleaseChannel %u", voice->index);
    s_Mixer.channels[voice->index] = Channel{};
}

void MIXUpdateSettings() {
    // Settings apply as they are made; the call is only recorded.
    axinternal::LogCall("MIXUpdateSettings");
}

// Accepts a null voice without logging, and either output pointer may be null.
void MIXHostGetGains(const AXVoice* voice, int32_t* left, int32_t* right) {
    InterruptGuard guard;
    int32_t l = 0x8000, r = 0x8000;
    if (voice && voice->index < AX_MAX_VOICES && s_Mixer.channels[voice->index].active) {
        l = s_Mixer.channels[voice->index].gainLeft;
        r = s_Mixer.channels[voice->index].gainRight;
    }
    if (left) *left = l;
    if (right) *right = r;
}
