/*
 * Defines one background piece by a row of data for the shared macro, handing it m_BaseRect and
 * the plank-width kind.
 */
#include "engine/core/class.h"
#include "game/themes/zbwiibackgroundpieces.h"

ZBWII_IMPLEMENT_BACKGROUND_PIECE(ZBWiiCaribbeanPlank, &m_BaseRect,
                                 {"ZBWiiCaribbeanPlank", "CaribbeanBackgroundWall1Model", "CaribbeanBackgroundWallDesc",
                                  FVector3(0.0f, 0.0f, 1.4f), FVector3(1.0f, 0.8f, 1.0f),
                                  KIND_PLANK_WIDTH, true, false, false})
