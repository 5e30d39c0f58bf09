/*
 * Drives a level through building, running, pause, stop and its help level as a state machine that
 * derived play modes extend. Tick advances it once per step: HandlePlayMode acts on m_PlayState,
 * then the budget, the levels, timeouts, brightness and camera follow in that order. SetPlayMode
 * does the one-time work of leaving and entering a state, while HandlePlayMode does the work of
 * being in it and requests follow-up states. Init loads resources in the background, Activate
 * connects events, and Deactivate disconnects them and gives back the levels and their infos.
 */
#include "game/app/zbwiiplaymode.h"

#include <algorithm>
#include <cmath>

#include "engine/app/application.h"
#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/camera.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/sound/sample.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/rangecontrol.h"
#include "game/app/zbwiicamerashaker.h"
#include "game/app/zbwiigame.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/tutorials/zbwiitutorialmodecontroller.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiibudgetdisplay.h"
#include "game/ui/zbwiipartsmenu.h"
#include "game/ui/zbwiisimstatebutton.h"
#include "game/ui/zbwiiuicontext.h"
#include "platform/sc/sc.h"

FIMPLEMENT_CLASS(ZBWiiPlayMode, ZBWiiMode)

const FVector3 ZBWiiPlayMode::kCameraRest(0.0f, 6.0f, -15.0f);

namespace zbwiiplaymode {

// The test-box rectangles: the viewport the help level is drawn in, and the
// same box in pointer coordinates.
constexpr FGraphicsDevice::Viewport kBoxViewportWide = {118, 48, 285, 330, 0.0f, 1.0f};
constexpr FGraphicsDevice::Viewport kBoxScreenWide = {158, 48, 380, 330, 0.0f, 1.0f};
// The narrow layout uses this one box for both purposes. In the wide layout the two boxes differ
// in their first and third numbers, 118 and 285 against 158 and 380, so neither can stand in for
// the other.
constexpr FGraphicsDevice::Viewport kBoxNarrow = {52, 48, 380, 330, 0.0f, 1.0f};

// The run time, which the players' press and bite times are taken by.
uint64_t Now() { return FApplication::StaticGetRunTime(); }

// The interaction state a transient carrying state falls back to; -1 for
// a state that does not fall back.
int32_t FallBack(int32_t state) {
    // The targets 14, 21 and 39 are not cases themselves, so a state falls back once and then
    // rests: 12 becomes 14, and the next call for 14 gives -1.
    switch (state) {
        case 12: case 15: case 16: return 14;
        case 19: case 22: case 23: return 21;
        case 37: case 40: case 41: return 39;
        default: return -1;
    }
}

// The interaction state a player's screen puts the player in; -1 for a
// screen that leaves the states alone.
int32_t StateForScreen(uint32_t screen) {
    switch (screen) {
        case ZBWiiPlayMode::SCREEN_INGAME_MENU: return 8;
        case ZBWiiPlayMode::SCREEN_ENCYCLOPEDIA: return 9;
        case ZBWiiPlayMode::SCREEN_PART_HELP: return 10;
        // Screen id 0 returns the players to state 0, which ends the states 8, 9 and 10 set by the
        // screens above.
        case 0: return 0;
        default: return -1;
    }
}

ZBWiiCameraShaker* ShakerOf(ZBWiiGame* game) {
    FObject* shaker = game ? game->GetCameraShaker() : nullptr;
    return shaker && shaker->IsKindOf(ZBWiiCameraShaker::StaticGetClass()) ? static_cast<ZBWiiCameraShaker*>(shaker)
                                                                            : nullptr;
}

// TickCameraDrift builds each eye position from the previous one, so a single NaN let through
// would stay in the camera for good.
bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The budget screen's object flag that keeps its numbers as they are.
constexpr uint32_t kBudgetHeld = 0x2;

// The simulation-state button's picture, when the game has the button.
void ShowSimState(ZBWiiGame* game, uint32_t state) {
    ZBWiiUIContext* screen = game ? game->GetUIContext(ZBWiiPlayMode::SCREEN_SIM_STATE) : nullptr;
    if (ZBWiiSimStateButton* button = ZBWiiSimStateButton::StaticOf(screen)) button->SetSimState(state);
}

}  // namespace zbwiiplaymode

ZBWiiPlayMode::ZBWiiPlayMode()
    : m_pTestBoxCamera(nullptr),
      m_LevelTime(0.0f),
      m_EndCountdown(0.0f),
      m_FadeTimer(0.0f),
      m_PlayState(PLAY_NONE),
      m_TaskState(TASK_NONE),
      m_GrayOutMode(0),
      m_LevelEnded(0),
      m_ResourcesLoaded(0),
      m_TaskShown(0),
      m_HelpLevelStarted(0),
      m_TestBoxViewport{0, 0, 0, 0, 0.0f, 0.0f},
      m_TestBoxScreenRect{0, 0, 0, 0, 0.0f, 0.0f},
      m_pHelpLevelInfo(nullptr),
      m_pDefaultLevelInfo(nullptr),
      m_LevelModified(0),
      m_BonusCount(0),
      m_pLevelCompleteSample(nullptr),
      m_pLevelFailSample(nullptr),
      m_CursorSampleCount(0.0f),
      m_CursorSum(0.0f, 0.0f, 0.0f) {}

// Deactivate, Exit and the destructor can all reach the same level infos, so the repeated releases
// depend on FtSafeRelease leaving the pointer null.
ZBWiiPlayMode::~ZBWiiPlayMode() {
    FtSafeRelease(m_pLevelCompleteSample);
    FtSafeRelease(m_pLevelFailSample);
    // Exit releases these; a mode destroyed without Exit lets go of them here.
    FtSafeRelease(m_pTestBoxCamera);
    FtSafeRelease(m_pDefaultLevelInfo);
    FtSafeRelease(m_pHelpLevelInfo);
}

// The user manager stays locked through the whole walk, visits included, so a visitor should be
// short and must not wait for another thread that needs the lock. Users without data of the
// expected class are skipped, and without a user manager nothing is visited.
void ZBWiiPlayMode::StaticForEachUserData(const std::function<void(FUser*, ZBWiiUserData*)>& visit) {
    FUserManager* users = FtGetUserManager();
    if (!users) return;
    FLocked locked(users);
    for (int i = 0; i < users->GetUserCount(); i++) {
        FUser* user = users->GetUser(i);
        FObject* data = user ? user->GetUserData() : nullptr;
        if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
        visit(user, static_cast<ZBWiiUserData*>(data));
    }
}

bool ZBWiiPlayMode::IsScreenShown(uint32_t id) const {
    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(id) : nullptr;
    return screen && screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN;
}

// Not the opposite of IsScreenShown: a missing screen counts as closed, and a screen in a state
// other than shown or hidden is neither shown nor closed.
bool ZBWiiPlayMode::IsScreenClosed(uint32_t id) const {
    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(id) : nullptr;
    return !screen || screen->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN;
}

// Returns 0 when there is no renderer of the game's class, which callers read as no flag being
// set; TickLevels then treats the picture as not frozen.
uint32_t ZBWiiPlayMode::GetRendererFlags() const {
    FRenderer* renderer = m_pGame ? m_pGame->GetRenderer() : nullptr;
    if (!renderer || !renderer->IsKindOf(ZBWiiRenderer::StaticGetClass())) return 0;
    return static_cast<ZBWiiRenderer*>(renderer)->GetFlags();
}

void ZBWiiPlayMode::ChangeRendererFlags(uint32_t clear, uint32_t raise) {
    FRenderer* renderer = m_pGame ? m_pGame->GetRenderer() : nullptr;
    if (!renderer || !renderer->IsKindOf(ZBWiiRenderer::StaticGetClass())) return;
    ZBWiiRenderer* game = static_cast<ZBWiiRenderer*>(renderer);
    // Clearing comes first, so a flag passed in both arguments ends up raised.
    game->ClearFlags(clear);
    game->RaiseFlags(raise);
}

// ---- life cycle ------------------------------------------------------------------------

int ZBWiiPlayMode::Init(ZBWiiGame* game, int parameter) {
    ZBWiiMode::Init(game, parameter);
    if (FObjectLoader* loader = FtGetObjectLoader()) {
        if (FObjectLoader::Job* job = loader->CreateJob(FObjectLoader::JOB_BACKGROUND)) {
            job->SetOuter(this);
            // The old objects are released before the job gets the addresses of the pointers,
            // since the load overwrites them. Until EventJobDone has run, the three members may
            // still be null.
            FtSafeRelease(m_pTestBoxCamera);
            FtSafeRelease(m_pLevelCompleteSample);
            FtSafeRelease(m_pLevelFailSample);
            // The cast lets the loader store an object of whatever class it finds; EventJobDone
            // checks the class before the pointer is to be used as a camera or a sample.
            job->LoadResource("UI", "TestBoxCamera", reinterpret_cast<FObject**>(&m_pTestBoxCamera));
            job->LoadResource("UISounds", "LevelCompleteSample", reinterpret_cast<FObject**>(&m_pLevelCompleteSample));
            job->LoadResource("UISounds", "LevelFailSample", reinterpret_cast<FObject**>(&m_pLevelFailSample));
            job->AddCallback(this, static_cast<HANDLER>(&ZBWiiPlayMode::EventJobDone));
            loader->ProcessJob(job);
            // This gives back only the reference held here, after the job has been handed to the
            // loader.
            job->Release();
        }
    }
    // A value of 1 is the console's widescreen setting. The layout is chosen once here, so a mode
    // keeps it until its next Init.
    if (SCGetAspectRatio() == 1) {
        m_TestBoxViewport = zbwiiplaymode::kBoxViewportWide;
        m_TestBoxScreenRect = zbwiiplaymode::kBoxScreenWide;
    } else {
        m_TestBoxViewport = zbwiiplaymode::kBoxNarrow;
        m_TestBoxScreenRect = zbwiiplaymode::kBoxNarrow;
    }
    return 1;
}

void ZBWiiPlayMode::EventJobDone(FObject*, void*) {
    // An object of another class under a resource's name is not used.
    if (m_pTestBoxCamera && !static_cast<FObject*>(m_pTestBoxCamera)->IsKindOf(FCamera::StaticGetClass())) {
        FtSafeRelease(m_pTestBoxCamera);
    }
    for (FSample** sample : {&m_pLevelCompleteSample, &m_pLevelFailSample}) {
        if (*sample && !static_cast<FObject*>(*sample)->IsKindOf(FSample::StaticGetClass())) FtSafeRelease(*sample);
    }
    // The flag says that loading is finished, not that it succeeded: a resource that was missing
    // or had the wrong class leaves its pointer null, so users of the pointers still have to test
    // them.
    m_ResourcesLoaded = 1;
}

void ZBWiiPlayMode::Exit() {
    FtSafeRelease(m_pTestBoxCamera);
    ReleaseDefaultLevelInfo();
    ReleaseHelpLevelInfo();
    ZBWiiMode::Exit();
}

void ZBWiiPlayMode::ReleaseDefaultLevelInfo() { FtSafeRelease(m_pDefaultLevelInfo); }

void ZBWiiPlayMode::ReleaseHelpLevelInfo() { FtSafeRelease(m_pHelpLevelInfo); }

void ZBWiiPlayMode::Activate() {
    ZBWiiMode::Activate();
    if (!m_pGame) return;
    m_pGame->SetScoresVisible(0);
    AddDefaultEventHandler();
    if (FEventManager* events = m_pGame->GetEventManager()) {
        events->AddEventHandler(FName("Pause"), this, static_cast<HANDLER>(&ZBWiiPlayMode::EventHomeMenu));
    }
    // LevelEnd is virtual, so this one subscription reaches the override of a derived mode such as
    // ZBWiiMultiPlayerMode. Deactivate removes it with the same three arguments.
    AddEventHandler(EventIDLevelEnd, this, static_cast<HANDLER>(&ZBWiiPlayMode::LevelEnd));
    zbwiiplaymode::ShowSimState(m_pGame, ZBWiiSimStateButton::SIM_STOPPED);
    // Without a mode controller, users in state 2 move to state 3 on entry. With a controller they
    // are left alone here and moved in Deactivate instead.
    if (!GetModeController()) {
        FUserManager* users = FtGetUserManager();
        FLocked locked(users);
        for (int i = 0; users && i < users->GetUserCount(); i++) {
            FUser* user = users->GetUser(i);
            if (user && user->GetUserState() == 2) user->SetUserState(3);
        }
    }
}

void ZBWiiPlayMode::Deactivate() {
    if (FUserManager* users = FtGetUserManager(); users && GetModeController()) {
        FLocked locked(users);
        for (int i = 0; i < users->GetUserCount(); i++) {
            FUser* user = users->GetUser(i);
            if (user && user->GetUserState() == 2) user->SetUserState(3);
        }
    }
    ZBWiiMode::Deactivate();
    for (int32_t player = 0; m_pGame && player < 4; player++) {
        // The four parts menus have consecutive screen ids, so player 2's menu is SCREEN_INVENTORY
        // + 2. The hold keeps the screen alive while its menu is being closed.
        ZBWiiUIContext* screen = m_pGame->GetUIContext(SCREEN_INVENTORY + uint32_t(player));
        if (ZBWiiPartsMenu* menu = ZBWiiPartsMenu::StaticOf(screen)) {
            FHold hold(screen);
            menu->ExitPartMenu(player);
        }
    }
    if (m_pGame) {
        m_pGame->StopMusic();
        m_pGame->SetScoresVisible(1);
    }
    // The states are assigned directly because SetPlayMode would run the leave work of the old
    // state, such as playing the stop sample or restoring a tutorial's dialog.
    m_PlayState = PLAY_NONE;
    m_TaskState = TASK_NONE;
    for (uint32_t id : {uint32_t(SCREEN_SIM_STATE), uint32_t(SCREEN_BUDGET)}) {
        // IsScreenShown is true only with a game and an existing screen, so the pointers need no
        // further test here.
        if (IsScreenShown(id)) m_pGame->GetUIContext(id)->PlayOutro();
    }
    RemoveEventHandler(EventIDLevelEnd, this, static_cast<HANDLER>(&ZBWiiPlayMode::LevelEnd));
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        events->RemoveAllEventHandlerWithReceiver(this);
    }
    // Every player lets go and forgets the instigating part before the levels are released further
    // down, so no player state from this mode outlives the parts.
    StaticForEachUserData([](FUser*, ZBWiiUserData* data) {
        data->SetUserState(0);
        data->SetPartInstigator(nullptr);
    });
    if (ZBWiiCameraShaker* shaker = zbwiiplaymode::ShakerOf(m_pGame)) shaker->Stop();
    if (m_pGame) m_pGame->SetCurrentLevelSlotInfo(nullptr);
    ReleaseHelpLevelInfo();
    ReleaseDefaultLevelInfo();
    ReleaseLevelInfo();
    if (m_pGame) {
        m_pGame->ReleaseLevel();
        m_pGame->ReleaseDefaultLevel();
        m_pGame->ReleaseHelpLevel();
    }
}

void ZBWiiPlayMode::UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) {
    ZBWiiMode::UIContextChangedEvent(from, to, parameter);
    const int32_t state = zbwiiplaymode::StateForScreen(to);
    if (state < 0) return;
    // The state goes to all players, not only to the one who opened the screen: opening the
    // encyclopedia puts each of them in state 9.
    StaticForEachUserData([state](FUser*, ZBWiiUserData* data) { data->SetUserState(state); });
}

void ZBWiiPlayMode::UserStateChanged(FObject* sender, void* arguments) {
    ZBWiiMode::UserStateChanged(sender, arguments);
    PassUserStateToScreens(sender, arguments);
}

// Prepares the same level for another start. Clearing m_TaskShown stops TickLevels from ticking
// the default level until the task is confirmed again, and clearing m_HelpLevelStarted lets a
// loaded help level start once more. StartTaskContext comes last because it sets the play and task
// states for the new round.
void ZBWiiPlayMode::Reset() {
    m_LevelEnded = 0;
    m_TaskShown = 0;
    m_HelpLevelStarted = 0;
    StartTaskContext();
}

// ---- play states ---------------------------------------------------------------------

void ZBWiiPlayMode::SetPlayMode(uint32_t state) {
    // Asking for the current state again does nothing, so a repeated PLAY_ENDED does not restart
    // the end countdown and a repeated PLAY_START does not repeat its work.
    if (state == m_PlayState) return;
    switch (m_PlayState) {
        // Leaving PLAY_START is the moment a run begins: HandlePlayMode has just started the level
        // and is moving to PLAY_RUNNING. Scores, bonus count and the ended flag are therefore
        // reset once per run, and not on a resume, which passes through PLAY_RESUME.
        case PLAY_START:
            m_LevelEnded = 0;
            StaticForEachUserData([](FUser*, ZBWiiUserData* data) { data->SetScore(0); });
            m_BonusCount = 0;
            PlayStartSimSample(nullptr);
            break;
        case PLAY_STOP:
            // The request is carried out by TickBudget, which runs after HandlePlayMode in the
            // same Tick.
            SetBudgetRefresh(1);
            PlayStopSimSample(nullptr);
            break;
        case PLAY_SUMMARY:
            if (m_pGame) m_pGame->SetScoresVisible(0);
            break;
        case PLAY_INGAME_MENU:
            if (m_pGame) m_pGame->SetScoresVisible(0);
            // A tutorial's controls and its last dialog come back.
            if (auto* tutorial = dynamic_cast<ZBWiiTutorialModeController*>(GetModeController())) {
                FHold hold(tutorial);
                tutorial->EnableControlsFromMask();
                tutorial->RestoreLastDialog();
            }
            break;
        default:
            break;
    }
    // The switch above still sees the old state and the one below works on the new one, so leave
    // work belongs above this line and enter work below it.
    m_PlayState = state;
    switch (state) {
        case PLAY_START:
        case PLAY_RESUME:
            zbwiiplaymode::ShowSimState(m_pGame, ZBWiiSimStateButton::SIM_RUNNING);
            break;
        case PLAY_PAUSE:
            zbwiiplaymode::ShowSimState(m_pGame, ZBWiiSimStateButton::SIM_PAUSED);
            break;
        case PLAY_STOP:
            zbwiiplaymode::ShowSimState(m_pGame, ZBWiiSimStateButton::SIM_STOPPED);
            break;
        case PLAY_ENDED:
            // The countdown is only set here; a derived HandlePlayMode, such as the multiplayer
            // one, has to count it down.
            m_EndCountdown = kEndCountdownSeconds;
            break;
        case PLAY_INGAME_MENU:
            if (m_pGame) m_pGame->SetScoresVisible(1);
            // The menu works with the mode's own controls; a tutorial's
            // dialogs make way, remembered by the tutorial for later.
            if (dynamic_cast<ZBWiiTutorialModeController*>(GetModeController())) {
                if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
                    events->RemoveAllEventHandlerWithReceiver(this);
                }
                AddDefaultEventHandler();
                for (uint32_t screen : {ZBWiiTutorialModeController::kScreenMessageSmall,
                                        ZBWiiTutorialModeController::kScreenMessage}) {
                    ZBWiiUIContext* shown = m_pGame ? m_pGame->GetUIContext(screen) : nullptr;
                    if (shown && shown->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) shown->PlayOutro();
                }
            }
            break;
        default:
            break;
    }
}

void ZBWiiPlayMode::ReleaseBitten() {
    const uint64_t now = zbwiiplaymode::Now();
    StaticForEachUserData([now](FUser*, ZBWiiUserData* data) {
        if (data->GetUserState() != ZBWiiUserData::STATE_BITTEN) return;
        // The first comparison guards the unsigned subtraction: with a bite at 100 and a clock at
        // 90, the difference would wrap to a huge number and release the player at once.
        if (now > data->GetBiteTime() && now - data->GetBiteTime() > kBiteTimeoutMicros) data->SetUserState(0);
    });
}

// Transitions are requested after a state's own work, so PLAY_START, PLAY_RESUME, PLAY_STOP and
// the help level's start and end each act for a single step. PLAY_PAUSE has no transition here and
// repeats its Pause call until the state is changed from elsewhere.
void ZBWiiPlayMode::HandlePlayMode(FInputDevice*, float dt) {
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    switch (m_PlayState) {
        case PLAY_BUILDING:
            FinishNewParts();
            break;
        case PLAY_START:
            // The level leaves its editing state for the run and comes back to it at the stop.
            if (level) {
                level->SetStopped(0);
                level->EnableEditor(0);
                level->Start();
            }
            m_LevelTime = 0.0f;
            SetPlayMode(PLAY_RUNNING);
            break;
        case PLAY_RUNNING:
            // Only unpaused running time counts. A dt that is not finite is left out, because one
            // NaN would spoil the sum for the rest of the run.
            if (level && !level->IsPaused() && std::isfinite(dt)) m_LevelTime += dt;
            ReleaseBitten();
            break;
        case PLAY_RESUME:
            if (level) level->Resume();
            SetPlayMode(PLAY_RUNNING);
            break;
        case PLAY_PAUSE:
            if (level) level->Pause();
            break;
        case PLAY_STOP:
            if (level) {
                // The lock keeps the stop, the return to editing and the stopped flag together as
                // one change for other code that locks the level.
                FLocked locked(level);
                level->Stop();
                level->EnableEditor(1);
                level->SetStopped(1);
            }
            {
                // A stop asked for while the in-game menu is open, or still closing, goes back to
                // the menu instead of to building.
                SetPlayMode(IsScreenClosed(SCREEN_INGAME_MENU) ? PLAY_BUILDING : PLAY_INGAME_MENU);
            }
            break;
        case PLAY_HELP_START:
            StartHelpLevel();
            SetPlayMode(PLAY_HELP_RUNNING);
            break;
        case PLAY_HELP_RUNNING:
            ReleaseBitten();
            break;
        case PLAY_HELP_END:
            EndHelpLevel();
            SetPlayMode(PLAY_BUILDING);
            break;
        default:
            break;
    }
}

// ---- help level ------------------------------------------------------------------------

void ZBWiiPlayMode::StartHelpLevel() {
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    // Only a stopped level can be started here; a level already running is left alone, together
    // with the physics device. The device is switched before Start so that the run begins on the
    // help device.
    if (!level || !level->IsStopped()) return;
    m_pGame->UseHelpPhysicsDevice(1);
    level->SetStopped(0);
    level->EnableEditor(0);
    level->Start();
}

void ZBWiiPlayMode::EndHelpLevel() {
    if (!m_pGame) return;
    // The lock lives only inside this block, so it is let go before ReleaseHelpLevel gives the
    // level back below.
    if (FLevel* help = m_pGame->GetHelpLevel()) {
        FLocked locked(help);
        help->Stop();
        help->EnableEditor(1);
        help->SetStopped(1);
    }
    // The order matters: the default info and the default level are made current first, and only
    // then are the help level's info and the help level released, so the mode does not go on
    // working with released objects.
    SetLevelInfo(m_pDefaultLevelInfo);
    ReleaseHelpLevelInfo();
    m_HelpLevelStarted = 1;
    m_pGame->SetLevel(ZBWiiGame::LEVEL_DEFAULT);
    m_pGame->ReleaseHelpLevel();
    m_pGame->UseHelpPhysicsDevice(0);
    // The controller the help level replaced comes back.
    if (ZBWiiModeController* backup = m_pGame->GetBackupModeController()) {
        // The hold carries the controller over ReleaseBackupModeController, which gives up the
        // game's backup reference after the controller has been put back in place.
        FHold hold(backup);
        AddEventHandler(EventIDLevelEnd, backup, static_cast<HANDLER>(&ZBWiiModeController::EventLevelEnd));
        SetModeController(backup);
        m_pGame->ReleaseBackupModeController();
    }
}

// Called from Tick after its test of m_pGame, so the game pointer is used here without another
// test.
void ZBWiiPlayMode::TickBudget() {
    VURorAvuveDezi* info = GetLevelInfo();
    // This decision is made once per check. A level with slot -1, or one with a help level
    // present, is settled without a budget screen; otherwise the test is repeated each step until
    // both the level and the theme have loaded.
    if (info && !GetBudgetChecked()) {
        if (info->GetLevelSlot() == -1 || m_pGame->GetHelpLevel()) {
            SetBudgetChecked(1);
        } else if (m_pGame->IsLevelLoaded() && m_pGame->GetThemeLoaded()) {
            m_pGame->NextUIContext(0, SCREEN_BUDGET, 0);
            SetBudgetRefresh(1);
            SetBudgetChecked(1);
        }
    }
    if (GetBudgetRefresh() && !m_pGame->GetHelpLevel()) {
        ZBWiiUIContext* screen = m_pGame->GetUIContext(SCREEN_BUDGET);
        ZBWiiBudgetDisplay* budget = ZBWiiBudgetDisplay::StaticOf(screen);
        if (budget && !(screen->GetFlags() & zbwiiplaymode::kBudgetHeld)) {
            const int32_t cost = GetLevelCost();
            budget->SetCost(cost);
            budget->SetRefreshPending(1);
            if (FRangeControl* slider = budget->GetSlider()) {
                // A slider whose range is reversed or not a number keeps its value.
                const float low = slider->Minimum, high = slider->Maximum;
                if (low <= high) {
                    // The test above also protects std::clamp, whose result is undefined when the
                    // low bound exceeds the high one. With a range of 0 to 100 and a cost of 120,
                    // the slider stops at 100 while SetCost still receives 120.
                    slider->Value = std::clamp(float(cost), low, high);
                    slider->InvalidateArrange();
                }
            }
            budget->SetBudget(m_pGame->GetPartBudget());
        }
        // The request is used up even if the screen is missing or holds its numbers; a later
        // change has to ask again.
        SetBudgetRefresh(0);
    }
}

// Needs a game, which Tick has tested. The default level and the help level are ticked under
// separate conditions, each with a hold, so a level that is released during its own tick stays
// alive until the tick returns.
void ZBWiiPlayMode::TickLevels(float dt, uint32_t step, FInputDevice* input) {
    const bool loaded = m_pGame->IsLevelLoaded() && m_pGame->GetThemeLoaded();
    // PLAY_NONE is the state after construction and Deactivate, so this prepares the simulation
    // button once loading is done and repeats until a play state is set.
    if (m_PlayState == PLAY_NONE && loaded) {
        ZBWiiUIContext* simState = m_pGame->GetUIContext(SCREEN_SIM_STATE);
        if (!simState || simState->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN) {
            m_pGame->NextUIContext(0, SCREEN_SIM_STATE, 0);
        } else {
            simState->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
        }
        m_LevelEnded = 0;
    }
    ZBWiiCameraShaker* shaker = zbwiiplaymode::ShakerOf(m_pGame);
    FLevel* level = m_pGame->GetDefaultLevel();
    // Both conditions can hold the default level still: before the task is confirmed, and while
    // the picture is frozen, for example behind the multiplayer in-game menu.
    if (level && m_TaskShown == 1 && !(GetRendererFlags() & RENDER_FROZEN)) {
        FHold hold(level);
        level->Tick(dt, input, step);
        if (shaker) {
            // The camera is restored before the shaker moves it again, so that one step's shake is
            // not added to the last.
            shaker->RestoreCamera();
            shaker->Tick(dt);
        }
    }
    FLevel* help = m_pGame->GetHelpLevel();
    if (help && m_pGame->IsHelpLevelLoaded() && m_pGame->GetThemeLoaded()) {
        FHold hold(help);
        if (shaker) {
            shaker->RestoreCamera();
            shaker->Tick(dt);
        }
        if (!help->IsStopped()) help->Tick(dt, input, step);
        if (m_HelpLevelStarted == 0) {
            // The state is written directly, without SetPlayMode. HandlePlayMode has already run
            // in this Tick, so StartHelpLevel follows in the next one; m_HelpLevelStarted keeps
            // this from happening again.
            m_PlayState = PLAY_HELP_START;
            m_TaskState = TASK_HELP;
            FLocked locked(this);
            m_HelpLevelStarted = 1;
        }
    }
}

// ---- frame tick ------------------------------------------------------------------------

void ZBWiiPlayMode::Tick(float dt, uint32_t step) {
    ZBWiiMode::Tick(dt, step);
    if (!m_pGame) return;
    FViewport* viewport = m_pGame->GetMainViewport();
    FInputDevice* input = viewport ? viewport->GetInputDevice() : nullptr;
    // HandlePlayMode comes before TickLevels, so a level started in this step can already receive
    // its first tick in it. Without a viewport the levels are ticked with a null input device.
    HandlePlayMode(input, dt);
    TickBudget();
    TickLevels(dt, step, input);
    TickTimeouts();
    TickBrightness(dt);
    TickCameraDrift();
}

void ZBWiiPlayMode::TickTimeouts() {
    const uint64_t now = zbwiiplaymode::Now();
    StaticForEachUserData([now](FUser*, ZBWiiUserData* data) {
        const int32_t back = zbwiiplaymode::FallBack(data->GetUserState());
        if (back < 0) return;
        // The first test again keeps the unsigned difference from wrapping when the press time
        // lies ahead of the clock. A player in state 16 whose press is kCarryTimeoutMicros old or
        // older goes to state 21's counterpart 14, as FallBack gives it.
        if (now >= data->GetPressTime() && now - data->GetPressTime() >= kCarryTimeoutMicros) data->SetUserState(back);
    });
}

void ZBWiiPlayMode::TickBrightness(float dt) {
    FRenderer* renderer = m_pGame ? m_pGame->GetRenderer() : nullptr;
    if (!renderer || !renderer->IsKindOf(ZBWiiRenderer::StaticGetClass())) return;
    ZBWiiRenderer* game = static_cast<ZBWiiRenderer*>(renderer);
    const uint32_t flags = game->GetFlags();
    // A step that is not finite counts as 0, so the fade pauses for that step instead of losing
    // its timer to a NaN.
    const float step = std::isfinite(dt) ? dt : 0.0f;
    float brightness;
    if (flags & RENDER_DIMMING) {
        m_FadeTimer = std::clamp(m_FadeTimer + step, 0.0f, kFadeSeconds);
        // The timer runs from 0 to kFadeSeconds while the brightness falls from 1 to
        // kDarkBrightness. Halfway it is the mean of the two: a dark value of 0.4, for instance,
        // would give 0.4 + 0.6 * 0.5 = 0.7.
        brightness = kDarkBrightness + (1.0f - kDarkBrightness) * (1.0f - m_FadeTimer / kFadeSeconds);
        if (m_FadeTimer >= kFadeSeconds) {
            game->ClearFlags(RENDER_DIMMING);
            // RENDER_DARK takes over from the finished fade, so later steps keep writing the dark
            // value. The timer goes back to 0 so that a following fade starts from its beginning.
            game->RaiseFlags(RENDER_DARK);
            m_FadeTimer = 0.0f;
        }
    } else if (flags & RENDER_BRIGHTENING) {
        m_FadeTimer = std::clamp(m_FadeTimer + step, 0.0f, kFadeSeconds);
        brightness = kDarkBrightness + (1.0f - kDarkBrightness) * m_FadeTimer / kFadeSeconds;
        if (m_FadeTimer >= kFadeSeconds) {
            // No dark flag follows here. This last step still writes full brightness to the
            // picture, and later steps return early and leave it that way.
            game->ClearFlags(RENDER_BRIGHTENING);
            m_FadeTimer = 0.0f;
        }
    } else if (flags & RENDER_DARK) {
        brightness = kDarkBrightness;
    } else {
        return;
    }
    if (ZBWiiRendererQuery::Picture* picture = game->GetScreenPicture()) {
        picture->SetColor(FVector4(brightness, brightness, brightness, 1.0f));
    }
}

void ZBWiiPlayMode::AddCursorSample(const FVector2& position) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    // Values that are not finite are refused because std::clamp would pass a NaN on into the sum.
    if (!viewport || !std::isfinite(position.x) || !std::isfinite(position.y)) return;
    // A pointer beyond an edge counts as being on that edge, so positions far outside cannot
    // outweigh the other samples of the step.
    m_CursorSum.x += std::clamp(position.x, 0.0f, float(viewport->GetWidth()));
    m_CursorSum.y += std::clamp(position.y, 0.0f, float(viewport->GetHeight()));
    m_CursorSampleCount += 1.0f;
}

void ZBWiiPlayMode::TickCameraDrift() {
    // The drift rests while the part help screen is not fully closed and while a mode controller
    // is present.
    if (!IsScreenClosed(SCREEN_PART_HELP) || GetModeController()) return;
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    FCamera* camera = level ? level->GetCamera() : nullptr;
    if (!level) return;
    FVector3 offset(0.0f, 0.0f, 0.0f);
    const bool stopped = level->IsStopped() != 0;
    FViewport* viewport = m_pGame->GetMainViewport();
    // A step without pointer samples (the pointer held still or off the
    // screen) leaves the offset at 0 and the camera where it heads anyway:
    // an average of no samples would be taken as the top left corner and
    // lean the camera there in every such step.
    if (!stopped && m_CursorSampleCount > 0.0f && viewport && viewport->GetWidth() > 0 && viewport->GetHeight() > 0) {
        const float x = std::clamp(m_CursorSum.x / m_CursorSampleCount / float(viewport->GetWidth()), 0.0f, 1.0f);
        const float y = std::clamp(m_CursorSum.y / m_CursorSampleCount / float(viewport->GetHeight()), 0.0f, 1.0f);
        // Maps the average pointer position, 0 to 1 on each axis, to an offset of -1 to 1 with the
        // middle at 0. The right edge gives x = -2 * (1 - 0.5) = -1, and the top edge gives y = 2
        // * (0 - 0.5) = -1.
        offset = FVector3(-2.0f * (x - 0.5f), 2.0f * (y - 0.5f), 0.0f);
    }
    if (camera && zbwiiplaymode::Finite(offset) && zbwiiplaymode::Finite(camera->GetEye())) {
        // The target lies around the rest position (0, 6, -15). An offset of 0 gives exactly that
        // point, and a stopped level always has this offset, so its camera heads back to rest.
        const FVector3 target(kCameraLean * offset.x, kCameraRest.y + kCameraLean * offset.y, kCameraRest.z);
        const FVector3& eye = camera->GetEye();
        // Each step covers the fraction kCameraFollow of the remaining distance, so the camera
        // slows as it nears the target. The fraction is per step and does not depend on dt.
        camera->SetEye(FVector3(eye.x + (target.x - eye.x) * kCameraFollow, eye.y + (target.y - eye.y) * kCameraFollow,
                                eye.z + (target.z - eye.z) * kCameraFollow));
        if (stopped) {
            const FVector3& moved = camera->GetEye();
            const float dx = moved.x - kCameraRest.x, dy = moved.y - kCameraRest.y, dz = moved.z - kCameraRest.z;
            // Moving by a fraction only approaches the rest position, so a stopped level's camera
            // is placed exactly on it once it is close. Comparing squared distances avoids a
            // square root.
            if (dx * dx + dy * dy + dz * dz < kCameraSnapSquared) camera->SetEye(kCameraRest);
        }
    }
    // The samples are dropped after use, so the next average starts afresh.
    m_CursorSampleCount = 0.0f;
    m_CursorSum = FVector3(0.0f, 0.0f, 0.0f);
}
