/*
 * Holds the steps of a fuse as static functions without state of their own; the caller passes in
 * its part, timer, shapes and sample. They follow one another as receiver, catch, rumble pulses,
 * burn-out and bang, and most of them accept missing objects and then do less.
 */
#include "game/parts/zbwiifusesteps.h"

#include "engine/input/inputdevice.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiipartbehaviours.h"

ZBWiiSystemValue::CircleShape* ZBWiiFuseSteps::AddFireReceiver(ZBWiiFireValue* value, float radius,
                                                               ZBWiiFireValue::Data** data) {
    auto* receiver = new ZBWiiSystemValue::CircleShape();
    receiver->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    receiver->SetRadius(radius);
    auto* heat = new ZBWiiFireValue::Data();
    receiver->SetShapeData(heat);
    if (value) value->AddReceiverShape(receiver);
    // With no data pointer the reference from new is dropped here, leaving the heat record to the
    // receiver; otherwise it passes to the caller, who must release it.
    if (data) {
        *data = heat;
    } else {
        heat->Release();
    }
    return receiver;
}

bool ZBWiiFuseSteps::Catches(const ZBWiiSystemValue::CircleShape* receiver, const ZBWiiFireValue::Data* data,
                             float heat) {
    return receiver && (receiver->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED) && data && data->Heat >= heat;
}

void ZBWiiFuseSteps::PulseRumble(ZBWiiPart* part, FInputDevice* input, FInputEffect* rumble, float dt, float period,
                                 float* timer) {
    if (!part || !timer || !(part->GetPartFlags() & ZBWiiPart::PART_OPERATED)) return;
    *timer -= dt;
    // The timer restarts from the full period, so overshoot is dropped and one call pulses at most
    // once: 0.05 left and a dt of 0.1 give -0.05, then the period. A timer that is not a number
    // never pulses.
    if (!(*timer <= 0.0f)) return;
    *timer = period;
    if (input && rumble) input->StartEffect(part->GetInteractive().DeviceIndex, rumble);
}

void ZBWiiFuseSteps::BurnOut(ZBWiiSystemValue::CircleShape* receiver, ZBWiiFireValue::Data* data,
                             FParticleEmitter* fuse) {
    if (receiver) receiver->ClearShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED);
    if (data) data->Heat = 0.0f;
    ZBWiiPartBehaviours::SetEmitter(fuse, false);
}

void ZBWiiFuseSteps::PlayBang(ZBWiiPart* part, ZBWiiPart::Sample& sample) {
    FSoundDevice* sound = part ? part->GetSoundDevice() : nullptr;
    if (!sound || !sample.Sound) return;
    const ZBWiiPart::Interactive& operation = part->GetInteractive();
    const bool operated = (part->GetPartFlags() & ZBWiiPart::PART_OPERATED) != 0;
    // The user index doubles as the output channel, so only 0 to 3 reach a remote; -1 below is the
    // television.
    if (operated && operation.UserIndex >= 0 && operation.UserIndex < 4) {
        const int remote =
            sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, operation.UserIndex);
        if (remote >= 0) sound->SetVolume(remote, sample.Volume);
    }
    const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    sample.Voice = voice >= 0 ? voice : -1;
    if (voice >= 0) {
        sound->SetVolume(voice, sample.Volume * ZBWiiActionSound::EffectsVolume(part));
        sound->SetSoundPosition(voice, part->GetPosition());
    }
}
