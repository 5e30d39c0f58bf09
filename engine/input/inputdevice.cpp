#include "engine/input/inputdevice.h"

#include "engine/core/class.h"

// Never created through its class: only concrete devices are.
FIMPLEMENT_CLASS_CONSTRUCTOR(FInputDevice, FObject, FObject)
