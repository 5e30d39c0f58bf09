// The game's modes: switch requests, the switch carried out at the end of a
// tick, the mode objects by id, and the hand-over of the modes and their
// controllers that every level load makes.
#include <cstdint>

#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/inputdevice.h"
#include "engine/physics/physicsdevice.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/renderer.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/tutorials/zbwiimodecontroller.h"

namespace zbwiigamemodes {
// The user states of a connected player who watches and of one taking part.
constexpr uint32_t kConnected = 2;
constexpr uint32_t kTakingPart = 3;
// Object flags of a tutorial controller.
constexpr uint32_t kControllerFlags = 4;

const char* const kTutorials[3] = {"ZBWiiTutorial1ModeController", "ZBWiiTutorial2ModeController",
                                   "ZBWiiTutorial3ModeController"};

bool IsModeId(uint32_t id) { return id >= ZBWiiGame::MODE_SINGLE_PLAYER && id <= ZBWiiGame::MODE_MENU; }

// A tutorial's controller (one reference for the caller), or null: for no
// tutorial, and for a class not registered yet or that is no controller.
ZBWiiModeController* MakeController(ZBWiiGame* game, uint32_t tutorial) {
    const char* name = ZBWiiGame::StaticTutorialClassName(tutorial);
    if (!name) return nullptr;
    FClass* controllerClass = FClass::StaticFindClass(name);
    if (!controllerClass || !controllerClass->IsDerivedFrom(ZBWiiModeController::StaticGetClass()) ||
        !controllerClass->IsConstructible()) {
        FtLogf(FTextDevice::FORMAT_DEV, L"Game: tutorial %u has no controller: its class %hs is %s.\n", tutorial, name,
               controllerClass ? L"no mode controller" : L"not registered");
        return nullptr;
    }
    return static_cast<ZBWiiModeController*>(
        FObject::StaticConstructObject(controllerClass, game, FName::NONE, FName::NONE, kControllerFlags));
}
}  // namespace zbwiigamemodes

const char* ZBWiiGame::StaticTutorialClassName(uint32_t tutorial) {
    return tutorial >= 1 && tutorial <= 3 ? zbwiigamemodes::kTutorials[tutorial - 1] : nullptr;
}

ZBWiiMode* ZBWiiGame::GetModeObject(uint32_t modeId) const {
    switch (modeId) {
        case MODE_MENU: return m_pMenuMode;
        case MODE_SINGLE_PLAYER: return m_pSinglePlayerMode;
        case MODE_EDITOR: return m_pEditorMode;
        case MODE_MULTI_PLAYER: return m_pMultiPlayerMode;
        default: return nullptr;
    }
}

bool ZBWiiGame::SetModeObject(uint32_t modeId, ZBWiiMode* mode) {
    switch (modeId) {
        case MODE_MENU: FtReplaceCounted(m_pMenuMode, mode); return true;
        case MODE_SINGLE_PLAYER: FtReplaceCounted(m_pSinglePlayerMode, mode); return true;
        case MODE_EDITOR: FtReplaceCounted(m_pEditorMode, mode); return true;
        case MODE_MULTI_PLAYER: FtReplaceCounted(m_pMultiPlayerMode, mode); return true;
        default: return false;
    }
}

void ZBWiiGame::SubscribeLevelEvents(ZBWiiMode* mode, FLevel* level, bool subscribe) {
    if (!mode || !level) return;
    const HANDLER before = static_cast<HANDLER>(&ZBWiiMode::EventPreDestroyEntity);
    const HANDLER after = static_cast<HANDLER>(&ZBWiiMode::EventEntityDestroyed);
    FLocked locked(level);
    if (subscribe) {
        level->AddEventHandler(FLevel::EventIDPreDestroyEntity, mode, before);
        level->AddEventHandler(FLevel::EventIDEntityDestroyed, mode, after);
    } else {
        level->RemoveEventHandler(FLevel::EventIDPreDestroyEntity, mode, before);
        level->RemoveEventHandler(FLevel::EventIDEntityDestroyed, mode, after);
    }
}

void ZBWiiGame::SetNewMode(uint32_t modeId, uint32_t lastContextId) {
    ZBWiiMode* target = GetModeObject(modeId);
    if (!target) {
        // No such mode: the current one stays, following the default level.
        if (m_pDefaultLevel && m_pCurrentMode) SubscribeLevelEvents(m_pCurrentMode, m_pDefaultLevel, true);
        return;
    }
    // The menu mode never follows the level's entities.
    if (m_pDefaultLevel && modeId != MODE_MENU) SubscribeLevelEvents(target, m_pDefaultLevel, true);
    FtReplaceCounted(m_pPendingMode, target);
    m_CurrentModeID = MODE_SWITCHING;
    m_RequestedModeID = modeId;
    if (lastContextId) target->SetLastActiveContext(lastContextId);
}

void ZBWiiGame::SwitchMode() {
    if (!m_pPendingMode || m_CurrentModeID != MODE_SWITCHING) return;
    ZBWiiMode* pending = m_pPendingMode;
    FHold holdPending(pending);
    if (m_pCurrentMode) {
        FHold hold(m_pCurrentMode);
        m_pCurrentMode->Deactivate();
        FtSafeRelease(m_pCurrentMode);
    }
    if (FGraphicsDevice* graphics = m_pMainViewport ? m_pMainViewport->GetGraphicsDevice() : nullptr) {
        graphics->AcquireThreadOwnership();
        graphics->ResetCaches();
        graphics->ReleaseThreadOwnership();
    }
    if (m_pPhysicsDevice) m_pPhysicsDevice->ResetCaches();
    if (m_pRenderer) m_pRenderer->Reset();
    pending->Activate();
    FtReplaceCounted(m_pCurrentMode, pending);
    // A request made while the new mode activated stays pending for the next tick.
    if (m_pPendingMode != pending) return;
    FtSafeRelease(m_pPendingMode);
    if (FInputDevice* input = m_pMainViewport ? m_pMainViewport->GetInputDevice() : nullptr) input->m_Events.Empty(0);
    m_CurrentModeID = m_RequestedModeID;
}

void ZBWiiGame::BackupModeController() {
    if (!m_pCurrentMode) return;
    FtReplaceCounted(m_pSavedModeController, m_pCurrentMode->GetModeController());
}

void ZBWiiGame::ReleaseBackupModeController() { FtSafeRelease(m_pSavedModeController); }

void ZBWiiGame::UseHelpPhysicsDevice(int help) {
    FPhysicsDevice* device = help ? m_pHelpPhysicsDevice : m_pMainPhysicsDevice;
    if (device) FtReplaceCounted(m_pPhysicsDevice, device);
}

void ZBWiiGame::HandOverModes(const LoadLevelInfo& request, LOAD_KIND kind, ZBWiiMode** mode,
                              ZBWiiModeController** controllerMade) {
    using namespace zbwiigamemodes;
    const bool help = kind == LOAD_HELP;
    const bool fromFile = kind != LOAD_SLOT;
    ZBWiiMode* current = m_pCurrentMode;
    FHold holdCurrent(current);

    // A help level plays on top of the level being played: its controller
    // waits in the backup, without Exit, until the demonstration ends.
    if (help) BackupModeController();
    if (ZBWiiModeController* old = current ? current->GetModeController() : nullptr) {
        FHold holdOld(old);
        current->RemoveEventHandler(ZBWiiMode::EventIDLevelEnd, old,
                                    static_cast<HANDLER>(&ZBWiiModeController::EventLevelEnd));
        if (!help) old->Exit();
        if (current->GetModeController() == old) current->SetModeController(nullptr);
    }

    SetNewMode(request.ModeId, request.LastContextId);

    ZBWiiMode* next = nullptr;
    if (IsModeId(request.ModeId)) {
        next = GetModeObject(request.ModeId);
        // A level from the disc tells the multiplayer mode how many play it;
        // a profile slot's level leaves the count as it was.
        if (fromFile && next && next->IsKindOf(ZBWiiMultiPlayerMode::StaticGetClass())) {
            static_cast<ZBWiiMultiPlayerMode*>(next)->SetPlayerCount(request.PlayerCount);
        }
    } else if (fromFile) {
        next = current;
    }

    // A controller steers a mode: without one to take it, none is made.
    ZBWiiModeController* controller = next ? MakeController(this, request.Tutorial) : nullptr;
    if (next) {
        next->SetModeController(controller);
        FtReplaceCounted(*mode, next);
    }
    if (controller) {
        controller->Init(this, 0);
        next->AddEventHandler(ZBWiiMode::EventIDLevelEnd, controller,
                              static_cast<HANDLER>(&ZBWiiModeController::EventLevelEnd));
        FtReplaceCounted(*controllerMade, controller);
        controller->Release();
    }

    if (!fromFile) return;
    FUserManager* users = FtGetUserManager();
    if (!users) return;
    FLocked locked(users);
    if (controller) {
        // A tutorial is played by one player: the first taking part.
        bool first = true;
        for (int i = 0; i < users->GetUserCount(); i++) {
            FUser* user = users->GetUser(i);
            if (!user || user->GetUserState() != kTakingPart) continue;
            if (!first) user->SetUserState(kConnected);
            first = false;
        }
    } else if (next && (next == m_pEditorMode || next == m_pSinglePlayerMode)) {
        for (int i = 0; i < users->GetUserCount(); i++) {
            FUser* user = users->GetUser(i);
            if (user && user->GetUserState() == kConnected) user->SetUserState(kTakingPart);
        }
    }
}
