// The base of input devices. A viewport makes its input device by the class
// named in the configuration and owns it; the frame loop ticks it once per
// step while the viewport is visible and not minimised. Only concrete
// devices are made by class.
//
// Still to come with the console device: the queued event list (guarded by
// the device's lock, emptied by the destructor) that Tick fills.
#pragma once

#include "engine/core/object.h"

class FViewport;

class FInputDevice : public FObject {
    FDECLARE_CLASS(FInputDevice, FObject)

public:
    // Called with the viewport and 1, 1, 1; 0 means failure.
    virtual int Init(FViewport* viewport, int, int, int) = 0;
    // Called before the device is released.
    virtual void Exit() = 0;
    // Reads the controllers and queues the step's input events.
    virtual void Tick(float dt) = 0;
};
