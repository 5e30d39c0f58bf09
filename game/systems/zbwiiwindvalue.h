// A part's value for the wind system. Every source shape (a cone or a
// circle) carries the wind it blows at full overlap and blows while the part
// keeps bit 1 of its flags raised; a receiver shape may carry a record into
// which the system writes the last wind that reached it, and which names the
// body the wind pushes.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/vector3.h"
#include "game/systems/zbwiisystemvalue.h"

class ZBWiiWindValue : public ZBWiiSystemValue {
    FDECLARE_CLASS(ZBWiiWindValue, ZBWiiSystemValue)

public:
    // The record of a source shape.
    class WindSourceData : public ShapeData {
    public:
        WindSourceData() : Strength(0.0f), Suction(0) { Extra.SetGrow(8); }
        ~WindSourceData() override { Extra.Empty(0); }
        // The force at full overlap.
        float Strength;
        // Non-zero turns a cone's push into a pull towards its position.
        int32_t Suction;
        // The owning part's own list; the system never touches it.
        FTArray<FVector3> Extra;
    };

    // The record of a receiver shape.
    class WindReceiverData : public ShapeData {
    public:
        WindReceiverData() : ForceX(0.0f), ForceY(0.0f), BodyIndex(-1) {}
        // The last force above the threshold that reached the shape.
        float ForceX;
        float ForceY;
        // The part's body the force goes to; -1 every body.
        int32_t BodyIndex;
    };

    ZBWiiWindValue() {}

    static void StaticInitClass() {}
};
