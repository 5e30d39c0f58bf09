// The curved ball tube: a glass elbow from end 1 ("Tube1") round a quarter
// turn to end 2 ("Tube2") with a bracket at each end and a wall mount, built
// as every glass tube is (zbwiiglasstube.h); an operating player keeps the
// cursor he has.
#pragma once

#include "game/parts/zbwiiglasstube.h"

class ZBWiiTubeCurved : public ZBWiiGlassTube {
    FDECLARE_CLASS(ZBWiiTubeCurved, ZBWiiTubeBase)

public:
    static const Family FAMILY;

    ZBWiiTubeCurved();

    static void StaticInitClass() {}
};
