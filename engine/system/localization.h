// A class without data or operations of its own: it is registered with the
// core classes only so that its name is known to the class registry.
#pragma once

#include "engine/core/object.h"

class FLocalization : public FObject {
    FDECLARE_CLASS(FLocalization, FObject)
};
