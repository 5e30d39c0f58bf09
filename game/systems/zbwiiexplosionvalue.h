// A part's value for the explosion system. An explosive part's source shape
// (a circle, the blast's reach) carries the blast's strength and is marked
// exploding with bit 1 of its flags while the blast lasts; a receiver shape
// may carry a record into which the system adds how hard blasts hit it.
#pragma once

#include "game/systems/zbwiisystemvalue.h"

class ZBWiiExplosionValue : public ZBWiiSystemValue {
    FDECLARE_CLASS(ZBWiiExplosionValue, ZBWiiSystemValue)

public:
    // The record of a source shape: the force of its blast.
    class ExplosionSourceData : public ShapeData {
    public:
        ExplosionSourceData() : Strength(0.0f) {}
        float Strength;
    };

    // The record of a receiver shape: the sum of strength times overlap of
    // every blast that reached the shape; the system only adds to it, the
    // receiving part reads it and sets it back.
    class ExplosionReceiverData : public ShapeData {
    public:
        ExplosionReceiverData() : Impact(0.0f) {}
        float Impact;
    };

    ZBWiiExplosionValue() {}

    static void StaticInitClass() {}
};
