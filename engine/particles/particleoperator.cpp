/*
 * Gives particle operators their common parts: the Enabled flag and its stored form, hooks that do
 * nothing by default, and helpers for derived classes. The StaticAdd helpers describe enumerations
 * and key tables to the property system by name and offset. CheckFinite suits a derived load,
 * between reading values and keeping them. For animation, AnimatesEachParticle tells whether a
 * mode runs per particle, and MutateFor then feeds the fitting particle value to Mutate.
 */
#include "engine/particles/particleoperator.h"

#include <cmath>
#include <cwchar>

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/floatproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/particles/particle.h"

// Only derived operators are made: the class keeps the plain object's constructor.
FIMPLEMENT_CLASS_CONSTRUCTOR(FParticleOperator, FMutable, FObject)

FParticleOperator::FParticleOperator() : OperatorFlags(Flag::Enabled) {}

FParticleOperator::~FParticleOperator() {}

void FParticleOperator::StaticInitClass() {
    new (ms_pClass, FName("Enabled"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FParticleOperator, OperatorFlags), FName("Operator"), 0, Flag::Enabled);
}

void FParticleOperator::Enable(int enable) {
    if (enable) {
        OperatorFlags |= Flag::Enabled;
    } else {
        OperatorFlags &= ~uint32_t(Flag::Enabled);
    }
}

// Empty rather than pure, so a derived operator overrides just the hooks it needs.
void FParticleOperator::Spawned(FParticleCluster*, int, int) {}

void FParticleOperator::Tick(FParticleCluster*, float, int) {}

void FParticleOperator::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        // Read into a local first, so a cut stream leaves OperatorFlags as it was. Failure shows
        // in the archive alone, so a derived Serialize has to test IsFailed after calling this.
        uint32_t flags = 0;
        archive >> flags;
        if (!archive.IsFailed()) OperatorFlags = flags;
    } else if (archive.IsStoring()) {
        archive << OperatorFlags;
    }
}

void FParticleOperator::StaticAddEnum(FClass* owner, const char* name, uint32_t offset, const FName& category,
                                      const EnumValue* values, int count) {
    FTArray<FEnumProperty::Enumerator> enumerators(FMEM_HEAP_DEFAULT);
    enumerators.SetGrow(8);
    for (int i = 0; i < count; i++) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(values[i].Name);
        enumerator.Value = values[i].Value;
        enumerators.PushBack(enumerator);
    }
    new (owner, FName(name), FName::NONE, 0) FEnumProperty(offset, category, enumerators, 0);
}

FStruct* FParticleOperator::StaticFindStruct(const char* name) {
    return static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName(name), FName::NONE, 1, -1));
}

// The first bad value ends the scan. An archive that has already failed keeps its earlier reason,
// and a count of zero passes.
bool FParticleOperator::CheckFinite(FArchive& archive, const float* values, int count, const wchar_t* what) {
    if (archive.IsFailed()) return false;
    for (int i = 0; i < count; i++) {
        if (std::isfinite(values[i])) continue;
        wchar_t reason[160];
        // swprintf takes the room in wide characters, not bytes, hence the division; the 160
        // include the closing zero.
        std::swprintf(reason, sizeof reason / sizeof reason[0], L"%ls: a stored value is not a finite number", what);
        archive.Fail(reason);
        return false;
    }
    return true;
}

// The value and age offsets count from the start of a key, the table offset from the start of the
// owner. A key of a 12-byte vector followed by a 4-byte float would pass keySize 16, valueOffset 0
// and ageOffset 12.
void FParticleOperator::StaticAddKeyTable(FClass* owner, const char* keyName, uint32_t keySize, const char* valueName,
                                          uint32_t valueOffset, const char* valueStruct, uint32_t ageOffset,
                                          const char* tableName, uint32_t tableOffset) {
    const FName category(keyName);
    FStruct* key = FtRegisterStruct(keyName, keySize, nullptr);
    new (key, FName(valueName), FName::NONE, 0)
        FStructProperty(valueOffset, category, StaticFindStruct(valueStruct), 0);
    new (key, FName("Age"), FName::NONE, 0) FFloatProperty(ageOffset, category, 0u);
    // Describes one array entry, so it has neither owner nor name and starts at offset 0 of that
    // entry.
    FProperty* element = new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, key, 0);
    new (owner, FName(tableName), FName::NONE, 0) FArrayProperty(tableOffset, FName(tableName), element, 0);
    element->Release();  // the array property holds it
}

void FParticleOperator::StaticAddAnimation(FClass* owner, uint32_t offset, const FName& category) {
    const EnumValue animations[] = {{"Once", ANIMATION_ONCE},
                                    {"ByAge", ANIMATION_BY_AGE},
                                    {"ByDistance", ANIMATION_BY_DISTANCE},
                                    {"ByTime", ANIMATION_BY_TIME},
                                    {"ByVelocity", ANIMATION_BY_VELOCITY}};
    StaticAddEnum(owner, "Animation", offset, category, animations);
}

bool FParticleOperator::AnimatesEachParticle(int32_t animation) {
    return animation == ANIMATION_BY_AGE || animation == ANIMATION_BY_DISTANCE || animation == ANIMATION_BY_VELOCITY;
}

// Expects an animation that AnimatesEachParticle accepts, because the last branch treats whatever
// is left as velocity. Direction is dropped: a velocity of (3, 0, 4) passes 5. The operator itself
// changes, so a caller must use the result before mutating it for the next particle.
void FParticleOperator::MutateFor(const FParticle& particle, int32_t animation) {
    if (animation == ANIMATION_BY_AGE) {
        Mutate(particle.Age);
    } else if (animation == ANIMATION_BY_DISTANCE) {
        Mutate(particle.Distance);
    } else {
        Mutate(particle.Velocity.Magnitude());
    }
}
