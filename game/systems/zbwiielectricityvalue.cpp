/*
 * Supplies the class registration behind the kind test in ZBWiiElectricity::ValueOf.
 */
#include "game/systems/zbwiielectricityvalue.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiElectricityValue, ZBWiiSystemValue)
