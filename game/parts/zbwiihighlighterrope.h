// The markers of the slots a rope's free end may take: within 4 units of
// its attached end.
#pragma once

#include "game/parts/zbwiihighlighter.h"

class ZBWiiHighlighterRope : public ZBWiiHighlighter {
    FDECLARE_CLASS(ZBWiiHighlighterRope, ZBWiiHighlighter)

public:
    // Slot name "Rope", reach, base transform and the marker model "RopeHighlighterModel".
    ZBWiiHighlighterRope();

    static void StaticInitClass() {}
};
