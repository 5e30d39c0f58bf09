// What the play modes ask of a player's parts menu (screens 21 to 24, one
// a player): to close the menu when the mode is left. The parts menu
// implements it; the modes reach the four screens through it.
#pragma once

#include <cstdint>

#include "engine/ui/uicontext.h"

class ZBWiiPartsMenu {
public:
    virtual ~ZBWiiPartsMenu() {}
    // Closes the menu of the player (0 to 3).
    virtual void ExitPartMenu(int32_t player) = 0;

    // The screen as a parts menu, null when it is none (or null).
    static ZBWiiPartsMenu* StaticOf(FUIContext* screen) { return dynamic_cast<ZBWiiPartsMenu*>(screen); }
};
