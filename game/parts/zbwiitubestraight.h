// The straight ball tube: a glass tube from end 1 ("Tube1") to end 2
// ("Tube2") with a bracket at each end and a wall mount, built as every
// glass tube is (zbwiiglasstube.h); an operating player sees the move cursor.
#pragma once

#include "game/parts/zbwiiglasstube.h"

class ZBWiiTubeStraight : public ZBWiiGlassTube {
    FDECLARE_CLASS(ZBWiiTubeStraight, ZBWiiTubeBase)

public:
    static const Family FAMILY;

    ZBWiiTubeStraight();

    static void StaticInitClass() {}
};
