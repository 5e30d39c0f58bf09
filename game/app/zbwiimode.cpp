#include "game/app/zbwiimode.h"

#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/tutorials/zbwiimodecontroller.h"

FIMPLEMENT_CLASS(ZBWiiMode, FObject)
FIMPLEMENT_CLASS(ZBWiiMenuMode, ZBWiiMode)

namespace zbwiimode {
// The sound listener's factors while a mode runs.
constexpr float kListenerDistanceFactor = 10000000.0f;
constexpr float kListenerDopplerFactor = 20.0f;
}  // namespace zbwiimode

int32_t ZBWiiMode::EventIDLevelEnd = -1;

ZBWiiMode::ZBWiiMode() : m_pModeController(nullptr), m_LastActiveContext(1) {
    m_LevelEndHandlers.SetGrow(8);
    RegisterEventOnce(EventIDLevelEnd, ZBWiiMode::StaticGetClass(), "LevelEnd", m_LevelEndHandlers, ROUTING_BUBBLE);
}

ZBWiiMode::~ZBWiiMode() { FtSafeRelease(m_pModeController); }

int ZBWiiMode::Init(ZBWiiGame* game, int) {
    ZBWiiModeLogic::Init(game);
    FViewport* viewport = game ? game->GetMainViewport() : nullptr;
    if (FSoundDevice* sound = viewport ? viewport->GetSoundDevice() : nullptr) {
        sound->SetListenerDistanceFactor(zbwiimode::kListenerDistanceFactor);
        sound->SetListenerDopplerFactor(zbwiimode::kListenerDopplerFactor);
    }
    return 1;
}

void ZBWiiMode::Exit() {
    if (ZBWiiGame* game = GetGame()) game->StopMusic();
    ReleaseGame();
    ZBWiiModeLogic::Exit();
}

void ZBWiiMode::Activate() {
    // The subscription to the active profile's total score is still missing:
    // the game has no profiles yet.
}

void ZBWiiMode::Deactivate() {
    if (!m_pModeController) return;
    ZBWiiModeController* controller = m_pModeController;
    FHold hold(controller);
    RemoveEventHandler(EventIDLevelEnd, controller, static_cast<HANDLER>(&ZBWiiModeController::EventLevelEnd));
    controller->Exit();
    // The controller's Exit may have replaced or dropped it already.
    if (m_pModeController == controller) FtSafeRelease(m_pModeController);
}

bool ZBWiiMode::ControllerMayRun() const {
    if (!m_pModeController || !m_pGame) return false;
    FLevel* level = m_pGame->GetLevel();
    return level && !level->IsPaused();
}

void ZBWiiMode::Tick(float dt, uint32_t step) {
    if (!ControllerMayRun()) return;
    FHold hold(m_pModeController);
    m_pModeController->Tick(dt, step);
}

void ZBWiiMode::Render(FCanvas* canvas) {
    if (!ControllerMayRun()) return;
    FHold hold(m_pModeController);
    m_pModeController->Render(canvas);
}

void ZBWiiMode::UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) {
    if (to != SCREEN_MESSAGE && to != SCREEN_MESSAGE_ERROR) m_LastActiveContext = to;
    if (!m_pModeController) return;
    FHold hold(m_pModeController);
    m_pModeController->UIContextChangedEvent(from, to, parameter);
}

void ZBWiiMode::EventProfileTotalScoreChanged(FObject*, void*) {
    // The score screen's refresh is still missing: the game has no score screen yet.
}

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

void ZBWiiMenuMode::UserStateChanged(FObject* sender, void* arguments) {
    ZBWiiMode::UserStateChanged(sender, arguments);
    // Still missing: the forwarding to the window's screens, which have no
    // user-state hook yet.
}

void ZBWiiMenuMode::EventProfileTotalScoreChanged(FObject* sender, void* arguments) {
    ZBWiiMode::EventProfileTotalScoreChanged(sender, arguments);
    // Still missing: the refresh of the main menu and the two level
    // selections, which have no refresh yet.
}
