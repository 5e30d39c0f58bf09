/*
 * Turns chains of articulators (3D position, pitch, volume) into the main left and right levels
 * and the resampling ratio of mixer voices. Sounds and articulators belong to the caller and are
 * only linked here. A sound is first initialised with its voice, then given articulators and added
 * to one global list. Nothing reaches a voice until AXARTServiceSounds walks that list, so it has
 * to run again after a change.
 */
#include "platform/ax/axart.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ax/ax.h"
#include "platform/ax/axinternal.h"

namespace axart {

using axinternal::InterruptGuard;

struct Articulation {
    bool init = false;
    AXARTSound* sounds = nullptr;
    float distanceScale = 0.0f;
    float dopplerScale = 0.0f;
};
// Read and written with interrupts disabled.
Articulation s_Art;

// Compares addresses and never reads the sound itself, so it also works on a sound whose fields
// were never set.
bool Listed(const AXARTSound* sound) {
    for (AXARTSound* s = s_Art.sounds; s; s = s->next)
        if (s == sound) return true;
    return false;
}

// The sound must be in the list. With both links null, an unlisted one would set the head to null
// and drop the sounds that are listed.
void Unlink(AXARTSound* sound) {
    if (sound->prev) sound->prev->next = sound->next;
    else s_Art.sounds = sound->next;
    if (sound->next) sound->next->prev = sound->prev;
    sound->next = sound->prev = nullptr;
}

void InitVolume(AXARTVolume* art, uint32_t type) {
    if (!art) return;
    *art = AXARTVolume{};
    art->header.type = type;
}

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// The results stay cached in the articulator until update is set again, so a new distance or
// Doppler scale takes effect only then. With a distance scale of 100, a distance of 300 gives 100
// / 400 = 0.25; with a Doppler scale of 1, a closing speed of 50 gives 1.5.
void Take3D(AXART3D* art) {
    float distance = std::max(0.0f, Finite(art->distance));
    float scale = s_Art.distanceScale;
    art->balance = std::sin(Finite(art->horizontalAngle));
    // A zero, negative or non-finite scale turns distance attenuation off, which also keeps 0 / 0
    // out of the gain.
    art->distanceGain = scale > 0.0f && std::isfinite(scale) ? scale / (scale + distance) : 1.0f;
    float doppler = 1.0f + Finite(s_Art.dopplerScale) * Finite(art->closingSpeed) / 100.0f;
    art->dopplerFactor = std::clamp(doppler, 0.25f, 4.0f);
    art->update = 0;
}

// The word is 16.16 fixed point in tenths of a decibel: -60 * 65536 gives 10^(-60 / 200), about
// 0.5.
double AttenuationGain(int32_t word) {
    if (word <= AXART_ATTENUATION_SILENT) return 0.0;
    return std::pow(10.0, double(word) / 65536.0 / 200.0);
}

uint16_t Level(double gain) { return uint16_t(std::clamp(std::lround(32768.0 * gain), 0l, 0x8000l)); }

// Starts from neutral factors on each call, so repeated calls do not accumulate. Levels are
// clamped only after the whole chain is multiplied, so a boost in one volume articulator can
// offset a cut in another.
void Service(AXARTSound* sound) {
    AXVoice* voice = sound->voice;
    // Priority 0 marks a free voice, whose levels and ratio must not be touched.
    if (!voice || voice->index >= AX_MAX_VOICES || !voice->priority) return;
    double left = 1.0, right = 1.0, gain = 1.0, ratio = 1.0;
    for (AXARTArticulator* a = sound->articulators; a; a = a->next) {
        switch (a->type) {
            case AXART_TYPE_3D: {
                auto* art = reinterpret_cast<AXART3D*>(a);
                if (art->update) Take3D(art);
                // Only the far side is lowered: a balance of 0.6 gives left 0.4 and leaves right
                // at 1.0.
                double b = std::clamp(double(art->balance), -1.0, 1.0);
                if (b > 0) left = 1.0 - b;
                if (b < 0) right = 1.0 + b;
                gain *= art->distanceGain;
                ratio *= art->dopplerFactor;
                break;
            }
            case AXART_TYPE_PITCH:
                ratio *= std::pow(2.0, reinterpret_cast<AXARTPitch*>(a)->cents / 1200.0);
                break;
            case AXART_TYPE_VOLUME:
                gain *= AttenuationGain(reinterpret_cast<AXARTVolume*>(a)->attenuation);
                break;
            default:  // auxiliary sends are kept, not mixed
                break;
        }
    }
    voice->mix.left = Level(left * gain);
    voice->mix.right = Level(right * gain);
    // A 48000 Hz sound raised by 1200 cents gets 48000 / 32000 * 2 = 3.0.
    axinternal::SetRatio(voice, float(double(Finite(sound->sampleRate)) / AX_SAMPLE_RATE * ratio));
}

}  // namespace axart

using namespace axart;

void AXARTInit() {
    InterruptGuard guard;
    axinternal::LogCall("AXARTInit");
    s_Art = Articulation{};
    s_Art.init = true;
}

void AXARTQuit() {
    InterruptGuard guard;
    axinternal::LogCall("AXARTQuit");
    while (s_Art.sounds) Unlink(s_Art.sounds);
    s_Art.init = false;
}

int AXARTIsInit() {
    InterruptGuard guard;
    return s_Art.init ? 1 : 0;
}

void AXARTInitSound(AXARTSound* sound, AXVoice* voice, uint32_t sampleRate) {
    if (!sound) return;
    InterruptGuard guard;
    axinternal::LogCall("AXARTInitSound %d %u", voice ? int(voice->index) : -1, sampleRate);
    // Has to come before the reset below, which clears the links its neighbours depend on.
    if (Listed(sound)) Unlink(sound);
    *sound = AXARTSound{};
    sound->voice = voice;
    sound->sampleRate = float(sampleRate);
}

void AXARTInitArt3D(AXART3D* art) {
    if (!art) return;
    axinternal::LogCall("AXARTInitArt3D");
    *art = AXART3D{};
    art->header.type = AXART_TYPE_3D;
    // Neutral factors, so the articulator changes nothing until Take3D has run.
    art->distanceGain = 1.0f;
    art->dopplerFactor = 1.0f;
}

void AXARTInitArtPitch(AXARTPitch* art) {
    if (!art) return;
    axinternal::LogCall("AXARTInitArtPitch");
    *art = AXARTPitch{};
    art->header.type = AXART_TYPE_PITCH;
}

void AXARTInitArtVolume(AXARTVolume* art) {
    axinternal::LogCall("AXARTInitArtVolume");
    InitVolume(art, AXART_TYPE_VOLUME);
}
void AXARTInitArtAuxAVolume(AXARTVolume* art) {
    axinternal::LogCall("AXARTInitArtAuxAVolume");
    InitVolume(art, AXART_TYPE_AUXA_VOLUME);
}
void AXARTInitArtAuxBVolume(AXARTVolume* art) {
    axinternal::LogCall("AXARTInitArtAuxBVolume");
    InitVolume(art, AXART_TYPE_AUXB_VOLUME);
}
void AXARTInitArtAuxCVolume(AXARTVolume* art) {
    axinternal::LogCall("AXARTInitArtAuxCVolume");
    InitVolume(art, AXART_TYPE_AUXC_VOLUME);
}

void AXARTAddArticulator(AXARTSound* sound, AXARTArticulator* art) {
    if (!sound || !art) return;
    InterruptGuard guard;
    axinternal::LogCall("AXARTAddArticulator %u", art->type);
    // Walks the links rather than the nodes, so an empty chain and a tail append are the same
    // case. An articulator has one next link and can therefore sit in one sound's chain at a time.
    AXARTArticulator** link = &sound->articulators;
    for (; *link; link = &(*link)->next) {
        if (*link == art) {
            OSReport("AXARTAddArticulator: the articulator is in the chain already, ignored\n");
            return;
        }
    }
    art->next = nullptr;
    *link = art;
}

void AXARTAddSound(AXARTSound* sound) {
    if (!sound) return;
    InterruptGuard guard;
    axinternal::LogCall("AXARTAddSound");
    // Inserting a listed sound again could make the list circular, and the walks would never end.
    if (Listed(sound)) return;
    sound->prev = nullptr;
    sound->next = s_Art.sounds;
    if (s_Art.sounds) s_Art.sounds->prev = sound;
    s_Art.sounds = sound;
}

void AXARTRemoveSound(AXARTSound* sound) {
    if (!sound) return;
    InterruptGuard guard;
    axinternal::LogCall("AXARTRemoveSound");
    if (Listed(sound)) Unlink(sound);
}

void AXARTServiceSounds() {
    InterruptGuard guard;
    axinternal::LogCall("AXARTServiceSounds");
    for (AXARTSound* s = s_Art.sounds; s; s = s->next) Service(s);
}

void AXARTSet3DDistanceScale(float scale) {
    InterruptGuard guard;
    axinternal::LogCall("AXARTSet3DDistanceScale %g", double(scale));
    s_Art.distanceScale = scale;
}

void AXARTSet3DDopplerScale(float scale) {
    InterruptGuard guard;
    axinternal::LogCall("AXARTSet3DDopplerScale %g", double(scale));
    s_Art.dopplerScale = scale;
}

float AXARTGet3DDistanceScale() {
    InterruptGuard guard;
    return s_Art.distanceScale;
}

float AXARTGet3DDopplerScale() {
    InterruptGuard guard;
    return s_Art.dopplerScale;
}
