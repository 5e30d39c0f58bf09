// A part's value for the water system. A water source shape carries the
// particle cluster whose live particles are its drops; a water receiver
// shape carries the count of drops that hit it, which the system adds to
// and the receiving part reads and sets back.
#pragma once

#include <cstdint>

#include "game/systems/zbwiisystemvalue.h"

class FParticleCluster;

class ZBWiiWaterValue : public ZBWiiSystemValue {
    FDECLARE_CLASS(ZBWiiWaterValue, ZBWiiSystemValue)

public:
    // The record of a source shape: the cluster of its drops (counted).
    class WaterSourceData : public ShapeData {
    public:
        WaterSourceData() : m_pCluster(nullptr), Extra(0) {}
        // Releases the cluster.
        ~WaterSourceData() override;
        FParticleCluster* GetCluster() const { return m_pCluster; }
        // Takes the new cluster's reference first, then releases the old one.
        void SetCluster(FParticleCluster* cluster);

    private:
        FParticleCluster* m_pCluster;

    public:
        // Kept for the part; the system does not read it.
        int32_t Extra;
    };

    // The record of a receiver shape: drop hits counted since the part last
    // set it back.
    class WaterReceiverData : public ShapeData {
    public:
        WaterReceiverData() : HitCount(0) {}
        int32_t HitCount;
    };

    ZBWiiWaterValue() {}

    static void StaticInitClass() {}
};
