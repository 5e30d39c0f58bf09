/*
 * Holds only the class macro's implementation; the light and sensor records are defined inline in
 * the header.
 */
#include "game/systems/zbwiilightvalue.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiLightValue, ZBWiiSystemValue)
