// The common base of per-entity instances: the model instances and the
// shader instances. No state of its own.
#pragma once

#include "engine/core/object.h"

class FInstance : public FObject {
    FDECLARE_CLASS(FInstance, FObject)
};
