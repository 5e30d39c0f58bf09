// What the icon and Mii choice (screen 10) asks of the screen that opened it
// for one player's Mii: to take the chosen face. The multiplayer login board
// implements it; the icon choice reaches the board (screen 12) through it.
#pragma once

#include <cstdint>

#include "engine/ui/uicontext.h"

class ZBWiiMiiBrush;

class ZBWiiIconReceiver {
public:
    virtual ~ZBWiiIconReceiver() {}
    // Gives the player whose turn it is the brush (the receiver takes its
    // own reference) and the face's 8-byte create id (copied).
    virtual void SetSelectedIconBrush(ZBWiiMiiBrush* brush, const uint8_t id[8]) = 0;

    // The screen as an icon receiver, null when it is none (or null).
    static ZBWiiIconReceiver* StaticOf(FUIContext* screen) { return dynamic_cast<ZBWiiIconReceiver*>(screen); }
};
