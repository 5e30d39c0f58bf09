/*
 * Pairs the header's FDECLARE_CLASS with its implementation, naming the same base class.
 */
#include "game/systems/zbwiilightningvalue.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiLightningValue, ZBWiiSystemValue)
