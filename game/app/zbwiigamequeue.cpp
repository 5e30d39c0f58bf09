// The game's staged start-up: the steps of the start-up queue, the screen
// groups they build and the undoing of the menu screens.
#include <cstdint>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/sound/sample.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/uicontext.h"
#include "game/app/zbwiicamerashaker.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiibanner.h"
#include "game/parts/zbwiiremote.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiic24manager.h"
#include "game/services/zbwiimiimanager.h"
#include "game/services/zbwiiskmanager.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiiuicontext.h"

namespace zbwiigamequeue {
// A screen group of the start-up queue. Built lists the screen ids in the order they are made;
// Tested lists those that must have finished loading before the group counts as done. The two may
// differ.
struct Group {
    uint32_t Id;
    const uint8_t* Built;
    int BuiltCount;
    const uint8_t* Tested;
    int TestedCount;
};
// The ids are single bytes, so sizeof in kGroups is also the number of entries, 7 for this list. A
// wider element type would break those counts.
const uint8_t kGroup40[] = {59, 54, 56, 57, 58, 5, 66};
const uint8_t kGroup80[] = {68, 69, 4, 10, 63, 6, 62, 20, 17, 18, 12, 13, 14, 7, 8, 9};
// Differs from the built list: 69, the professor, is not waited for, while 2, 3 and 5 are added.
// Screen 5 comes from the 0x40 group.
const uint8_t kGroup80Tested[] = {68, 4, 10, 63, 2, 3, 5, 6, 62, 20, 17, 18, 12, 13, 14, 7, 8, 9};
const uint8_t kGroup100[] = {61, 64, 11, 53, 60, 15, 16, 19, 65, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                             33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52};
constexpr uint32_t kScreenProfessor = 69;
// Each of these ids is also in kGroup80. This group lets the menu screens be undone and set up
// again without repeating the whole 0x80 step.
const uint8_t kGroupMenu[] = {4, 6, 17, 18, 12, 13, 14, 7};
const Group kGroups[] = {
    {0x40, kGroup40, int(sizeof(kGroup40)), kGroup40, int(sizeof(kGroup40))},
    {0x80, kGroup80, int(sizeof(kGroup80)), kGroup80Tested, int(sizeof(kGroup80Tested))},
    {0x100, kGroup100, int(sizeof(kGroup100)), kGroup100, int(sizeof(kGroup100))},
    {0x20000, kGroupMenu, int(sizeof(kGroupMenu)), nullptr, 0},
};

// The steps that follow the logos, in order; the profile step goes after
// the fourth when the save banner allows it.
const int32_t kStepsBeforeProfiles[] = {0x2, 0x1, 0x800, 0x8000};
// Each value is one bit of m_StartedSteps, so the queue follows the order written here and not the
// numeric one: 0x400 is queued ahead of 0x80.
const int32_t kStepsAfterProfiles[] = {0x40, 0x400, 0x1000, 0x2000, 0x4000, 0x80, 0x100, 0x200};

// The interface samples of "UISounds", in the order of the game's fields.
const char* const kInterfaceSamples[3] = {"BackSample", "MessagePopUpSample", "ControllerWelcomeSample"};

// Returns null for a step that builds no screens, such as 0x200.
const Group* FindGroup(uint32_t id) {
    for (const Group& group : kGroups) {
        if (group.Id == id) return &group;
    }
    return nullptr;
}
}  // namespace zbwiigamequeue

// Only appends the step; its work is done when InitFromQueue is called with it.
void ZBWiiGame::QueueStartUpStep(int32_t step) { m_StartUpQueue.PushBack(step); }

// Queues twelve steps, or thirteen with the profile step, which then stands fifth: 0x2, 0x1,
// 0x800, 0x8000, 0x10, 0x40 and so on.
void ZBWiiGame::QueueStartUpSteps() {
    for (int32_t step : zbwiigamequeue::kStepsBeforeProfiles) QueueStartUpStep(step);
    // A valid banner, or one made anew after a wrong size or checksum, lets
    // the profiles load now; without save data the first profile the player
    // creates makes it.
    const int check = m_pBanner ? m_pBanner->CheckBannerFile() : ZBWiiBanner::CHECK_NO_FILE;
    // The banner cannot be null here, since a missing one counts as CHECK_NO_FILE. The result is
    // not read again after the file is made, so a wrong checksum still queues the profile step
    // below.
    if (check == ZBWiiBanner::CHECK_WRONG_SIZE || check == ZBWiiBanner::CHECK_WRONG_CRC) m_pBanner->CreateBannerFile();
    if (check != ZBWiiBanner::CHECK_NO_FILE) QueueStartUpStep(0x10);
    for (int32_t step : zbwiigamequeue::kStepsAfterProfiles) QueueStartUpStep(step);
}

// Loads the three samples in one background job. Without a loader or a job it returns early, and
// DONE_UI_SOUNDS is not set from here.
void ZBWiiGame::InitSounds() {
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return;
    job->SetOuter(this);
    for (int i = 0; i < 3; i++) {
        // The old sample is let go first, because the loader is given the field's address and
        // stores the new object there. The game must therefore stay alive until the job has
        // finished.
        FtSafeRelease(m_apInterfaceSamples[i]);
        job->LoadResource("UISounds", zbwiigamequeue::kInterfaceSamples[i],
                          reinterpret_cast<FObject**>(&m_apInterfaceSamples[i]));
    }
    // The callback is attached before the job is handed over, so it cannot miss the end of the
    // job.
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiGame::EventJobSoundsDone));
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiGame::EventJobSoundsDone(FObject*, void*) {
    // The loader stores whatever object the storage holds under the name: one
    // that is no sample is let go rather than played.
    for (FSample*& sample : m_apInterfaceSamples) {
        // The field is typed as a sample, but the loader may have stored any object in it, so it
        // is treated as a plain object until its class is known.
        FObject* object = reinterpret_cast<FObject*>(sample);
        FClass* objectClass = object ? object->GetClass() : nullptr;
        FClass* sampleClass = FSample::StaticGetClass();
        // Empty fields are passed over, and both FSample itself and classes derived from it are
        // kept.
        if (!object || objectClass == sampleClass || (objectClass && objectClass->IsDerivedFrom(sampleClass))) continue;
        // The name is read for the log before the release, which may destroy the object.
        FtLogf(FTextDevice::FORMAT_ERROR, L"The interface sound %hs of \"UISounds\" is no sample.\n",
               static_cast<const char*>(object->GetName()));
        object->Release();
        sample = nullptr;
    }
    // Set even if a sample is missing or was dropped: the flag says that loading has ended, not
    // that all three sounds exist.
    m_DoneFlags |= DONE_UI_SOUNDS;
}

// Performs one start-up step, named by a single bit. Steps that load in the background are only
// started here, so a marked step may still be loading; IsInitUIContextsJobDone answers that for
// the screen groups.
void ZBWiiGame::InitFromQueue(int32_t step) {
    const uint32_t bit = uint32_t(step);
    // A step already performed is not performed again until ExitFromQueue
    // clears it (a second menu mode, a second request for it).
    if (m_StartedSteps & bit) return;
    switch (bit) {
        case 0x1:
            PreLoadStoragesIngame();
            break;
        case 0x2:
            PreLoadStorages();
            break;
        case 0x40:
        case 0x80:
        case 0x100:
        case 0x20000:
            // The step's bit is also the group's id in kGroups.
            InitUIContexts(bit);
            break;
        case 0x200:
            // Each object is made only if its field is empty, so running the step again after
            // ExitFromQueue has cleared its bit does not make a second one.
            if (!m_pRemoteModel) {
                m_pRemoteModel = new (this, FName::NONE, FName::NONE, 0) ZBWiiRemote();
                if (m_pRemoteModel) m_pRemoteModel->Init(this);
            }
            if (!m_pKeyboard) {
                m_pKeyboard = new (this, FName::NONE, FName::NONE, 0) ZBWiiSKManager();
                if (m_pKeyboard) m_pKeyboard->Init(this);
            }
            if (!m_pCameraShaker) m_pCameraShaker = new (this, FName::NONE, FName::NONE, 0) ZBWiiCameraShaker();
            break;
        case 0x10:
            InitProfiles();
            break;
        case 0x400:
            // The message-service manager is made and initialised here once
            // the game has its class.
            if (!m_pMiiManager) {
                ZBWiiMiiManager* mii = new (this, FName::NONE, FName::NONE, 0) ZBWiiMiiManager();
                if (mii) {
                    // SetMiiManager must take its own reference: the one from the construction is
                    // released next, and Init still uses the object after that.
                    SetMiiManager(mii);
                    mii->Release();
                    mii->Init(this);
                }
            }
            if (!m_pAwards) {
                m_pAwards = new (this, FName::NONE, FName::NONE, 0) ZBWiiAwards();
                if (m_pAwards) m_pAwards->Init(this);
            }
            // The message-service manager: the worker's jobs and the error texts.
            if (!m_pMessageService) {
                ZBWiiC24Manager* service = new (this, FName::NONE, FName::NONE, 0) ZBWiiC24Manager();
                m_pMessageService = service;
                if (service) service->Init(this, 20);
            }
            InitSounds();
            break;
        case 0x800:
            if (!m_pMenuMode) {
                ZBWiiMenuMode* mode = static_cast<ZBWiiMenuMode*>(FObject::StaticConstructObject(
                    ZBWiiMenuMode::StaticGetClass(), this, FName::NONE, FName::NONE, 0));
                if (mode) {
                    m_pMenuMode = mode;
                    mode->Init(this, 0);
                    // The mode is stored and initialised before the game switches to it. The
                    // editor, single-player and multiplayer steps prepare their modes without
                    // switching.
                    SetNewMode(MODE_MENU, 0);
                }
            }
            break;
        case 0x1000:
            if (!m_pEditorMode) {
                FObject* made = FObject::StaticConstructObject(ZBWiiEditorMode::StaticGetClass(), this, FName::NONE,
                                                               FName::NONE, 0);
                if (made) {
                    m_pEditorMode = static_cast<ZBWiiEditorMode*>(made);
                    m_pEditorMode->Init(this, 0);
                }
            }
            break;
        case 0x2000:
            if (!m_pSinglePlayerMode) {
                FObject* made = FObject::StaticConstructObject(ZBWiiSinglePlayerMode::StaticGetClass(), this,
                                                               FName::NONE, FName::NONE, 0);
                if (made) {
                    // SetModeObject fills m_pSinglePlayerMode and holds the mode, so the reference
                    // from the construction can go before Init is called through that field. The
                    // multiplayer step keeps the same order.
                    SetModeObject(MODE_SINGLE_PLAYER, static_cast<ZBWiiMode*>(made));
                    made->Release();
                    m_pSinglePlayerMode->Init(this, 0);
                }
            }
            break;
        case 0x4000:
            if (!m_pMultiPlayerMode) {
                FObject* made = FObject::StaticConstructObject(ZBWiiMultiPlayerMode::StaticGetClass(), this,
                                                               FName::NONE, FName::NONE, 0);
                if (made) {
                    SetModeObject(MODE_MULTI_PLAYER, static_cast<ZBWiiMode*>(made));
                    made->Release();
                    m_pMultiPlayerMode->Init(this, 0);
                }
            }
            break;
        case 0x8000:
            // Each user's interaction data starts its cursor's loading, in user order.
            if (FUserManager* users = FtGetUserManager()) {
                // Locked for the whole loop so that the user list stays the same while the cursors
                // are started.
                FLocked locked(users);
                for (int i = 0; i < users->GetUserCount(); i++) {
                    FUser* user = users->GetUser(i);
                    FObject* data = user ? user->GetUserData() : nullptr;
                    if (data && data->IsKindOf(ZBWiiUserData::StaticGetClass())) static_cast<ZBWiiUserData*>(data)->Init();
                }
            }
            break;
        default:
            break;
    }
    // The bit is set whatever the outcome, even for an unknown step or an object that could not be
    // made. Steps 0x40 and 0x400 together leave 0x440. PreLoadStoragesPartOnce keeps its own mark
    // in the same field, so a new step must not reuse that bit.
    m_StartedSteps |= bit;
}

// Makes the group's missing screens and calls Init on all that exist. A screen that ExitFromQueue
// closed but left in the table is thus set up again, not remade.
void ZBWiiGame::InitUIContexts(uint32_t group) {
    const zbwiigamequeue::Group* list = zbwiigamequeue::FindGroup(group);
    if (!list) return;
    for (int i = 0; i < list->BuiltCount; i++) {
        const uint32_t id = list->Built[i];
        ZBWiiUIContext* screen = m_apScreens[id];
        if (!screen) {
            FUIContext* made = CreateUIContext(id);
            // An object that is not a game screen is released and skipped. Its place in the table
            // stays empty, which IsInitUIContextsJobDone counts as done.
            screen = dynamic_cast<ZBWiiUIContext*>(made);
            if (!screen) {
                if (made) made->Release();
                continue;
            }
            SetUIContext(id, screen);
            // The table holds the screen from here on, so the reference from its making is given
            // up.
            screen->Release();
            screen->SetGlobalEventHandler(this);
        }
        // Keeps the screen alive through Init even if its place in the table is cleared during the
        // call.
        FHold hold(screen);
        screen->Init(this);
    }
    // The second group holds the professor: the game keeps him, his clips
    // start loading, and he joins the window for good, for no user.
    if (group != 0x80) return;
    ZBWiiUIContext* screen = m_apScreens[zbwiigamequeue::kScreenProfessor];
    // A professor the game already keeps ends the work here, so he is not added to the window a
    // second time.
    if (!screen || !screen->IsKindOf(ZBWiiProfessor::StaticGetClass()) || screen == m_pProfessor) return;
    ZBWiiProfessor* professor = static_cast<ZBWiiProfessor*>(screen);
    FtReplaceCounted(m_pProfessor, professor);
    professor->LoadAnims();
    if (m_pWindow) m_pWindow->AddUIContext(professor, nullptr, 0, 0);
    professor->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
}

// Returns nonzero once every tested screen has finished loading, and stops at the first that has
// not. An unknown group gives 0, and so does 0x20000, whose tested list is empty.
int ZBWiiGame::IsInitUIContextsJobDone(uint32_t group) {
    const zbwiigamequeue::Group* list = zbwiigamequeue::FindGroup(group);
    if (!list) return 0;
    int done = 0;
    for (int i = 0; i < list->TestedCount; i++) {
        ZBWiiUIContext* screen = m_apScreens[list->Tested[i]];
        // A screen that was never made (its class is missing) has nothing to load.
        done = screen ? screen->IsJobDone() : 1;
        if (!done) return 0;
    }
    return done;
}

// Lets a step be performed again by clearing its bit. Only 0x20000 also undoes work; what other
// steps made stays in place.
void ZBWiiGame::ExitFromQueue(int32_t step) {
    const uint32_t bit = uint32_t(step);
    if (bit == 0x20000) {
        const zbwiigamequeue::Group* list = zbwiigamequeue::FindGroup(bit);
        // The list needs no null check, as 0x20000 is an entry of kGroups.
        for (int i = 0; i < list->BuiltCount; i++) {
            const uint32_t id = list->Built[i];
            ZBWiiUIContext* screen = m_apScreens[id];
            if (!screen) continue;
            if (screen->GetState() != 0) {
                // On display: the window drops it when it has finished, with the table's reference.
                screen->RaiseUIContextFlags(FUIContext::FLAG_AUTO_RELEASE);
                // Cleared without a release, because the table's reference now belongs to the
                // window. The next InitUIContexts finds the place empty and makes a new screen,
                // even while the old one is still finishing.
                m_apScreens[id] = nullptr;
            } else {
                // A screen that is not on display stays in the table and is reused by the next
                // Init.
                screen->Exit();
            }
        }
    }
    // Only this step's bit goes: 0x20040 without 0x20000 leaves 0x40.
    m_StartedSteps &= ~bit;
}
