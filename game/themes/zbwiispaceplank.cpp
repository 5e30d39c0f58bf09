/*
 * Defines the ZBWiiSpacePlank background piece through the shared macro, as KIND_SIZE_ONLY with
 * the first space wall model and its own m_BaseRect.
 */
#include "engine/core/class.h"
#include "game/themes/zbwiibackgroundpieces.h"

ZBWII_IMPLEMENT_BACKGROUND_PIECE(ZBWiiSpacePlank, &m_BaseRect,
                                 {"ZBWiiSpacePlank", "SpaceBackgroundWall1Model", "SpaceBackgroundWallDesc",
                                  FVector3(0.0f, 0.0f, 1.4f), FVector3(3.0f, 3.0f, 1.0f),
                                  KIND_SIZE_ONLY, true, false, false})
