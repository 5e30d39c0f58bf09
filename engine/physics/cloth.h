// The settings of a simulated cloth: its flags, its mesh and its material
// values. Loaded, stored and cloned; nothing simulates it here.
#pragma once

#include <cstdint>

#include "engine/core/resource.h"

class FArchive;
class FMesh;

class FCloth : public FResource {
    FDECLARE_CLASS(FCloth, FResource)

public:
    enum FLAG : uint32_t {
        FLAG_DAMPING = 1,
        FLAG_PRESSURE = 2,
        FLAG_TEARABLE = 4,
        FLAG_COLLISION = 8,
        FLAG_SELF_COLLISION = 16,
        FLAG_GRAVITY = 32,
        FLAG_COLLISION_TWO_WAY = 64,
    };

    // Tearable, colliding both ways, under gravity; no mesh.
    FCloth();
    // Releases the mesh.
    ~FCloth() override;

    // The flags, the mesh reference, then the values in member order.
    void Serialize(FArchive& archive) override;

    // Registers the properties of the category "Cloth".
    static void StaticInitClass();

    uint32_t Flags;
    FMesh* Mesh;  // a counted reference
    float Thickness;
    float Density;
    float BendingStiffness;
    float StretchingStiffness;
    float DampingCoefficient;
    float Friction;
    float Pressure;
    float TearFactor;
    float CollisionResponseCoefficient;
    float AttachmentResponseCoefficient;
    int32_t SolverIterations;
};
