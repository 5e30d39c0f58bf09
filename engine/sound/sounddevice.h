// The base of sound devices. A viewport makes its sound device by the class
// named in the configuration and owns it; the frame loop ticks it once per
// step whether the viewport shows or not, and levels stop, pause and resume
// every sound. Only concrete devices are made by class.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FViewport;

class FSoundDevice : public FObject {
    FDECLARE_CLASS(FSoundDevice, FObject)

public:
    // 0 means failure.
    virtual int Init(FViewport* viewport, uint32_t channels, uint32_t primaryChannels, uint32_t mixRate,
                     uint32_t bitsPerSample) = 0;
    // Called before the device is released.
    virtual void Exit() = 0;
    // Silences remotes that no longer answer and completes finished voices.
    virtual void Tick(float dt) = 0;
    virtual void StopAllSounds() = 0;
    virtual void PauseAllSounds() = 0;
    virtual void ResumeAllSounds() = 0;
};
