/*
 * Defines one background piece by a row of data for the shared macro, handing it m_BaseRect and
 * the size-only kind.
 */
#include "engine/core/class.h"
#include "game/themes/zbwiibackgroundpieces.h"

ZBWII_IMPLEMENT_BACKGROUND_PIECE(ZBWiiCrystalPlank, &m_BaseRect,
                                 {"ZBWiiCrystalPlank", "CrystalBackgroundWall1Model", "CrystalBackgroundWallDesc",
                                  FVector3(0.2f, 0.2f, 1.4f), FVector3(3.2f, 2.2f, 1.0f),
                                  KIND_SIZE_ONLY, true, false, false})
