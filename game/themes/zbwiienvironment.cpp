/*
 * Registers the environment class and starts its two fog distances at the defaults.
 */
#include "game/themes/zbwiienvironment.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiEnvironment, FEnvironment)

ZBWiiEnvironment::ZBWiiEnvironment() : m_FogNear(DEFAULT_FOG_NEAR), m_FogFar(DEFAULT_FOG_FAR) {}

ZBWiiEnvironment::~ZBWiiEnvironment() {}
