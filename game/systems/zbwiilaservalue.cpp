/*
 * Registers the class and fixes its system name at construction.
 */
#include "game/systems/zbwiilaservalue.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiLaserValue, ZBWiiSystemValue)

ZBWiiLaserValue::ZBWiiLaserValue() { SetSystemName(FName("LaserSystem")); }
