// System shapes that benchmarks hand to their parts' values in code.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/systems/zbwiisystemvalue.h"

// The shape placed at the transform with its flags and record (the shape
// takes the record over), then handed to the value as a source or a
// receiver; the value keeps it, and the pointer stays valid while it does.
template <typename S>
S* BenchGive(ZBWiiSystemValue* value, S* shape, const FMatrix4& at, uint32_t flags, ZBWiiSystemValue::ShapeData* data,
             bool source) {
    shape->SetTransform(at);
    shape->SetShapeFlags(flags);
    if (data) {
        shape->SetShapeData(data);
        data->Release();
    }
    if (source) {
        value->AddSourceShape(shape);
    } else {
        value->AddReceiverShape(shape);
    }
    shape->Release();
    return shape;
}
