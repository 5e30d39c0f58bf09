/*
 * Sets up the shared marker behaviour for rope slots, adding no logic beyond Setup's values.
 */
#include "game/parts/zbwiihighlighterrope.h"

#include "engine/core/class.h"
#include "engine/math/matrix4.h"

FIMPLEMENT_CLASS(ZBWiiHighlighterRope, ZBWiiHighlighter)

ZBWiiHighlighterRope::ZBWiiHighlighterRope() {
    Setup("Rope", 4.0f, FMatrix4::IDENTITY, "RopeHighlighterModel");
}
