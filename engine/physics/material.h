// The surface and mass properties of a body: the physics device reads the
// density, the dynamic friction and the restitution when it builds a shape.
#pragma once

#include "engine/core/resource.h"

class FArchive;

class FMaterial : public FResource {
    FDECLARE_CLASS(FMaterial, FResource)

public:
    // Density 1, every other value 0.5.
    FMaterial();

    // The six values in member order.
    void Serialize(FArchive& archive) override;

    // Registers the six float properties in the category "Physics".
    static void StaticInitClass();

    float Density;
    float DynamicFriction;
    float StaticFriction;
    float SpinFriction;
    float RollFriction;
    float Restitution;
};
