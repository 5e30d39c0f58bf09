// A part's value for the fire system, named "FireSystem" from its
// construction. A burning part raises bit 1 on its source shapes; each step
// the system writes into a receiver shape's record how much heat reached it.
#pragma once

#include "game/systems/zbwiisystemvalue.h"

class ZBWiiFireValue : public ZBWiiSystemValue {
    FDECLARE_CLASS(ZBWiiFireValue, ZBWiiSystemValue)

public:
    // The record of a fire shape. On a receiver shape: the sum of the overlap
    // strengths of the burning source shapes that reached it this step.
    class Data : public ShapeData {
    public:
        Data() : Heat(0.0f) {}
        float Heat;
    };

    ZBWiiFireValue();

    static void StaticInitClass() {}
};

// The object as a fire value, or null (also for null).
template <typename T>
T* cast(FObject* object);
template <>
inline ZBWiiFireValue* cast<ZBWiiFireValue>(FObject* object) {
    return object && object->IsKindOf(ZBWiiFireValue::StaticGetClass()) ? static_cast<ZBWiiFireValue*>(object)
                                                                        : nullptr;
}
