// The animatable state of one mesh of a model: a visibility value and a
// transform, both reflected so that mutators can drive them over time.
//
// Stored form after the mutable part: Visibility (f32), then Transform
// (16 x f32, row by row).
#pragma once

#include "engine/core/mutable.h"
#include "engine/math/matrix4.h"

class FArchive;

class FMeshTransform : public FMutable {
    FDECLARE_CLASS(FMeshTransform, FMutable)

public:
    // Visible (1) at the identity.
    FMeshTransform();
    ~FMeshTransform() override;

    // Registers "Visibility" and "Transform" (the value struct "FMatrix4").
    static void StaticInitClass();

    // A stream that ends early leaves both values as they were.
    void Serialize(FArchive& archive) override;

    float Visibility;
    FMatrix4 Transform;
};
