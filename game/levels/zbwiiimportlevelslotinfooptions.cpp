/*
 * Puts the slot info's text options class into the engine's class registry.
 */
#include "game/levels/zbwiiimportlevelslotinfooptions.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiImportLevelSlotInfoOptions, FObject)
