/*
 * Sets up markers for logic connectors; with FLT_MAX as reach, distance excludes no candidate
 * slot.
 */
#include "game/parts/zbwiihighlighterlogic.h"

#include <cfloat>

#include "engine/core/class.h"
#include "engine/math/matrix4.h"

FIMPLEMENT_CLASS(ZBWiiHighlighterLogic, ZBWiiHighlighter)

ZBWiiHighlighterLogic::ZBWiiHighlighterLogic() {
    Setup("Logic", FLT_MAX, FMatrix4::IDENTITY, "LogicHighlighterModel");
}
