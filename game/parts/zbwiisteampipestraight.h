// The steam pipe family's the straight pipe with two ends (its row of the family table); all
// of its behaviour is the family's (zbwiisteampipe.h).
#pragma once

#include "game/parts/zbwiisteampipe.h"

class ZBWiiSteamPipeStraight : public ZBWiiSteamPipe {
    FDECLARE_CLASS(ZBWiiSteamPipeStraight, ZBWiiSteamPipeBase)

public:
    // Its resources asked for in one job.
    ZBWiiSteamPipeStraight();

    static const Family& Row();
    static void StaticInitClass() {}
};
