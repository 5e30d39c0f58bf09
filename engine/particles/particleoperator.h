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
class FParticle;
class FParticleCluster;
class FStruct;
template <typename T>
class FTArray;

class FParticleOperator : public FMutable {
    FDECLARE_CLASS(FParticleOperator, FMutable)

public:
    struct Flag {
        enum : uint32_t {
            Enabled = 0x1,
        };
    };

    // How the operators that mutate themselves per particle (colour, scale)
    // animate; operators animated otherwise declare their own.
    enum ANIMATION : int32_t {
        ANIMATION_ONCE = 1,
        ANIMATION_BY_AGE = 2,
        ANIMATION_BY_DISTANCE = 3,
        ANIMATION_BY_TIME = 4,  // accepted and stored; sets nothing
        ANIMATION_BY_VELOCITY = 5,
    };

    // The most keys a stored key table (size, tint) may hold.
    static constexpr int32_t MAX_TABLE_KEYS = 4096;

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

    // Registers a key table member (tableName, an array of the value struct
    // keyName): each key holds a value member valueName of the registered
    // struct valueStruct and a float Age.
    static void StaticAddKeyTable(FClass* owner, const char* keyName, uint32_t keySize, const char* valueName,
                                  uint32_t valueOffset, const char* valueStruct, uint32_t ageOffset,
                                  const char* tableName, uint32_t tableOffset);
    // Key tables by age (agekeytable.h defines them): the pass over a buffer's
    // particles, and the table's stored form read and written.
    template <typename Key, typename Set>
    static void StaticTickKeys(FParticleCluster* cluster, int buffer, const FTArray<Key>& keys, Set set);
    template <typename Key, int Floats, typename Make>
    static void StaticLoadKeys(FArchive& archive, FTArray<Key>& keys, const wchar_t* className, Make make);
    template <typename Key, int Floats, typename Take>
    static void StaticStoreKeys(FArchive& archive, const FTArray<Key>& keys, Take take);

    // Registers the enumeration "Animation" with the ANIMATION enumerators.
    static void StaticAddAnimation(FClass* owner, uint32_t offset, const FName& category);
    // True for the animations run for each particle at every tick (ByAge,
    // ByDistance, ByVelocity).
    static bool AnimatesEachParticle(int32_t animation);
    // Mutates the operator with the particle's age, travelled distance or
    // speed, as the animation says.
    void MutateFor(const FParticle& particle, int32_t animation);

    uint32_t OperatorFlags;
};
