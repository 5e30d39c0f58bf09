/*
 * Sets up markers for info connectors; FLT_MAX as the reach rules out no candidate by distance.
 */
#include "game/parts/zbwiihighlighterinfo.h"

#include <cfloat>

#include "engine/core/class.h"
#include "engine/math/matrix4.h"

FIMPLEMENT_CLASS(ZBWiiHighlighterInfo, ZBWiiHighlighter)

ZBWiiHighlighterInfo::ZBWiiHighlighterInfo() {
    Setup("Info", FLT_MAX, FMatrix4::IDENTITY, "InfoHighlighterModel");
}
