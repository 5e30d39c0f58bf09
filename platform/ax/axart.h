// Host stand-in for the console's articulation library: a sound is a voice
// with a chain of articulators (3D placement, pitch, volume, auxiliary
// sends); AXARTServiceSounds turns each added sound's chain into the voice's
// main levels and resampling ratio.
//
// The model, per sound:
// - balance b = sin(horizontal angle), positive to the right: the left level
//   is 1 - b for b > 0, the right level 1 + b for b < 0, the other side full;
//   the vertical angle is not used (stereo output);
// - distance gain s / (s + d) for the distance scale s > 0 (1 at distance 0,
//   1/2 at d = s), 1 for a scale of 0 or below;
// - Doppler pitch factor 1 + k v / 100, with v the closing speed (distance
//   units per audio frame, positive while the sound approaches) and k the
//   Doppler scale, limited to 0.25..4;
// - pitch articulator: 2^(cents / 1200);
// - volume articulator: the attenuation word, s15.16 in tenths of a decibel,
//   gives 10^(a / 200); -960 and below is silence;
// - ratio = sample rate / 32000 x Doppler x pitch; levels 0x8000 x balance x
//   distance gain x volume, written to the voice's main left and right levels
//   (its other levels are left alone). Auxiliary volumes are kept, not mixed.
// A 3D articulator takes the angles, distance and closing speed the caller
// wrote whenever its update flag is set, and clears the flag.
#pragma once

#include <cstdint>

struct AXVoice;

enum : uint32_t {
    AXART_TYPE_3D = 1,
    AXART_TYPE_PITCH = 2,
    AXART_TYPE_VOLUME = 3,
    AXART_TYPE_AUXA_VOLUME = 4,
    AXART_TYPE_AUXB_VOLUME = 5,
    AXART_TYPE_AUXC_VOLUME = 6,
};

// The chain header each articulator starts with.
struct AXARTArticulator {
    AXARTArticulator* next;
    uint32_t type;
};

struct AXARTSound {
    AXARTSound* next;  // the list of added sounds
    AXARTSound* prev;
    AXARTArticulator* articulators;
    AXVoice* voice;
    float sampleRate;  // the data's rate in Hz; the ratio follows it
};

struct AXART3D {
    AXARTArticulator header;
    float horizontalAngle;  // radians
    float verticalAngle;    // radians
    float distance;
    float closingSpeed;  // distance units per audio frame
    uint32_t update;     // 1: take the four values above
    // What the model made of them at the last update.
    float balance;
    float distanceGain;
    float dopplerFactor;
};

struct AXARTPitch {
    AXARTArticulator header;
    int32_t cents;
};

// The volume articulators, the main one and the three auxiliary sends.
struct AXARTVolume {
    AXARTArticulator header;
    int32_t attenuation;  // s15.16, tenths of a decibel
};

constexpr int32_t AXART_ATTENUATION_SILENT = -960 * 65536;

void AXARTInit();
// Removes every sound.
void AXARTQuit();
int AXARTIsInit();

void AXARTInitSound(AXARTSound* sound, AXVoice* voice, uint32_t sampleRate);
void AXARTInitArt3D(AXART3D* art);
void AXARTInitArtPitch(AXARTPitch* art);
void AXARTInitArtVolume(AXARTVolume* art);
void AXARTInitArtAuxAVolume(AXARTVolume* art);
void AXARTInitArtAuxBVolume(AXARTVolume* art);
void AXARTInitArtAuxCVolume(AXARTVolume* art);
// Appends the articulator to the end of the sound's chain.
void AXARTAddArticulator(AXARTSound* sound, AXARTArticulator* art);
void AXARTAddSound(AXARTSound* sound);
void AXARTRemoveSound(AXARTSound* sound);
void AXARTServiceSounds();
void AXARTSet3DDistanceScale(float scale);
void AXARTSet3DDopplerScale(float scale);
float AXARTGet3DDistanceScale();
float AXARTGet3DDopplerScale();
