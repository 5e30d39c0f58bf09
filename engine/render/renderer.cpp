#include "engine/render/renderer.h"

#include "engine/core/class.h"

// Never created through its class: only concrete renderers are.
FIMPLEMENT_CLASS_CONSTRUCTOR(FRenderer, FObject, FObject)
