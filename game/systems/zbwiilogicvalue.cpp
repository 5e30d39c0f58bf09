/*
 * Ties the logic value class into the engine's class system.
 */
#include "game/systems/zbwiilogicvalue.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiLogicValue, ZBWiiSystemValue)
