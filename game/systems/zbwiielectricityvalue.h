// A part's value for the electricity system. Its source shapes stand for
// the part's outputs, one for each "Cable" slot of kind 1 in slot order, and
// carry the level the part supplies; its first receiver shape stands for the
// part's input and collects the levels delivered to it until the part reads
// and resets them.
#pragma once

#include "game/systems/zbwiisystemvalue.h"

class ZBWiiElectricityValue : public ZBWiiSystemValue {
    FDECLARE_CLASS(ZBWiiElectricityValue, ZBWiiSystemValue)

public:
    // The record of an electricity shape: on a source shape the power the
    // part supplies (a socket 100 while on, 0 while off), on a receiver shape
    // the sum delivered since the part last reset it.
    class Data : public ShapeData {
    public:
        Data() : Level(0.0f) {}
        float Level;
    };

    ZBWiiElectricityValue() {}

    static void StaticInitClass() {}
};
