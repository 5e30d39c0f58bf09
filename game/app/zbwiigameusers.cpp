// The game's users, profiles and save-memory confirmations: the five
// profiles and the active one, the local players as their remotes come and
// go, the HOME-button menu, the checks of the save memory with the messages
// and confirmations that follow them, and the part budget.
#include <cstdint>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiibanner.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiihomemenu.h"
#include "game/ui/zbwiierrorbox.h"
#include "game/ui/zbwiiscoredisplay.h"
#include "game/ui/zbwiiuicontext.h"
#include "platform/nand/nand.h"
#include "platform/os/ossystem.h"

namespace zbwiigameusers {
constexpr uint32_t kScreenProfileSelection = 4;
constexpr uint32_t kScreenScore = 66;
// The part budgets of a disc level in play and of every other level.
constexpr int kBudgetDisc = 3000;
constexpr int kBudgetOther = 1000;
// The room the game's files need in the save memory: blocks and inodes.
constexpr uint32_t kNeededBlocks = 125;
constexpr uint32_t kNeededInodes = 7;
// Messages of the error box used here.
constexpr uint32_t kMessageNoSpace = 6;     // "NAND_02Text"
constexpr uint32_t kMessageNoInodes = 7;    // "NAND_03Text"
constexpr uint32_t kMessageCorrupted = 8;   // "NAND_07Text"
constexpr uint32_t kMessageDamaged = 9;     // "NAND_08Text"
constexpr uint32_t kMessageAccess = 10;     // "NAND_12Text"
// Button masks of the error box.
constexpr uint32_t kButtonOk = 0x1;
constexpr uint32_t kButtonDataManager = 0x4;
// The music plays at this share of the music volume.
constexpr float kMusicShare = 0.6f;

// The mode whose class of that name the mode is, or derives from.
bool IsModeOf(const ZBWiiMode* mode, const char* className) {
    FClass* modeClass = FClass::StaticFindClass(className);
    return mode && modeClass && mode->IsKindOf(modeClass);
}

ZBWiiMotionCursor* CursorOf(FUser* user) {
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return nullptr;
    return static_cast<ZBWiiUserData*>(data)->GetMotionCursor();
}

// The slot number the level information carries (the level importer keeps
// the profile slot the level came from there): -1 for a disc level, and
// without a level information.
int32_t SlotOf(const VURorAvuveDezi* levelInfo) { return levelInfo ? levelInfo->GetLevelSlot() : -1; }
}  // namespace zbwiigameusers

// ---- profiles --------------------------------------------------------------------------

ZBWiiProfile* ZBWiiGame::GetProfile(int index) const {
    return index >= 0 && index < m_Profiles.GetCount() ? m_Profiles[index] : nullptr;
}

ZBWiiProfile* ZBWiiGame::GetActiveProfile() const { return m_ActiveProfile >= 0 ? GetProfile(m_ActiveProfile) : nullptr; }

void ZBWiiGame::InitProfiles() {
    if (m_Profiles.GetCount() > 0) return;
    for (int i = 0; i < PROFILE_COUNT; i++) m_Profiles.PushBack(ZBWiiProfile::StaticGetProfile(i, this));
}

void ZBWiiGame::SetActiveProfile(int index) {
    ZBWiiMode* mode = GetCurrentMode();
    // The mode stops following the profile that was active.
    if (mode && m_ActiveProfile >= 0) mode->RemoveProfileTotalScoreChangedEvent();
    if (index >= PROFILE_COUNT) index = -1;
    m_ActiveProfile = index < 0 ? -1 : index;
    FSoundDevice* sound = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr;
    ZBWiiUIContext* score = m_apScreens[zbwiigameusers::kScreenScore];
    if (ZBWiiProfile* profile = GetActiveProfile()) {
        m_MusicVolume = profile->GetMusicVolume();
        if (m_ppMusicLoadTarget && sound && m_MusicChannel >= 0) {
            sound->SetVolume(m_MusicChannel, zbwiigameusers::kMusicShare * m_MusicVolume);
        }
        m_EffectsVolume = profile->GetEffectsVolume();
        if (profile->HasMii() && score && !score->IsInWindow()) {
            if (ZBWiiScoreDisplay* display = ZBWiiScoreDisplay::StaticOf(score)) display->SetRefreshPending(1);
            NextUIContext(0, zbwiigameusers::kScreenScore, 0);
        }
        if (mode) mode->AddProfileTotalScoreChangedEvent();
    } else {
        m_MusicVolume = 1.0f;
        if (m_ppMusicLoadTarget && sound && m_MusicChannel >= 0) {
            sound->SetVolume(m_MusicChannel, zbwiigameusers::kMusicShare * m_MusicVolume);
        }
        m_EffectsVolume = 1.0f;
        if (score && score->IsInWindow()) score->PlayOutro();
    }
    if (FObject* event = FObject::StaticGetObject(EventIDProfileChanged)) {
        if (event->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(event), this, nullptr);
    }
}

// ---- users -----------------------------------------------------------------------------

void ZBWiiGame::OnUserAdded(FUser* user) {
    FGame::OnUserAdded(user);
    if (!user) return;
    // Player one always takes part.
    if (user->GetUserIndex() == 0) user->SetUserState(3);
    ZBWiiUserData::StaticGetClass();
    ZBWiiUserData* data = new (user, FName::NONE, FName::NONE, FObject::FLAG_ANONYMOUS) ZBWiiUserData(this);
    if (!data) return;
    user->SetUserData(data);
    // The user's reference is the only one left.
    data->Release();
}

void ZBWiiGame::OnUserRemoved(FUser* user) { FGame::OnUserRemoved(user); }

void ZBWiiGame::UserStateChanged(FObject* sender, void* arguments) {
    FGame::UserStateChanged(sender, arguments);
    if (m_pWindow) m_pWindow->UserStateChanged(sender, arguments);
    ZBWiiMode* mode = GetCurrentMode();
    if (mode) mode->UserStateChanged(sender, arguments);
    const FUserManager::StateChange* change = static_cast<const FUserManager::StateChange*>(arguments);
    FUser* user = change ? change->User : nullptr;
    if (!user) return;
    const uint32_t oldState = change->OldState, newState = change->NewState;
    if (newState == 1 && oldState != 1) {
        // A tutorial steering the level keeps the player's focus and cursor.
        if (mode && mode->GetModeController()) return;
        user->SetFocusElement(nullptr);
        user->SetHoverElement(nullptr);
        user->SetCapturedElement(nullptr);
        user->SetModalElement(nullptr);
        if (ZBWiiMotionCursor* cursor = zbwiigameusers::CursorOf(user)) cursor->OnUserSignedOff();
        return;
    }
    if (newState >= 2 && oldState <= 1) {
        if (user->GetUserIndex() == 0) {
            user->SetUserFlags(user->GetUserFlags() | 0x1);
            if (user->GetUserState() == 2) user->SetUserState(3);
        }
        if (ZBWiiMotionCursor* cursor = zbwiigameusers::CursorOf(user)) cursor->OnUserSignedIn();
        FSample* welcome = GetInterfaceSample(2);
        FSoundDevice* sound = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr;
        if (welcome && sound) {
            int channel = sound->PlaySound(welcome, 0, -2, -1);
            if (channel >= 0) sound->SetVolume(channel, m_EffectsVolume);
        }
    }
}

void ZBWiiGame::EventHomeMenu(FObject*, void*) {
    if (!m_pHomeMenu || m_pHomeMenu->IsMenuOpen()) return;
    ZBWiiUIContext* notice = m_apScreens[SCREEN_STRAP_USAGE];
    if (notice && notice->GetState() != ZBWiiUIContext::DISPLAY_HIDDEN) return;
    m_pHomeMenu->CreateMenu();
}

// ---- save memory -----------------------------------------------------------------------

void ZBWiiGame::CheckNANDSpaceINodes() {
    if (!m_pBanner) return;
    // The scratch folder is left alone: the banner's write deletes the
    // temporary file it made, and nothing else there is the game's to delete
    // (a save folder may hold the user's own files).
    switch (m_pBanner->CheckBannerFile()) {
        case ZBWiiBanner::CHECK_WRONG_SIZE:
        case ZBWiiBanner::CHECK_WRONG_CRC:
            m_pBanner->CreateBannerFile();
            break;
        case ZBWiiBanner::CHECK_NO_FILE: {
            uint32_t answer = 0;
            const int32_t result = NANDCheck(zbwiigameusers::kNeededBlocks, zbwiigameusers::kNeededInodes, &answer);
            FtLogf(FTextDevice::FORMAT_DEFAULT, L"bla: %i, %i, %i\n", int(zbwiigameusers::kNeededBlocks),
                   int(zbwiigameusers::kNeededInodes), int(answer));
            if (result != NAND_RESULT_OK) {
                // Checked again on a later tick.
                m_SaveMemoryFlags |= NAND_CHECK_SPACE;
            } else if (answer & (NAND_CHECK_HOME_NO_SPACE | NAND_CHECK_SYS_NO_SPACE)) {
                m_SaveMemoryFlags |= NAND_NO_BLOCKS;
            } else if (answer & (NAND_CHECK_HOME_NO_INODES | NAND_CHECK_SYS_NO_INODES)) {
                m_SaveMemoryFlags |= NAND_NO_INODES;
            }
            break;
        }
        default:
            break;
    }
}

void ZBWiiGame::DisplayResults() {
    using namespace zbwiigameusers;
    ZBWiiUIContext* screen = m_apScreens[SCREEN_MESSAGE_ERROR];
    ZBWiiErrorBox* box = GetErrorBox();
    if (!screen || !box) return;
    const uint32_t findings = NAND_FILE_CORRUPTED | NAND_PROFILE_DAMAGED | NAND_MEMORY_DAMAGED | NAND_ACCESS_FAILED |
                              NAND_NO_BLOCKS | NAND_NO_INODES;
    if (!(m_SaveMemoryFlags & findings)) return;
    // One finding at a time: the later ones stay raised until the box has
    // closed, so no message replaces another before it has been seen.
    if (screen->IsInWindow() || screen->GetState() != ZBWiiUIContext::DISPLAY_HIDDEN) return;
    auto show = [&](uint32_t buttons, uint32_t message) {
        box->SetButtonMask(buttons);
        box->RaiseRebuildFlags(ZBWiiErrorBox::REBUILD_BUTTONS);
        box->SetErrorMsg(message);
    };
    if (m_SaveMemoryFlags & (NAND_FILE_CORRUPTED | NAND_PROFILE_DAMAGED)) {
        show(kButtonOk, kMessageCorrupted);
        int32_t ok = StaticFindEventID(screen, "OkButtonPressed");
        if (ok >= 0) screen->AddEventHandler(ok, this, static_cast<HANDLER>(&ZBWiiGame::ConfirmProfileDelete));
        NextUIContext(0, SCREEN_MESSAGE_ERROR, 0);
        m_SaveMemoryFlags &= ~uint32_t(NAND_FILE_CORRUPTED | NAND_PROFILE_DAMAGED);
        return;
    }
    if (m_SaveMemoryFlags & (NAND_MEMORY_DAMAGED | NAND_ACCESS_FAILED)) {
        const bool damaged = (m_SaveMemoryFlags & NAND_MEMORY_DAMAGED) != 0;
        show(0, damaged ? kMessageDamaged : kMessageAccess);
        NextUIContext(0, SCREEN_MESSAGE_ERROR, 0);
        // The end of play: no button, no input, no reset or power callback.
        OSSetResetCallback(nullptr);
        OSSetPowerCallback(nullptr);
        if (m_pEventManager) m_pEventManager->SetEventFlags(m_pEventManager->GetFlags() | FEventManager::FLAG_DELIVERY_OFF);
        m_SaveMemoryFlags &= ~uint32_t(damaged ? NAND_MEMORY_DAMAGED : NAND_ACCESS_FAILED);
        return;
    }
    show(kButtonDataManager, (m_SaveMemoryFlags & NAND_NO_BLOCKS) ? kMessageNoSpace : kMessageNoInodes);
    int32_t back = StaticFindEventID(screen, "ReturnToDataManagerButtonPressed");
    if (back >= 0) screen->AddEventHandler(back, this, static_cast<HANDLER>(&ZBWiiGame::ConfirmReturnToDataManager));
    NextUIContext(0, SCREEN_MESSAGE_ERROR, 0);
    m_SaveMemoryFlags &= ~uint32_t(NAND_NO_BLOCKS | NAND_NO_INODES);
}

void ZBWiiGame::ConfirmProfileDelete(FObject*, void*) {
    ZBWiiUIContext* screen = m_apScreens[SCREEN_MESSAGE_ERROR];
    if (screen) {
        int32_t ok = StaticFindEventID(screen, "OkButtonPressed");
        if (ok >= 0) screen->RemoveEventHandler(ok, this, static_cast<HANDLER>(&ZBWiiGame::ConfirmProfileDelete));
    }
    FFileSystem* files = FtGetFileSystem();
    for (int i = 0; i < m_Profiles.GetCount(); i++) {
        ZBWiiProfile* profile = m_Profiles[i];
        if (!profile || !profile->IsDamaged()) continue;
        profile->Release();
        m_Profiles[i] = nullptr;
        wchar_t path[32];
        ZBWiiProfile::StaticGetPath(i, path, 32);
        if (files) files->Delete(path);
        m_Profiles[i] = ZBWiiProfile::StaticGetProfile(i, this);
        if (m_Profiles[i]) m_Profiles[i]->_Save();
    }
    if (screen && screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) screen->PlayOutro();
    ZBWiiUIContext* selection = m_apScreens[zbwiigameusers::kScreenProfileSelection];
    if (selection && selection->IsInWindow()) {
        selection->InitParameter(-1);
    } else {
        NextUIContext(0, zbwiigameusers::kScreenProfileSelection, -1);
    }
}

void ZBWiiGame::ConfirmReturnToDataManager(FObject*, void*) {
    ZBWiiUIContext* screen = m_apScreens[SCREEN_MESSAGE_ERROR];
    if (screen) {
        int32_t back = StaticFindEventID(screen, "ReturnToDataManagerButtonPressed");
        if (back >= 0) {
            screen->RemoveEventHandler(back, this, static_cast<HANDLER>(&ZBWiiGame::ConfirmReturnToDataManager));
        }
        if (screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) screen->PlayOutro();
    }
    ms_bReturnToDataManagerCalled = 1;
}

// ---- scores and budget -----------------------------------------------------------------

void ZBWiiGame::SetScoresVisible(int visible) {
    ZBWiiUIContext* score = m_apScreens[zbwiigameusers::kScreenScore];
    if (!score) return;
    if (visible && !score->IsInWindow()) {
        if (ZBWiiScoreDisplay* display = ZBWiiScoreDisplay::StaticOf(score)) display->SetRefreshPending(1);
        NextUIContext(0, zbwiigameusers::kScreenScore, 0);
    } else if (!visible && score->IsInWindow()) {
        score->PlayOutro();
    }
}

int ZBWiiGame::GetPartBudget() {
    using namespace zbwiigameusers;
    ZBWiiMode* mode = GetCurrentMode();
    if (!mode) return kBudgetOther;
    if (!IsModeOf(mode, "ZBWiiSinglePlayerMode") && !IsModeOf(mode, "ZBWiiMultiPlayerMode")) return kBudgetOther;
    return SlotOf(mode->GetLevelInfo()) == -1 ? kBudgetDisc : kBudgetOther;
}
