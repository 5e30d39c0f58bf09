// The editor's markers on every fuse's attachment points. They show only
// near an idle player's pointer: each fades in while one is within a unit
// of it (and the fuse is not in use) and out otherwise.
#pragma once

#include "game/parts/zbwiihighlighter.h"

class ZBWiiHighlighterFuze : public ZBWiiHighlighter {
    FDECLARE_CLASS(ZBWiiHighlighterFuze, ZBWiiHighlighter)

public:
    // Slot name "Fuze", reach, base transform and the marker model "FuzeHighlighterModel".
    ZBWiiHighlighterFuze();
    // Fades the markers by the players' pointers; no colour cycle.
    void Tick(float dt) override;

    static void StaticInitClass() {}
};
