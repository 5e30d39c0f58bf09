/*
 * Defines the class record that ties ZBWiiWindValue to its parent, ZBWiiSystemValue.
 */
#include "game/systems/zbwiiwindvalue.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiWindValue, ZBWiiSystemValue)
