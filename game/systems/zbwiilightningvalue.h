// A part's value for the lightning system. A lightning source gives it
// source shapes, the first being the emitter, which the part switches on
// (bit 1) while it wants to strike; a receiver gives it receiver shapes, the
// first being the target, whose bit 1 the system sets in a step in which it
// was struck. A value with both kinds of shape is a source only.
#pragma once

#include "game/systems/zbwiisystemvalue.h"

class ZBWiiLightningValue : public ZBWiiSystemValue {
    FDECLARE_CLASS(ZBWiiLightningValue, ZBWiiSystemValue)

public:
    ZBWiiLightningValue() {}

    static void StaticInitClass() {}
};
