/*
 * Sets up fuse markers with no practical distance limit and swaps the base tick for the fading
 * one.
 */
#include "game/parts/zbwiihighlighterfuze.h"

#include <cfloat>

#include "engine/core/class.h"
#include "engine/math/matrix4.h"

FIMPLEMENT_CLASS(ZBWiiHighlighterFuze, ZBWiiHighlighter)

ZBWiiHighlighterFuze::ZBWiiHighlighterFuze() {
    Setup("Fuze", FLT_MAX, FMatrix4::IDENTITY, "FuzeHighlighterModel");
}

void ZBWiiHighlighterFuze::Tick(float dt) { TickFading(dt); }
