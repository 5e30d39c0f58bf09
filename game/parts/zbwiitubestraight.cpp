/*
 * Adds no behaviour of its own to the shared glass tube: its constant table names one collision
 * shape and leaves the second entry null.
 */
#include "game/parts/zbwiitubestraight.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiTubeStraight, ZBWiiTubeBase)

const ZBWiiGlassTube::Family ZBWiiTubeStraight::FAMILY = {
    "TubeStraight",
    "TubeStraightModel",
    "TubeStraightDesc",
    "TubeStraightGlass",
    "TubeStraightWallMount",
    "OverlayTubeStraight01",
    {"Collision", nullptr},
    FVector3(1.0f, 1.3f, 1.0f),
    FVector3(0.0f, 0.0f, 0.0f),
    true,
};

ZBWiiTubeStraight::ZBWiiTubeStraight() : ZBWiiGlassTube(FAMILY) {}
