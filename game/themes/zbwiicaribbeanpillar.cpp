/*
 * Defines one background piece wholly by a row of data for the shared macro, with a null where
 * planks pass m_BaseRect.
 */
#include "engine/core/class.h"
#include "game/themes/zbwiibackgroundpieces.h"

ZBWII_IMPLEMENT_BACKGROUND_PIECE(ZBWiiCaribbeanPillar, nullptr,
                                 {"ZBWiiCaribbeanPillar", "CaribbeanBackgroundPillarModel", "CaribbeanBackgroundPillarDesc",
                                  FVector3(0.0f, 1.0f, 1.7f), FVector3(0.9f, 1.2f, 1.0f),
                                  KIND_PILLAR, false, true, false})
