// A mutator that computes a member's value from a time: the key-framed
// controllers and the wave function. Besides Mutate every controller answers
// a small curve interface for curve editing tools.
#pragma once

#include <cstdint>

#include "engine/core/mutator.h"

class FProperty;

class FController : public FMutator {
    FDECLARE_CLASS(FController, FMutator)

public:
    FController() {}

    // Writes the value for time into the target's member; 1 when written.
    // The controller writes its own value type whatever the member's kind, but
    // never past the end of the target object.
    int32_t Mutate(FObject* target, FProperty* property, float time) override;
    // Every property is accepted.
    virtual int32_t IsCompatible(FProperty* property);
    // Writes the value for time to value.
    virtual void GetValue(float time, void* value) = 0;
    // Stores a value for time; only float controllers do.
    virtual void SetValue(float time, void* value);
    // The curves offered to editing tools: none here.
    virtual int32_t GetCurveCount();
    virtual int32_t GetCurveDesc(int32_t curve);
    virtual float GetCurveValue(int32_t curve, float time);

protected:
    // Bytes GetValue writes.
    virtual uint32_t GetValueSize() const = 0;
};
