// The sound a part makes when it acts (a switch flips, a button clicks, a
// machine starts): while a player operates the part, first on that
// player's remote speaker at the sample's volume, together with the part's
// rumble on that player's controller when it has one; then, in any case, on
// the television in 3D at the part's position, at the sample's volume times
// the game's sound-effect volume. Each destination has a volume factor of
// its own. The sound record keeps the television's voice; a voice that has
// finished is forgotten (-1) before the sound starts again.
#pragma once

#include "game/parts/zbwiipart.h"

class FInputDevice;
class FInputEffect;

class ZBWiiActionSound {
public:
    struct Options {
        // The remote's volume is the sample's times this.
        float RemoteFactor = 1.0f;
        // The television's volume is the sample's times this times the
        // game's sound-effect volume.
        float TelevisionFactor = 1.0f;
        // Started on the operating player's controller with the remote's
        // sound (none: no rumble).
        FInputEffect* Rumble = nullptr;
        // A voice of the record that still plays is stopped first.
        bool Restart = false;
    };

    // Plays the record's sample as above; the devices are the part's game's
    // (input: the one passed, else the part's). The television's voice,
    // also kept in the record, or -1 when nothing plays there (no sound
    // device, no sample).
    static int Play(ZBWiiPart* part, ZBWiiPart::Sample& sample, const Options& options, FInputDevice* input = nullptr);
    static int Play(ZBWiiPart* part, ZBWiiPart::Sample& sample) { return Play(part, sample, Options()); }
    // A looping sound kept going while the part acts (a fuse burning, a
    // drive running): started on the television when the record has no voice
    // that still plays, at the sample's volume times the factor times the
    // game's sound-effect volume, and moved to the part's position on every
    // call. The voice, or -1 when nothing plays (no sound device, no sample).
    static int Keep(ZBWiiPart* part, ZBWiiPart::Sample& sample, float factor = 1.0f);
    // A looping sound started as the part switches on (a drive starting):
    // started on the television at the part's position, at the sample's
    // volume times the factor times the game's sound-effect volume, unless
    // the record has a voice that still plays, which is left as it is. The
    // voice, or -1 when nothing plays (no sound device, no sample).
    static int Start(ZBWiiPart* part, ZBWiiPart::Sample& sample, float factor = 1.0f);
    // The record's voice is forgotten once the device reports it finished.
    static void Forget(ZBWiiPart* part, ZBWiiPart::Sample& sample);
    // A voice still playing is stopped; the record keeps none.
    static void Stop(ZBWiiPart* part, ZBWiiPart::Sample& sample);
    // The game's sound-effect volume for the part (1 outside the game, or
    // for a value that is not finite).
    static float EffectsVolume(const ZBWiiPart* part);
};
