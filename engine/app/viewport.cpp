/*
 * Makes, hands over and tears down the devices of an output window. Each set-up releases the old
 * device, constructs one by class name, initialises it and stores the pointer only after success,
 * so a half-initialised device is never reachable through the getters. Teardown takes the canvas
 * first, then each device. A size change is turned into an event raised on the viewport itself.
 */
#include "engine/app/viewport.h"

#include "engine/app/classbyname.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/input/inputdevice.h"
#include "engine/render/graphicsdevice.h"
#include "engine/sound/sounddevice.h"
#include "engine/ui/canvas.h"

FIMPLEMENT_CLASS_CONSTRUCTOR(FViewport, FObject, FObject)

int32_t FViewport::EventIDSize = -1;

FViewport::FViewport()
    : SizeHandlers(FMEM_HEAP_DEFAULT),
      m_pCanvas(nullptr),
      m_pGraphicsDevice(nullptr),
      m_pInputDevice(nullptr),
      m_pSoundDevice(nullptr),
      m_SafeAreaFactorX(1.0f),
      m_SafeAreaFactorY(1.0f) {
    SizeHandlers.SetGrow(8);
    RegisterEventOnce(EventIDSize, ms_pClass, "Size", SizeHandlers, ROUTING_DIRECT);
}

FViewport::~FViewport() { ReleaseDevices(); }

void FViewport::ReleaseDevices() {
    ReleaseCanvas();
    ReleaseGraphicsDevice();
    ReleaseInputDevice();
    ReleaseSoundDevice();
}

int FViewport::SetCursor(const FCursor&) { return 0; }

void FViewport::ReleaseCanvas() { FtSafeRelease(m_pCanvas); }

void FViewport::ReleaseGraphicsDevice() {
    // A viewport whose set-up never ran or failed has no device, and teardown must still pass
    // through here.
    if (!m_pGraphicsDevice) return;
    // Releasing only gives up this reference, so Exit is called first to shut the device down even
    // while someone else still holds it.
    m_pGraphicsDevice->Exit();
    FtSafeRelease(m_pGraphicsDevice);
}

void FViewport::ReleaseInputDevice() {
    if (!m_pInputDevice) return;
    m_pInputDevice->Exit();
    FtSafeRelease(m_pInputDevice);
}

void FViewport::ReleaseSoundDevice() {
    if (!m_pSoundDevice) return;
    m_pSoundDevice->Exit();
    FtSafeRelease(m_pSoundDevice);
}

int FViewport::SetupGraphicsDevice(const char* className, uint32_t width, uint32_t height, uint32_t depth,
                                   int fullscreen) {
    // The canvas draws with the device: it never outlives it.
    ReleaseCanvas();
    ReleaseGraphicsDevice();
    FGraphicsDevice* device = static_cast<FGraphicsDevice*>(
        FtConstructObjectByClassName(className, FGraphicsDevice::StaticGetClass(), this, 1, L"graphics device"));
    if (!device) return 0;
    // The device is not stored yet, so code running inside Init cannot reach it through
    // GetGraphicsDevice.
    if (!device->Init(this, width, height, depth, fullscreen)) {
        // Exit is kept for devices whose Init succeeded; this one is only released.
        device->Release();
        return 0;
    }
    m_pGraphicsDevice = device;
    // The canvas takes the initialised device, so it comes last, and a failed set-up leaves the
    // viewport without a canvas too.
    m_pCanvas = new (this, FName::NONE, FName::NONE, 1) FCanvas(device);
    return 1;
}

int FViewport::SetupInputDevice(const char* className) {
    ReleaseInputDevice();
    FInputDevice* device = static_cast<FInputDevice*>(
        FtConstructObjectByClassName(className, FInputDevice::StaticGetClass(), this, 1, L"input device"));
    if (!device) return 0;
    if (!device->Init(this, 1, 1, 1)) {
        device->Release();
        return 0;
    }
    m_pInputDevice = device;
    return 1;
}

int FViewport::SetupSoundDevice(const char* className, uint32_t channels, uint32_t primaryChannels,
                                uint32_t mixRate, uint32_t bitsPerSample) {
    ReleaseSoundDevice();
    FSoundDevice* device = static_cast<FSoundDevice*>(
        FtConstructObjectByClassName(className, FSoundDevice::StaticGetClass(), this, 1, L"sound device"));
    if (!device) return 0;
    if (!device->Init(this, channels, primaryChannels, mixRate, bitsPerSample)) {
        device->Release();
        return 0;
    }
    m_pSoundDevice = device;
    return 1;
}

void FViewport::OnSize(int width, int height) {
    // The block lives on this stack frame, so a handler must copy the values rather than keep the
    // pointer.
    SizeArgs args = {width, height};
    FObject* event = StaticGetObject(EventIDSize);
    // The id is looked up on each call and the class checked before the cast; without a matching
    // event the size change is dropped.
    if (event && event->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(event), this, &args);
}
