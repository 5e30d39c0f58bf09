// The software keyboard manager, as far as the game needs it yet: it starts,
// and its keyboard stays closed unless a test opens it, so the game's tick,
// its drawing and the motion cursor always find it closed in a run; its tick
// and its drawing do nothing.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class ZBWiiGame;

class ZBWiiSKManager : public FObject {
    FDECLARE_CLASS(ZBWiiSKManager, FObject)

public:
    ZBWiiSKManager() {}

    // Keeps the game (not counted: the game owns the manager); 1.
    virtual int Init(ZBWiiGame* game);
    virtual void Exit();
    virtual void Tick(float dt, uint32_t step);
    virtual void Render();

    // Non-zero while the keyboard is open.
    int32_t IsKeyboardOpen() const { return m_KeyboardOpen; }
    // Opens or closes the keyboard's flag (the keyboard itself comes later; tests use it).
    void SetKeyboardOpen(int32_t open) { m_KeyboardOpen = open ? 1 : 0; }
    ZBWiiGame* GetGame() const { return m_pGame; }

protected:
    ZBWiiGame* m_pGame = nullptr;
    int32_t m_KeyboardOpen = 0;
};
