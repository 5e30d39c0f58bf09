/*
 * Sets up the shared marker behaviour for cable sockets, adding no logic beyond Setup's values.
 */
#include "game/parts/zbwiihighlightercable.h"

#include "engine/core/class.h"
#include "engine/math/matrix4.h"

FIMPLEMENT_CLASS(ZBWiiHighlighterCable, ZBWiiHighlighter)

ZBWiiHighlighterCable::ZBWiiHighlighterCable() {
    Setup("Cable", 5.4f, FMatrix4::IDENTITY, "CableHighlighterModel");
}
