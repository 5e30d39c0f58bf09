// What the login board asks of the multiplayer game type (screen 13) when
// its players go straight into a level: to remember how many they were, as
// it does when they come through it.
#pragma once

#include <cstdint>

#include "engine/ui/uicontext.h"

class ZBWiiPlayerCountReceiver {
public:
    virtual ~ZBWiiPlayerCountReceiver() {}
    virtual void SetRememberedPlayerCount(int32_t players) = 0;

    // The screen as a receiver, null when it is none (or null).
    static ZBWiiPlayerCountReceiver* StaticOf(FUIContext* screen) {
        return dynamic_cast<ZBWiiPlayerCountReceiver*>(screen);
    }
};
