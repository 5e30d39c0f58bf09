#include "game/tutorials/zbwiimodecontroller.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiModeController, FObject)

int ZBWiiModeController::Init(ZBWiiGame*, int) { return 1; }
