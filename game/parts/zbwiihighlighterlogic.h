// The markers of the logic connectors a logic wire's free end may take,
// at any distance.
#pragma once

#include "game/parts/zbwiihighlighter.h"

class ZBWiiHighlighterLogic : public ZBWiiHighlighter {
    FDECLARE_CLASS(ZBWiiHighlighterLogic, ZBWiiHighlighter)

public:
    // Slot name "Logic", reach, base transform and the marker model "LogicHighlighterModel".
    ZBWiiHighlighterLogic();

    static void StaticInitClass() {}
};
