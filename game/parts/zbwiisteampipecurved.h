// The steam pipe family's the curved pipe, an elbow with two ends (its row of the family table); all
// of its behaviour is the family's (zbwiisteampipe.h).
#pragma once

#include "game/parts/zbwiisteampipe.h"

class ZBWiiSteamPipeCurved : public ZBWiiSteamPipe {
    FDECLARE_CLASS(ZBWiiSteamPipeCurved, ZBWiiSteamPipeBase)

public:
    // Its resources asked for in one job.
    ZBWiiSteamPipeCurved();

    static const Family& Row();
    static void StaticInitClass() {}
};
