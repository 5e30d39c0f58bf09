/*
 * Implements the ZBWiiGreenLandPillar background piece with one macro call that passes its model,
 * its description, two vectors and its flags.
 */
#include "engine/core/class.h"
#include "game/themes/zbwiibackgroundpieces.h"

ZBWII_IMPLEMENT_BACKGROUND_PIECE(ZBWiiGreenLandPillar, nullptr,
                                 {"ZBWiiGreenLandPillar", "GreenlandBackgroundPillarModel", "GreenlandBackgroundPillarDesc",
                                  FVector3(0.0f, 1.0f, 1.7f), FVector3(0.65f, 2.0f, 1.0f),
                                  KIND_SIZE_ONLY, false, false, false})
