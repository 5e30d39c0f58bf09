// The settings of a character controller: its shape, how it pushes and is
// pushed, how it climbs. Loaded, stored and cloned; nothing simulates it here.
#pragma once

#include <cstdint>

#include "engine/core/resource.h"
#include "engine/math/vector3.h"

class FArchive;

class FCharacter : public FResource {
    FDECLARE_CLASS(FCharacter, FResource)

public:
    // The first character ever built registers the events "ShapeHitEvent" and
    // "ControllerHitEvent".
    FCharacter();

    // The 17 values in member order; the handler lists are not stored.
    void Serialize(FArchive& archive) override;

    // Registers the properties of the category "Character".
    static void StaticInitClass();

    static int32_t EventIDShapeHitEvent;
    static int32_t EventIDControllerHitEvent;

    HandlerList ShapeHitHandlers;
    HandlerList ControllerHitHandlers;
    int32_t ShapeKind;    // 1 capsule, 2 box
    int32_t Interaction;  // 0 none, 1 not pushable, 2 pushable
    FVector3 Position;
    FVector3 UpDirection;
    float SlopeLimit;
    float SkinWidth;
    float StepOffset;
    FVector3 BoxExtents;
    float CapsuleRadius;
    float CapsuleHeight;
    int32_t ClimbingMode;  // 1 easy, 2 constrained, 3 last
};
