// What the play modes ask of a player's parts menu (screens 21 to 24, one
// a player): the bin it shows, its loading, its place on the screen, and
// closing it when the mode is left. The parts menu implements it; the
// modes reach the four screens through it.
#pragma once

#include <cstdint>

#include "engine/ui/uicontext.h"

class ZBWiiInventory;

class ZBWiiPartsMenu {
public:
    virtual ~ZBWiiPartsMenu() {}
    // Closes the menu of the player (0 to 3): its tree, its sprite set and
    // its bin are let go.
    virtual void ExitPartMenu(int32_t player) = 0;
    // The bin the menu shows (counted; null: none).
    virtual void SetInventory(ZBWiiInventory*) {}
    virtual ZBWiiInventory* GetInventory() const { return nullptr; }
    // Starts loading the player's menu.
    virtual void InitPartMenu(int32_t) {}
    // The place of the menu on the screen: 0 to 3, -1 while it is closed.
    virtual int32_t GetMenuPosition() const { return -1; }
    virtual void SetMenuPosition(int32_t) {}

    // The screen as a parts menu, null when it is none (or null).
    static ZBWiiPartsMenu* StaticOf(FUIContext* screen) { return dynamic_cast<ZBWiiPartsMenu*>(screen); }
};
