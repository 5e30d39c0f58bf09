/*
 * Supplies the steam value's class implementation; its own functions are inline.
 */
#include "game/systems/zbwiisteamvalue.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiSteamValue, ZBWiiSystemValue)
