// Base of everything that computes a reflected member's value for a time:
// the controllers and the wire. A mutable object pairs its members with
// mutators and lets each write its member's value when it is mutated.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FProperty;

class FMutator : public FObject {
    FDECLARE_CLASS(FMutator, FObject)

public:
    FMutator() {}

    // Writes the value for time into target's member described by property (at
    // the target's address plus the property's offset); non-zero when it wrote.
    virtual int32_t Mutate(FObject* target, FProperty* property, float time) = 0;
};
