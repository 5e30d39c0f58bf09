// The steam pipe family's the T-piece with three ends (its row of the family table); all
// of its behaviour is the family's (zbwiisteampipe.h).
#pragma once

#include "game/parts/zbwiisteampipe.h"

class ZBWiiSteamPipeTPiece : public ZBWiiSteamPipe {
    FDECLARE_CLASS(ZBWiiSteamPipeTPiece, ZBWiiSteamPipeBase)

public:
    // Its resources asked for in one job.
    ZBWiiSteamPipeTPiece();

    static const Family& Row();
    static void StaticInitClass() {}
};
