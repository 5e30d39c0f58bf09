// The drawing target handed down the render calls of a frame: each viewport
// owns one canvas for its graphics device, and whoever draws takes the device
// from it. The canvas keeps no drawing state of its own.
#pragma once

#include "engine/core/object.h"

class FGraphicsDevice;

class FCanvas : public FObject {
    FDECLARE_CLASS(FCanvas, FObject)

public:
    // Made through its class: no device yet.
    FCanvas() : GraphicsDevice(nullptr) {}
    // The viewport makes its canvas on its new device.
    explicit FCanvas(FGraphicsDevice* device) : GraphicsDevice(device) {}

    // The device drawn with; not counted (the viewport owns it).
    FGraphicsDevice* GraphicsDevice;
};
