/*
 * Defines the ZBWiiLavaPillar background piece through the shared macro, as a KIND_PILLAR that
 * passes null where the planks pass m_BaseRect.
 */
#include "engine/core/class.h"
#include "game/themes/zbwiibackgroundpieces.h"

ZBWII_IMPLEMENT_BACKGROUND_PIECE(ZBWiiLavaPillar, nullptr,
                                 {"ZBWiiLavaPillar", "LavaBackgroundPillarModel", "LavaBackgroundPillarDesc",
                                  FVector3(0.0f, 0.0f, 1.7f), FVector3(1.0f, 1.0f, 1.0f),
                                  KIND_PILLAR, false, false, false})
