#include "engine/app/shaderinstance.h"

#include "engine/core/class.h"

// Abstract: objects are made through the kinds' classes.
FIMPLEMENT_CLASS_CONSTRUCTOR(FShaderInstance, FInstance, FObject)
