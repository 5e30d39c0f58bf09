/*
 * Ties the value to the engine's class system, under its base.
 */
#include "game/systems/zbwiiexplosionvalue.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiExplosionValue, ZBWiiSystemValue)
