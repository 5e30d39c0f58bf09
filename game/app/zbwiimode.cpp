/*
 * Provides the base for the game's modes and the menu mode built on it. A mode passes ticks,
 * drawing and screen changes on to an optional, reference-counted mode controller, with ticks and
 * drawing held back while the level is paused. Between Activate and Deactivate it also listens to
 * the active profile for score changes and asks the score display to refresh. The menu mode adds
 * music, clears its screens away when it is left, and passes user changes to the screens in the
 * window. Deactivate has to run before Exit, because it still needs the game that Exit releases.
 */
#include "game/app/zbwiimode.h"

#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/core/array.h"
#include "engine/input/eventmanager.h"
#include "engine/ui/uicontext.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiprofile.h"
#include "game/ui/zbwiiprofileview.h"
#include "game/ui/zbwiiscoredisplay.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/tutorials/zbwiimodecontroller.h"

FIMPLEMENT_CLASS(ZBWiiMode, FObject)
FIMPLEMENT_CLASS(ZBWiiMenuMode, ZBWiiMode)

namespace zbwiimode {
// The sound listener's factors while a mode runs.
constexpr float kListenerDistanceFactor = 10000000.0f;
constexpr float kListenerDopplerFactor = 20.0f;
// The same screen number is used by the game's own score handling, so the two have to change
// together.
constexpr uint32_t kScreenScore = 66;
}  // namespace zbwiimode

// Shared by all modes; -1 means not registered yet.
int32_t ZBWiiMode::EventIDLevelEnd = -1;

// The last active context starts at 1, the value ZBWiiMenuMode::Activate tests to leave the music
// alone. The event number is common to the class, while the handler list belongs to this mode.
ZBWiiMode::ZBWiiMode() : m_pModeController(nullptr), m_LastActiveContext(1) {
    m_LevelEndHandlers.SetGrow(8);
    RegisterEventOnce(EventIDLevelEnd, ZBWiiMode::StaticGetClass(), "LevelEnd", m_LevelEndHandlers, ROUTING_BUBBLE);
}

// Only drops the reference. The controller's Exit is called from Deactivate, not from here.
ZBWiiMode::~ZBWiiMode() { FtSafeRelease(m_pModeController); }

// Without a game, a viewport or a sound device the listener factors are skipped, and the result is
// still 1.
int ZBWiiMode::Init(ZBWiiGame* game, int) {
    ZBWiiModeLogic::Init(game);
    FViewport* viewport = game ? game->GetMainViewport() : nullptr;
    if (FSoundDevice* sound = viewport ? viewport->GetSoundDevice() : nullptr) {
        sound->SetListenerDistanceFactor(zbwiimode::kListenerDistanceFactor);
        sound->SetListenerDopplerFactor(zbwiimode::kListenerDopplerFactor);
    }
    return 1;
}

// The music is stopped first, while the mode still has its game to ask.
void ZBWiiMode::Exit() {
    if (ZBWiiGame* game = GetGame()) game->StopMusic();
    ReleaseGame();
    ZBWiiModeLogic::Exit();
}

void ZBWiiMode::Activate() { AddProfileTotalScoreChangedEvent(); }

// The handler goes on whichever profile is active at the time of the call. SetActiveProfile
// therefore removes it, changes the index and only then adds it again; in another order the old
// profile would keep a handler to this mode. A negative event number means the event is not
// registered.
void ZBWiiMode::AddProfileTotalScoreChangedEvent() {
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    if (!profile || ZBWiiProfile::EventIDTotalScoreChanged < 0) return;
    profile->AddEventHandler(ZBWiiProfile::EventIDTotalScoreChanged, this,
                             static_cast<HANDLER>(&ZBWiiMode::EventProfileTotalScoreChanged));
}

void ZBWiiMode::RemoveProfileTotalScoreChangedEvent() {
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    if (!profile || ZBWiiProfile::EventIDTotalScoreChanged < 0) return;
    profile->RemoveEventHandler(ZBWiiProfile::EventIDTotalScoreChanged, this,
                                static_cast<HANDLER>(&ZBWiiMode::EventProfileTotalScoreChanged));
}

// The score handler goes even when there is no controller. The controller is unhooked from the
// level-end event before its Exit, so it gets no such event while shutting down, and the hold
// keeps it valid for the comparison afterwards.
void ZBWiiMode::Deactivate() {
    RemoveProfileTotalScoreChangedEvent();
    if (!m_pModeController) return;
    ZBWiiModeController* controller = m_pModeController;
    FHold hold(controller);
    RemoveEventHandler(EventIDLevelEnd, controller, static_cast<HANDLER>(&ZBWiiModeController::EventLevelEnd));
    controller->Exit();
    // The controller's Exit may have replaced or dropped it already.
    if (m_pModeController == controller) FtSafeRelease(m_pModeController);
}

// A paused level stops both the controller's ticks and its drawing, as does a missing level or
// game.
bool ZBWiiMode::ControllerMayRun() const {
    if (!m_pModeController || !m_pGame) return false;
    FLevel* level = m_pGame->GetLevel();
    return level && !level->IsPaused();
}

void ZBWiiMode::PassUserStateToScreens(FObject* sender, void* arguments) {
    ZBWiiWindow* window = m_pGame ? m_pGame->GetWindow() : nullptr;
    if (!window) return;
    // The list is taken under the window's lock and held, so a screen that
    // leaves the window or shows another while it is told stays alive and
    // the walk is not disturbed.
    FTArray<FUIContext*> screens;
    {
        FLocked locked(window);
        for (auto it = window->GetContexts().Begin(); it.IsValid(); ++it) {
            if (!*it) continue;
            (*it)->AddRef();
            // If the list cannot take the screen, the reference just added is given back, since
            // the loop below releases only what is in the list.
            if (screens.PushBack(*it) < 0) (*it)->Release();
        }
    }
    for (int i = 0; i < screens.GetCount(); i++) {
        // Contexts that are not ZBWiiUIContext are passed over, but their reference is still
        // released.
        if (ZBWiiUIContext* screen = dynamic_cast<ZBWiiUIContext*>(screens[i])) screen->UserStateChanged(sender, arguments);
        screens[i]->Release();
    }
}

void ZBWiiMode::Tick(float dt, uint32_t step) {
    if (!ControllerMayRun()) return;
    // The controller may be replaced through SetModeController during its own tick; the hold keeps
    // it alive until the call returns.
    FHold hold(m_pModeController);
    m_pModeController->Tick(dt, step);
}

void ZBWiiMode::Render(FCanvas* canvas) {
    if (!ControllerMayRun()) return;
    FHold hold(m_pModeController);
    m_pModeController->Render(canvas);
}

void ZBWiiMode::UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) {
    // The two message screens do not count as active contexts. Going from screen 6 to the error
    // box leaves 6 remembered.
    if (to != SCREEN_MESSAGE && to != SCREEN_MESSAGE_ERROR) m_LastActiveContext = to;
    if (!m_pModeController) return;
    FHold hold(m_pModeController);
    m_pModeController->UIContextChangedEvent(from, to, parameter);
}

// Only marks the display for a refresh, and only while it is fully shown. SetActiveProfile and
// SetScoresVisible set the same mark when they bring it up.
void ZBWiiMode::EventProfileTotalScoreChanged(FObject*, void*) {
    ZBWiiUIContext* score = m_pGame ? m_pGame->GetUIContext(zbwiimode::kScreenScore) : nullptr;
    if (!score || score->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) return;
    if (ZBWiiScoreDisplay* display = ZBWiiScoreDisplay::StaticOf(score)) display->SetRefreshPending(1);
}

// Changes just the reference: the old controller's Exit is not called and level-end handlers are
// not moved.
void ZBWiiMode::SetModeController(ZBWiiModeController* controller) { FtReplaceCounted(m_pModeController, controller); }

int ZBWiiMenuMode::Init(ZBWiiGame* game, int parameter) {
    ZBWiiMode::Init(game, parameter);
    return 1;
}

void ZBWiiMenuMode::Exit() { ZBWiiMode::Exit(); }

void ZBWiiMenuMode::Activate() {
    ZBWiiMode::Activate();
    // The first entry after start-up leaves the music to the start-up screens.
    if (ZBWiiGame* game = GetGame(); game && GetLastActiveContext() != 1) game->StartMusic(1);
}

// Everything that needs the game comes before the base call, which then shuts down the controller.
// Handlers on the event manager are removed by receiver, so none is left pointing at this mode.
void ZBWiiMenuMode::Deactivate() {
    if (m_pGame) {
        if (FEventManager* events = m_pGame->GetEventManager()) events->RemoveAllEventHandlerWithReceiver(this);
    }
    if (ZBWiiGame* game = GetGame()) game->StopMusic();
    // The menu screens are built again when the menu mode comes back.
    if (m_pGame) m_pGame->ExitFromQueue(0x20000);
    ZBWiiMode::Deactivate();
}

void ZBWiiMenuMode::Tick(float dt, uint32_t step) { ZBWiiMode::Tick(dt, step); }

void ZBWiiMenuMode::Render(FCanvas* canvas) { ZBWiiMode::Render(canvas); }

void ZBWiiMenuMode::UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) {
    ZBWiiMode::UIContextChangedEvent(from, to, parameter);
}

// The base mode does not tell the screens by itself, so the menu mode does it here after the base
// has had its turn.
void ZBWiiMenuMode::UserStateChanged(FObject* sender, void* arguments) {
    ZBWiiMode::UserStateChanged(sender, arguments);
    PassUserStateToScreens(sender, arguments);
}

void ZBWiiMenuMode::EventProfileTotalScoreChanged(FObject* sender, void* arguments) {
    ZBWiiMode::EventProfileTotalScoreChanged(sender, arguments);
    // The main menu and the single-player and multiplayer level selections, when on show.
    for (uint32_t id : {6u, 18u, 14u}) {
        ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(id) : nullptr;
        if (!screen || screen->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) continue;
        if (ZBWiiProfileView* view = ZBWiiProfileView::StaticOf(screen)) {
            // Keeps the screen, and with it the view, alive while the update runs.
            FHold hold(screen);
            view->UpdateUI();
        }
    }
}
