/*
 * Adds no behaviour of its own to the shared glass tube: the constructor passes one constant
 * table, which names two collision shapes for this tube.
 */
#include "game/parts/zbwiitubecurved.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiTubeCurved, ZBWiiTubeBase)

const ZBWiiGlassTube::Family ZBWiiTubeCurved::FAMILY = {
    "TubeCurved",
    "TubeCurvedModel",
    "TubeCurvedDesc",
    "TubeCurvedGlas",
    "TubeCurvedWallMount",
    "OverlayTubeCurved01",
    {"CollisionRect1", "CollisionRect2"},
    FVector3(1.1f, 1.1f, 1.0f),
    FVector3(0.25f, -0.25f, 0.0f),
    false,
};

ZBWiiTubeCurved::ZBWiiTubeCurved() : ZBWiiGlassTube(FAMILY) {}
