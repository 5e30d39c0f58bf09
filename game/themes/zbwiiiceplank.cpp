/*
 * Defines a sliding background plank by handing one table of settings to a shared macro, with no
 * other logic.
 */
#include "engine/core/class.h"
#include "game/themes/zbwiibackgroundpieces.h"

ZBWII_IMPLEMENT_BACKGROUND_PIECE(ZBWiiIcePlank, &m_BaseRect,
                                 {"ZBWiiIcePlank", "IceBackgroundWall1Model", "IceBackgroundWallDesc",
                                  FVector3(0.0f, 0.0f, 1.4f), FVector3(1.6f, 1.6f, 1.0f),
                                  KIND_PLANK_SLIDING, true, false, false})
