// The game's themes, music and sound volume: a theme loaded by number
// through the object loader and swapped into the current level, music
// tracks streamed into two slots so the old piece plays on until the new one
// is in, the balance slider's music and effects volumes, and the interface
// sounds.
#include <cmath>
#include <cstdint>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/ui/uielement.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/data/zbwiiprofile.h"
#include "game/ui/zbwiiuicontextmenueditorthemes.h"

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

// Theme numbers 0 to 8: the theme's class and its music track (0: the
// demonstration room keeps the music that plays).
struct Theme {
    const char* ClassName;
    uint32_t Track;
};
const Theme kThemes[ZBWiiGame::THEME_COUNT] = {
    {"ZBWiiCaribbean", 2}, {"ZBWiiCrystal", 3}, {"ZBWiiDesert", 4},
    {"ZBWiiLava", 5},      {"ZBWiiGreenLand", 6}, {"ZBWiiIce", 7},
    {"ZBWiiSpace", 8},     {"ZBWiiConstructionRoom", 9}, {"ZBWiiHelpModeBox", 0}};
constexpr int kHelpModeBox = 8;
// The first player's theme menu; the others follow it.
constexpr uint32_t kThemeMenus = 41;
// The track of a theme of a class outside the table: it silences the music.
constexpr uint32_t kNoTrack = 0xFFFFFFFFu;

// The job of the theme under construction on this thread.
thread_local FObjectLoader::Job* g_ThemeJob = nullptr;

// The class of a theme number when it is registered and makes entities.
FClass* UsableThemeClass(int theme) {
    FClass* themeClass = FClass::StaticFindClass(kThemes[theme].ClassName);
    if (!themeClass || !themeClass->IsConstructible()) return nullptr;
    return themeClass->IsDerivedFrom(FEntity::StaticGetClass()) ? themeClass : nullptr;
}

// A theme entity: of the theme base class, or of one of the table's classes
// (the base may not be registered when its themes are).
bool IsTheme(const FObject* object) {
    if (FClass* base = FClass::StaticFindClass("ZBWiiTheme"); base && object->IsKindOf(base)) return true;
    for (const Theme& theme : kThemes) {
        FClass* themeClass = FClass::StaticFindClass(theme.ClassName);
        if (themeClass && object->IsKindOf(themeClass)) return true;
    }
    return false;
}

bool IsSample(FObject* object) {
    FClass* objectClass = object ? object->GetClass() : nullptr;
    FClass* sampleClass = FSample::StaticGetClass();
    return objectClass && (objectClass == sampleClass || objectClass->IsDerivedFrom(sampleClass));
}

}  // namespace zbwiigamethemes

// ---- themes ---------------------------------------------------------------------------

const char* ZBWiiGame::StaticThemeClassName(int theme) {
    return theme >= 0 && theme < THEME_COUNT ? zbwiigamethemes::kThemes[theme].ClassName : nullptr;
}

FObjectLoader::Job* ZBWiiGame::StaticGetThemeJob() { return zbwiigamethemes::g_ThemeJob; }

void ZBWiiGame::StaticRequestTheme(FLevel* level, uint32_t theme) {
    FGame* owner = level ? level->GetGame() : nullptr;
    if (!owner || !owner->IsKindOf(ZBWiiGame::StaticGetClass())) return;
    static_cast<ZBWiiGame*>(owner)->LoadTheme(theme < uint32_t(THEME_COUNT) ? int(theme) : -1);
}

void ZBWiiGame::LoadTheme(int theme) {
    if (theme < 0 || theme >= THEME_COUNT) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: there is no theme %d; no theme is loaded.\n", theme);
        return;
    }
    int32_t idle = 0;
    if (!m_ThemeLoadPending.compare_exchange_strong(idle, 1)) return;
    // The editor waits for the new theme with no level in play.
    if (ZBWiiEditorMode* editor = GetCurrentEditorMode()) editor->SetPlayMode(ZBWiiPlayMode::PLAY_NONE);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: theme %d is not loaded: the loader made no job.\n", theme);
        m_ThemeLoadPending = 0;
        return;
    }
    job->SetOuter(this);
    m_ThemeLoaded = 0;
    FLevel* level = GetLevel();
    FClass* themeClass = zbwiigamethemes::UsableThemeClass(theme);
    if (themeClass && level) {
        zbwiigamethemes::g_ThemeJob = job;
        FObject* made = FObject::StaticConstructObject(themeClass, level, FName::NONE, FName::NONE, 0);
        zbwiigamethemes::g_ThemeJob = nullptr;
        if (made) made->SetStorage(level->GetStorage());
        m_pPendingTheme = made;
    } else if (!(m_MissingThemesLogged.fetch_or(1u << theme) & (1u << theme))) {
        // Themes arrive with their classes: one line per theme until then.
        FtLogf(FTextDevice::FORMAT_DEV, L"Game: theme %d (%hs) is not made: %s.\n", theme,
               zbwiigamethemes::kThemes[theme].ClassName,
               level ? L"its class is not registered as an entity" : L"the game has no level");
    }
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiGame::EventLoadThemeDone));
    // The mode being switched to (or the current one) follows the game's.
    if (ZBWiiMode* mode = GetModeObject(m_RequestedModeID); mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass())) {
        job->AddCallback(mode, static_cast<HANDLER>(&ZBWiiPlayMode::EventLoadThemeDone));
    }
    // Then the four players' theme menus, in their order.
    for (uint32_t menu = 0; menu < 4; menu++) {
        auto* themes = FtCast<ZBWiiUIContextMenuEditorThemes>(GetUIContext(zbwiigamethemes::kThemeMenus + menu));
        if (themes) job->AddCallback(themes, static_cast<HANDLER>(&ZBWiiUIContextMenuEditorThemes::EventLoadThemeDone));
    }
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiGame::EventLoadThemeDone(FObject*, void*) {
    FObject* pending = m_pPendingTheme;
    m_pPendingTheme = nullptr;
    if (pending) {
        // LoadTheme made it of an entity class.
        FEntity* theme = static_cast<FEntity*>(pending);
        if (FLevel* level = GetLevel()) {
            FLocked locked(level);
            // Every live theme goes, so the level keeps exactly one; from the
            // end, as a destroyed entity may leave the list.
            for (int i = level->GetEntityCount() - 1; i >= 0; i--) {
                FEntity* entity = level->GetEntity(i);
                if (!entity || entity == theme) continue;
                const uint32_t flags = entity->GetEntityFlags();
                if (flags == 0 || (flags & FEntity::FLAG_DESTROYED) || !zbwiigamethemes::IsTheme(entity)) continue;
                entity->Destroy(0);
                g_bResetCaches = 1;
            }
            level->SpawnEntity(theme, nullptr, FVector3(0.0f, 0.0f, 0.0f), FQuaternion(0.0f, 0.0f, 0.0f, 1.0f), -1);
        } else {
            FtLogf(FTextDevice::FORMAT_DEV, L"Game: the theme loaded has no level to go into.\n");
        }
        FClass* helpModeBox = FClass::StaticFindClass(StaticThemeClassName(zbwiigamethemes::kHelpModeBox));
        if (!helpModeBox || !theme->IsKindOf(helpModeBox)) {
            uint32_t track = zbwiigamethemes::kNoTrack;
            for (const zbwiigamethemes::Theme& entry : zbwiigamethemes::kThemes) {
                FClass* themeClass = FClass::StaticFindClass(entry.ClassName);
                if (themeClass && theme->IsInstanceOf(themeClass)) track = entry.Track;
            }
            StopMusic();
            m_MusicTrack = track;
            _LoadMusic(track);
        }
        pending->Release();
    }
    m_ThemeLoaded = 1;
    m_ThemeLoadPending = 0;
}

// ---- music -----------------------------------------------------------------------------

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
    if (!job) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: music %u is not loaded: the loader made no job.\n", track);
        return;
    }
    job->SetOuter(this);
    // The loader fills the load's own place; the completion moves the sample
    // into the target slot unless a newer load has come since.
    m_MusicLoads.emplace_back();
    MusicLoad& load = m_MusicLoads.back();
    load.Track = track;
    if (track >= 1 && track <= 9) {
        const zbwiigamethemes::Track& entry = zbwiigamethemes::kTracks[track];
        job->LoadResource(entry.Storage, entry.Resource, &load.Loaded);
    }
    m_RequestedMusicTrack = track;
    if (!job->AddCallback(this, static_cast<HANDLER>(&ZBWiiGame::EventJobLoadMusicDone))) {
        // Without its completion the load would never leave the list.
        job->Release();
        m_MusicLoads.pop_back();
        return;
    }
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiGame::EventJobLoadMusicDone(FObject*, void*) {
    if (m_MusicLoads.empty()) return;
    FObject* loaded = m_MusicLoads.front().Loaded;
    const uint32_t track = m_MusicLoads.front().Track;
    m_MusicLoads.front().Loaded = nullptr;
    m_MusicLoads.pop_front();
    // A newer load is on its way: it replaces this one, and what plays plays on.
    if (!m_MusicLoads.empty()) {
        FtSafeRelease(loaded);
        return;
    }
    // The loader stores whatever object the storage holds under the name: one
    // that is no sample is let go rather than played.
    if (loaded && !zbwiigamethemes::IsSample(loaded)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"The music %hs is no sample.\n",
               static_cast<const char*>(loaded->GetName()));
        FtSafeRelease(loaded);
    }
    // The old piece stops and every slot lets go of its sample, told apart by
    // place: a track asked for again brings the same sample once more.
    StopMusic();
    for (MusicSlot& slot : m_MusicSlots) {
        FtSafeRelease(slot.Sample);
        slot.Track = -1;
    }
    if (!m_ppMusicLoadTarget) m_ppMusicLoadTarget = &m_MusicSlots[0].Sample;
    FSample* sample = static_cast<FSample*>(loaded);
    *m_ppMusicLoadTarget = sample;
    for (MusicSlot& slot : m_MusicSlots) {
        if (&slot.Sample == m_ppMusicLoadTarget) slot.Track = sample ? int32_t(track) : -1;
    }
    FSoundDevice* sound = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr;
    int channel = -1;
    if (sample && sound) {
        channel = sound->PlaySound(sample, zbwiigamethemes::kMusicFlags, FSoundDevice::CHANNEL_ANY, -1);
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
