/*
 * Plugs one colour key layout into the shared key-table helpers. Registration describes a key by
 * its field offsets, the tick supplies only the blend for a pair of keys, and serialization
 * converts keys to and from five floats. A change to the key's fields therefore has to be made in
 * every one of these places.
 */
#include "engine/particles/tintoperator.h"

#include "engine/core/class.h"
#include "engine/particles/agekeytable.h"

FIMPLEMENT_CLASS(FTintOperator, FParticleOperator)

FTintOperator::FTintOperator() : Colors(FMEM_HEAP_DEFAULT) { Colors.SetGrow(8); }

FTintOperator::~FTintOperator() { Colors.Empty(0); }

void FTintOperator::StaticInitClass() {
    static_assert(sizeof(ColorKey) == 20, "a colour key is 20 bytes");
    StaticAddKeyTable(ms_pClass, "Color", sizeof(ColorKey), "Color", FPROPERTY_OFFSET(ColorKey, Color), "FColorVec4",
                      FPROPERTY_OFFSET(ColorKey, Age), "Colors", FPROPERTY_OFFSET(FTintOperator, Colors));
}

void FTintOperator::Tick(FParticleCluster* cluster, float, int buffer) {
    StaticTickKeys(cluster, buffer, Colors, [](FParticle& particle, const ColorKey& from, const ColorKey* to, float t) {
        // No second key means nothing to blend towards, so t is not read.
        if (!to) {
            particle.Color = from.Color;
            return;
        }
        const FColorVec4& a = from.Color;
        const FColorVec4& b = to->Color;
        // With r going from 0.2 to 0.6, a t of 0.25 gives 0.3; alpha blends the same way.
        particle.Color =
            FColorVec4(a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b), a.a + t * (b.a - a.a));
    });
}

void FTintOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        StaticLoadKeys<ColorKey, 5>(archive, Colors, L"FTintOperator", [](const float* values) {
            ColorKey key;
            // These indices must match the ones the storing lambda below writes.
            key.Color = FColorVec4(values[0], values[1], values[2], values[3]);
            key.Age = values[4];
            return key;
        });
    } else if (archive.IsStoring()) {
        StaticStoreKeys<ColorKey, 5>(archive, Colors, [](const ColorKey& key, float* values) {
            values[0] = key.Color.r;
            values[1] = key.Color.g;
            values[2] = key.Color.b;
            values[3] = key.Color.a;
            values[4] = key.Age;
        });
    }
}
