/*
 * Plays a part's samples on the part's sound device and keeps the television voice in the sample
 * record, where -1 means no voice. Play starts a sound at once, Keep is called again and again
 * while a loop should run, and Start begins a loop once. They settle the record's old voice
 * through Forget or Stop first, because the number of a finished voice would otherwise pass for
 * one still playing. A negative voice from the device is stored as -1.
 */
#include "game/parts/zbwiiactionsound.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/input/inputdevice.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"

namespace zbwiiactionsound {
// Remote speakers: one per player.
constexpr int32_t kPlayers = 4;
}  // namespace zbwiiactionsound

float ZBWiiActionSound::EffectsVolume(const ZBWiiPart* part) {
    FLevel* level = part ? part->GetLevel() : nullptr;
    FGame* game = level ? level->GetGame() : nullptr;
    if (!game || !game->IsKindOf(ZBWiiGame::StaticGetClass())) return 1.0f;
    const float volume = static_cast<ZBWiiGame*>(game)->GetEffectsVolume();
    return std::isfinite(volume) ? volume : 1.0f;
}

void ZBWiiActionSound::Forget(ZBWiiPart* part, ZBWiiPart::Sample& sample) {
    FSoundDevice* sound = part ? part->GetSoundDevice() : nullptr;
    // Without a sound device the voice number stays as it is, since nothing can tell whether it
    // has finished.
    if (sound && sample.Voice >= 0 && !sound->IsPlaying(sample.Voice)) sample.Voice = -1;
}

void ZBWiiActionSound::Stop(ZBWiiPart* part, ZBWiiPart::Sample& sample) {
    FSoundDevice* sound = part ? part->GetSoundDevice() : nullptr;
    if (sound && sample.Voice >= 0 && sound->IsPlaying(sample.Voice)) sound->StopSound(sample.Voice);
    sample.Voice = -1;
}

int ZBWiiActionSound::Keep(ZBWiiPart* part, ZBWiiPart::Sample& sample, float factor) {
    FSoundDevice* sound = part ? part->GetSoundDevice() : nullptr;
    if (!sound) return -1;
    Forget(part, sample);
    // The volume is set only as a voice starts, while the position below is set on each call. A
    // changed factor therefore has no effect on a loop that is already running.
    if (sample.Voice < 0 && sample.Sound) {
        const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
        sample.Voice = voice >= 0 ? voice : -1;
        if (voice >= 0) sound->SetVolume(voice, sample.Volume * factor * EffectsVolume(part));
    }
    if (sample.Voice >= 0) sound->SetSoundPosition(sample.Voice, part->GetPosition());
    return sample.Voice;
}

int ZBWiiActionSound::Start(ZBWiiPart* part, ZBWiiPart::Sample& sample, float factor) {
    FSoundDevice* sound = part ? part->GetSoundDevice() : nullptr;
    Forget(part, sample);
    if (sound && sample.Sound && sample.Voice < 0) {
        const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
        sample.Voice = voice >= 0 ? voice : -1;
        if (voice >= 0) {
            sound->SetVolume(voice, sample.Volume * factor * EffectsVolume(part));
            sound->SetSoundPosition(voice, part->GetPosition());
        }
    }
    return sample.Voice;
}

int ZBWiiActionSound::Play(ZBWiiPart* part, ZBWiiPart::Sample& sample, const Options& options, FInputDevice* input) {
    using namespace zbwiiactionsound;
    FSoundDevice* sound = part ? part->GetSoundDevice() : nullptr;
    if (!sound) return -1;
    if (options.Restart) {
        Stop(part, sample);
    } else {
        Forget(part, sample);
    }
    const ZBWiiPart::Interactive& operation = part->GetInteractive();
    const int32_t player = operation.UserIndex;
    // The index must be 0 to 3 to have a remote: with -1 or 4 the sound goes to the television
    // alone. The remote's voice is not kept in the record, so Stop and Forget do not reach it, and
    // its volume leaves out the game's effects volume.
    if ((part->GetPartFlags() & ZBWiiPart::PART_OPERATED) && player >= 0 && player < kPlayers) {
        const int voice =
            sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, player);
        if (voice >= 0) sound->SetVolume(voice, sample.Volume * options.RemoteFactor);
        if (!input) input = part->GetInputDevice();
        if (input && options.Rumble) input->StartEffect(operation.DeviceIndex, options.Rumble);
    }
    const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    sample.Voice = voice >= 0 ? voice : -1;
    if (voice >= 0) {
        sound->SetVolume(voice, sample.Volume * options.TelevisionFactor * EffectsVolume(part));
        sound->SetSoundPosition(voice, part->GetPosition());
    }
    return sample.Voice;
}
