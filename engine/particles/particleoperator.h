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
class FClass;
class FName;
class FParticleCluster;
class FStruct;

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
    // One enumerator of an enumeration property.
    struct EnumValue {
        const char* Name;
        int32_t Value;
    };
    // Registers an enumeration property of owner with the enumerators in order.
    static void StaticAddEnum(FClass* owner, const char* name, uint32_t offset, const FName& category,
                              const EnumValue* values, int count);
    template <int N>
    static void StaticAddEnum(FClass* owner, const char* name, uint32_t offset, const FName& category,
                              const EnumValue (&values)[N]) {
        StaticAddEnum(owner, name, offset, category, values, N);
    }
    // The registered value struct of that name ("FVector3", "FColorVec4"), or null.
    static FStruct* StaticFindStruct(const char* name);
    // True when every value read is finite; otherwise fails the archive
    // (which logs the reason) and returns false. Stored speeds, strengths,
    // positions and the like that are not numbers would spread NaN into
    // every particle they touch.
    static bool CheckFinite(FArchive& archive, const float* values, int count, const wchar_t* what);

    uint32_t OperatorFlags;
};
