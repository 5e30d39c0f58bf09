// The markers of the slots a belt's free end may take: within 5 units of
// its attached end, drawn 1.3 times the model's size.
#pragma once

#include "game/parts/zbwiihighlighter.h"

class ZBWiiHighlighterBelt : public ZBWiiHighlighter {
    FDECLARE_CLASS(ZBWiiHighlighterBelt, ZBWiiHighlighter)

public:
    // Slot name "Belt", reach, base transform and the marker model "BeltHighlighterModel".
    ZBWiiHighlighterBelt();

    static void StaticInitClass() {}
};
