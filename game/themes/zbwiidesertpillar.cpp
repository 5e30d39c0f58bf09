/*
 * Implements the ZBWiiDesertPillar background piece with one macro call that passes its model, its
 * description, two vectors and its flags.
 */
#include "engine/core/class.h"
#include "game/themes/zbwiibackgroundpieces.h"

ZBWII_IMPLEMENT_BACKGROUND_PIECE(ZBWiiDesertPillar, nullptr,
                                 {"ZBWiiDesertPillar", "DesertBackgroundPillarModel", "DesertBackgroundPillarDesc",
                                  FVector3(0.0f, 1.0f, 1.7f), FVector3(1.0f, 3.0f, 1.0f),
                                  KIND_SIZE_ONLY, false, false, false})
