// A mode's controller: the scripted tutorials attach one to a mode, which
// hands it its tick, render, screen changes and level end. The base does
// nothing; the tutorials derive from it.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FCanvas;
class ZBWiiGame;

class ZBWiiModeController : public FObject {
    FDECLARE_CLASS(ZBWiiModeController, FObject)

public:
    ZBWiiModeController() {}

    // Called once when the controller is attached; 1.
    virtual int Init(ZBWiiGame* game, int parameter);
    // Called when the controller is detached for good.
    virtual void Exit() {}
    virtual void Tick(float /*dt*/, uint32_t /*step*/) {}
    virtual void Render(FCanvas* /*canvas*/) {}
    virtual void UIContextChangedEvent(uint32_t /*from*/, uint32_t /*to*/, int /*parameter*/) {}
    // The level the controller belongs to has been loaded.
    virtual void EventLoadLevelDone(FObject* /*sender*/, void* /*arguments*/) {}
    // The handler of the mode's "LevelEnd" event.
    virtual void EventLevelEnd(FObject* /*sender*/, void* /*arguments*/) {}
};
