#include "engine/render/graphicsdevice.h"

#include "engine/core/class.h"

// Never created through its class: only concrete devices are.
FIMPLEMENT_CLASS_CONSTRUCTOR(FGraphicsDevice, FObject, FObject)
