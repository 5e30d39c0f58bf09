/*
 * Registers the class and names each value after its system.
 */
#include "game/systems/zbwiifirevalue.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiFireValue, ZBWiiSystemValue)

ZBWiiFireValue::ZBWiiFireValue() { SetSystemName(FName("FireSystem")); }
