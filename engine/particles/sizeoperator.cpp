/*
 * Drives each particle's Scale from a table of age keys. The shared key-table helpers walk the
 * particles, pick the keys and handle the archive, while this class supplies the key layout and
 * the blend. The same four-float order, Scale x y z then Age, must hold in both Serialize
 * callbacks.
 */
#include "engine/particles/sizeoperator.h"

#include "engine/core/class.h"
#include "engine/particles/agekeytable.h"

FIMPLEMENT_CLASS(FSizeOperator, FParticleOperator)

FSizeOperator::FSizeOperator() : Sizes(FMEM_HEAP_DEFAULT) { Sizes.SetGrow(8); }

FSizeOperator::~FSizeOperator() { Sizes.Empty(0); }

void FSizeOperator::StaticInitClass() {
    static_assert(sizeof(SizeKey) == 16, "a size key is 16 bytes");
    StaticAddKeyTable(ms_pClass, "Size", sizeof(SizeKey), "Scale", FPROPERTY_OFFSET(SizeKey, Scale), "FVector3",
                      FPROPERTY_OFFSET(SizeKey, Age), "Sizes", FPROPERTY_OFFSET(FSizeOperator, Sizes));
}

void FSizeOperator::Tick(FParticleCluster* cluster, float, int buffer) {
    StaticTickKeys(cluster, buffer, Sizes, [](FParticle& particle, const SizeKey& from, const SizeKey* to, float t) {
        // A null second key means there is nothing to blend towards. Otherwise t is the fraction
        // of the way: from 1 to 3 at t 0.25 gives 1.5.
        particle.Scale = to ? from.Scale + (to->Scale - from.Scale) * t : from.Scale;
    });
}

void FSizeOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        // The 4 is the number of floats per key and has to match the indices used in the callback.
        StaticLoadKeys<SizeKey, 4>(archive, Sizes, L"FSizeOperator", [](const float* values) {
            SizeKey key;
            key.Scale = FVector3(values[0], values[1], values[2]);
            key.Age = values[3];
            return key;
        });
    } else if (archive.IsStoring()) {
        StaticStoreKeys<SizeKey, 4>(archive, Sizes, [](const SizeKey& key, float* values) {
            values[0] = key.Scale.x;
            values[1] = key.Scale.y;
            values[2] = key.Scale.z;
            values[3] = key.Age;
        });
    }
}
