#include "engine/input/inputdevice.h"

#include "engine/core/class.h"

// Never created through its class: only concrete devices are.
FIMPLEMENT_CLASS_CONSTRUCTOR(FInputDevice, FObject, FObject)

FInputDevice::FInputDevice() : m_Events(FMEM_HEAP_DEFAULT), m_pViewport(nullptr) {}

FInputDevice::~FInputDevice() { m_Events.Empty(1); }

// The viewport owns the device and exits it before it goes, so the device
// keeps the viewport without a count: a counted one would keep the viewport
// alive through its own device and neither would ever be freed.
int FInputDevice::Init(FViewport* viewport, int, int, int) {
    m_pViewport = viewport;
    return 1;
}

void FInputDevice::Exit() { m_pViewport = nullptr; }
