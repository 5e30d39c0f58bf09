/*
 * Keeps one counted reference to the game, taken in Init and given up in Exit, or in the
 * destructor at the latest.
 */
#include "game/tutorials/zbwiimodecontroller.h"

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "game/app/zbwiigame.h"

FIMPLEMENT_CLASS(ZBWiiModeController, FObject)

ZBWiiModeController::~ZBWiiModeController() { FtSafeRelease(m_pGame); }

int ZBWiiModeController::Init(ZBWiiGame* game, int) {
    FtReplaceCounted(m_pGame, game);
    return 1;
}

void ZBWiiModeController::Exit() { FtSafeRelease(m_pGame); }
