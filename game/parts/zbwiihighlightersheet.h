// The editor's markers on every sheet's attachment points. They show only
// near an idle player's pointer: each fades in while one is within a unit
// of it (and the sheet is not in use) and out otherwise.
#pragma once

#include "game/parts/zbwiihighlighter.h"

class ZBWiiHighlighterSheet : public ZBWiiHighlighter {
    FDECLARE_CLASS(ZBWiiHighlighterSheet, ZBWiiHighlighter)

public:
    // Slot name "Sheet", reach, base transform and the marker model "SheetHighlighterModel".
    ZBWiiHighlighterSheet();
    // Fades the markers by the players' pointers; no colour cycle.
    void Tick(float dt) override;

    static void StaticInitClass() {}
};
