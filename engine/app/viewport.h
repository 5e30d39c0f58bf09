// The engine's output window: it owns the graphics device, the canvas drawn
// into it, the input device and the sound device, each made by class name.
// The window itself (its size, visibility, the video mode) belongs to the
// platform's class; the game creates its main viewport through the
// application's viewport manager and sets the devices up from the
// configuration, and the frame loop ticks and renders the viewports.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FCanvas;
class FGraphicsDevice;
class FInputDevice;
class FSoundDevice;
struct FCursor;

class FViewport : public FObject {
    FDECLARE_CLASS(FViewport, FObject)

public:
    // The argument block of the event "Size".
    struct SizeArgs {
        int32_t Width;
        int32_t Height;
    };

    // The first viewport ever built registers the event "Size" (direct).
    FViewport();
    // Releases the canvas, then exits and releases the graphics, input and
    // sound devices.
    ~FViewport() override;

    virtual int Init(const wchar_t* title, uint32_t style, int x, int y, uint32_t width, uint32_t height,
                     void* parent) = 0;
    virtual void Exit() = 0;
    virtual int SetPosition(int x, int y, uint32_t width, uint32_t height, int flags) = 0;
    virtual void Update() = 0;
    virtual void Maximize() = 0;
    virtual void Minimize() = 0;
    virtual void* GetHandle() = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    // The size of the picture on the output; the window's size unless the
    // platform's class says otherwise.
    virtual uint32_t GetOutputWidth() const { return GetWidth(); }
    virtual uint32_t GetOutputHeight() const { return GetHeight(); }
    virtual int IsActive() const = 0;
    virtual int IsFullscreen() const = 0;
    virtual int IsRealtime() const = 0;
    virtual int IsVisible() const = 0;
    virtual int IsMaximized() const = 0;
    virtual int IsMinimized() const = 0;
    virtual int SetCaption(const wchar_t* caption) = 0;
    // Does nothing; returns 0.
    virtual int SetCursor(const FCursor& cursor);
    // Each set-up first exits and releases the device of that kind the
    // viewport has, then makes the named class (outer the viewport, flags 1)
    // and initialises it; a device whose class is refused or whose Init
    // fails is released and 0 returned, leaving the viewport without one.
    // The graphics device's set-up also replaces the canvas: the old one goes
    // with the old device, a new one is made on the new device.
    virtual int SetupGraphicsDevice(const char* className, uint32_t width, uint32_t height, uint32_t depth,
                                    int fullscreen);
    virtual int SetupInputDevice(const char* className);
    virtual int SetupSoundDevice(const char* className, uint32_t channels, uint32_t primaryChannels,
                                 uint32_t mixRate, uint32_t bitsPerSample);
    // Exits and releases the canvas and the three devices, as destruction
    // does. Their owner calls it when it is done with the viewport: a device
    // holds its viewport (the console's sound device does), so the two would
    // otherwise keep each other alive.
    void ReleaseDevices();
    // Platform data of the window; none here.
    virtual void* GetDeviceDataPtr() { return nullptr; }
    // Raises "Size" on the viewport with the two values.
    virtual void OnSize(int width, int height);

    FCanvas* GetCanvas() const { return m_pCanvas; }
    FGraphicsDevice* GetGraphicsDevice() const { return m_pGraphicsDevice; }
    FInputDevice* GetInputDevice() const { return m_pInputDevice; }
    FSoundDevice* GetSoundDevice() const { return m_pSoundDevice; }

    // The part of the picture a television surely shows, as factors of the
    // width and height (1.0 until the platform's class sets them); screens
    // place tool tips, messages and pop-ups inside it.
    float GetSafeAreaFactorX() const { return m_SafeAreaFactorX; }
    float GetSafeAreaFactorY() const { return m_SafeAreaFactorY; }
    void SetSafeAreaFactors(float x, float y) {
        m_SafeAreaFactorX = x;
        m_SafeAreaFactorY = y;
    }

    static int32_t EventIDSize;
    HandlerList SizeHandlers;

private:
    void ReleaseCanvas();
    void ReleaseGraphicsDevice();
    void ReleaseInputDevice();
    void ReleaseSoundDevice();

    FCanvas* m_pCanvas;
    FGraphicsDevice* m_pGraphicsDevice;
    FInputDevice* m_pInputDevice;
    FSoundDevice* m_pSoundDevice;
    float m_SafeAreaFactorX;
    float m_SafeAreaFactorY;
};
