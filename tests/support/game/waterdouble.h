// Water doubles: a water gun, a part whose water value has one source shape
// whose record names the cluster "WaterGunWaterCluster" (made in code,
// 100 drops a buffer) and receiver points of its own, and water receivers,
// parts whose value has receiver points with their hit records. Drops are
// placed into a buffer of a gun's cluster by hand.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/systems/zbwiiwatervalue.h"
#include "support/game/partdouble.h"
#include "support/modules/effectbuilder.h"

class FParticleCluster;

class WaterKit {
public:
    using Shape = ZBWiiSystemValue::Shape;

    struct Gun {
        ZBWiiTestPart* part = nullptr;
        ZBWiiWaterValue* value = nullptr;
        FParticleCluster* cluster = nullptr;  // held by the kit's effect
        Shape* nozzle = nullptr;              // the source shape
        Shape* own = nullptr;                 // a receiver point of the gun itself, at its nozzle
    };
    struct Receiver {
        ZBWiiTestPart* part = nullptr;
        ZBWiiWaterValue* value = nullptr;
        Shape* point = nullptr;
    };

    explicit WaterKit(PartWorld* world);
    ~WaterKit();

    // A gun at the position, its nozzle and its own receiver there too.
    Gun MakeGun(const char* name, const FVector3& position);
    // A receiver with one active receiver point at the position.
    Receiver MakeReceiver(const char* name, const FVector3& position);
    // Adds a point (with its record) to a receiver's value; the shape.
    Shape* AddPoint(ZBWiiWaterValue* value, const FVector3& position, uint32_t flags = ZBWiiSystemValue::SHAPE_ACTIVE);
    // A drop at (x, y) in the buffer of the gun's cluster.
    void Drop(const Gun& gun, float x, float y, int buffer = 0);
    // The hit count of a receiver point.
    static int32_t Hits(const Shape* point);

private:
    PartWorld* m_pWorld;
    EffectBuilder* m_pEffect;
    int32_t m_Guns;
};
