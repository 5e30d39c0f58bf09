// A mode's controller: the scripted tutorials attach one to a mode, which
// hands it its tick, render, screen changes and level end. The base only
// holds the game; the tutorials derive from it.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FCanvas;
class ZBWiiGame;

class ZBWiiModeController : public FObject {
    FDECLARE_CLASS(ZBWiiModeController, FObject)

public:
    ZBWiiModeController() : m_pGame(nullptr) {}
    // Releases the game when Exit has not.
    ~ZBWiiModeController() override;

    // Called once when the controller is attached: holds the game (counted,
    // replacing one held before); 1.
    virtual int Init(ZBWiiGame* game, int parameter);
    // Called when the controller is detached for good: releases the game.
    virtual void Exit();
    virtual void Tick(float /*dt*/, uint32_t /*step*/) {}
    virtual void Render(FCanvas* /*canvas*/) {}
    virtual void UIContextChangedEvent(uint32_t /*from*/, uint32_t /*to*/, int /*parameter*/) {}
    // The level the controller belongs to has been loaded.
    virtual void EventLoadLevelDone(FObject* /*sender*/, void* /*arguments*/) {}
    // The handler of the mode's "LevelEnd" event.
    virtual void EventLevelEnd(FObject* /*sender*/, void* /*arguments*/) {}

    ZBWiiGame* GetGame() const { return m_pGame; }

protected:
    ZBWiiGame* m_pGame;  // counted
};
