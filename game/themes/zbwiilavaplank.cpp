/*
 * Defines the ZBWiiLavaPlank background piece through the shared macro, as a KIND_PLANK_BOTH that
 * hands over its own m_BaseRect.
 */
#include "engine/core/class.h"
#include "game/themes/zbwiibackgroundpieces.h"

ZBWII_IMPLEMENT_BACKGROUND_PIECE(ZBWiiLavaPlank, &m_BaseRect,
                                 {"ZBWiiLavaPlank", "LavaBackgroundWall1Model", "LavaBackgroundWallDesc",
                                  FVector3(0.0f, 0.0f, 1.4f), FVector3(1.0f, 0.75f, 1.0f),
                                  KIND_PLANK_BOTH, true, false, false})
