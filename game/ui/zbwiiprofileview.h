// What the menu mode asks of the screens that show the active profile's
// progress (the main menu, screen 6, and the two level selections, screens
// 18 and 14): to write their texts anew once the total score has changed.
// Those screens implement it; the menu mode reaches them through it.
#pragma once

#include "engine/ui/uicontext.h"

class ZBWiiProfileView {
public:
    virtual ~ZBWiiProfileView() {}
    virtual void UpdateUI() = 0;

    // The screen as a profile view, null when it is none (or null).
    static ZBWiiProfileView* StaticOf(FUIContext* screen) { return dynamic_cast<ZBWiiProfileView*>(screen); }
};
