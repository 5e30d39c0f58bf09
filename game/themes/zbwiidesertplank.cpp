/*
 * Implements the ZBWiiDesertPlank background piece with one macro call, which also hands over the
 * piece's m_BaseRect and its resource names.
 */
#include "engine/core/class.h"
#include "game/themes/zbwiibackgroundpieces.h"

ZBWII_IMPLEMENT_BACKGROUND_PIECE(ZBWiiDesertPlank, &m_BaseRect,
                                 {"ZBWiiDesertPlank", "DesertBackgroundWall1Model", "DesertBackgroundWallDesc",
                                  FVector3(0.0f, 0.0f, 1.4f), FVector3(2.7f, 1.7f, 1.0f),
                                  KIND_SIZE_ONLY, true, false, false})
