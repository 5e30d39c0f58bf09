// What the game and the modes ask of the score display (screen 66): to
// write the active profile's total score anew. The score screen implements
// it; the game and the modes reach screen 66 through it.
#pragma once

#include <cstdint>

#include "engine/ui/uicontext.h"

class ZBWiiScoreDisplay {
public:
    virtual ~ZBWiiScoreDisplay() {}
    // The refresh request: while it is set, the screen's next active tick
    // writes the number and clears it.
    virtual void SetRefreshPending(int32_t pending) = 0;
    virtual int32_t GetRefreshPending() const = 0;

    // The screen as a score display, null when it is none (or null).
    static ZBWiiScoreDisplay* StaticOf(FUIContext* screen) { return dynamic_cast<ZBWiiScoreDisplay*>(screen); }
};
