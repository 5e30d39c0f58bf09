// The HOME-button menu manager, as far as the game needs it yet: it starts,
// it never opens its menu (so the game always ticks its own world), asking
// for the menu is noted once in the log, and a black-out the game starts
// for a console request is recorded.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class ZBWiiGame;

class ZBWiiHomeMenu : public FObject {
    FDECLARE_CLASS(ZBWiiHomeMenu, FObject)

public:
    ZBWiiHomeMenu() {}

    // Keeps the game (not counted: the game owns the manager); 1.
    virtual int Init(ZBWiiGame* game);
    virtual void Exit();
    virtual void Tick(float dt, uint32_t step);
    virtual void Render();
    // Asks for the menu: noted once in the log at the development level.
    virtual void CreateMenu();
    // Starts the menu's black-out: 1 for a power-off, 0 for a restart.
    virtual void StartBlackOut(int powerOff);

    // Non-zero while the menu is open.
    int32_t IsMenuOpen() const { return m_MenuOpen; }
    // Opens or closes the menu's flag (the menu itself comes later; tests use it).
    void SetMenuOpen(int32_t open) { m_MenuOpen = open ? 1 : 0; }
    // The black-outs started, in order (1 power-off, 0 restart); at most 8 kept.
    int GetBlackOutCount() const { return m_BlackOutCount; }
    int32_t GetBlackOut(int i) const { return i >= 0 && i < m_BlackOutCount && i < 8 ? m_BlackOuts[i] : -1; }

protected:
    ZBWiiGame* m_pGame = nullptr;
    int32_t m_MenuOpen = 0;
    int32_t m_MenuAskedLogged = 0;
    int32_t m_BlackOuts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int m_BlackOutCount = 0;
};
