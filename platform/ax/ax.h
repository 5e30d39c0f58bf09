// Host stand-in for the console's voice mixer: up to 96 voices that read
// sample data from memory, resample it and mix it into the output of one
// audio frame (96 stereo samples at 32000 Hz, 3 ms). Once a frame falls due
// the registered frame callback runs first, then the voices are mixed; both
// run with interrupts disabled (platform/os/osalarm.h), so main-thread code
// that disables interrupts never sees a voice half-way through a frame.
//
// Addresses are in the voice's units in the mixer's own memory space (see
// AXHostPhysicalAddress in axhost.h): 16-bit words for AX_FORMAT_PCM16, bytes
// for AX_FORMAT_PCM8 and 4-bit nibbles for AX_FORMAT_ADPCM. A voice reads
// only inside the memory block its addresses were given in; leaving it reads
// zeros and stops the voice.
//
// Sample formats:
// - AX_FORMAT_PCM16: signed 16-bit words, big-endian in memory;
// - AX_FORMAT_PCM8: unsigned bytes, 128 is silence (s = (b - 128) << 8);
// - AX_FORMAT_ADPCM: frames of 8 bytes. Byte 0 is the frame's header: its
//   high nibble picks a coefficient pair (c1, c2) of AXVoiceAdpcm (0..7), its
//   low nibble is the scale shift (0..12). The 14 nibbles that follow (high
//   nibble of a byte first) are signed 4-bit samples n, decoded as
//     s = clamp16((((n << shift) << 11) + c1 * s[-1] + c2 * s[-2] + 1024) >> 11)
//   with s[-1], s[-2] the two samples decoded before (at the start the voice's
//   history words, after a loop wrap those of AXVoiceAdpcmLoop, and the frame
//   header of the loop address's frame). Nibble addresses 16k and 16k + 1 are
//   headers and never sample addresses.
//
// Resampling: the voice keeps a 16.16 position made of its current address
// and a fraction. Each output sample is s0 + ((s1 - s0) * fraction >> 16)
// (linear type), with s0 at the current address and s1 at the next one;
// past the end address s1 is the sample at the loop address when the voice
// loops, else 0. The position then moves on by the ratio. Moving past the end
// address stops the voice (its state becomes AX_VOICE_STOP) unless it loops,
// in which case it continues at the loop address. Resampling type
// AX_SRC_TYPE_NONE, or a ratio of exactly 1.0, reads sample for sample.
//
// Levels are Q15 (0x8000 is 1.0). A voice's main left and right levels are
// scaled by its mixer channel (mix.h): g = (level * MIX gain) >> 15, and each
// output sample adds (s * g) >> 15 to a 32-bit sum that is saturated to 16
// bits. Auxiliary and surround levels and the deltas are kept, not mixed.
//
// Remote buses: a voice switched to the remotes (AXSetVoiceRmtOn) adds the
// same resampled samples, scaled by its main level for each remote
// (AXVoiceRmtMix, Q15, without the mixer channel's gains), to four remote
// buses, one per remote. Each frame's 96 samples of a bus become 18 at the
// speakers' rate of 6000 Hz, each the average of its 5 or 6 samples,
// saturated to 16 bits, and go into the bus's ring. The four rings share one
// read position: AXRmtGetSamples reads at it, AXRmtAdvancePtr moves it on.
// Samples no reader took are overwritten once the ring is full (the read
// position moves on with them).
#pragma once

#include <cstdint>

constexpr uint32_t AX_MAX_VOICES = 96;
constexpr uint32_t AX_PRIORITY_LOWEST = 1;
constexpr uint32_t AX_PRIORITY_HIGHEST = 31;
constexpr uint32_t AX_SAMPLE_RATE = 32000;
constexpr uint32_t AX_FRAME_SAMPLES = 96;
constexpr uint32_t AX_MAX_REMOTES = 4;
constexpr uint32_t AX_RMT_SAMPLE_RATE = 6000;
constexpr uint32_t AX_RMT_FRAME_SAMPLES = 18;  // per audio frame
constexpr uint32_t AX_RMT_BUFFER_SAMPLES = 8 * AX_RMT_FRAME_SAMPLES;

enum : uint16_t {
    AX_VOICE_STOP = 0,
    AX_VOICE_RUN = 1,
};

enum : uint16_t {
    AX_FORMAT_ADPCM = 0x00,
    AX_FORMAT_PCM16 = 0x0A,
    AX_FORMAT_PCM8 = 0x19,
};

enum : uint16_t {
    AX_SRC_TYPE_NONE = 0,
    AX_SRC_TYPE_LINEAR = 1,
};

// Output modes of AXSetMode; the host mixes stereo in both.
enum : uint32_t {
    AX_MODE_STEREO = 0,
    AX_MODE_SURROUND = 1,
};

struct AXVoiceAddr {
    uint16_t loopFlag;  // 1: continue at loopAddress after endAddress
    uint16_t format;    // AX_FORMAT_...
    uint32_t loopAddress;
    uint32_t endAddress;  // the last sample played
    uint32_t currentAddress;
};

struct AXVoiceAdpcm {
    int16_t coefficients[16];  // eight pairs (c1, c2), Q11
    uint16_t gain;             // kept, not applied
    uint16_t predScale;        // header of the frame playing
    int16_t history1;          // s[-1]
    int16_t history2;          // s[-2]
};

struct AXVoiceAdpcmLoop {
    uint16_t predScale;
    int16_t history1;
    int16_t history2;
};

struct AXVoiceSrc {
    uint32_t ratio;     // 16.16
    uint16_t fraction;  // the position's fraction
};

// Levels 0..0x8000; a delta is a level's change per sample, kept not applied.
struct AXVoiceMix {
    uint16_t left, leftDelta, right, rightDelta;
    uint16_t auxALeft, auxALeftDelta, auxARight, auxARightDelta;
    uint16_t auxBLeft, auxBLeftDelta, auxBRight, auxBRightDelta;
    uint16_t auxCLeft, auxCLeftDelta, auxCRight, auxCRightDelta;
    uint16_t surround, surroundDelta, auxASurround, auxASurroundDelta;
    uint16_t auxBSurround, auxBSurroundDelta, auxCSurround, auxCSurroundDelta;
};

// Per remote a main and an auxiliary level, 0..0x8000, each with its change
// per sample (kept, not applied); only the main levels are mixed.
struct AXVoiceRmtMix {
    uint16_t main0, main0Delta, aux0, aux0Delta;
    uint16_t main1, main1Delta, aux1, aux1Delta;
    uint16_t main2, main2Delta, aux2, aux2Delta;
    uint16_t main3, main3Delta, aux3, aux3Delta;
};

typedef void (*AXVoiceCallback)(void* voice);

// A voice as the mixer shows it: state and addresses are its DSP's own, so a
// caller may read where a voice plays and whether it has stopped.
struct AXVoice {
    uint32_t index;     // 0..95
    uint32_t priority;  // 0 while free
    AXVoiceCallback dropCallback;
    uint32_t userContext;
    uint16_t state;  // AX_VOICE_STOP or AX_VOICE_RUN
    uint16_t type;
    uint16_t srcType;
    AXVoiceAddr addr;
    AXVoiceAdpcm adpcm;
    AXVoiceAdpcmLoop adpcmLoop;
    AXVoiceSrc src;
    AXVoiceMix mix;
    uint16_t rmtOn;  // 1: the voice also feeds the remote buses
    AXVoiceRmtMix rmtMix;
};

typedef void (*AXFrameCallback)();

// memory: the mixer's work memory on the console; unused here. voiceCount
// outside 1..96 is logged and 96 used. A second call starts afresh.
void AXInitSpecifyMem(uint32_t voiceCount, void* memory);
// Stops the frames and frees every voice; returns once no frame runs.
void AXQuit();
int AXIsInit();
void AXSetMode(uint32_t mode);
uint32_t AXGetMode();
// Returns the callback registered before. Removing the callback (null)
// returns once no frame runs.
AXFrameCallback AXRegisterCallback(AXFrameCallback callback);

// A free voice of the priority (1 lowest to 31), or, with every voice busy,
// the oldest voice of the lowest priority below it, whose drop callback runs
// first; null when there is none.
AXVoice* AXAcquireVoice(uint32_t priority, AXVoiceCallback dropCallback, uint32_t userContext);
void AXFreeVoice(AXVoice* voice);

// Calls on a voice that is not acquired change nothing and log a line.
void AXSetVoiceType(AXVoice* voice, uint16_t type);
void AXSetVoiceAddr(AXVoice* voice, const AXVoiceAddr* addr);
void AXSetVoiceCurrentAddr(AXVoice* voice, uint32_t address);
void AXSetVoiceLoop(AXVoice* voice, uint16_t loopFlag);
void AXSetVoiceAdpcm(AXVoice* voice, const AXVoiceAdpcm* adpcm);
void AXSetVoiceAdpcmLoop(AXVoice* voice, const AXVoiceAdpcmLoop* loop);
void AXSetVoiceSrcType(AXVoice* voice, uint32_t type);
void AXSetVoiceSrc(AXVoice* voice, const AXVoiceSrc* src);
// ratio: the 16.16 ratio becomes 65536 x ratio truncated. A non-finite ratio,
// or one outside (0, 16], is clamped (logged once per voice).
void AXSetVoiceSrcRatio(AXVoice* voice, float ratio);
void AXSetVoiceState(AXVoice* voice, uint16_t state);
void AXSetVoiceMix(AXVoice* voice, const AXVoiceMix* mix);

// Remote buses. A voice feeds a remote's bus while it runs, is switched to
// the remotes and has a main level above 0 for that remote.
void AXSetVoiceRmtOn(AXVoice* voice, uint16_t on);
void AXSetVoiceRmtMix(AXVoice* voice, const AXVoiceRmtMix* mix);
// The samples written to the buses and not yet passed by the read position.
uint32_t AXRmtGetSamplesLeft();
// Copies up to count samples of the remote's bus from the read position
// (fewer when fewer are left) into buffer, without moving the position.
// Returns their number, or 0 when no voice fed the bus over those samples,
// the remote is not one of the four or buffer is null.
uint32_t AXRmtGetSamples(uint32_t remote, int16_t* buffer, uint32_t count);
// Moves the read position on by count samples, at most to the last written;
// returns how far it moved.
uint32_t AXRmtAdvancePtr(uint32_t count);

// The return volumes of the three auxiliary buses A, B and C (Q15, 0x8000 is
// 1.0; 0x8000 at start and after AXInitSpecifyMem). The mixer keeps them and
// mixes no auxiliary bus, so they change no output sample.
void AXSetAuxAReturnVolume(uint16_t volume);
void AXSetAuxBReturnVolume(uint16_t volume);
void AXSetAuxCReturnVolume(uint16_t volume);
