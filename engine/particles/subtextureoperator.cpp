/*
 * Adds a weighted random choice of sub-texture to the inherited spawning. The base class's tick
 * decides how many particles to ask for; Spawned then changes just the sub-texture index of the
 * particle in the given slot. The weights need not add up to 1, because their sum is taken anew at
 * each draw, so an edited list counts from the next particle on.
 */
#include "engine/particles/subtextureoperator.h"

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/intproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/math/random.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"

FIMPLEMENT_CLASS(FSubTextureOperator, FSpawnOperator)

namespace subtextureoperator {

// Bytes of one entry in the archive, an int32 and a float; sizeof(Entry) is the size in memory,
// and the count check takes both.
const uint32_t kStoredEntrySize = 8;

}  // namespace subtextureoperator

FSubTextureOperator::FSubTextureOperator() : SubTextures(FMEM_HEAP_DEFAULT) { SubTextures.SetGrow(8); }

FSubTextureOperator::~FSubTextureOperator() { SubTextures.Empty(0); }

void FSubTextureOperator::StaticInitClass() {
    static_assert(sizeof(Entry) == 8, "an entry is 8 bytes");
    const FName category("SubTexture");
    FStruct* entry = FtRegisterStruct("SubTexture", sizeof(Entry), nullptr);
    new (entry, FName("SubTexture"), FName::NONE, 0) FIntProperty(FPROPERTY_OFFSET(Entry, SubTexture), category, 0u);
    new (entry, FName("Frequency"), FName::NONE, 0) FFloatProperty(FPROPERTY_OFFSET(Entry, Frequency), category, 0u);
    // Describes one array element, hence no owner, no name and offset 0. The reference made here
    // is given up once the array property exists.
    FProperty* element = new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, entry, 0);
    new (ms_pClass, FName("SubTextures"), FName::NONE, 0)
        FArrayProperty(FPROPERTY_OFFSET(FSubTextureOperator, SubTextures), FName("SubTextures"), element, 0);
    element->Release();  // the array property holds it
}

void FSubTextureOperator::Spawned(FParticleCluster* cluster, int index, int buffer) {
    FParticle* particle = cluster ? cluster->GetParticle(index, buffer) : nullptr;
    if (!particle) return;
    // Drawn before the list is looked at, so each particle uses up one random number even when
    // there is nothing to choose from.
    const float u = FtFRand();
    const int32_t count = SubTextures.GetCount();
    float total = 0.0f;
    for (int32_t i = 0; i < count; i++) total += SubTextures[i].Frequency;
    if (total == 0.0f) return;  // no weight to share
    float share = 0.0f;
    for (int32_t i = 0; i < count; i++) {
        share += SubTextures[i].Frequency / total;
        // Weights 1 and 3 give running shares of 0.25 and 1: a draw of 0.2 takes the first entry,
        // 0.6 the second. Rounding can leave the last share slightly below 1, so the loop may end
        // without a choice.
        if (u <= share) {
            particle->SubTexture = SubTextures[i].SubTexture;
            return;
        }
    }
}

void FSubTextureOperator::Serialize(FArchive& archive) {
    FSpawnOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t count = 0;
        archive >> count;
        if (archive.IsFailed()) return;
        if (count > MAX_ENTRIES) {
            archive.Fail(L"FSubTextureOperator: more than 4096 entries");
            return;
        }
        if (!archive.CheckCount(count, subtextureoperator::kStoredEntrySize, L"FSubTextureOperator entries",
                                sizeof(Entry)))
            return;
        // Collected apart from the live list, so a failed read or a refused weight leaves the old
        // entries in place. The spawn operator's settings have been replaced by then.
        FTArray<Entry> entries(FMEM_HEAP_DEFAULT);
        entries.SetGrow(8);
        for (int32_t i = 0; i < count; i++) {
            Entry entry = {0, 0.0f};
            archive >> entry.SubTexture >> entry.Frequency;
            // A NaN or infinite weight would spoil the total, and with it the shares of the whole
            // list.
            if (!CheckFinite(archive, &entry.Frequency, 1, L"FSubTextureOperator weight")) return;
            entries.PushBack(entry);
        }
        SubTextures.Empty(0);
        for (int32_t i = 0; i < entries.GetCount(); i++) SubTextures.PushBack(entries[i]);
    } else if (archive.IsStoring()) {
        archive << static_cast<int32_t>(SubTextures.GetCount());
        for (int32_t i = 0; i < SubTextures.GetCount(); i++) {
            archive << SubTextures[i].SubTexture << SubTextures[i].Frequency;
        }
    }
}
