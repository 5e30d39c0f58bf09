// The base of an entity's own shader settings, which the drawing code reads
// in place of the shared shader's. No state of its own.
#pragma once

#include "engine/app/instance.h"

class FShaderInstance : public FInstance {
    FDECLARE_CLASS(FShaderInstance, FInstance)
};
