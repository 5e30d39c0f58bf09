/*
 * Sets up sheet markers with no practical distance limit and swaps the base tick for the fading
 * one.
 */
#include "game/parts/zbwiihighlightersheet.h"

#include <cfloat>

#include "engine/core/class.h"
#include "engine/math/matrix4.h"

FIMPLEMENT_CLASS(ZBWiiHighlighterSheet, ZBWiiHighlighter)

ZBWiiHighlighterSheet::ZBWiiHighlighterSheet() {
    Setup("Sheet", FLT_MAX, FMatrix4::IDENTITY, "SheetHighlighterModel");
}

void ZBWiiHighlighterSheet::Tick(float dt) { TickFading(dt); }
