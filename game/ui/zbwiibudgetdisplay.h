// What the play modes ask of the budget display (screen 64): the level's
// cost against the part budget, shown as numbers and on a slider. The
// budget screen implements it; the modes reach screen 64 through it.
#pragma once

#include <cstdint>

#include "engine/ui/uicontext.h"

class FRangeControl;

class ZBWiiBudgetDisplay {
public:
    virtual ~ZBWiiBudgetDisplay() {}
    virtual void SetCost(int32_t cost) = 0;
    virtual void SetBudget(int32_t budget) = 0;
    // The refresh request: while it is set, the screen writes its numbers anew.
    virtual void SetRefreshPending(int32_t pending) = 0;
    // The slider that shows the cost; null before the screen is built.
    virtual FRangeControl* GetSlider() = 0;

    // The screen as a budget display, null when it is none (or null).
    static ZBWiiBudgetDisplay* StaticOf(FUIContext* screen) { return dynamic_cast<ZBWiiBudgetDisplay*>(screen); }
};
