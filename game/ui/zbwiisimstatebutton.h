// What the play modes ask of the simulation-state screen (61), the button
// that starts and stops the simulation: the picture of the simulation
// state and the badge flown onto it when a level ends. The screen
// implements it; the modes reach screen 61 through it.
#pragma once

#include <cstdint>

#include "engine/ui/uicontext.h"

class ZBWiiSimStateButton {
public:
    // The simulation states the button shows.
    enum SIMSTATE : uint32_t {
        SIM_RUNNING = 0,
        SIM_PAUSED = 1,
        SIM_STOPPED = 2,
    };

    virtual ~ZBWiiSimStateButton() {}
    // The button's picture for the state; the badge goes.
    virtual void SetSimState(uint32_t state) = 0;
    // Starts the level-end badge: success for a nonzero result, failure otherwise.
    virtual void StartGoalOverlay(int32_t result) = 0;

    // The screen as the button, null when it is none (or null).
    static ZBWiiSimStateButton* StaticOf(FUIContext* screen) { return dynamic_cast<ZBWiiSimStateButton*>(screen); }
};
