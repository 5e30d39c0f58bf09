// The markers of the sockets a cable's plug may take: within 5.4 units of
// the socket its other end is in.
#pragma once

#include "game/parts/zbwiihighlighter.h"

class ZBWiiHighlighterCable : public ZBWiiHighlighter {
    FDECLARE_CLASS(ZBWiiHighlighterCable, ZBWiiHighlighter)

public:
    // Slot name "Cable", reach, base transform and the marker model "CableHighlighterModel".
    ZBWiiHighlighterCable();

    static void StaticInitClass() {}
};
