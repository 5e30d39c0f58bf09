// A steam part's record in the steam system: how much steam the part holds
// (its volume), its pressure and its opening (diameter). It has no shapes.
// A boiler writes its own pressure; the steam system writes the pressure of
// pipes and machines every step. A valve whose volume is below 1.0 lets no
// steam out, and its free slot counts as a leak only while its diameter is
// above 0.
#pragma once

#include "game/systems/zbwiisystemvalue.h"

class ZBWiiSteamValue : public ZBWiiSystemValue {
    FDECLARE_CLASS(ZBWiiSteamValue, ZBWiiSystemValue)

public:
    // Everything 0.0.
    ZBWiiSteamValue() : Volume(0.0f), Pressure(0.0f), Diameter(0.0f) {}

    void SetVolume(float volume) { Volume = volume; }
    void SetDiameter(float diameter) { Diameter = diameter; }

    float Volume;
    float Pressure;
    float Diameter;

    static void StaticInitClass() {}
};
