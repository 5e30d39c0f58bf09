// The game's window: the engine window that activates a screen only once
// its resources have loaded (a screen requested while loading waits in the
// pending list with its parameter and is activated by the first tick after
// its job ends), follows players whose remotes go and come back, and tells
// the modes which menu positions the open editor menus take. Its lists are
// guarded by the window's own lock.
#pragma once

#include <cstdint>

#include "engine/ui/window.h"

class FUser;

class ZBWiiWindow : public FWindow {
    FDECLARE_CLASS(ZBWiiWindow, FWindow)

public:
    ZBWiiWindow() {}

    // Activates each pending screen whose loading has finished (last entry
    // first), then the engine window's tick.
    void Tick(float dt, uint32_t step) override;
    // The engine window's add; a screen that is not loading is then
    // activated: its handlers, its parameter, its intro and its layout. A
    // screen already listed or waiting is not added twice: it takes the
    // users (and a waiting one the new parameter).
    void AddUIContext(FUIContext* context, FUser** users, int count, int parameter) override;
    // The engine window's remove; the screen's handlers go and it loses its users.
    void RemoveUIContext(FUIContext* context) override;
    // The user manager's "UserStateChanged" (FUserManager::StateChange):
    // a player whose remote went is removed from every listed screen, one
    // whose remote came back is added to those whose user mask has it.
    virtual void UserStateChanged(FObject* sender, void* arguments);
    // A free menu position (0 to 3) for a player's menu: the current play
    // mode chooses it among the corners no editor menu in the window holds
    // (GetMenuPositionArray); -1 outside a play mode.
    int GetMenuPosition(const FUser* user, int nearCursor);
};
