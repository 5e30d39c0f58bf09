// The game's levels: loading a level from the disc, a demonstration level or
// a profile slot through the object loader, the completions that make the
// loaded level current, saving a level into a profile slot, and the help and
// default levels with the fixed level camera.
//
// Each load keeps a record of its own until its job completes: the level it
// fills (the loader imports into the record's slot, never into the game's
// fields, so a loader thread writes nothing the main thread reads meanwhile),
// the mode and the controller whose handlers follow the game's, and for a
// profile slot a copy of the slot's bytes, so that a save into the slot
// while the load runs changes nothing under the loader. A load whose level is
// no longer the game's when its job completes (a newer load of its kind, or
// the level released) is dropped with its level.
#include <cstdint>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "engine/graphics/camera.h"
#include "engine/math/vector3.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/str.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/zbwiipart.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"

struct ZBWiiGame::LevelLoad {
    ~LevelLoad() {
        FtSafeRelease(Level);
        FtSafeRelease(Mode);
        FtSafeRelease(Controller);
        FtSafeRelease(Job);
        delete SlotCopy;
    }
    LOAD_KIND Kind = LOAD_DISC;
    FLevel* Level = nullptr;             // counted: the level the load fills
    FObject* Target = nullptr;           // the loader's slot: the level, or what the importer gave
    ZBWiiMode* Mode = nullptr;           // counted: the mode that takes the level
    ZBWiiModeController* Controller = nullptr;  // counted: the load's new controller
    FObjectLoader::Job* Job = nullptr;   // counted
    FMemArchive* SlotCopy = nullptr;     // owned: a profile slot's bytes as they were
};

namespace zbwiigamelevels {
// The prefix of a demonstration level's path.
const wchar_t kHelpPrefix[] = L"Levels/tm";
constexpr int kHelpPrefixLength = 9;
// Whether a path begins with the demonstration levels' prefix (the first
// nine characters, case and all).
bool IsHelpPath(const wchar_t* path) {
    for (int i = 0; i < kHelpPrefixLength; i++) {
        if (!path || path[i] != kHelpPrefix[i]) return false;
    }
    return true;
}
// The level with its own world box: level set 21, level 7.
constexpr int32_t kTallGroup = 21;
constexpr int32_t kTallLevel = 7;
// The loader job of a level load: worked through on the loader's threads.
constexpr uint32_t kBackgroundJob = FObjectLoader::JOB_BACKGROUND;
// Object flags of the export options.
constexpr uint32_t kExportOptionsFlags = 4;
// Rounds of the wait for the loader at the game's end.
constexpr int64_t kLoaderWaitMicroseconds = 10000;

// The fixed level camera.
const FVector3 kEye(0.0f, 6.0f, -15.0f);
const FVector3 kTarget(0.0f, 6.0f, 0.0f);
const FVector3 kUp(0.0f, 1.0f, 0.0f);
constexpr float kVerticalFOV = 0.8726646f;
constexpr float kZNear = 1.0f;
constexpr float kZFar = 1200.0f;

bool HasExtension(const wchar_t* path) {
    if (!path) return false;
    const wchar_t* dot = nullptr;
    for (const wchar_t* c = path; *c; c++) {
        if (*c == L'.') dot = c;
        if (*c == L'/' || *c == L'\\') dot = nullptr;
    }
    return dot && dot[1] != 0;
}

bool IsPlayModeId(uint32_t id) { return id >= ZBWiiGame::MODE_SINGLE_PLAYER && id <= ZBWiiGame::MODE_EDITOR; }

// An empty level of the game in its editing state (one reference for the caller).
FLevel* NewLevel(ZBWiiGame* game) {
    FObject* object = FObject::StaticConstructObject(FLevel::StaticGetClass(), game, FName::NONE, FName::NONE, 0);
    if (!object) return nullptr;
    FLevel* level = static_cast<FLevel*>(object);
    level->SetStorage(FName("Level"));
    level->EnableEditor(1);
    return level;
}

ZBWiiImportLevelBINOptions* NewImportOptions(ZBWiiGame* game) {
    return static_cast<ZBWiiImportLevelBINOptions*>(FObject::StaticConstructObject(
        ZBWiiImportLevelBINOptions::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
}

// A copy of a slot's bytes, ready to be read from its start.
FMemArchive* CopyOf(FMemArchive* slot) {
    FMemArchive* copy = new FMemArchive();
    const int size = slot ? slot->Size() : 0;
    if (size > 0 && slot->GetData()) {
        copy->Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        copy->Write(slot->GetData(), static_cast<unsigned int>(size));
        copy->Close();
    }
    return copy;
}
// The current mode when it is a play mode (the modes of ids 4 to 6), else null.
ZBWiiPlayMode* CurrentPlayMode(const ZBWiiGame* game) {
    ZBWiiMode* mode = game->GetCurrentMode();
    return mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass()) ? static_cast<ZBWiiPlayMode*>(mode) : nullptr;
}

}  // namespace zbwiigamelevels

// ---- loading ------------------------------------------------------------------------

ZBWiiGame::LOAD_KIND ZBWiiGame::StaticLoadKind(const LoadLevelInfo& request) {
    if (request.Group == -1) return LOAD_SLOT;
    return zbwiigamelevels::IsHelpPath(request.Path) ? LOAD_HELP : LOAD_DISC;
}

void ZBWiiGame::LoadLevel(const LoadLevelInfo* request) {
    using namespace zbwiigamelevels;
    if (!request) return;
    const LOAD_KIND kind = StaticLoadKind(*request);
    const wchar_t* path = request->Path;
    if (!path) path = L"";
    FObjectLoader* loader = FtGetObjectLoader();
    if (!loader) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: the level \"%s\" is not loaded: there is no object loader.\n", path);
        return;
    }
    ZBWiiProfile* profile = nullptr;
    if (kind == LOAD_SLOT) {
        if (request->Level < 0 || request->Level >= ZBWiiProfile::SLOT_COUNT) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"Game: there is no level slot %d (0 to %d); nothing is loaded.\n",
                   request->Level, ZBWiiProfile::SLOT_COUNT - 1);
            return;
        }
        profile = GetActiveProfile();
        if (!profile) {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"Game: the level of slot %d is not loaded: no profile is active.\n", request->Level);
            return;
        }
    }
    FLevel* level = NewLevel(this);
    if (!level) return;

    // The chapter selection goes back to the chapter loaded last; a
    // demonstration level is no level of a chapter.
    if (!IsHelpPath(path)) {
        m_LastLevelNumbers[0] = request->Group;
        m_LastLevelNumbers[1] = request->Level;
    }
    m_LevelReady = 0;
    m_HelpLevelReady = 0;
    if (!HasExtension(path)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: the level path \"%s\" names no file type; the level stays empty.\n",
               path);
    }

    LevelLoad* load = new LevelLoad();
    load->Kind = kind;
    FtReplaceCounted(load->Level, level);
    load->Target = level;
    ZBWiiImportLevelBINOptions* options = nullptr;

    if (kind == LOAD_SLOT) {
        options = NewImportOptions(this);
        {
            FLocked locked(profile->GetMutex());
            load->SlotCopy = CopyOf(profile->GetLevelArchive(request->Level));
        }
        if (options) {
            options->SetMemArchive(load->SlotCopy);
            options->SetSlot(request->Level);
        }
        if (m_pCurrentMode) m_pCurrentMode->ReleaseLevelInfo();
        if (ZBWiiPlayMode* play = zbwiigamelevels::CurrentPlayMode(this)) play->ReleaseDefaultLevelInfo();
        SetDefaultLevel(level);
        SetLevel(LEVEL_DEFAULT);
    } else if (kind == LOAD_HELP) {
        if (ZBWiiPlayMode* play = zbwiigamelevels::CurrentPlayMode(this)) play->ReleaseHelpLevelInfo();
        SetHelpLevel(level, request->HelpClass);
        SetLevel(LEVEL_HELP);
        options = NewImportOptions(this);
        if (options) {
            options->SetStorage(FName("Level"));
            options->SetFlags(ZBWiiImportLevelBINOptions::FLAG_HELP_MODE);
        }
    } else {
        if (ZBWiiPlayMode* play = zbwiigamelevels::CurrentPlayMode(this)) play->ReleaseDefaultLevelInfo();
        if (m_pPhysicsDevice) {
            if (request->Group == kTallGroup && request->Level == kTallLevel) {
                m_pPhysicsDevice->SetAABB(FVector3(-13.0f, -12.0f, 0.0f), FVector3(13.0f, 24.0f, 0.0f));
            } else {
                m_pPhysicsDevice->ResetDefaultAABB();
            }
        }
        if (m_pCurrentMode) m_pCurrentMode->ReleaseLevelInfo();
        SetDefaultLevel(level);
        SetLevel(LEVEL_DEFAULT);
    }

    FObjectLoader::Job* job = loader->CreateJob(kBackgroundJob);
    if (job) {
        job->SetOuter(this);
        PreLoadStoragesPartOnce(job);
        // The level goes into the load's own slot, not into the game's field.
        job->LoadObject(&load->Target, FLevel::StaticGetClass(), path, nullptr, FName::NONE, FName::NONE, options);
    }
    HandOverModes(*request, kind, &load->Mode, &load->Controller);
    if (job) {
        job->AddCallback(this, static_cast<HANDLER>(&ZBWiiGame::EventJobLevelLoaded));
        FtReplaceCounted(load->Job, job);
        m_LevelLoads.PushBack(load);
        loader->ProcessJob(job);
        job->Release();
    } else {
        // Without a job nothing is read: the level stays empty, and the
        // completions run all the same.
        CompleteLevelLoad(load);
        delete load;
    }
    if (options) options->Release();
    level->Release();

    if (!m_pHelpLevel) AdjustLevelCamera();
}

void ZBWiiGame::EventJobLevelLoaded(FObject*, void*) {
    // A load whose job the loader let go of without completing it (all jobs
    // removed) holds the only reference left to it: it never completes.
    while (m_LevelLoads.GetCount() > 0 && m_LevelLoads[0]->Job && m_LevelLoads[0]->Job->GetRefCount() == 1) {
        delete m_LevelLoads[0];
        m_LevelLoads.Remove(0);
    }
    if (m_LevelLoads.GetCount() == 0) return;
    // The loader completes its jobs in the order they were handed to it.
    LevelLoad* load = m_LevelLoads[0];
    m_LevelLoads.Remove(0);
    CompleteLevelLoad(load);
    delete load;
}

void ZBWiiGame::CompleteLevelLoad(LevelLoad* load) {
    // The importer fills the level it is given; anything else it made is not the game's.
    if (load->Target && load->Target != load->Level) load->Target->Release();
    load->Target = nullptr;
    const bool help = load->Kind == LOAD_HELP;
    if (load->Level != (help ? m_pHelpLevel : m_pDefaultLevel)) {
        FtLogf(FTextDevice::FORMAT_DEV, L"Game: a %s load was overtaken before it completed; its level is dropped.\n",
               help ? L"help level" : L"level");
        return;
    }
    if (help) {
        EventLoadHelpLevelDone(nullptr, nullptr);
    } else {
        EventLoadLevelDone(nullptr, nullptr);
    }
    // The mode's own completion follows the game's.
    if (ZBWiiMode* mode = load->Mode; mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass())) {
        FHold hold(mode);
        if (help) {
            static_cast<ZBWiiPlayMode*>(mode)->EventLoadHelpLevelDone(nullptr, nullptr);
        } else {
            static_cast<ZBWiiPlayMode*>(mode)->EventLoadLevelDone(nullptr, nullptr);
        }
    }
    if (ZBWiiModeController* controller = load->Controller) {
        FHold hold(controller);
        controller->EventLoadLevelDone(nullptr, nullptr);
    }
}

void ZBWiiGame::FreeLevelLoads() {
    bool inFlight = false;
    for (int i = 0; i < m_LevelLoads.GetCount(); i++) {
        if (m_LevelLoads[i]->Job && m_LevelLoads[i]->Job->GetRefCount() > 1) inFlight = true;
    }
    // A loader thread may still write into a load's slot: the jobs go first.
    FObjectLoader* loader = FtGetObjectLoader();
    if (inFlight && loader) {
        loader->RemoveAllJobs();
        while (loader->IsBusy()) OSSleepTicks(OSMicrosecondsToTicks(zbwiigamelevels::kLoaderWaitMicroseconds));
    }
    for (int i = 0; i < m_LevelLoads.GetCount(); i++) delete m_LevelLoads[i];
    m_LevelLoads.Empty(0);
}

void ZBWiiGame::EventLoadLevelDone(FObject*, void*) {
    SetLevel(LEVEL_DEFAULT);
    g_bResetCaches = 1;
    if (m_pLevel) StaticSetLevelCamera(m_pLevel->GetCamera());
    m_LevelReady = 1;
}

void ZBWiiGame::EventLoadHelpLevelDone(FObject*, void*) {
    SetLevel(LEVEL_HELP);
    m_LevelReady = 1;
    m_HelpLevelReady = 1;
}

void ZBWiiGame::SetLevel(LEVEL which) {
    FLevel* level = which == LEVEL_HELP ? m_pHelpLevel : m_pDefaultLevel;
    FGame::SetLevel(level);
    if (level) level->SetClusterIndex(which == LEVEL_HELP ? 1 : 0);
}

void ZBWiiGame::SetCurrentLevelSlotInfo(ZBWiiLevelSlotInfo* info) { FtReplaceCounted(m_pCurrentLevelSlotInfo, info); }

// ---- saving -------------------------------------------------------------------------

bool ZBWiiGame::SavePlayerLevel(FLevel* level, int slot, const wchar_t* name, const wchar_t* description) {
    ZBWiiProfile* profile = GetActiveProfile();
    if (!profile) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: the level is not saved into slot %d: no profile is active.\n", slot);
        return false;
    }
    if (slot < 0 || slot >= ZBWiiProfile::SLOT_COUNT) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: there is no level slot %d (0 to %d); nothing is saved.\n", slot,
               ZBWiiProfile::SLOT_COUNT - 1);
        return false;
    }
    if (!level) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: no level to save into slot %d.\n", slot);
        return false;
    }
    // The profile's own save takes the same lock: it never writes half a level.
    FLocked locked(profile->GetMutex());
    ZBWiiExportLevelBINOptions* options = static_cast<ZBWiiExportLevelBINOptions*>(
        FObject::StaticConstructObject(ZBWiiExportLevelBINOptions::StaticGetClass(), this, FName::NONE, FName::NONE,
                                       zbwiigamelevels::kExportOptionsFlags));
    if (!options) return false;
    // Written aside first: the slot changes only once the whole level is
    // written, and holds exactly the new level's bytes.
    FMemArchive written;
    options->targetArchive = &written;
    options->levelName = name;
    options->levelDesc = description;
    const int result = FObject::StaticExportObject(level, L"level.zbl", FLevel::StaticGetClass(), options);
    options->Release();
    if (!result) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: the level could not be written; slot %d keeps its level.\n", slot);
        return false;
    }
    profile->EmptyLevelArchive(slot);
    FMemArchive* target = profile->GetLevelArchive(slot);
    const int size = written.Size();
    if (!target || size <= 0 || !written.GetData()) return false;
    target->Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    target->Write(written.GetData(), static_cast<unsigned int>(size));
    target->Close();
    return true;
}

// ---- queries ------------------------------------------------------------------------

int ZBWiiGame::IsActionLevel() {
    if (!m_pLevel) return 0;
    for (int i = 0; i < m_pLevel->GetEntityCount(); i++) {
        FEntity* entity = m_pLevel->GetEntity(i);
        if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        if (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) continue;
        if (static_cast<ZBWiiPart*>(entity)->GetPartInteractiveFlags() != 0) return 1;
    }
    return 0;
}

// ---- help and default levels --------------------------------------------------------

void ZBWiiGame::SetHelpLevel(FLevel* level, FClass* helpClass) {
    if (FLevel* old = m_pHelpLevel) {
        {
            FLocked locked(old);
            SubscribeLevelEvents(m_pCurrentMode, old, false);
            old->Stop();
            old->Empty();
            old->SetGame(nullptr);
        }
        if (m_pHelpPhysicsDevice) {
            m_pHelpPhysicsDevice->Stop();
            m_pHelpPhysicsDevice->Reset();
            m_pHelpPhysicsDevice->ResetCaches();
        }
    }
    FtReplaceCounted(m_pHelpLevel, level);
    if (m_pHelpLevel) {
        {
            FLocked locked(m_pHelpLevel);
            m_pHelpLevel->SetGame(this);
            SubscribeLevelEvents(m_pCurrentMode, m_pHelpLevel, true);
        }
        if (m_pHelpPhysicsDevice) {
            m_pHelpPhysicsDevice->Stop();
            m_pHelpPhysicsDevice->Reset();
            m_pHelpPhysicsDevice->ResetCaches();
        }
    }
    FtReplaceCounted(m_pHelpClass, helpClass);
}

void ZBWiiGame::ReleaseHelpLevel() {
    if (!m_pHelpLevel) return;
    if (m_pHelpPhysicsDevice) {
        m_pHelpPhysicsDevice->Stop();
        m_pHelpPhysicsDevice->Reset();
        m_pHelpPhysicsDevice->ResetCaches();
    }
    FLevel* level = m_pHelpLevel;
    FHold hold(level);
    level->Stop();
    SubscribeLevelEvents(m_pCurrentMode, level, false);
    level->Empty();
    FtSafeRelease(m_pHelpLevel);
}

void ZBWiiGame::SetDefaultLevel(FLevel* level) {
    if (FLevel* old = m_pDefaultLevel) {
        FLocked locked(old);
        SubscribeLevelEvents(m_pCurrentMode, old, false);
        old->SetGame(nullptr);
    }
    FtReplaceCounted(m_pDefaultLevel, level);
    if (m_pDefaultLevel) {
        FLocked locked(m_pDefaultLevel);
        m_pDefaultLevel->SetGame(this);
    }
}

void ZBWiiGame::ReleaseDefaultLevel() {
    FLevel* level = m_pDefaultLevel;
    if (!level) return;
    {
        FLocked locked(level);
        SubscribeLevelEvents(m_pCurrentMode, level, false);
        m_pDefaultLevel = nullptr;
        level->Stop();
        level->Empty();
    }
    level->Release();
}

void ZBWiiGame::AdjustLevelCamera() {
    if (m_pLevel) StaticSetLevelCamera(m_pLevel->GetCamera());
}

void ZBWiiGame::StaticSetLevelCamera(FCamera* camera) {
    using namespace zbwiigamelevels;
    if (!camera) return;
    camera->SetEye(kEye);
    camera->SetTarget(kTarget);
    camera->SetUp(kUp);
    camera->SetVerticalFOV(kVerticalFOV);
    camera->SetZNear(kZNear);
    camera->SetZFar(kZFar);
    camera->SetAspect(SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? 1.7777778f : 1.3333334f);
}
