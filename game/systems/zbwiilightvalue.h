// A part's value for the light system. Its source shapes (circles and
// cones) are the part's lights, shining while the part keeps bits 0 and 1 of
// their flags raised, each with its brightness; its receiver shapes (points)
// are the part's sensors, whose records collect every light that reached
// them, with the direction it came from, until the part reads and empties
// them.
#pragma once

#include "engine/core/array.h"
#include "engine/math/vector2.h"
#include "game/systems/zbwiisystemvalue.h"

class ZBWiiLightValue : public ZBWiiSystemValue {
    FDECLARE_CLASS(ZBWiiLightValue, ZBWiiSystemValue)

public:
    // The record of a light: how bright it shines now.
    class SourceData : public ShapeData {
    public:
        SourceData() : Intensity(0.0f) {}
        float Intensity;
    };

    // The record of a sensor: one intensity per light that arrived, and at
    // the same index the unit vector from the sensor towards the light.
    class ReceiverData : public ShapeData {
    public:
        ReceiverData() {
            Intensities.SetGrow(8);
            Directions.SetGrow(8);
        }
        ~ReceiverData() override {
            Intensities.Empty(0);
            Directions.Empty(0);
        }
        FTArray<float> Intensities;
        FTArray<FVector2> Directions;
    };

    ZBWiiLightValue() {}

    static void StaticInitClass() {}
};
