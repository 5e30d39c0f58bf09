/*
 * Defines the ZBWiiSpacePlank3 background piece through the shared macro, as KIND_SIZE_ONLY with
 * the third space wall model and its own m_BaseRect.
 */
#include "engine/core/class.h"
#include "game/themes/zbwiibackgroundpieces.h"

ZBWII_IMPLEMENT_BACKGROUND_PIECE(ZBWiiSpacePlank3, &m_BaseRect,
                                 {"ZBWiiSpacePlank3", "SpaceBackgroundWall3Model", "SpaceBackgroundWallDesc",
                                  FVector3(0.2f, 0.0f, 1.4f), FVector3(2.3f, 2.8f, 1.0f),
                                  KIND_SIZE_ONLY, true, false, false})
