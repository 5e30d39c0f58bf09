// Base of every particle operator: an object in a cluster's ordered operator
// list that is told about every new particle (Spawned) and gets one call per
// cluster tick (Tick). Only derived classes are made. An operator may spawn
// or destroy particles in either hook; a destroy moves the cluster's last
// record into the freed slot.
//
// Stored form: the mutable object's part, then the flags (32-bit); derived
// operators append their own fields.
#pragma once

#include <cstdint>

#include "engine/core/mutable.h"

class FArchive;
class FParticleCluster;

class FParticleOperator : public FMutable {
    FDECLARE_CLASS(FParticleOperator, FMutable)

public:
    struct Flag {
        enum : uint32_t {
            Enabled = 0x1,
        };
    };

    // Enabled.
    FParticleOperator();
    ~FParticleOperator() override;

    void Serialize(FArchive& archive) override;
    // Called once for each new particle, with its slot in buffer; the base does nothing.
    virtual void Spawned(FParticleCluster* cluster, int index, int buffer);
    // Called once per tick of the cluster's buffer; the base does nothing.
    virtual void Tick(FParticleCluster* cluster, float dt, int buffer);

    uint32_t GetOperatorFlags() const { return OperatorFlags; }
    bool IsEnabled() const { return (OperatorFlags & Flag::Enabled) != 0; }
    // Sets or clears Enabled.
    void Enable(int enable);
    void Disable() { Enable(0); }

    static void StaticInitClass();

protected:
    uint32_t OperatorFlags;
};
