#include "engine/particles/particleoperator.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"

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

void FParticleOperator::Spawned(FParticleCluster*, int, int) {}

void FParticleOperator::Tick(FParticleCluster*, float, int) {}

void FParticleOperator::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        uint32_t flags = 0;
        archive >> flags;
        if (!archive.IsFailed()) OperatorFlags = flags;
    } else if (archive.IsStoring()) {
        archive << OperatorFlags;
    }
}
