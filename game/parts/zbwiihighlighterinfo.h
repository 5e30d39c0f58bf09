// The markers of the info connectors a logic wire's free end may take, at
// any distance.
#pragma once

#include "game/parts/zbwiihighlighter.h"

class ZBWiiHighlighterInfo : public ZBWiiHighlighter {
    FDECLARE_CLASS(ZBWiiHighlighterInfo, ZBWiiHighlighter)

public:
    // Slot name "Info", reach, base transform and the marker model "InfoHighlighterModel".
    ZBWiiHighlighterInfo();

    static void StaticInitClass() {}
};
