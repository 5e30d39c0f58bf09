// The game's music and sound volume: music tracks streamed into two slots
// so the old piece plays on until the new one is in, the balance slider's
// music and effects volumes, and the interface sounds.
#include <cmath>
#include <cstdint>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/ui/uielement.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"

namespace zbwiigamethemes {

// The music plays at this share of the music volume.
constexpr float kMusicShare = 0.6f;
// Music plays looped and streamed.
constexpr uint32_t kMusicFlags = 0x80000001u;

struct Track {
    const char* Storage;
    const char* Resource;
};
// Tracks 1 to 9; track 0 and any other number load nothing.
const Track kTracks[10] = {{nullptr, nullptr},
                           {"UISounds", "MainMusicSample"},
                           {"Caribbean", "CaribbeanTheme"},
                           {"Crystal", "CrystalTheme"},
                           {"Desert", "DesertTheme"},
                           {"Lava", "LavaTheme"},
                           {"Greenland", "GreenlandTheme"},
                           {"Ice", "IceTheme"},
                           {"Space", "SpaceTheme"},
                           {"ConstructionRoom", "ConstructionRoomTheme"}};

bool IsSample(FObject* object) {
    FClass* objectClass = object ? object->GetClass() : nullptr;
    FClass* sampleClass = FSample::StaticGetClass();
    return objectClass && (objectClass == sampleClass || objectClass->IsDerivedFrom(sampleClass));
}

}  // namespace zbwiigamethemes

void ZBWiiGame::StartMusic(unsigned int track) {
    m_MusicTrack = track;
    _LoadMusic(track);
}

void ZBWiiGame::StopMusic() {
    FSoundDevice* sound = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr;
    if (m_MusicChannel < 0 || !sound) return;
    sound->StopSound(m_MusicChannel);
    m_MusicChannel = -1;
}

void ZBWiiGame::_LoadMusic(unsigned int track) {
    for (MusicSlot& slot : m_MusicSlots) {
        if (!slot.Sample) {
            m_ppMusicLoadTarget = &slot.Sample;
            break;
        }
    }
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return;
    job->SetOuter(this);
    if (track >= 1 && track <= 9 && m_ppMusicLoadTarget) {
        const zbwiigamethemes::Track& entry = zbwiigamethemes::kTracks[track];
        job->LoadResource(entry.Storage, entry.Resource, reinterpret_cast<FObject**>(m_ppMusicLoadTarget));
        for (MusicSlot& slot : m_MusicSlots) {
            if (&slot.Sample == m_ppMusicLoadTarget) slot.Track = int32_t(track);
        }
    }
    m_RequestedMusicTrack = track;
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiGame::EventJobLoadMusicDone));
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiGame::EventJobLoadMusicDone(FObject*, void*) {
    FSample* target = m_ppMusicLoadTarget ? *m_ppMusicLoadTarget : nullptr;
    // The loader stores whatever object the storage holds under the name: one
    // that is no sample is let go rather than played.
    if (target && !zbwiigamethemes::IsSample(reinterpret_cast<FObject*>(target))) {
        FObject* object = reinterpret_cast<FObject*>(target);
        FtLogf(FTextDevice::FORMAT_ERROR, L"The music %hs is no sample.\n", static_cast<const char*>(object->GetName()));
        object->Release();
        *m_ppMusicLoadTarget = nullptr;
        target = nullptr;
    }
    // Slots are told apart by place, not by sample: a track asked for again
    // brings the same sample into the other slot, and the old slot's piece
    // must still stop and its reference go.
    for (MusicSlot& slot : m_MusicSlots) {
        if (&slot.Sample == m_ppMusicLoadTarget) continue;
        StopMusic();
        FtSafeRelease(slot.Sample);
        slot.Track = -1;
    }
    FSoundDevice* sound = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr;
    int channel = -1;
    if (target && sound) {
        channel = sound->PlaySound(target, zbwiigamethemes::kMusicFlags, FSoundDevice::CHANNEL_ANY, -1);
        if (channel >= 0) sound->SetVolume(channel, zbwiigamethemes::kMusicShare * m_MusicVolume);
    }
    m_MusicChannel = channel < 0 ? -1 : channel;
}

void ZBWiiGame::EventSoundVolume(FObject*, void* arguments) {
    if (!arguments) return;
    ApplySoundVolume(*static_cast<const float*>(arguments));
}

void ZBWiiGame::ApplySoundVolume(float value) {
    if (!std::isfinite(value)) return;
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    const float music = value <= 0.5f ? 1.0f : 2.0f * (1.0f - value);
    const float effects = value >= 0.5f ? 1.0f : 2.0f * value;
    m_MusicVolume = music;
    FSoundDevice* sound = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr;
    if (m_ppMusicLoadTarget && sound && m_MusicChannel >= 0) {
        sound->SetVolume(m_MusicChannel, zbwiigamethemes::kMusicShare * m_MusicVolume);
    }
    m_EffectsVolume = effects;
    FUIElement::ms_fSoundVolume = effects;
    // Without an active profile the volumes apply to this run only.
    if (ZBWiiProfile* profile = GetActiveProfile()) {
        profile->SetVolumes(music, effects);
        profile->Save(nullptr, nullptr);
    }
}

void ZBWiiGame::PlayBackSample(const FUser*) {
    FSample* sample = m_apInterfaceSamples[0];
    FSoundDevice* sound = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr;
    if (!sample || !sound) return;
    const int channel = sound->PlaySound(sample, 0, FSoundDevice::CHANNEL_ANY, -1);
    if (channel >= 0) sound->SetVolume(channel, m_EffectsVolume);
}

void ZBWiiGame::PlayMBPopUpSample(const FUser*) {
    FSample* sample = m_apInterfaceSamples[1];
    FSoundDevice* sound = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr;
    if (!sample || !sound) return;
    const int channel = sound->PlaySound(sample, 0, FSoundDevice::CHANNEL_ANY, -1);
    if (channel >= 0) sound->SetVolume(channel, m_EffectsVolume);
}
